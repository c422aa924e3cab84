/*
 * Turns a Direct3D texture-stage cascade into GLSL text, and judges single stages: whether the
 * fixed combiners suffice and whether a white texture can be left out. The generator builds each
 * stage's expression in two halves, .rgb and .a, by passing the strings of Argument through
 * Operation, and hands the result to the next stage in the GLSL variable cur. The functions keep
 * no state, so equal keys give equal source. The public ones do not call one another, so combining
 * their answers is up to the caller.
 */
#include "rendev/StageProgram.h"

#include "rendev/D3DDefs.h"

namespace rendev {

namespace {

bool ReadsSpecular(std::uint32_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_SPECULAR; }

// The GLSL value of an argument: a vec4 with the argument's modifiers applied.
std::string Argument(std::uint32_t arg, std::uint32_t stage)
{
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_CURRENT: v = "cur"; break;
    case D3DTA_TEXTURE: v = "t" + std::to_string(stage); break;
    case D3DTA_TFACTOR: v = "gl_TextureEnvColor[0]"; break;
    case D3DTA_SPECULAR: v = "gl_SecondaryColor"; break;
    default: v = "gl_Color"; break;
    }
    // The complement comes before the alpha is spread, so both together on t0 give vec4((vec4(1.0)
    // - t0).a). The added parentheses let Operation append .rgb or .a to the whole value.
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
    return v;
}

// The GLSL expression of an operation on the component set c (".rgb" or ".a") of arguments a1
// and a2; texture is this stage's texture sample.
std::string Operation(std::uint32_t op, const std::string& a1, const std::string& a2, const std::string& texture,
                      const std::string& c)
{
    // The returned expressions may lack outer parentheses. That is enough for their use as
    // arguments of vec4(...), but not inside a larger product.
    const std::string x = a1 + c, y = a2 + c;
    switch (op) {
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_MODULATE2X: return "(" + x + " * " + y + ") * 2.0";
    case D3DTOP_MODULATE4X: return "(" + x + " * " + y + ") * 4.0";
    case D3DTOP_ADD: return x + " + " + y;
    case D3DTOP_ADDSIGNED: return x + " + " + y + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + x + " + " + y + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return x + " - " + y;
    case D3DTOP_ADDSMOOTH: return x + " + " + y + " - " + x + " * " + y;
    // mix(y, x, a) is y * (1 - a) + x * a, so an alpha of 1 selects the first argument.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + y + ", " + x + ", gl_Color.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + y + ", " + x + ", " + texture + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + y + ", " + x + ", gl_TextureEnvColor[0].a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + y + ", " + x + ", cur.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return x + " + " + y + " * (1.0 - " + texture + ".a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return x + " + " + a1 + ".a * " + y;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return x + " * " + y + " + " + a1 + ".a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return x + " + (1.0 - " + a1 + ".a) * " + y;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - " + x + ") * " + y + " + " + a1 + ".a";
    // The scalar is spread into a vec4 so that c can pick from it. Two arguments of (0.5, 0.5,
    // 1.0) give 4 * 0.25 = 1.
    case D3DTOP_DOTPRODUCT3: return "vec4(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5))" + c;
    default: return x + " * " + y; // MODULATE, and PREMODULATE and the bump operations approximated
    }
}

} // namespace

bool FixedCombinersCan(const StageOps& s, bool combine3)
{
    // All four arguments count, even one the operation ignores: SELECTARG1 with specular as its
    // second argument is still refused.
    for (std::uint32_t arg : {s.colourArg1, s.colourArg2, s.alphaArg1, s.alphaArg2})
        if (ReadsSpecular(arg)) return false;
    auto needsCombine3 = [](std::uint32_t op) {
        switch (op) {
        case D3DTOP_ADDSMOOTH:
        case D3DTOP_BLENDTEXTUREALPHAPM:
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
        case D3DTOP_MODULATECOLOR_ADDALPHA:
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return true;
        default: return false;
        }
    };
    if (!combine3 && (needsCombine3(s.colourOp) || needsCombine3(s.alphaOp))) return false;
    // The dot product lands in alpha as well only through the colour operation.
    return s.alphaOp != D3DTOP_DOTPRODUCT3;
}

bool WhiteStagePassesColourOn(const StageOps& s, bool firstStage)
{
    // The whole argument is compared, without D3DTA_SELECTMASK, so a modifier bit makes it fail.
    const auto passes = [firstStage](std::uint32_t arg) {
        return arg == D3DTA_CURRENT || (firstStage && arg == D3DTA_DIFFUSE);
    };
    // White is exactly 1 in every channel: modulating by it changes nothing.
    const auto half = [&](std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2) {
        switch (op) {
        case D3DTOP_SELECTARG1: return passes(arg1);
        case D3DTOP_SELECTARG2: return passes(arg2);
        case D3DTOP_MODULATE: return (arg1 == D3DTA_TEXTURE && passes(arg2)) || (arg2 == D3DTA_TEXTURE && passes(arg1));
        default: return false;
        }
    };
    return half(s.colourOp, s.colourArg1, s.colourArg2) &&
           (s.alphaOp == D3DTOP_DISABLE || half(s.alphaOp, s.alphaArg1, s.alphaArg2));
}

std::string StageFragmentShader(const StageProgramKey& key)
{
    std::string src = "#version 120\n";
    for (std::uint32_t i = 0; i < key.stageCount && i < 8; ++i)
        src += "uniform sampler2D tex" + std::to_string(i) + ";\n";
    src += "void main()\n{\n    vec4 cur = gl_Color;\n";
    for (std::uint32_t i = 0; i < key.stageCount && i < 8; ++i) {
        const StageOps& s = key.stages[i];
        const std::string n = std::to_string(i);
        const std::string t = "t" + n;
        src += "    vec4 " + t + " = texture2DProj(tex" + n + ", gl_TexCoord[" + n + "]);\n";
        // Both halves are built on cur before it is replaced below, so alpha does not see this
        // stage's new colour. A disabled colourOp would come out as a multiplication, so
        // stageCount must stop before it.
        const std::string rgb = Operation(s.colourOp, Argument(s.colourArg1, i), Argument(s.colourArg2, i), t, ".rgb");
        const std::string alpha = s.alphaOp == D3DTOP_DISABLE ? std::string("cur.a")
                                                              : Operation(s.alphaOp, Argument(s.alphaArg1, i),
                                                                          Argument(s.alphaArg2, i), t, ".a");
        // Both halves read the stage's inputs; each stage's result is clamped.
        src += "    vec4 r" + n + " = clamp(vec4(" + rgb + ", " + alpha + "), 0.0, 1.0);\n";
        // This overrides what the alpha operation gave. r is already clamped, so the copy needs no
        // clamp of its own.
        if (s.colourOp == D3DTOP_DOTPRODUCT3)
            src += "    r" + n + ".a = r" + n + ".r;\n"; // the dot product fills alpha too
        src += "    cur = r" + n + ";\n";
    }
    if (key.specularSum) src += "    cur.rgb = clamp(cur.rgb + gl_SecondaryColor.rgb, 0.0, 1.0);\n";
    // Fog comes after the specular sum, so highlights fade too, and alpha is left alone. f is the
    // share of cur that remains: for linear fog from 10 to 20, a coordinate of 15 gives (20 - 15)
    // * 0.1 = 0.5. A non-zero mode other than EXP and EXP2 is treated as linear.
    if (key.fogMode != 0) {
        std::string f;
        if (key.fogMode == D3DFOG_EXP)
            f = "exp(-gl_Fog.density * gl_FogFragCoord)";
        else if (key.fogMode == D3DFOG_EXP2)
            f = "exp(-(gl_Fog.density * gl_FogFragCoord) * (gl_Fog.density * gl_FogFragCoord))";
        else
            f = "(gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale";
        src += "    cur.rgb = mix(gl_Fog.color.rgb, cur.rgb, clamp(" + f + ", 0.0, 1.0));\n";
    }
    src += "    gl_FragColor = cur;\n}\n";
    return src;
}

} // namespace rendev
