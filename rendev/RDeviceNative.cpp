// The native extension that GetInterface hands out: native transforms, point transformation and
// the gamma ramp (set on the window, or applied while presenting).
#define GL_GLEXT_PROTOTYPES 1
#include "rendev/RDeviceGL.h"

#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include "rendev/GlHelpers.h"
#include "rendev/NativeMath.h"

namespace rendev {

namespace {

// The identity ramp maps 8-bit level i to i * 257, so 0 stays 0, 1 becomes 257 and 255 becomes
// 65535. One differing entry is enough to make the ramp count as a real one.
bool IsIdentityRamp(const std::uint16_t ramp[3][256])
{
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            if (ramp[c][i] != static_cast<std::uint16_t>(i * 257)) return false;
    return true;
}

} // namespace

// A null out or another iid returns false and leaves *out alone. Without a context the call still
// returns true but stores null, so callers have to check the pointer too. The cast comes before
// the conversion to void*, so the pointer must be read back as RDeviceNative*.
bool RDeviceGL::GetInterface(const RGuid& iid, void** out)
{
    if (!out || iid != IID_IDirect3DDevice7) return false;
    *out = context_ ? static_cast<RDeviceNative*>(this) : nullptr;
    return true;
}

bool RDeviceGL::SetNativeTransform(std::uint32_t type, const float matrix[16])
{
    if (!matrix) return false;
    float* target = nullptr;
    switch (type) {
    case D3DTRANSFORMSTATE_WORLD: target = nativeWorld_; break;
    case D3DTRANSFORMSTATE_VIEW: target = nativeView_; break;
    case D3DTRANSFORMSTATE_PROJECTION: target = nativeProjection_; break;
    default:
        // Texture transform types are consecutive, so the offset from D3DTRANSFORMSTATE_TEXTURE0
        // is the stage: TEXTURE0 + 1 selects textureMatrix_[1]. Types outside the stage range
        // return false with nothing changed.
        if (type >= D3DTRANSFORMSTATE_TEXTURE0 && type < D3DTRANSFORMSTATE_TEXTURE0 + kRDeviceTextureStages) {
            target = textureMatrix_[type - D3DTRANSFORMSTATE_TEXTURE0];
            break;
        }
        return false;
    }
    // An unchanged matrix changes nothing (draws keep merging); the world matrix is kept by each
    // waiting run of draws (RunForDraw), the others draw the runs first.
    if (std::memcmp(target, matrix, sizeof(float) * 16) == 0) return true;
    if (type != D3DTRANSFORMSTATE_WORLD) FlushBatch();
    std::memcpy(target, matrix, sizeof(float) * 16);
    // Lights and clip planes are handed to GL under the view matrix, so a new view means
    // ApplyLights has to give them again.
    if (type == D3DTRANSFORMSTATE_VIEW) lightsDirty_ = true;
    // The serial tells ApplyNativeMatrices that its loaded matrices are stale. Texture matrices
    // are left out because PrepareDraw compares them itself.
    if (type == D3DTRANSFORMSTATE_WORLD || type == D3DTRANSFORMSTATE_VIEW || type == D3DTRANSFORMSTATE_PROJECTION)
        ++matrixSerial_;
    return true;
}

bool RDeviceGL::GetNativeTransform(std::uint32_t type, float matrix[16])
{
    if (!matrix) return false;
    switch (type) {
    case D3DTRANSFORMSTATE_WORLD: std::memcpy(matrix, nativeWorld_, sizeof nativeWorld_); return true;
    case D3DTRANSFORMSTATE_VIEW: std::memcpy(matrix, nativeView_, sizeof nativeView_); return true;
    case D3DTRANSFORMSTATE_PROJECTION: std::memcpy(matrix, nativeProjection_, sizeof nativeProjection_); return true;
    default:
        if (type >= D3DTRANSFORMSTATE_TEXTURE0 && type < D3DTRANSFORMSTATE_TEXTURE0 + kRDeviceTextureStages) {
            std::memcpy(matrix, textureMatrix_[type - D3DTRANSFORMSTATE_TEXTURE0], sizeof(float) * 16);
            return true;
        }
        return false;
    }
}

bool RDeviceGL::TransformPoints(const float* xyz, std::uint32_t count, float* xyzrhw)
{
    if (!xyz || !xyzrhw) return false;
    float m[16];
    // Points are row vectors, so world comes first, then view, then projection. The second call
    // writes over its own first input, which Mul44 has to allow.
    Mul44(m, nativeWorld_, nativeView_);
    Mul44(m, m, nativeProjection_);
    const float vx = static_cast<float>(viewport.x), vy = static_cast<float>(viewport.y);
    const float vw = static_cast<float>(viewport.width), vh = static_cast<float>(viewport.height);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float x = xyz[i * 3], y = xyz[i * 3 + 1], z = xyz[i * 3 + 2];
        float c[4];
        for (int j = 0; j < 4; ++j) c[j] = x * m[0 * 4 + j] + y * m[1 * 4 + j] + z * m[2 * 4 + j] + m[3 * 4 + j];
        const float rhw = 1.0f / c[3];
        float* o = xyzrhw + i * 4;
        // Clip space -1..1 is stretched over the viewport, with y turned over. With vx 0 and vw
        // 640, a c[0] * rhw of 0 gives 320 and of 1 gives 640.
        o[0] = vx + (1.0f + c[0] * rhw) * vw * 0.5f;
        o[1] = vy + (1.0f - c[1] * rhw) * vh * 0.5f;
        o[2] = viewport.minZ + c[2] * rhw * (viewport.maxZ - viewport.minZ);
        o[3] = rhw;
    }
    return true;
}

// The window's own ramp is tried first. Only when that fails, or there is no window, does
// gammaSoftware_ turn on, and an identity ramp keeps it off because it would change nothing.
bool RDeviceGL::SetGammaRamp(const std::uint16_t ramp[3][256])
{
    if (!ramp) return false;
    std::memcpy(gamma_, ramp, sizeof gamma_);
    if (window && SDL_SetWindowGammaRamp(window, gamma_[0], gamma_[1], gamma_[2]) == 0)
        gammaSoftware_ = false;
    else
        gammaSoftware_ = !IsIdentityRamp(gamma_);
    // Before the first PresentGamma there is no texture to refresh; that call uploads gamma_ when
    // it creates one.
    if (gammaSoftware_ && context_ && gammaTexture_) {
        MakeCurrent();
        UploadGammaRamp();
    }
    return true;
}

// Interleaves the three channel tables into 256 RGB texels. The upload uses unit 0 behind the back
// of the draw code, so boundTexture_[0] is set to a name no texture matches and ApplyTextureStages
// binds again.
void RDeviceGL::UploadGammaRamp()
{
    BindUnit0(gammaTexture_);
    std::uint16_t rgb[256 * 3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = gamma_[c][i];
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_SHORT, rgb);
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture_[0] = ~0u;
}

bool RDeviceGL::GetGammaRamp(std::uint16_t ramp[3][256])
{
    if (!ramp) return false;
    std::memcpy(ramp, gamma_, sizeof gamma_);
    return true;
}

void RDeviceGL::PresentGamma(int drawW, int drawH)
{
    if (!gammaProgram_) {
        static const char* vs = "#version 120\nvarying vec2 uv;\nvoid main() { uv = gl_MultiTexCoord0.xy; "
                                "gl_Position = gl_Vertex; }\n";
        // Each channel is looked up at a texel centre: a value of 1.0 gives 255.5 / 256, the
        // middle of entry 255, so neighbouring entries do not blend in.
        static const char* fs =
            "#version 120\nuniform sampler2D scene;\nuniform sampler2D ramp;\nvarying vec2 uv;\n"
            "float look(float c) { return texture2D(ramp, vec2((c * 255.0 + 0.5) / 256.0, 0.5)).r; }\n"
            "void main() { vec3 c = texture2D(scene, uv).rgb;\n"
            "  gl_FragColor = vec4(texture2D(ramp, vec2((c.r * 255.0 + 0.5) / 256.0, 0.5)).r,\n"
            "                      texture2D(ramp, vec2((c.g * 255.0 + 0.5) / 256.0, 0.5)).g,\n"
            "                      texture2D(ramp, vec2((c.b * 255.0 + 0.5) / 256.0, 0.5)).b, 1.0); }\n";
        gammaProgram_ = BuildProgram(vs, fs);
        cache_.ActiveUnit(0);
        gammaTexture_ = NewPlainTexture(GL_RGB16, 256, 1, GL_RGB, GL_UNSIGNED_SHORT);
        UploadGammaRamp();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!gammaProgram_) {
        // Without a program the picture is copied without the ramp. The destination runs from
        // drawH down to 0 because the back buffer holds its top row first.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
        glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, drawH, drawW, 0,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        return;
    }
    // The pushed attributes bring back the enables, viewport and texture bindings changed below
    // with direct GL calls, so cache_ and boundTexture_ still match GL afterwards.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < 8; ++i) glDisable(GL_CLIP_PLANE0 + i);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, drawW, drawH);
    glUseProgram(gammaProgram_);
    glUniform1i(glGetUniformLocation(gammaProgram_, "scene"), 0);
    glUniform1i(glGetUniformLocation(gammaProgram_, "ramp"), 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backColour_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    glBegin(GL_TRIANGLE_STRIP);
    // Texture row 1 goes to the bottom edge and row 0 to the top, which turns the top-first back
    // buffer upright.
    glMultiTexCoord2f(GL_TEXTURE0, 0, 1);
    glVertex2f(-1, -1);
    glMultiTexCoord2f(GL_TEXTURE0, 1, 1);
    glVertex2f(1, -1);
    glMultiTexCoord2f(GL_TEXTURE0, 0, 0);
    glVertex2f(-1, 1);
    glMultiTexCoord2f(GL_TEXTURE0, 1, 0);
    glVertex2f(1, 1);
    glEnd();
    // The current program is not part of the attribute stack, so it is restored by hand; ~0u in
    // the cache is no usable program name and becomes 0.
    glUseProgram(cache_.Program() == ~0u ? 0 : cache_.Program());
    glPopClientAttrib();
    glPopAttrib();
}

} // namespace rendev
