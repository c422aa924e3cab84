// The render-state mirror word, render-state and blend texts, and material state.
#include "core/engine/MaterialState.h"

#include <cstring>

#include "core/engine/Display.h"

// Turns short state texts and material flag words into render-device calls, and mirrors blending,
// blend factors and two-sidedness in one shared word. The text functions split their input into
// tokens and apply them to the device, updating the mirror where culling or blending is touched.
// ApplyMaterialFlags builds the word it wants, compares it with the mirror and sends only the
// fields that differ. A change to these states that bypasses the mirror can therefore make a later
// material skip a call it needs.
std::uint32_t renderStateWord = kStateDefault;

// Only the mirror changes and nothing is sent, so the device itself has to be in the matching
// default state.
void ResetRenderStateWord() { renderStateWord = kStateDefault; }

namespace {

struct BlendName {
    const char* name;
    std::int32_t value;
};
// Order matters because ParseBlendFactor takes the first entry that matches over the token's
// length: "1" has to stand before "1-sc", and "sa" before "sasat".
const BlendName kBlendNames[] = {
    {"0", D3DBLEND_ZERO},
    {"1", D3DBLEND_ONE},
    {"sc", D3DBLEND_SRCCOLOR},
    {"1-sc", D3DBLEND_INVSRCCOLOR},
    {"sa", D3DBLEND_SRCALPHA},
    {"1-sa", D3DBLEND_INVSRCALPHA},
    {"da", D3DBLEND_DESTALPHA},
    {"1-da", D3DBLEND_INVDESTALPHA},
    {"dc", D3DBLEND_DESTCOLOR},
    {"1-dc", D3DBLEND_INVDESTCOLOR},
    {"sasat", D3DBLEND_SRCALPHASAT},
};

// Separators of the state texts: bytes 1 to 32, and bytes of 128 and above.
bool IsSeparator(char c)
{
    // Plain char may be signed, which would make bytes from 128 up negative and fail the range
    // test. Zero is no separator, so SkipSeparators stops at the end of the text.
    const unsigned char u = static_cast<unsigned char>(c);
    return u != 0 && (u <= 32 || u >= 128);
}

const char* SkipSeparators(const char* p)
{
    while (IsSeparator(*p)) ++p;
    return p;
}

const char* TokenEnd(const char* p)
{
    while (*p && !IsSeparator(*p)) ++p;
    return p;
}

// Applies one three-character token; false when it is not one of the table's.
bool ApplyStateToken(const char* t)
{
    // Reads three characters unchecked; ApplyRenderStateText tests the token's length first.
    if (t[2] != '0' && t[2] != '1') return false;
    const bool on = t[2] == '1';
    RDevice* d = renderDevice;
    // Without a device the calls drop out, but the token still counts as valid and "cm" still
    // updates the mirror.
    auto rs = [d](std::uint32_t state, std::uint32_t value) {
        if (d) d->SetRenderState(state, value);
    };
    auto ts = [d](std::uint32_t type, std::uint32_t value) {
        if (d) d->SetTextureStageState(0, type, value);
    };
    if (t[0] == 'z' && t[1] == 'w') {
        rs(D3DRENDERSTATE_ZWRITEENABLE, on ? 1 : 0);
    } else if (t[0] == 'l' && t[1] == 'p') {
        rs(D3DRENDERSTATE_LASTPIXEL, on ? 1 : 0);
    } else if (t[0] == 'c' && t[1] == 'm') {
        // Culling is the one state set here that the mirror also holds; ApplyMaterialFlags relies
        // on that bit to decide whether to send the cull mode.
        if (on) {
            rs(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
            renderStateWord &= ~kStateTwoSided;
        } else {
            rs(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            renderStateWord |= kStateTwoSided;
        }
    } else if (t[0] == 'z' && t[1] == 'f') {
        rs(D3DRENDERSTATE_ZFUNC, on ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    } else if (t[0] == 't' && t[1] == 'a') {
        ts(D3DTSS_ADDRESS, on ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    } else if (t[0] == 't' && t[1] == 'f') {
        if (!on) {
            ts(D3DTSS_MINFILTER, D3DTFN_POINT);
            ts(D3DTSS_MAGFILTER, D3DTFG_POINT);
            ts(D3DTSS_MIPFILTER, D3DTFP_POINT);
        } else if (d && d->adapter && d->adapter->kind > 0) {
            ts(D3DTSS_MINFILTER, D3DTFN_LINEAR);
            ts(D3DTSS_MAGFILTER, D3DTFG_LINEAR);
            ts(D3DTSS_MIPFILTER, (d->textureFilterCaps & 0x20020u) ? D3DTFP_LINEAR : D3DTFP_POINT);
        }
    } else {
        return false;
    }
    return true;
}

void SetBlend(std::uint32_t source, std::uint32_t dest)
{
    RDevice* d = renderDevice;
    // One and zero amount to no blending, so it is just switched off; the factors stay unchanged
    // in both device and mirror.
    if (source == D3DBLEND_ONE && dest == D3DBLEND_ZERO) {
        if (d) d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        renderStateWord &= ~kStateBlendOn;
        return;
    }
    if (d) {
        d->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
        d->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest);
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    }
    renderStateWord = (renderStateWord & ~(0xffu << kStateDestShift)) | kStateBlendOn |
                      ((source & 0xfu) << kStateSourceShift) | ((dest & 0xfu) << kStateDestShift);
}

} // namespace

std::int32_t ParseBlendFactor(const char* token, std::size_t length)
{
    if (!token) return kNoBlendFactor;
    for (const BlendName& b : kBlendNames) {
        // Only length characters are compared, so a shortened token takes the first name it
        // begins: "s" gives the value of "sc".
        if (std::strncmp(token, b.name, length) == 0) return b.value;
    }
    return kNoBlendFactor;
}

StateTextError ApplyRenderStateText(const char* text)
{
    if (!text) return StateTextError::Syntax;
    const char* p = SkipSeparators(text);
    while (*p) {
        const char* end = TokenEnd(p);
        // Tokens take effect one by one: in "zw0 abc" depth writing is already off when "abc"
        // returns Syntax.
        if (end - p != 3 || !ApplyStateToken(p)) return StateTextError::Syntax;
        p = SkipSeparators(end);
    }
    return StateTextError::None;
}

StateTextError ApplyBlendText(const char* text)
{
    if (!text) return StateTextError::Syntax;
    const char* p = SkipSeparators(text);
    if (!*p) return StateTextError::Syntax;
    const char* end = TokenEnd(p);
    const std::int32_t source = ParseBlendFactor(p, static_cast<std::size_t>(end - p));
    if (source == kNoBlendFactor) return StateTextError::SourceFactor;
    p = SkipSeparators(end);
    if (!*p) return StateTextError::Syntax;
    end = TokenEnd(p);
    const std::int32_t dest = ParseBlendFactor(p, static_cast<std::size_t>(end - p));
    if (dest == kNoBlendFactor) return StateTextError::DestFactor;
    // Both factors are parsed before anything is set, so an unknown one leaves the blending
    // untouched.
    SetBlend(static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(dest));
    p = SkipSeparators(end);
    // The pair is already in effect here; a third token changes only the result.
    if (*p) return StateTextError::Syntax;
    return StateTextError::None;
}

void ApplyMaterialFlags(const MaterialStateSource* material, std::uint32_t flags, bool forceAlpha,
                        const MaterialTexture* texture)
{
    if (!texture && material) texture = material->texture;
    // Zero flags mean the material's own; with no material either, the call ends before the
    // texture is touched.
    if (flags == 0) {
        if (!material) return;
        flags = material->flags;
    }
    // Direct3D blend factors start at 1 and end below 16, so four bits hold one and 0 is free to
    // mean left out.
    std::uint32_t source = (flags >> kStateSourceShift) & 0xfu;
    std::uint32_t dest = (flags >> kStateDestShift) & 0xfu;
    bool blend = (flags & kStateBlendOn) != 0;
    const bool twoSided = (flags & kStateTwoSided) != 0;
    // Factors a flags word leaves out (0) are the opaque pair one, zero.
    if (source == 0) source = D3DBLEND_ONE;
    if (dest == 0) dest = D3DBLEND_ZERO;
    // Overrides the factors and turns blending on, but keeps the two-sided choice from the flags.
    if (forceAlpha) {
        source = D3DBLEND_SRCALPHA;
        dest = D3DBLEND_INVSRCALPHA;
        blend = true;
    }
    const std::uint32_t wanted = (blend ? kStateBlendOn : 0u) | (source << kStateSourceShift) |
                                 (dest << kStateDestShift) | (twoSided ? kStateTwoSided : 0u);
    RDevice* d = renderDevice;
    if (wanted != renderStateWord) {
        const std::uint32_t old = renderStateWord;
        if (d) {
            if (((old >> kStateSourceShift) & 0xfu) != source) d->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
            if (((old >> kStateDestShift) & 0xfu) != dest) d->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest);
            if (((old & kStateBlendOn) != 0) != blend)
                d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend ? 1 : 0);
            if (((old & kStateTwoSided) != 0) != twoSided)
                d->SetRenderState(D3DRENDERSTATE_CULLMODE, twoSided ? D3DCULL_NONE : D3DCULL_CW);
        }
        renderStateWord = wanted;
    }
    if (d) {
        // Binding happens even when the state word matched, since the mirror does not record
        // textures. No texture clears stage 0.
        if (texture)
            d->SetTexture(texture->stage, texture->handle);
        else
            d->SetTexture(0, 0);
    }
}
