// Render states, texture stages, lights and the draw calls on the fixed-function pipeline.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "rendev/GlHelpers.h"
#include "rendev/NativeMath.h"
#include "rendev/RDeviceGL.h"
#include "rendev/StageProgram.h"

namespace rendev {

namespace {

// The two BOTH... source values also land in the default; ApplyRenderStateGL replaces both factors
// for them afterwards.
GLenum BlendFactor(std::uint32_t v)
{
    switch (v) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// D3DCMP_ALWAYS and unknown values share the default, so an unset function lets everything pass.
GLenum CompareFunc(std::uint32_t v)
{
    switch (v) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The SAT operations stop at the ends of the range, while INCR and DECR wrap: in an 8-bit stencil,
// 255 goes to 0 with INCR and stays 255 with INCRSAT. KEEP and unknown values leave the stencil as
// it is.
GLenum StencilOp(std::uint32_t v)
{
    switch (v) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Returned by value, so callers may pass data() straight to a GL call: the temporary lives until
// the end of that statement, and GL copies the numbers.
std::array<float, 4> Rgba(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }

// Float states travel as raw bits in a 32-bit integer, so the bits are copied, not converted:
// 0x3f800000 becomes 1.0, where a cast would give 1065353216.
float AsFloat(std::uint32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// The combiner source and operand of a texture-stage argument (the specular colour is not a
// combiner source: cascades that read it run as a stage program).
void StageArgument(std::uint32_t arg, bool alpha, GLenum* source, GLenum* operand)
{
    // GL_PREVIOUS on the first unit is the primary colour, which matches Direct3D, where the
    // current colour of stage 0 is the diffuse one. Selections without a case of their own also
    // read the primary colour.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_CURRENT: *source = GL_PREVIOUS; break;
    case D3DTA_TEXTURE: *source = GL_TEXTURE; break;
    case D3DTA_TFACTOR: *source = GL_CONSTANT; break;
    default: *source = GL_PRIMARY_COLOR; break;
    }
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    // The alpha half of a combiner accepts only alpha operands, so the replicate flag matters just
    // for the colour half.
    if (alpha || (arg & D3DTA_ALPHAREPLICATE))
        *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// 1 - the operand's value.
GLenum Inverted(GLenum operand)
{
    // The default turns GL_ONE_MINUS_SRC_ALPHA back into GL_SRC_ALPHA, so applying this twice
    // returns the operand it started with.
    switch (operand) {
    case GL_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case GL_ONE_MINUS_SRC_COLOR: return GL_SRC_COLOR;
    case GL_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_SRC_ALPHA;
    }
}

// The operand's alpha (replicated), complemented as the operand was.
GLenum AlphaOf(GLenum operand)
{
    return operand == GL_ONE_MINUS_SRC_COLOR || operand == GL_ONE_MINUS_SRC_ALPHA ? GL_ONE_MINUS_SRC_ALPHA
                                                                                  : GL_SRC_ALPHA;
}

// Sets one half (colour or alpha) of a stage's combiner from a Direct3D operation. The
// multiply-add operations need GL_ATI_texture_env_combine3 (the device checks before).
void StageCombine(std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2, bool alpha, bool combine3)
{
    // The colour and alpha halves have the same shape but different GL names. Picking the names
    // here lets one switch serve both, and the caller runs this once for each half with the wanted
    // unit already active.
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum scaleName = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    const GLenum src[3] = {alpha ? GLenum(GL_SRC0_ALPHA) : GLenum(GL_SRC0_RGB),
                           alpha ? GLenum(GL_SRC1_ALPHA) : GLenum(GL_SRC1_RGB),
                           alpha ? GLenum(GL_SRC2_ALPHA) : GLenum(GL_SRC2_RGB)};
    const GLenum opr[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                           alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                           alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
    GLenum s1, o1, s2, o2;
    StageArgument(arg1, alpha, &s1, &o1);
    StageArgument(arg2, alpha, &s2, &o2);
    GLenum mode = GL_MODULATE;
    float scale = 1.0f;
    // The three combiner inputs; the third defaults to the diffuse alpha (unused by most modes).
    GLenum in[3][2] = {{s1, o1}, {s2, o2}, {GL_PRIMARY_COLOR, GL_SRC_ALPHA}};
    // Replaces one input of the table; an operation that sets nothing keeps arg1, arg2 and the
    // default third input.
    auto set = [&](int i, GLenum source, GLenum operand) {
        in[i][0] = source;
        in[i][1] = operand;
    };
    switch (op) {
    // GL_REPLACE reads only input 0, which is why SELECTARG2 moves the second argument there.
    case D3DTOP_SELECTARG1: mode = GL_REPLACE; break;
    case D3DTOP_SELECTARG2:
        mode = GL_REPLACE;
        set(0, s2, o2);
        break;
    case D3DTOP_MODULATE: mode = GL_MODULATE; break;
    // The factor of 2 or 4 is applied by the combiner scale after the product, and the result is
    // then clamped: 0.5 * 0.5 * 4 gives 1.0.
    case D3DTOP_MODULATE2X:
        mode = GL_MODULATE;
        scale = 2.0f;
        break;
    case D3DTOP_MODULATE4X:
        mode = GL_MODULATE;
        scale = 4.0f;
        break;
    case D3DTOP_ADD: mode = GL_ADD; break;
    // The signed add computes arg1 + arg2 - 0.5, so 0.5 acts as zero: 0.7 + 0.5 gives 0.7.
    case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
    case D3DTOP_ADDSIGNED2X:
        mode = GL_ADD_SIGNED;
        scale = 2.0f;
        break;
    case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
    // Interpolation computes input0 * input2 + input1 * (1 - input2), so in the four blends the
    // third input is the weight of arg1. With an alpha of 0.25 the result is a quarter of arg1 and
    // three quarters of arg2.
    case D3DTOP_BLENDDIFFUSEALPHA:
        mode = GL_INTERPOLATE;
        set(2, GL_PRIMARY_COLOR, GL_SRC_ALPHA);
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
        mode = GL_INTERPOLATE;
        set(2, GL_TEXTURE, GL_SRC_ALPHA);
        break;
    case D3DTOP_BLENDFACTORALPHA:
        mode = GL_INTERPOLATE;
        set(2, GL_CONSTANT, GL_SRC_ALPHA);
        break;
    case D3DTOP_BLENDCURRENTALPHA:
        mode = GL_INTERPOLATE;
        set(2, GL_PREVIOUS, GL_SRC_ALPHA);
        break;
    // GL_DOT3_RGBA writes the dot product to alpha as well and overrides the alpha combiner, so
    // the mode set for the alpha half has no effect while the colour half uses it.
    case D3DTOP_DOTPRODUCT3: mode = alpha ? GL_MODULATE : GL_DOT3_RGBA; break;
    // The multiply-adds: combine3 computes input0 * input2 + input1.
    case D3DTOP_ADDSMOOTH: // arg1 + arg2 (1 - arg1)
        // With both arguments at 0.5 this gives 0.5 * 0.5 + 0.5 = 0.75, where a plain add would
        // already reach 1.0.
        mode = GL_MODULATE_ADD_ATI;
        set(0, s2, o2);
        set(1, s1, o1);
        set(2, s1, Inverted(o1));
        break;
    case D3DTOP_BLENDTEXTUREALPHAPM: // arg1 + arg2 (1 - texture alpha)
        mode = GL_MODULATE_ADD_ATI;
        set(0, s2, o2);
        set(1, s1, o1);
        set(2, GL_TEXTURE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case D3DTOP_MODULATEALPHA_ADDCOLOR: // arg1 + arg1.a arg2
        mode = GL_MODULATE_ADD_ATI;
        set(0, s1, AlphaOf(o1));
        set(1, s1, o1);
        set(2, s2, o2);
        break;
    case D3DTOP_MODULATECOLOR_ADDALPHA: // arg1 arg2 + arg1.a
        mode = GL_MODULATE_ADD_ATI;
        set(0, s1, o1);
        set(1, s1, AlphaOf(o1));
        set(2, s2, o2);
        break;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: // arg1 + (1 - arg1.a) arg2
        mode = GL_MODULATE_ADD_ATI;
        set(0, s1, Inverted(AlphaOf(o1)));
        set(1, s1, o1);
        set(2, s2, o2);
        break;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: // (1 - arg1) arg2 + arg1.a
        mode = GL_MODULATE_ADD_ATI;
        set(0, s1, Inverted(o1));
        set(1, s1, AlphaOf(o1));
        set(2, s2, o2);
        break;
    default: mode = GL_MODULATE; break; // PREMODULATE and the bump operations have no counterpart
    }
    // The inputs were rearranged for the multiply-add, so arg1 and arg2 have to go back to places
    // 0 and 1 before the mode becomes a plain add.
    if (mode == GL_MODULATE_ADD_ATI && !combine3) {
        // Only when the stage program is not available either: the plain sum comes closest.
        mode = GL_ADD;
        set(0, s1, o1);
        set(1, s2, o2);
    }
    glTexEnvi(GL_TEXTURE_ENV, combine, static_cast<GLint>(mode));
    // All three inputs are written, also where the mode reads fewer, so the unit keeps no source
    // from an earlier operation.
    for (int i = 0; i < 3; ++i) {
        glTexEnvi(GL_TEXTURE_ENV, src[i], static_cast<GLint>(in[i][0]));
        glTexEnvi(GL_TEXTURE_ENV, opr[i], static_cast<GLint>(in[i][1]));
    }
    // Set on each call, because a scale of 2 or 4 left from an earlier operation would brighten
    // the next one.
    glTexEnvf(GL_TEXTURE_ENV, scaleName, scale);
}

} // namespace

// ------------------------------------------------------------------ render states

void RDeviceGL::ApplyDefaultStates()
{
    // Values the pipeline starts from before the documented defaults are set.
    renderStates_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    // These values go straight into the array without touching GL. SetRenderState would drop any
    // value that equals the stored one, so the loop below sends them to GL itself.
    renderStates_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates_[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
    renderStates_[D3DRENDERSTATE_STENCILFAIL] = D3DSTENCILOP_KEEP;
    renderStates_[D3DRENDERSTATE_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    renderStates_[D3DRENDERSTATE_STENCILPASS] = D3DSTENCILOP_KEEP;
    renderStates_[D3DRENDERSTATE_STENCILMASK] = 0xffffffffu;
    renderStates_[D3DRENDERSTATE_STENCILWRITEMASK] = 0xffffffffu;
    renderStates_[D3DRENDERSTATE_TEXTUREFACTOR] = 0xffffffffu;
    renderStates_[D3DRENDERSTATE_FOGDENSITY] = 0x3f800000u; // 1.0
    renderStates_[D3DRENDERSTATE_FOGEND] = 0x3f800000u;
    renderStates_[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    renderStates_[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    renderStates_[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    renderStates_[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    renderStates_[D3DRENDERSTATE_CLIPPING] = 1;
    renderStates_[D3DRENDERSTATE_LOCALVIEWER] = 1;
    renderStates_[D3DRENDERSTATE_LASTPIXEL] = 1;
    // Some states share one GL call, and one member of the group is enough: STENCILFAIL also sends
    // the ZFAIL and PASS operations, and ALPHAFUNC also sends the reference value. The whole array
    // has to be filled before this loop, since those cases read their partners from it.
    for (std::uint32_t s :
         {D3DRENDERSTATE_SRCBLEND, D3DRENDERSTATE_DESTBLEND, D3DRENDERSTATE_ALPHAFUNC, D3DRENDERSTATE_STENCILFUNC,
          D3DRENDERSTATE_STENCILFAIL, D3DRENDERSTATE_STENCILMASK, D3DRENDERSTATE_STENCILWRITEMASK,
          D3DRENDERSTATE_FOGDENSITY, D3DRENDERSTATE_FOGEND, D3DRENDERSTATE_ALPHABLENDENABLE,
          D3DRENDERSTATE_ALPHATESTENABLE, D3DRENDERSTATE_STENCILENABLE, D3DRENDERSTATE_FOGCOLOR, D3DRENDERSTATE_AMBIENT,
          D3DRENDERSTATE_ZBIAS, D3DRENDERSTATE_LOCALVIEWER, D3DRENDERSTATE_RANGEFOGENABLE,
          D3DRENDERSTATE_FOGVERTEXMODE})
        ApplyRenderStateGL(s, renderStates_[s]);
    for (std::uint32_t stage = 0; stage < kRDeviceTextureStages; ++stage) {
        std::uint32_t* ts = stageStates_[stage];
        // Only stage 0 starts active. Stage 1 is disabled and ends the cascade, so the arguments
        // of later stages have no effect until their colour operation is set.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_ADDRESS] = ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        // No texture has this name, so the first ApplyTextureStages binds each active unit
        // whatever GL held before.
        boundTexture_[stage] = ~0u;
        stageHandle_[stage] = 0;
    }
    // Stages, material and lights are not sent here. The flags make the next PrepareDraw load
    // them, the material once a lit draw comes.
    stagesDirty_ = true;
    materialDirty_ = true;
    lightsDirty_ = true;
    // Direct3D takes the colour of a flat-shaded triangle from its first vertex, while GL takes it
    // from the last by default.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Specular light is kept apart and added after texturing; with a single colour the textures
    // would darken the highlights.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
    glHint(GL_FOG_HINT, GL_NICEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // From here on the values go through the normal setters, which skip a value that is already
    // stored and otherwise send it to GL when there is a context.
    SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
    SetRenderState(D3DRENDERSTATE_EXTENTS, 0);
    SetRenderState(D3DRENDERSTATE_COLORVERTEX, 0);
    SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
    SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
    SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    for (std::uint32_t stage = 0, units = UsableStages(); stage < units; ++stage) {
        // Replaces the point filters stored above. The address mode set below already equals the
        // stored one for U and V too, so that call returns early.
        SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTFP_POINT);
        SetTextureStageState(stage, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    }
}

// Waiting draws were queued under the old value, so they are flushed before the array changes.
// Without a context the value is only remembered. Unknown states and unchanged values return
// before the flush, which lets draws keep merging.
void RDeviceGL::SetRenderState(std::uint32_t state, std::uint32_t value)
{
    if (state >= D3DRENDERSTATE_COUNT || renderStates_[state] == value) return;
    FlushBatch();
    renderStates_[state] = value;
    if (context_) ApplyRenderStateGL(state, value);
}

// Some cases use only value, others read partner states from renderStates_, so the array must
// already hold the new value. States that need more than a direct GL call set a dirty flag, which
// PrepareDraw works off at a later draw.
void RDeviceGL::ApplyRenderStateGL(std::uint32_t state, std::uint32_t value)
{
    const std::uint32_t* rs = renderStates_;
    switch (state) {
    // Without depth bits the test stays off whatever value asks for; the stencil case below does
    // the same with stencilBits.
    case D3DRENDERSTATE_ZENABLE: cache_.Enable(GL_DEPTH_TEST, value != D3DZB_FALSE && depthBits); break;
    case D3DRENDERSTATE_FILLMODE:
        glPolygonMode(GL_FRONT_AND_BACK, value == D3DFILL_POINT       ? GL_POINT
                                         : value == D3DFILL_WIREFRAME ? GL_LINE
                                                                      : GL_FILL);
        break;
    case D3DRENDERSTATE_SHADEMODE: glShadeModel(value == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH); break;
    case D3DRENDERSTATE_ZWRITEENABLE: glDepthMask(value ? GL_TRUE : GL_FALSE); break;
    case D3DRENDERSTATE_ALPHATESTENABLE: cache_.Enable(GL_ALPHA_TEST, value); break;
    case D3DRENDERSTATE_ALPHAREF:
    case D3DRENDERSTATE_ALPHAFUNC:
        // Only the low eight bits of the reference count, scaled to 0..1: 128 becomes about 0.502.
        // Either state resends both, because GL takes them in one call.
        glAlphaFunc(CompareFunc(rs[D3DRENDERSTATE_ALPHAFUNC]), (rs[D3DRENDERSTATE_ALPHAREF] & 0xff) / 255.0f);
        break;
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND: {
        const std::uint32_t src = rs[D3DRENDERSTATE_SRCBLEND];
        GLenum s = BlendFactor(src), d = BlendFactor(rs[D3DRENDERSTATE_DESTBLEND]);
        // These two source values fix both factors, so the stored destination blend is ignored
        // while one of them is set.
        if (src == D3DBLEND_BOTHSRCALPHA) {
            s = GL_SRC_ALPHA;
            d = GL_ONE_MINUS_SRC_ALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            s = GL_ONE_MINUS_SRC_ALPHA;
            d = GL_SRC_ALPHA;
        }
        glBlendFunc(s, d);
        break;
    }
    case D3DRENDERSTATE_CULLMODE:
        // The back buffer holds the top row first, so a triangle clockwise on the screen is
        // counter-clockwise to GL.
        if (value == D3DCULL_CW || value == D3DCULL_CCW) {
            cache_.Enable(GL_CULL_FACE, true);
            glFrontFace(GL_CCW);
            // Culling CCW keeps triangles that are clockwise on the screen. With GL_CCW as the
            // front they are GL's front faces, so the back faces are dropped.
            glCullFace(value == D3DCULL_CCW ? GL_BACK : GL_FRONT);
        } else {
            cache_.Enable(GL_CULL_FACE, false);
        }
        break;
    case D3DRENDERSTATE_ZFUNC: glDepthFunc(CompareFunc(value)); break;
    case D3DRENDERSTATE_DITHERENABLE: cache_.Enable(GL_DITHER, value); break;
    case D3DRENDERSTATE_ALPHABLENDENABLE: cache_.Enable(GL_BLEND, value); break;
    case D3DRENDERSTATE_FOGCOLOR: {
        float c[4];
        ColourToFloats(value, c);
        glFogfv(GL_FOG_COLOR, c);
        break;
    }
    case D3DRENDERSTATE_FOGTABLEMODE:
    case D3DRENDERSTATE_FOGVERTEXMODE: {
        // Table fog wins, and the vertex mode is used only when the table mode is NONE. With both
        // NONE the mode becomes linear, which has no effect because PrepareDraw then keeps fog
        // off.
        std::uint32_t mode = rs[D3DRENDERSTATE_FOGTABLEMODE];
        if (mode == D3DFOG_NONE) mode = rs[D3DRENDERSTATE_FOGVERTEXMODE];
        glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
        break;
    }
    case D3DRENDERSTATE_RANGEFOGENABLE:
        // Range fog measures the distance from the eye, plain fog the depth in camera space.
        if (fogDistance_) glFogi(GL_FOG_DISTANCE_MODE_NV, value ? GL_EYE_RADIAL_NV : GL_EYE_PLANE_ABSOLUTE_NV);
        break;
    case D3DRENDERSTATE_FOGSTART: glFogf(GL_FOG_START, AsFloat(value)); break;
    case D3DRENDERSTATE_FOGEND: glFogf(GL_FOG_END, AsFloat(value)); break;
    case D3DRENDERSTATE_FOGDENSITY: glFogf(GL_FOG_DENSITY, AsFloat(value)); break;
    case D3DRENDERSTATE_ZBIAS:
        if (value) {
            cache_.Enable(GL_POLYGON_OFFSET_FILL, true);
            cache_.Enable(GL_POLYGON_OFFSET_LINE, true);
            // A larger bias brings the surface nearer to the viewer, so the offset is negative: a
            // bias of 4 gives -4 units. The zero factor keeps the slope of the polygon out of it.
            glPolygonOffset(0.0f, -static_cast<float>(value & 0xff));
        } else {
            cache_.Enable(GL_POLYGON_OFFSET_FILL, false);
            cache_.Enable(GL_POLYGON_OFFSET_LINE, false);
        }
        break;
    case D3DRENDERSTATE_STENCILENABLE: cache_.Enable(GL_STENCIL_TEST, value && stencilBits); break;
    case D3DRENDERSTATE_STENCILFAIL:
    case D3DRENDERSTATE_STENCILZFAIL:
    case D3DRENDERSTATE_STENCILPASS:
        glStencilOp(StencilOp(rs[D3DRENDERSTATE_STENCILFAIL]), StencilOp(rs[D3DRENDERSTATE_STENCILZFAIL]),
                    StencilOp(rs[D3DRENDERSTATE_STENCILPASS]));
        break;
    case D3DRENDERSTATE_STENCILFUNC:
    case D3DRENDERSTATE_STENCILREF:
    case D3DRENDERSTATE_STENCILMASK:
        glStencilFunc(CompareFunc(rs[D3DRENDERSTATE_STENCILFUNC]), static_cast<GLint>(rs[D3DRENDERSTATE_STENCILREF]),
                      rs[D3DRENDERSTATE_STENCILMASK]);
        break;
    case D3DRENDERSTATE_STENCILWRITEMASK: glStencilMask(value); break;
    // The factor is loaded as the environment colour of each active unit, and ApplyTextureStages
    // does that only in a dirty pass.
    case D3DRENDERSTATE_TEXTUREFACTOR: stagesDirty_ = true; break;
    case D3DRENDERSTATE_AMBIENT: {
        float c[4];
        ColourToFloats(value, c);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
        break;
    }
    case D3DRENDERSTATE_LOCALVIEWER: glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, value ? GL_TRUE : GL_FALSE); break;
    case D3DRENDERSTATE_NORMALIZENORMALS: cache_.Enable(GL_NORMALIZE, value); break;
    case D3DRENDERSTATE_SPECULARENABLE:
    case D3DRENDERSTATE_COLORVERTEX:
    case D3DRENDERSTATE_DIFFUSEMATERIALSOURCE:
    case D3DRENDERSTATE_SPECULARMATERIALSOURCE:
    case D3DRENDERSTATE_AMBIENTMATERIALSOURCE:
    // These states decide what ApplyColourMaterial loads. SPECULARENABLE is among them because the
    // specular material is set to black while it is off.
    case D3DRENDERSTATE_EMISSIVEMATERIALSOURCE: materialDirty_ = true; break;
    // Clip planes are given together with the lights, under the view matrix, so the lights' flag
    // covers them as well.
    case D3DRENDERSTATE_CLIPPLANEENABLE: lightsDirty_ = true; break;
    default: break; // lighting, fog, clipping and the rest are applied per draw or have no counterpart
    }
}

// Records the state and leaves GL to the draw, so it works without a context. A stage or type out
// of range is ignored.
void RDeviceGL::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value)
{
    if (stage >= kRDeviceTextureStages || type >= D3DTSS_COUNT) return;
    std::uint32_t* ts = stageStates_[stage];
    // ADDRESS stands for both directions, so it counts as unchanged only if U and V agree. After
    // ADDRESS wrap and then ADDRESSU clamp, a second ADDRESS wrap must still go through to reset
    // U.
    if (ts[type] == value && (type != D3DTSS_ADDRESS || (ts[D3DTSS_ADDRESSU] == value && ts[D3DTSS_ADDRESSV] == value)))
        return;
    // Stage 0's filters are kept by each waiting run of draws (RunForDraw); other changes draw first.
    const bool stage0Filter =
        stage == 0 && (type == D3DTSS_MAGFILTER || type == D3DTSS_MINFILTER || type == D3DTSS_MIPFILTER);
    if (!stage0Filter) FlushBatch();
    stageStates_[stage][type] = value;
    if (type == D3DTSS_ADDRESS) {
        stageStates_[stage][D3DTSS_ADDRESSU] = value;
        stageStates_[stage][D3DTSS_ADDRESSV] = value;
    }
    // Filters reach the texture's sampler at each draw (ApplySampler); the combiners stay.
    if (!stage0Filter) stagesDirty_ = true;
}

// ------------------------------------------------------------------ per-draw state

void RDeviceGL::ApplySampler(std::uint32_t stage, GlTexture* tex)
{
    if (!tex) return;
    // The parameters go to whichever texture is bound on the unit, so tex has to be bound there
    // already; ApplyTextureStages sees to that. A null texture returns early, which leaves the
    // white texture's parameters alone.
    const std::uint32_t* ts = stageStates_[stage];
    const bool mips = tex->levels > 1 && ts[D3DTSS_MIPFILTER] != D3DTFP_NONE && ts[D3DTSS_MIPFILTER] != 0;
    const bool minLinear = ts[D3DTSS_MINFILTER] == D3DTFN_LINEAR || ts[D3DTSS_MINFILTER] == D3DTFN_ANISOTROPIC;
    // GL has one value for what Direct3D splits into a minification and a mip filter: LINEAR with
    // mip POINT becomes GL_LINEAR_MIPMAP_NEAREST. A texture with a single level gets no mipmap
    // filter, since it has no other levels to choose from.
    int minFilter;
    if (!mips)
        minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    else if (ts[D3DTSS_MIPFILTER] == D3DTFP_LINEAR)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    else
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    // Anything but POINT magnifies linearly, the anisotropic setting included.
    const int magFilter = ts[D3DTSS_MAGFILTER] == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR;
    auto wrap = [](std::uint32_t a) {
        switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
        }
    };
    const int wrapS = wrap(ts[D3DTSS_ADDRESSU]), wrapT = wrap(ts[D3DTSS_ADDRESSV]);
    // Each parameter reaches GL only when it differs from what the texture object holds (the
    // texture is bound on the stage's unit, which is made active first).
    auto parameter = [&](int& applied, GLenum name, int value) {
        if (applied != value) {
            cache_.ActiveUnit(stage);
            glTexParameteri(GL_TEXTURE_2D, name, value);
            applied = value;
        }
    };
    parameter(tex->minFilter, GL_TEXTURE_MIN_FILTER, minFilter);
    parameter(tex->magFilter, GL_TEXTURE_MAG_FILTER, magFilter);
    parameter(tex->wrapS, GL_TEXTURE_WRAP_S, wrapS);
    parameter(tex->wrapT, GL_TEXTURE_WRAP_T, wrapT);
    if (tex->borderColour != ts[D3DTSS_BORDERCOLOR]) {
        float c[4];
        ColourToFloats(ts[D3DTSS_BORDERCOLOR], c);
        cache_.ActiveUnit(stage);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
        tex->borderColour = ts[D3DTSS_BORDERCOLOR];
    }
    const float bias = AsFloat(ts[D3DTSS_MIPMAPLODBIAS]);
    // A bias that is not a number never equals the stored one, so without the finite test it would
    // be sent at each draw.
    if (tex->lodBias != bias && std::isfinite(bias)) {
        cache_.ActiveUnit(stage);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, bias);
        tex->lodBias = bias;
    }
    // The finest level in use is held inside the texture: with 4 levels, a setting of 2 gives 2
    // and a setting of 9 gives 3.
    const int base = static_cast<int>(ts[D3DTSS_MAXMIPLEVEL] < tex->levels ? ts[D3DTSS_MAXMIPLEVEL] : tex->levels - 1);
    parameter(tex->baseLevel, GL_TEXTURE_BASE_LEVEL, base);
    if (maxAniso_ > 1.0f) {
        float aniso = ts[D3DTSS_MINFILTER] == D3DTFN_ANISOTROPIC || ts[D3DTSS_MAGFILTER] == D3DTFG_ANISOTROPIC
                          ? static_cast<float>(ts[D3DTSS_MAXANISOTROPY])
                          : 1.0f;
        // Clamped to 1..maxAniso_: a request for 16 with a maximum of 8 gives 8, and a stored 0
        // gives 1. Without an anisotropic filter the value is 1, which switches the effect off for
        // a texture that had it before.
        aniso = aniso < 1.0f ? 1.0f : aniso > maxAniso_ ? maxAniso_ : aniso;
        if (tex->anisotropy != aniso) {
            cache_.ActiveUnit(stage);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
            tex->anisotropy = aniso;
        }
    }
}

// Runs at each draw and does two jobs. Textures, enables and samplers are checked each time, since
// a new texture handle need not set stagesDirty_; the combiners and the program key are rebuilt
// only when it is set.
void RDeviceGL::ApplyTextureStages()
{
    float factor[4];
    ColourToFloats(renderStates_[D3DRENDERSTATE_TEXTUREFACTOR], factor);
    bool disabled = false;
    const std::uint32_t units = UsableStages();
    StageProgramKey key;
    bool fixedCan = true;
    // The loop does not stop at the end of the cascade, because units beyond it may still be
    // enabled from an earlier, longer one. Active stages therefore fill the key from index 0
    // without gaps.
    for (std::uint32_t stage = 0; stage < units; ++stage) {
        const std::uint32_t* ts = stageStates_[stage];
        if (disabled || ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            // A disabled stage ends the cascade.
            disabled = true;
            cache_.UnitEnable(stage, GL_TEXTURE_2D, false);
            continue;
        }
        GlTexture* tex = TextureOf(stageHandle_[stage]);
        const unsigned name = tex ? tex->glId : whiteTexture_;
        if (boundTexture_[stage] != name) {
            cache_.ActiveUnit(stage);
            glBindTexture(GL_TEXTURE_2D, name);
            boundTexture_[stage] = name;
        }
        // Without a texture the stage reads white; where that changes nothing the unit's
        // texturing stays off (the white texture stays bound for a stage program, which samples
        // regardless).
        const StageOps ops{ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2],
                           ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]};
        // The enable depends on the texture as well as on the operations, so it is settled at each
        // draw and not only in the dirty pass.
        cache_.UnitEnable(stage, GL_TEXTURE_2D, tex || !WhiteStagePassesColourOn(ops, stage == 0));
        ApplySampler(stage, tex);
        if (stagesDirty_) {
            cache_.ActiveUnit(stage);
            key.stages[key.stageCount++] = ops;
            // One stage the combiners cannot express sends the whole cascade to a program, since a
            // fragment program replaces all units together.
            fixedCan = fixedCan && FixedCombinersCan(ops, combine3_);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            // The combiners are loaded even if a program will run, because they take over when
            // that program cannot be built.
            StageCombine(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], false, combine3_);
            std::uint32_t aop = ts[D3DTSS_ALPHAOP];
            if (aop == D3DTOP_DISABLE) {
                // Alpha passes through from the previous stage.
                StageCombine(D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, true, combine3_);
            } else {
                StageCombine(aop, ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], true, combine3_);
            }
        }
    }
    if (stagesDirty_) {
        // Cascades the combiners cannot compute run as a program (fog and the specular sum are
        // added to its key per draw).
        useStageProgram_ = !fixedCan;
        stageKey_ = key;
    }
    // Cleared only at the end, because each turn of the loop and the key update above test it.
    stagesDirty_ = false;
}

// A fragment program replaces GL's fixed fog and colour sum too, so both have to be part of the
// key. Fixed-function cascades, and programs that failed to build, end up with program 0.
void RDeviceGL::ApplyStageProgram(bool specularSum, bool fog)
{
    unsigned program = 0;
    if (useStageProgram_) {
        StageProgramKey key = stageKey_;
        key.specularSum = specularSum;
        if (fog) {
            // The same choice as for the fixed fog mode: the table mode first, the vertex mode
            // when that is NONE.
            const std::uint32_t table = renderStates_[D3DRENDERSTATE_FOGTABLEMODE];
            key.fogMode = table != D3DFOG_NONE ? table : renderStates_[D3DRENDERSTATE_FOGVERTEXMODE];
        }
        program = StageProgramFor(key);
    }
    cache_.UseProgram(program);
}

// Programs are built once for each distinct key and found again by a linear search. A stored 0 is
// found like any other result, so a failed build is not repeated at each draw.
unsigned RDeviceGL::StageProgramFor(const StageProgramKey& key)
{
    for (const auto& [k, program] : stagePrograms_)
        if (k == key) return program;
    const std::string source = StageFragmentShader(key);
    const unsigned program = BuildProgram(nullptr, source.c_str());
    if (program) {
        // Uniforms can only be set on the program in use, and going through cache_ keeps its
        // record right. Sampler tex0 reads unit 0, tex1 unit 1 and so on; the values stay with the
        // program, so they are set just this once.
        cache_.UseProgram(program);
        for (std::uint32_t i = 0; i < key.stageCount; ++i) {
            const std::string name = "tex" + std::to_string(i);
            glUniform1i(glGetUniformLocation(program, name.c_str()), static_cast<GLint>(i));
        }
    }
    // A program that fails to build is remembered as 0: the combiners' approximation is used.
    stagePrograms_.emplace_back(key, program);
    return program;
}

// GL transforms light positions, spot directions and clip planes by the modelview at the moment
// they are given. So the view alone is loaded first, and world coordinates end up in camera space.
void RDeviceGL::ApplyLights()
{
    if (!lightsDirty_) return;
    lightsDirty_ = false;
    cache_.MatrixMode(GL_MODELVIEW);
    glLoadMatrixf(nativeView_);
    // Raising the serial makes ApplyNativeMatrices put world times view back, which is why this
    // has to run before it.
    ++matrixSerial_; // the modelview now holds the view alone
    // Lights and clip planes are given in world coordinates.
    std::uint32_t slot = 0;
    // Fixed-function GL guarantees eight lights, and the loop after the lights also handles
    // exactly eight slots.
    const std::uint32_t maxSlots = maxActiveLights < 8 ? maxActiveLights : 8;
    for (std::size_t i = 0; i < lights_.size() && slot < maxSlots; ++i) {
        const Light& l = lights_[i];
        if (!l.set || !l.enabled) continue;
        // Enabled lights are packed into the first slots: if only lights 2 and 5 are on, they
        // become GL_LIGHT0 and GL_LIGHT1. Lights beyond the limit are left out in index order.
        const GLenum gl = GL_LIGHT0 + slot++;
        const D3DLIGHT7& d = l.light;
        cache_.Enable(gl, true);
        glLightfv(gl, GL_DIFFUSE, Rgba(d.dcvDiffuse).data());
        glLightfv(gl, GL_SPECULAR, Rgba(d.dcvSpecular).data());
        glLightfv(gl, GL_AMBIENT, Rgba(d.dcvAmbient).data());
        if (d.dltType == D3DLIGHT_DIRECTIONAL) {
            // Direct3D gives the way the light travels, GL the way towards the light, hence the
            // minus signs. A light shining down, (0, -1, 0), becomes position (0, 1, 0) with w 0,
            // which marks it as directional.
            const float pos[4] = {-d.dvDirection.x, -d.dvDirection.y, -d.dvDirection.z, 0.0f};
            glLightfv(gl, GL_POSITION, pos);
            // The slot may have held a spot or a point light before, so the cone and the
            // attenuation are reset.
            glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
            glLightf(gl, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(gl, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(gl, GL_QUADRATIC_ATTENUATION, 0.0f);
        } else {
            const float pos[4] = {d.dvPosition.x, d.dvPosition.y, d.dvPosition.z, 1.0f};
            glLightfv(gl, GL_POSITION, pos);
            float a0 = d.dvAttenuation0, a1 = d.dvAttenuation1, a2 = d.dvAttenuation2;
            // GL divides by a0 + a1 d + a2 d², so three zeros would divide by zero; 1 in front
            // gives a light that does not fade.
            if (a0 == 0.0f && a1 == 0.0f && a2 == 0.0f) a0 = 1.0f;
            glLightf(gl, GL_CONSTANT_ATTENUATION, a0);
            glLightf(gl, GL_LINEAR_ATTENUATION, a1);
            glLightf(gl, GL_QUADRATIC_ATTENUATION, a2);
            if (d.dltType == D3DLIGHT_SPOT) {
                const float dir[3] = {d.dvDirection.x, d.dvDirection.y, d.dvDirection.z};
                glLightfv(gl, GL_SPOT_DIRECTION, dir);
                // dvPhi is the full cone in radians, GL wants half of it in degrees: 1.5708
                // becomes 45. GL accepts 0 to 90 besides the special 180, so the result is clamped
                // to that.
                float cutoff = d.dvPhi * 0.5f * 57.29578f;
                cutoff = cutoff < 0.0f ? 0.0f : cutoff > 90.0f ? 90.0f : cutoff;
                glLightf(gl, GL_SPOT_CUTOFF, cutoff);
                float exponent = d.dvFalloff;
                // GL rejects exponents outside 0..128 and would keep the old one, so the value is
                // clamped.
                exponent = exponent < 0.0f ? 0.0f : exponent > 128.0f ? 128.0f : exponent;
                glLightf(gl, GL_SPOT_EXPONENT, exponent);
            } else {
                glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
            }
        }
    }
    // Slots this pass did not fill may still be on from an earlier one.
    for (; slot < 8; ++slot) cache_.Enable(GL_LIGHT0 + slot, false);
    const std::uint32_t planes = renderStates_[D3DRENDERSTATE_CLIPPLANEENABLE];
    for (int i = 0; i < 6; ++i) {
        // Bit i switches plane i, so a mask of 5 enables planes 0 and 2. The equation of a plane
        // that is off is not sent; switching it on sets lightsDirty_ and brings the loop back
        // here.
        if (planes & (1u << i)) {
            const double eq[4] = {clipPlanes_[i][0], clipPlanes_[i][1], clipPlanes_[i][2], clipPlanes_[i][3]};
            glClipPlane(GL_CLIP_PLANE0 + i, eq);
        }
        cache_.Enable(GL_CLIP_PLANE0 + i, (planes & (1u << i)) != 0);
    }
}

// Loads the material for lighting by GL and chooses which part of it follows the vertex colour.
// PrepareDraw calls it for lit draws when a state changed or the vertices carry other colours than
// last time.
void RDeviceGL::ApplyColourMaterial(const VertexLayout& layout)
{
    const std::uint32_t* rs = renderStates_;
    const bool specularOn = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
    const D3DMATERIAL7& m = material_;
    std::array<float, 4> specular = Rgba(m.dcvSpecular);
    // GL's lighting has no specular switch of its own, so a black specular material takes the
    // highlights out.
    if (!specularOn) specular[0] = specular[1] = specular[2] = 0.0f;
    // While colour tracking is on, GL ignores new values for the tracked material parts, so it
    // goes off before the material is loaded.
    cache_.Enable(GL_COLOR_MATERIAL, false);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, Rgba(m.dcvDiffuse).data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, Rgba(m.dcvAmbient).data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, Rgba(m.dcvEmissive).data());
    // GL accepts a shininess of 0 to 128 only and ignores a call with another value.
    float power = m.dvPower < 0.0f ? 0.0f : m.dvPower > 128.0f ? 128.0f : m.dvPower;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
    // The material colour the vertex colour stands for (draws that need more are lit by
    // LightVertices instead).
    static const GLenum kColourMaterial[6] = {0,           GL_DIFFUSE, GL_AMBIENT, GL_AMBIENT_AND_DIFFUSE,
                                              GL_EMISSION, GL_SPECULAR};
    const int which = FixedFunctionColourMaterial(LightingStates(), layout.diffuse >= 0, layout.specular >= 0);
    if (which > 0) {
        // The tracked part is chosen before tracking is enabled: enabling first would copy the
        // current colour into whatever part was selected before. A result of 0 or less leaves
        // tracking off.
        glColorMaterial(GL_FRONT_AND_BACK, kColourMaterial[which]);
        cache_.Enable(GL_COLOR_MATERIAL, true);
    }
}

// Collects the states, matrices and lights that decide lighting into one value, used both to
// choose the colour material and to judge whether GL's lighting will do.
LightingSetup RDeviceGL::LightingStates() const
{
    const std::uint32_t* rs = renderStates_;
    LightingSetup setup;
    Mul44(setup.worldView, nativeWorld_, nativeView_);
    setup.material = material_;
    ColourToFloats(rs[D3DRENDERSTATE_AMBIENT], setup.ambient);
    setup.colourVertex = rs[D3DRENDERSTATE_COLORVERTEX] != 0;
    setup.diffuseSource = rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE];
    setup.ambientSource = rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE];
    setup.specularSource = rs[D3DRENDERSTATE_SPECULARMATERIALSOURCE];
    setup.emissiveSource = rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE];
    setup.specularEnable = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
    setup.localViewer = rs[D3DRENDERSTATE_LOCALVIEWER] != 0;
    setup.normalizeNormals = rs[D3DRENDERSTATE_NORMALIZENORMALS] != 0;
    // Same limit and same order as in ApplyLights, so both ways of lighting see the same set of
    // lights.
    const std::uint32_t maxSlots = maxActiveLights < 8 ? maxActiveLights : 8;
    for (std::size_t i = 0; i < lights_.size() && setup.lights.size() < maxSlots; ++i)
        if (lights_[i].set && lights_[i].enabled) setup.lights.push_back(ToCameraSpace(lights_[i].light, nativeView_));
    return setup;
}

// Tells whether GL's own lighting would differ from Direct3D's for these vertices. The setup is
// filled in either case, so the caller can go on with it when the answer is true.
bool RDeviceGL::LightInSoftware(const VertexLayout& layout, const D3DDRAWPRIMITIVESTRIDEDDATA& data,
                                std::uint32_t count, LightingSetup* setup) const
{
    *setup = LightingStates();
    // The object-space box of the vertices: GL's own lighting is exact when every positional
    // light reaches all of it.
    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
    const auto* base = static_cast<const std::uint8_t*>(data.position.lpvData);
    // The first vertex sets both corners, since the zeros they start with are not part of the
    // geometry. Vertices at (2, 0, 0) and (5, 1, 0) give lo (2, 0, 0) and hi (5, 1, 0). With count
    // 0 the box stays a point at the origin.
    for (std::uint32_t i = 0; i < count; ++i) {
        float v[3];
        // The stride comes from the caller and need not keep floats aligned, so the position is
        // copied out instead of read through a float pointer.
        std::memcpy(v, base + static_cast<std::size_t>(i) * data.position.dwStride, sizeof v);
        for (int k = 0; k < 3; ++k) {
            lo[k] = i == 0 || v[k] < lo[k] ? v[k] : lo[k];
            hi[k] = i == 0 || v[k] > hi[k] ? v[k] : hi[k];
        }
    }
    // A colour counts only if the layout names it and the data has a pointer for it.
    const bool hasDiffuse = layout.diffuse >= 0 && data.diffuse.lpvData;
    const bool hasSpecular = layout.specular >= 0 && data.specular.lpvData;
    return !FixedFunctionLightingMatches(*setup, hasDiffuse, hasSpecular, lo, hi);
}

void RDeviceGL::ApplyNativeMatrices(bool pretransformed)
{
    const int key = pretransformed ? 1 : 0;
    // Skips the work if neither the matrices nor the kind of vertices changed since the last load.
    // The viewport and the target size are read below this test, so a change to them takes effect
    // only together with a new serial.
    if (appliedMatrixSerial_ == matrixSerial_ && appliedMatrixKey_ == key) return;
    appliedMatrixSerial_ = matrixSerial_;
    appliedMatrixKey_ = key;
    // An empty viewport would divide by zero in the half-pixel shift, so at least 1 is used there.
    const float vw = static_cast<float>(viewport.width ? viewport.width : 1);
    const float vh = static_cast<float>(viewport.height ? viewport.height : 1);
    cache_.MatrixMode(GL_PROJECTION);
    if (pretransformed) {
        // Screen coordinates with Direct3D pixel centres on integers: x and y both map to
        // (c + 0.5) in GL window coordinates (the back buffer holds the top row first); z is the
        // final depth.
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        float m[16] = {};
        // For a target 640 wide, x = 0 maps to -1 + 1/640, which is window position 0.5, and x =
        // 639 maps to 639.5: both are pixel centres.
        m[0] = 2.0f / w;
        m[5] = 2.0f / h;
        m[12] = -1.0f + 1.0f / w;
        m[13] = -1.0f + 1.0f / h;
        // With clip control, depth 0..1 goes through as it is. Otherwise GL expects -1..1, so z
        // becomes 2z - 1 and the full depth range turns 0.5 back into 0.5.
        if (clipControl_) {
            m[10] = 1.0f;
        } else {
            m[10] = 2.0f;
            m[14] = -1.0f;
        }
        m[15] = 1.0f;
        glLoadMatrixf(m);
        cache_.MatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Screen coordinates count from the corner of the target, so the viewport covers all of it
        // here; ApplyClipRect does the limiting.
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glDepthRange(0.0, 1.0);
        return;
    }
    // Clip-space fix-up: half a pixel towards Direct3D's pixel centres, y turned over (the back
    // buffer holds the top row first), and depth 0..1.
    float fix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // One pixel is 2 / vw wide in clip space, so 1 / vw is half of one. The entry sits in the w
    // column, so the shift is scaled by w and survives the divide.
    fix[12] = 1.0f / vw; // x' = x + w / vw
    fix[13] = 1.0f / vh; // y' = -y + w / vh
    if (!clipControl_) {
        fix[10] = 2.0f; // z' = 2z - w
        fix[14] = -1.0f;
    }
    glLoadMatrixf(fix);
    // The fix-up is loaded first and so acts last, on the projected position. Direct3D's
    // row-vector matrices have the memory layout GL expects from its own, so they are passed
    // without transposing.
    glMultMatrixf(nativeProjection_);
    cache_.MatrixMode(GL_MODELVIEW);
    float wv[16];
    Mul44(wv, nativeWorld_, nativeView_);
    glLoadMatrixf(wv);
    glViewport(static_cast<GLint>(viewport.x), TargetRow(viewport.y, viewport.height),
               static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    glDepthRange(viewport.minZ, viewport.maxZ);
}

void RDeviceGL::ApplyClipRect()
{
    // GL clips projected geometry to its viewport by itself, but screen-space (pre-transformed)
    // vertices are placed on the whole target: the scissor keeps every draw inside the viewport.
    const bool on = renderStates_[D3DRENDERSTATE_CLIPPING] != 0;
    cache_.Enable(GL_SCISSOR_TEST, on);
    const RViewport& v = viewport;
    RViewport& r = scissorRect_;
    // scissorRect_ mirrors the last rectangle given to GL. While clipping is off it is left alone,
    // and a viewport changed in the meantime is caught once clipping comes back on.
    if (on && (r.x != v.x || r.y != v.y || r.width != v.width || r.height != v.height)) {
        glScissor(static_cast<GLint>(v.x), TargetRow(v.y, v.height), static_cast<GLsizei>(v.width),
                  static_cast<GLsizei>(v.height));
        r = v;
    }
}

// Brings GL in line with the recorded states before a draw; the steps skip whatever has not
// changed. softwareLit means the vertices already carry colours from LightVertices, so GL must not
// light them a second time.
void RDeviceGL::PrepareDraw(const VertexLayout& layout, bool pretransformed, bool softwareLit)
{
    ApplyLights(); // before the matrices: it loads the view for world-space lights
    ApplyNativeMatrices(pretransformed);
    ApplyTextureStages();
    ApplyClipRect();
    const bool lit = !pretransformed && renderStates_[D3DRENDERSTATE_LIGHTING] != 0 && !softwareLit;
    cache_.Enable(GL_LIGHTING, lit);
    if (lit) {
        // The material depends on the states and on which colours the vertices carry.
        const int colours = (layout.diffuse >= 0 ? 1 : 0) | (layout.specular >= 0 ? 2 : 0);
        if (materialDirty_ || materialColourKey_ != colours) {
            ApplyColourMaterial(layout);
            materialDirty_ = false;
            materialColourKey_ = colours;
        }
    }
    // The specular colour (the vertices' own, or computed by LightVertices) is added when enabled.
    const bool specular = softwareLit || layout.specular >= 0;
    // Lit draws add the separate specular colour by themselves, so the colour sum is needed only
    // for unlit ones.
    cache_.Enable(GL_COLOR_SUM, !lit && specular && renderStates_[D3DRENDERSTATE_SPECULARENABLE]);
    // Fog applies to transformed geometry; pre-transformed vertices carry their own.
    const bool fogMode = renderStates_[D3DRENDERSTATE_FOGTABLEMODE] != D3DFOG_NONE ||
                         renderStates_[D3DRENDERSTATE_FOGVERTEXMODE] != D3DFOG_NONE;
    const bool fog = renderStates_[D3DRENDERSTATE_FOGENABLE] && fogMode && !pretransformed;
    cache_.Enable(GL_FOG, fog);
    // A lit draw may ask for the specular sum even when specular is disabled, because
    // ApplyColourMaterial has then made the specular material black and the sum adds nothing.
    ApplyStageProgram(lit || (specular && renderStates_[D3DRENDERSTATE_SPECULARENABLE]), fog);
    // Texture transforms, each loaded only when it differs from what the unit holds.
    for (std::uint32_t stage = 0, units = UsableStages(); stage < units; ++stage) {
        const std::uint32_t flags = stageStates_[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
        const std::uint32_t bit = 1u << stage;
        // The bit in textureMatrixActive_ says that the unit holds something other than the
        // identity, so without it there is nothing to undo.
        if ((flags == D3DTTFF_DISABLE || pretransformed) && !(textureMatrixActive_ & bit)) continue;
        if (flags == D3DTTFF_DISABLE || pretransformed) {
            cache_.ActiveUnit(stage);
            cache_.MatrixMode(GL_TEXTURE);
            glLoadIdentity();
            textureMatrixActive_ &= ~bit;
            continue;
        }
        // Two input coordinates (u, v) are extended with 1 in Direct3D: its third row is the
        // translation, the fourth in GL.
        const float* d = textureMatrix_[stage];
        // The low half is the coordinate set, the high half the generation mode that ApplyTexGen
        // reads. A set the vertices lack counts as two coordinates.
        const std::uint32_t set = stageStates_[stage][D3DTSS_TEXCOORDINDEX] & 0xffff;
        const std::uint32_t inputs = set < layout.texCount ? layout.texSize[set] : 2;
        float m[16];
        std::memcpy(m, d, sizeof m);
        // A scroll of 0.25 in u stands in d[8]. GL fills the missing coordinates with r = 0 and q
        // = 1, so the row moves to m[12], where q picks it up.
        if (inputs == 2) {
            for (int j = 0; j < 4; ++j) {
                m[12 + j] = d[8 + j];
                m[8 + j] = 0.0f;
            }
        }
        const std::uint32_t count = flags & 0xff;
        if (flags & D3DTTFF_PROJECTED) {
            // The last produced coordinate divides the others.
            if (count == 3)
                for (int i = 0; i < 4; ++i) {
                    m[i * 4 + 3] = m[i * 4 + 2];
                    m[i * 4 + 2] = 0.0f;
                }
        } else {
            // Without projection q has to come out as 1, whatever the fourth column held, or GL
            // would divide the coordinates by it.
            for (int i = 0; i < 4; ++i) m[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
        }
        // The copy is meaningful only while the bit is set; after an identity load it still holds
        // the older matrix.
        if ((textureMatrixActive_ & bit) && std::memcmp(m, loadedTextureMatrix_[stage], sizeof m) == 0) continue;
        textureMatrixActive_ |= bit;
        std::memcpy(loadedTextureMatrix_[stage], m, sizeof m);
        cache_.ActiveUnit(stage);
        cache_.MatrixMode(GL_TEXTURE);
        glLoadMatrixf(m);
    }
}

void RDeviceGL::ApplyTexGen(bool pretransformed)
{
    // Texture coordinates generated in camera space: position, normal or reflection vector.
    static const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const std::uint32_t units = UsableStages();
    for (std::uint32_t stage = 0; stage < units; ++stage) {
        // Pre-transformed vertices have no camera-space position or normal, so generation is
        // switched off for them.
        const std::uint32_t gen = pretransformed ? 0 : stageStates_[stage][D3DTSS_TEXCOORDINDEX] & 0xffff0000u;
        const std::uint32_t bit = 1u << stage;
        // Nothing is wanted and nothing is on, the usual case for plain coordinates.
        if (gen == 0 && !(texGenActive_ & bit)) continue;
        if (gen == 0) {
            texGenActive_ &= ~bit;
            for (const GLenum c : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
                cache_.UnitEnable(stage, c, false);
            continue;
        }
        // Camera-space position is the fallback: with unit planes, eye-linear generation returns
        // the position itself.
        const int mode = gen == D3DTSS_TCI_CAMERASPACENORMAL             ? GL_NORMAL_MAP
                         : gen == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR ? GL_REFLECTION_MAP
                                                                         : GL_EYE_LINEAR;
        // The planes are fixed in camera space and do not follow the world or view matrix, so an
        // unchanged mode needs no new setup.
        if ((texGenActive_ & bit) && texGenMode_[stage] == mode) continue;
        texGenActive_ |= bit;
        texGenMode_[stage] = mode;
        cache_.ActiveUnit(stage);
        if (mode == GL_EYE_LINEAR) {
            // Eye planes are taken through the modelview at the time they are given: give them
            // with the identity so they select camera-space x, y, z, w.
            cache_.MatrixMode(GL_MODELVIEW);
            // The push and pop leave the modelview as ApplyNativeMatrices loaded it, so its record
            // of what is applied stays true.
            glPushMatrix();
            glLoadIdentity();
            glTexGenfv(GL_S, GL_EYE_PLANE, planes[0]);
            glTexGenfv(GL_T, GL_EYE_PLANE, planes[1]);
            glTexGenfv(GL_R, GL_EYE_PLANE, planes[2]);
            glTexGenfv(GL_Q, GL_EYE_PLANE, planes[3]);
            glPopMatrix();
            glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        }
        // GL offers the normal and reflection modes for s, t and r only. q is generated just for
        // the position, and switched off when a unit changes from position to one of the other
        // modes.
        cache_.UnitEnable(stage, GL_TEXTURE_GEN_Q, mode == GL_EYE_LINEAR);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
        for (const GLenum c : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) cache_.UnitEnable(stage, c, true);
    }
}

} // namespace rendev
