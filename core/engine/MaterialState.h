// The render-state mirror word, blend-factor names and the material state applied before drawing.
//
// renderStateWord mirrors the blend and cull states last sent to the device:
//   bit 31      alpha blending on
//   bits 20-23  source blend factor (blend constants 1-11)
//   bits 16-19  destination blend factor
//   bit 1       culling off (two-sided)
// A material's flags word has the same layout. Every piece of code that changes those four render
// states directly keeps the word in step; ApplyMaterialFlags sends only what differs from it.
#pragma once

#include <cstdint>

extern std::uint32_t renderStateWord;
// The same word under the name the script functions' code uses.
inline std::uint32_t& RenderStateFlags = renderStateWord;

inline constexpr std::uint32_t kStateBlendOn = 0x80000000u;
inline constexpr std::uint32_t kStateTwoSided = 0x2u;
inline constexpr std::uint32_t kStateSourceShift = 20;
inline constexpr std::uint32_t kStateDestShift = 16;
// Blending off, source one, destination zero, culling on: the state after a mode opens.
inline constexpr std::uint32_t kStateDefault = (2u << kStateSourceShift) | (1u << kStateDestShift);

// Resets the word to kStateDefault (the display front end calls it when a mode opens).
void ResetRenderStateWord();

// The blend constant named by the first `length` characters of token: the first of "0" 1,
// "1" 2, "sc" 3, "1-sc" 4, "sa" 5, "1-sa" 6, "da" 7, "1-da" 8, "dc" 9, "1-dc" 10, "sasat" 11
// that begins with those characters (so an empty token, which every name begins with, gives 1);
// 2147483647 when none does or there is no token.
std::int32_t ParseBlendFactor(const char* token, std::size_t length);
inline constexpr std::int32_t kNoBlendFactor = 2147483647;

// How a render-state or blend text failed.
enum class StateTextError {
    None,
    Syntax,       // a malformed token, or the wrong number of blend tokens
    SourceFactor, // the first blend token names no factor
    DestFactor,   // the second blend token names no factor
};

// Applies a render-state text: tokens of three characters (zw, lp, cm, zf, ta, tf followed by 0
// or 1) separated by bytes 1-32 or 128 and above. Stops at the first bad token (those before it
// stay applied). Without a device nothing is sent but the text is still checked.
StateTextError ApplyRenderStateText(const char* text);
// Applies a blend text: exactly two factor names, source then destination. "1 0" switches
// blending off; any other pair sets both factors and switches blending on. The states are set as
// soon as the second token is read, before a third token is found.
StateTextError ApplyBlendText(const char* text);

// True when the colour's alpha byte is neither 0 nor 255.
inline bool IsTranslucentColor(std::uint32_t colour)
{
    const std::uint32_t a = colour >> 24;
    return a != 0 && a != 255;
}

// A device texture as the registry knows it: its stage hint and handle.
struct MaterialTexture {
    std::uint32_t stage = 0;
    std::uint32_t handle = 0;
};

// What ApplyMaterialFlags needs of a material: its flags word and texture (null: none).
struct MaterialStateSource {
    std::uint32_t flags = 0;
    const MaterialTexture* texture = nullptr;
};

// Sets blending, culling and texture for the next draw. flags 0 takes the material's flags (with
// no material: nothing at all happens); still 0 means opaque and one-sided. forceAlpha replaces
// the factors by source alpha / inverse source alpha with blending on. Only the render states
// that differ from renderStateWord are sent. The texture given, else the material's, is bound on
// its stage hint; with none, stage 0 is left without texture.
void ApplyMaterialFlags(const MaterialStateSource* material, std::uint32_t flags, bool forceAlpha,
                        const MaterialTexture* texture);
