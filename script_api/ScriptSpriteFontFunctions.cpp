// Sprite and font script functions: sprites are texture sets used as animation frames, fonts are
// bitmap fonts with which scripts draw and measure text in the scene or on the screen.
//
// Text arguments ("text..." below) are every remaining argument turned into a string by the
// script's own tostring and joined; an argument that gives no string adds nothing. Text is drawn
// as data: at most BitmapFont::kMaxText characters.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/io/AtomicFile.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"

namespace {

// ------------------------------------------------------------------ arguments

TextureSet* SpriteArg(lua_State* L, const char* fn, int index)
{
    // An index past the top counts as null, so a missing argument ends in the same error as an
    // unsuitable one. Callers use the result without a null check and count on ScriptArgError not
    // returning.
    TextureSet* set =
        index <= lua_gettop(L) ? static_cast<TextureSet*>(ScriptToUserdata(L, index, scriptTagSprite)) : nullptr;
    if (!set) ScriptArgError(L, fn, index, nullptr);
    return set;
}

// Works as SpriteArg does, with the font tag, and gives callers the same promise of a usable
// pointer.
BitmapFont* FontArg(lua_State* L, const char* fn, int index)
{
    BitmapFont* font =
        index <= lua_gettop(L) ? static_cast<BitmapFont*>(ScriptToUserdata(L, index, scriptTagFont)) : nullptr;
    if (!font) ScriptArgError(L, fn, index, nullptr);
    return font;
}

// A frame number argument (absent: frame 0).
int FrameArg(lua_State* L, const char* fn, int index)
{
    const int n = lua_gettop(L);
    if (n < index) return 0;
    return ScriptNumberToInt(ScriptCheckNumber(L, fn, index, n));
}

// The text of the arguments from index on, each through the script's tostring.
std::string TextArgs(lua_State* L, int index)
{
    std::string text;
    // Read once before the loop, because the pushes below raise the top while an argument is being
    // converted.
    const int n = lua_gettop(L);
    for (int i = index; i <= n; ++i) {
        // The global is fetched anew for each argument, so a tostring that the script has replaced
        // is the one used.
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        if (ScriptProtectedCallQuiet(L, 1, 1) == 0 && lua_type(L, -1) == LUA_TSTRING) {
            std::size_t length = 0;
            const char* s = lua_tolstring(L, -1, &length);
            // The characters are copied before the pop, since Lua guarantees the pointer only
            // while the string value is on the stack.
            text.append(s, length);
        }
        lua_pop(L, 1);
    }
    return text;
}

// The strings of a name argument: a string, or the strings of a table (indices 1 to its size;
// entries that are not strings give no name).
std::vector<std::string> NameList(lua_State* L, const char* fn, int index)
{
    std::vector<std::string> names;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        names.emplace_back(lua_tostring(L, index));
        return names;
    }
    if (!lua_istable(L, index)) ScriptArgError(L, fn, index, nullptr);
    const int count = static_cast<int>(lua_objlen(L, index));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, index, i);
        const int type = lua_type(L, -1);
        // An entry that is no string still takes its place, so later names keep their index: {"a",
        // true, "b"} gives "a", "" and "b". CreateFont depends on this to match its two lists. A
        // number is converted in the stack copy, so the script's table is not changed.
        names.emplace_back(type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : "");
        lua_pop(L, 1);
    }
    return names;
}

// Stricter than lua_tonumber: a numeric string gives 0 here, as a missing argument does.
double OptionalNumber(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNUMBER ? lua_tonumber(L, index) : 0.0;
}

// ------------------------------------------------------------------ sprites

int CreateSprite(lua_State* L)
{
    const int n = lua_gettop(L);
    // Without arguments the sprite starts empty and can be filled later through SprLoad. A number
    // passes this check too, because lua_isstring accepts it.
    if (n >= 1 && !lua_isstring(L, 1)) ScriptArgError(L, "CreateSprite", 1, nullptr);
    auto* set = new TextureSet;
    if (n >= 1) set->Load(lua_tostring(L, 1));
    // From here the script value holds the set, and GcSprite releases it when the value is
    // collected.
    ScriptPushUserdata(L, set, scriptTagSprite);
    return 1;
}

int SprLoad(lua_State* L)
{
    TextureSet* set = SpriteArg(L, "SprLoad", 1);
    set->Load(ScriptCheckString(L, "SprLoad", 2, lua_gettop(L)));
    return 0;
}

int SprNumFrames(lua_State* L)
{
    lua_pushnumber(L, SpriteArg(L, "SprNumFrames", 1)->Count());
    return 1;
}

// The width or height of a frame's texture entry; frames outside the set measure 0.
int FrameSize(lua_State* L, const char* fn, bool height)
{
    const TextureSet* set = SpriteArg(L, fn, 1);
    const TextureEntry* frame = set->At(FrameArg(L, fn, 2));
    lua_pushnumber(L, frame ? (height ? frame->height : frame->width) : 0);
    return 1;
}

int SprWidth(lua_State* L) { return FrameSize(L, "SprWidth", false); }
int SprHeight(lua_State* L) { return FrameSize(L, "SprHeight", true); }

int SprSetCurrentFrame(lua_State* L)
{
    // The form without arguments needs no sprite, so it is handled before SpriteArg could raise an
    // error.
    if (lua_gettop(L) == 0) {
        if (renderDevice) renderDevice->SetTexture(0, 0);
        return 0;
    }
    const TextureSet* set = SpriteArg(L, "SprSetCurrentFrame", 1);
    // The frame number is required here, whereas SprWidth and SprHeight take an absent one as
    // frame 0.
    set->Bind(ScriptNumberToInt(ScriptCheckNumber(L, "SprSetCurrentFrame", 2, lua_gettop(L))));
    return 0;
}

// Collection handler for sprite values. It calls Release() on the set, where GcFont deletes its
// font directly.
void GcSprite(void* p) { static_cast<TextureSet*>(p)->Release(); }

// ------------------------------------------------------------------ fonts

int CreateFont(lua_State* L)
{
    const std::vector<std::string> bitmaps = NameList(L, "CreateFont", 1);
    const std::vector<std::string> chars = NameList(L, "CreateFont", 2);
    // Bitmaps and character lists are paired by position and the surplus of the longer list is
    // ignored: three bitmaps with two character lists load two pairs.
    const std::size_t pairs = std::min(bitmaps.size(), chars.size());
    // With nothing to load the script gets no value, and a font passed as argument 3 is not
    // touched.
    if (pairs == 0) return 0;
    BitmapFont* given = static_cast<BitmapFont*>(ScriptToUserdata(L, 3, scriptTagFont));
    // A new font is made only when argument 3 is not a font; otherwise the pairs are loaded into
    // the given one. The pointer owns just the new font, so the given one is never deleted here.
    std::unique_ptr<BitmapFont> made = given ? nullptr : std::make_unique<BitmapFont>();
    BitmapFont* font = given ? given : made.get();
    for (std::size_t i = 0; i < pairs; ++i) font->Load(bitmaps[i].c_str(), chars[i].c_str());
    // These fields are also written on a given font, so leaving out arguments 4 to 6 sets them
    // back to 0.
    font->offset = static_cast<float>(OptionalNumber(L, 4));
    font->designWidth = ScriptNumberToInt(OptionalNumber(L, 5));
    font->designHeight = ScriptNumberToInt(OptionalNumber(L, 6));
    // The new font changes owner here: after release() the script value holds it and GcFont
    // deletes it.
    ScriptPushUserdata(L, made ? made.release() : font, scriptTagFont);
    return 1;
}

// Three argument forms are told apart by where the colour stands. After font and position come
// either colour and text (drawn in the world), or sx, sy, colour and text, or sx, sy, spacing,
// colour and text. The text therefore starts at argument 4, 6 or 7.
int DrawText(lua_State* L)
{
    const char* fn = "DrawText";
    const int n = lua_gettop(L);
    const bool world = ScriptIsUserdata(L, 3, scriptTagColour);
    float sx = 1.0f, sy = 1.0f, spacing = 0.0f;
    std::uint32_t colour = 0;
    int textIndex = 4;
    if (world) {
        colour = CheckColourArg(L, fn, 3);
    } else {
        sx = static_cast<float>(ScriptCheckNumber(L, fn, 3, n));
        sy = static_cast<float>(ScriptCheckNumber(L, fn, 4, n));
        if (ScriptIsUserdata(L, 5, scriptTagColour)) {
            colour = CheckColourArg(L, fn, 5);
            textIndex = 6;
        } else {
            // Read without a check, so a spacing that is not a number counts as 0; the colour
            // after it is still checked.
            spacing = static_cast<float>(lua_tonumber(L, 5));
            colour = CheckColourArg(L, fn, 6);
            textIndex = 7;
        }
    }
    // The text is built first, and an empty one returns before the font and the position are
    // checked.
    const std::string text = TextArgs(L, textIndex);
    if (text.empty()) return 0;
    const BitmapFont* font = FontArg(L, fn, 1);
    const Vector3 pos = Vector3().FromVector3d(CheckTableVectorArg(L, fn, 2, n));
    // Tested after the arguments, so a wrong font or position is reported even when there is no
    // device to draw with.
    if (!renderDevice) return 0;
    if (world) {
        SetWorldIdentity();
        font->Print(pos.x, pos.y, pos.z, 0.0f, colour, text.c_str());
        return 0;
    }
    // The font turns the script's scale into the one used for drawing, and the position below must
    // be divided by this result, not by sx and sy.
    const float scaleX = font->ScaleX(sx), scaleY = font->ScaleY(sy);
    Matrix43 scaling;
    scaling.R.m[0][0] = scaleX;
    scaling.R.m[1][1] = scaleY;
    renderDevice->SetWorld(scaling);
    // The world matrix scales the position along with the glyphs, so x and y are divided by the
    // scale first: with x 100 and scale 2 the font gets 50, which the matrix brings back to 100. A
    // scale of 0 gives position 0 instead of a division by zero. No scale is written for z, so it
    // is passed unchanged.
    font->Print(scaleX != 0.0f ? pos.x / scaleX : 0.0f, scaleY != 0.0f ? pos.y / scaleY : 0.0f, pos.z, spacing, colour,
                text.c_str());
    // Puts the identity back so that the text scale does not carry over into later drawing.
    SetWorldIdentity();
    return 0;
}

int GetTextWidth(lua_State* L)
{
    // As in DrawText, the text comes first: an empty one measures 0 without the font or the scale
    // being checked.
    const std::string text = TextArgs(L, 3);
    if (text.empty()) {
        lua_pushnumber(L, 0);
        return 1;
    }
    const BitmapFont* font = FontArg(L, "GetTextWidth", 1);
    // A number value only: a numeric string is refused.
    if (lua_type(L, 2) != LUA_TNUMBER) ScriptArgError(L, "GetTextWidth", 2, nullptr);
    lua_pushnumber(L, font->TextWidth(static_cast<float>(lua_tonumber(L, 2)), text.c_str()));
    return 1;
}

int GetFontHeight(lua_State* L)
{
    lua_pushnumber(L, FontArg(L, "GetFontHeight", 1)->Height());
    return 1;
}

int GetFontOffset(lua_State* L)
{
    lua_pushnumber(L, FontArg(L, "GetFontOffset", 1)->offset);
    return 1;
}

int FontFilterPrefer(lua_State* L)
{
    const int n = lua_gettop(L);
    const BitmapFont* font = FontArg(L, "FontFilterPrefer", 1);
    const float sx = static_cast<float>(ScriptCheckNumber(L, "FontFilterPrefer", 2, n));
    const float sy = static_cast<float>(ScriptCheckNumber(L, "FontFilterPrefer", 3, n));
    // The script gets 1 when a rescale is needed and no value otherwise, so the result can be
    // tested directly as a condition.
    if (!font->NeedsRescale(sx, sy)) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int ReloadFontTextures(lua_State* L)
{
    FontArg(L, "ReloadFontTextures", 1)->ReloadTextures();
    return 0;
}

// The registry references that keep the values of assigned engine fonts alive while assigned.
int smallFontRef = LUA_NOREF;
// Each engine font has its own reference, so replacing one does not let go of the value that the
// other still uses.
int mainFontRef = LUA_NOREF;

// Harmless when nothing is assigned, because luaL_unref ignores LUA_NOREF. Resetting the reference
// keeps a second call from freeing a registry slot that may since hold another value.
void Unref(lua_State* L, int* ref)
{
    luaL_unref(L, LUA_REGISTRYINDEX, *ref);
    *ref = LUA_NOREF;
}

int CreateCFontSmall(lua_State* L)
{
    const int n = lua_gettop(L);
    // Both strings are checked before the current font is given up, so a call with wrong arguments
    // leaves it in place.
    const char* bitmaps = ScriptCheckString(L, "CreateCFontSmall", 1, n);
    const char* chars = ScriptCheckString(L, "CreateCFontSmall", 2, n);
    // The engine's own font: the one it replaces goes (an assigned one stays with its value).
    SetEngineSmallFont(nullptr, false);
    Unref(L, &smallFontRef);
    auto font = std::make_unique<BitmapFont>();
    font->Load(bitmaps, chars);
    // The flag is true because the engine owns this font; AssignFont passes false, since there the
    // script value owns it.
    SetEngineSmallFont(font.release(), true);
    return 0;
}

// Makes the font value at argument 1 an engine font, referenced while it is one.
void AssignFont(lua_State* L, const char* fn, int* ref, void (*set)(BitmapFont*, bool))
{
    // Checked first, so a wrong argument leaves the present assignment as it was.
    BitmapFont* font = FontArg(L, fn, 1);
    Unref(L, ref);
    // luaL_ref pops the value it stores, so a copy is pushed. Argument 1 itself stays on the stack
    // and keeps the font alive even when the reference just dropped was to the same font.
    lua_pushvalue(L, 1);
    *ref = luaL_ref(L, LUA_REGISTRYINDEX);
    set(font, false);
}

int AssignCFontSmall(lua_State* L)
{
    AssignFont(L, "AssignCFontSmall", &smallFontRef, SetEngineSmallFont);
    return 0;
}

int AssignCFont(lua_State* L)
{
    AssignFont(L, "AssignCFont", &mainFontRef, SetEngineMainFont);
    return 0;
}

int PrintFontToFile(lua_State* L)
{
    const auto* font = static_cast<const BitmapFont*>(ScriptToUserdata(L, 1, scriptTagFont));
    // Wrong arguments end the call quietly here, without the argument error that the other font
    // functions raise.
    if (!font || lua_type(L, 2) != LUA_TSTRING) return 0;
    const char* file = lua_tostring(L, 2);
    const std::string text = font->RebuildCall();
    std::string error;
    // A failed write goes only to the trace log; the script gets no result in either case.
    if (!WriteFileAtomic(file, text.data(), text.size(), &error))
        traceLog->Printf("PrintFontToFile() : \"%s\" could not be written %s\n", file, error.c_str());
    return 0;
}

void GcFont(void* p)
{
    auto* font = static_cast<BitmapFont*>(p);
    // Must come before the delete, or the engine could keep a pointer to a font that no longer
    // exists.
    ForgetEngineFont(font);
    delete font;
}

} // namespace

void RegisterSpriteScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"CreateSprite", CreateSprite}, {"SprLoad", SprLoad},     {"SprNumFrames", SprNumFrames},
        {"SprWidth", SprWidth},         {"SprHeight", SprHeight}, {"SprSetCurrentFrame", SprSetCurrentFrame},
    };
    ScriptSetTagGc(L, scriptTagSprite, GcSprite);
    RegisterScriptFunctions(L, kFunctions);
}

void RegisterFontScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"CreateFont", CreateFont},       {"DrawText", DrawText},           {"GetTextWidth", GetTextWidth},
        {"GetFontHeight", GetFontHeight}, {"GetFontOffset", GetFontOffset}, {"FontFilterPrefer", FontFilterPrefer},
    };
    ScriptSetTagGc(L, scriptTagFont, GcFont);
    RegisterScriptFunctions(L, kFunctions);
}

// Also forgets the font references. They are reset and not passed to luaL_unref, because a
// reference number has meaning only in the registry of the state that made it; in a new state the
// same number could stand for another value.
void RegisterGraphicsGameScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"ReloadFontTextures", ReloadFontTextures},
        {"PrintFontToFile", PrintFontToFile},
        {"CreateCFontSmall", CreateCFontSmall},
        {"AssignCFontSmall", AssignCFontSmall},
        {"AssignCFont", AssignCFont},
    };
    // A new script state starts with no assigned fonts.
    smallFontRef = mainFontRef = LUA_NOREF;
    RegisterScriptFunctions(L, kFunctions);
    RegisterBackgroundGameScriptFunctions(L);
}
