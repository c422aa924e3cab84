// Sprite and font script functions: sprites are texture sets used as animation frames, fonts are
// bitmap fonts with which scripts draw and measure text in the scene or on the screen.
//
// Text arguments ("text..." below) are every remaining argument turned into a string by the
// script's own tostring and joined; an argument that gives no string adds nothing. Text is drawn
// as data: at most BitmapFont::kMaxText characters. A sprite may show the picture of a saved
// game, named by its script path in the save directory.
//
// CreateFont and CreateCFontSmall read every image before a font changes: one that cannot be read
// is the function's script error, and the font given or the small font stays as it was.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/io/AtomicFile.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

// ------------------------------------------------------------------ arguments

TextureSet* SpriteArg(const ScriptArgs& args, int index) { return args.Pointer<TextureSet>(index, scriptTagSprite); }

BitmapFont* FontArg(const ScriptArgs& args, int index) { return args.Pointer<BitmapFont>(index, scriptTagFont); }

// A frame number argument (absent: frame 0; nil is not a frame number).
int FrameArg(const ScriptArgs& args, int index) { return args.Count() < index ? 0 : args.Int(index); }

// The text of the arguments from index on, each through the script's tostring (read before
// the font is taken: tostring is script code).
std::string TextArgs(const ScriptArgs& args, int index)
{
    return ScriptJoinArguments(args.State(), std::string::npos, index);
}

// The strings of a name argument: a string, or the strings of a table (indices 1 to its size;
// entries that are not strings give no name).
std::vector<std::string> NameList(const ScriptArgs& args, int index)
{
    std::vector<std::string> names;
    if (args.IsString(index)) {
        names.emplace_back(args.String(index));
        return names;
    }
    args.Table(index);
    lua_State* L = args.State();
    const int count = static_cast<int>(lua_objlen(L, index));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, index, i);
        const int type = lua_type(L, -1);
        names.emplace_back(type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : "");
        lua_pop(L, 1);
    }
    return names;
}

// A number argument (a numeric string does not count), else 0.
double OptionalNumber(const ScriptArgs& args, int index)
{
    return args.Type(index) == LUA_TNUMBER ? args.Number(index) : 0.0;
}

// ------------------------------------------------------------------ sprites

// The texture names of a sprite as the texture registry reads them: a picture of the save
// directory (a save's "_image.tga" beside it) is read where the saves lie (NativeScriptSavePath).
std::string SpriteTextureNames(const char* names)
{
    std::string out, name;
    for (const char* p = names;; ++p) {
        if (*p != ',' && *p != ';' && *p != '\0') {
            name += *p;
            continue;
        }
        const std::optional<std::string> native = NativeScriptSavePath(name);
        out += native ? *native : name;
        if (*p == '\0') return out;
        out += *p;
        name.clear();
    }
}

int CreateSprite(lua_State* L)
{
    const ScriptArgs args(L, "CreateSprite");
    const char* file = args.Count() >= 1 ? args.String(1) : nullptr;
    auto* set = new TextureSet;
    if (file) set->Load(SpriteTextureNames(file).c_str());
    ScriptPushUserdata(L, set, scriptTagSprite);
    return 1;
}

int SprLoad(lua_State* L)
{
    const ScriptArgs args(L, "SprLoad");
    TextureSet* set = SpriteArg(args, 1);
    set->Load(SpriteTextureNames(args.String(2)).c_str());
    return 0;
}

int SprNumFrames(lua_State* L)
{
    lua_pushnumber(L, SpriteArg(ScriptArgs(L, "SprNumFrames"), 1)->Count());
    return 1;
}

// The width or height of a frame's texture entry; frames outside the set measure 0.
int FrameSize(const ScriptArgs& args, bool height)
{
    const TextureSet* set = SpriteArg(args, 1);
    const TextureEntry* frame = set->At(FrameArg(args, 2));
    lua_pushnumber(args.State(), frame ? (height ? frame->height : frame->width) : 0);
    return 1;
}

int SprWidth(lua_State* L) { return FrameSize(ScriptArgs(L, "SprWidth"), false); }
int SprHeight(lua_State* L) { return FrameSize(ScriptArgs(L, "SprHeight"), true); }

int SprSetCurrentFrame(lua_State* L)
{
    const ScriptArgs args(L, "SprSetCurrentFrame");
    if (args.Count() == 0) {
        if (renderDevice) renderDevice->SetTexture(0, 0);
        return 0;
    }
    const TextureSet* set = SpriteArg(args, 1);
    set->Bind(args.Int(2));
    return 0;
}

void GcSprite(void* p) { static_cast<TextureSet*>(p)->Release(); }

// ------------------------------------------------------------------ fonts

int CreateFont(lua_State* L)
{
    const ScriptArgs args(L, "CreateFont");
    const std::vector<std::string> bitmaps = NameList(args, 1);
    const std::vector<std::string> chars = NameList(args, 2);
    const std::size_t pairs = std::min(bitmaps.size(), chars.size());
    if (pairs == 0) return 0;
    // A font to load into; anything else makes a new one.
    BitmapFont* given =
        args.IsUserdata(3, scriptTagFont) ? static_cast<BitmapFont*>(args.Userdata(3, scriptTagFont)) : nullptr;
    // Every image is read before the font changes: one that cannot be read is the script's error
    // and leaves a given font as it was.
    std::vector<BitmapFont::Source> sources;
    for (std::size_t i = 0; i < pairs; ++i) sources.push_back(BitmapFont::Read(bitmaps[i].c_str(), chars[i].c_str()));
    std::unique_ptr<BitmapFont> made = given ? nullptr : std::make_unique<BitmapFont>();
    BitmapFont* font = given ? given : made.get();
    for (BitmapFont::Source& source : sources) font->Add(std::move(source));
    font->offset = static_cast<float>(OptionalNumber(args, 4));
    font->designWidth = ScriptNumberToInt(OptionalNumber(args, 5));
    font->designHeight = ScriptNumberToInt(OptionalNumber(args, 6));
    ScriptPushUserdata(L, made ? made.release() : font, scriptTagFont);
    return 1;
}

int DrawText(lua_State* L)
{
    const ScriptArgs args(L, "DrawText");
    const bool world = args.IsUserdata(3, scriptTagColour);
    float sx = 1.0f, sy = 1.0f, spacing = 0.0f;
    std::uint32_t colour = 0;
    int textIndex = 4;
    if (world) {
        colour = CheckColourArg(args, 3);
    } else {
        sx = args.Float(3);
        sy = args.Float(4);
        if (args.IsUserdata(5, scriptTagColour)) {
            colour = CheckColourArg(args, 5);
            textIndex = 6;
        } else {
            // A spacing that is not a number is 0.
            spacing = args.IsNumber(5) ? args.Float(5) : 0.0f;
            colour = CheckColourArg(args, 6);
            textIndex = 7;
        }
    }
    const std::string text = TextArgs(args, textIndex);
    if (text.empty()) return 0;
    const BitmapFont* font = FontArg(args, 1);
    const Vector3 pos = Vector3().FromVector3d(args.TableVector(2));
    if (!renderDevice) return 0;
    if (world) {
        SetWorldIdentity();
        font->Print(pos.x, pos.y, pos.z, 0.0f, colour, text.c_str());
        return 0;
    }
    const float scaleX = font->ScaleX(sx), scaleY = font->ScaleY(sy);
    Matrix43 scaling;
    scaling.R.m[0][0] = scaleX;
    scaling.R.m[1][1] = scaleY;
    renderDevice->SetWorld(scaling);
    font->Print(scaleX != 0.0f ? pos.x / scaleX : 0.0f, scaleY != 0.0f ? pos.y / scaleY : 0.0f, pos.z, spacing, colour,
                text.c_str());
    SetWorldIdentity();
    return 0;
}

int GetTextWidth(lua_State* L)
{
    const ScriptArgs args(L, "GetTextWidth");
    const std::string text = TextArgs(args, 3);
    if (text.empty()) {
        lua_pushnumber(L, 0);
        return 1;
    }
    const BitmapFont* font = FontArg(args, 1);
    // A number value only: a numeric string is refused.
    if (args.Type(2) != LUA_TNUMBER) args.Error(2);
    lua_pushnumber(L, font->TextWidth(args.Float(2), text.c_str()));
    return 1;
}

int GetFontHeight(lua_State* L)
{
    lua_pushnumber(L, FontArg(ScriptArgs(L, "GetFontHeight"), 1)->Height());
    return 1;
}

int GetFontOffset(lua_State* L)
{
    lua_pushnumber(L, FontArg(ScriptArgs(L, "GetFontOffset"), 1)->offset);
    return 1;
}

int FontFilterPrefer(lua_State* L)
{
    const ScriptArgs args(L, "FontFilterPrefer");
    const BitmapFont* font = FontArg(args, 1);
    const float sx = args.Float(2);
    const float sy = args.Float(3);
    if (!font->NeedsRescale(sx, sy)) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int ReloadFontTextures(lua_State* L)
{
    FontArg(ScriptArgs(L, "ReloadFontTextures"), 1)->ReloadTextures();
    return 0;
}

// The registry references that keep the values of assigned engine fonts alive while assigned.
int smallFontRef = LUA_NOREF;
int mainFontRef = LUA_NOREF;

void Unref(lua_State* L, int* ref)
{
    luaL_unref(L, LUA_REGISTRYINDEX, *ref);
    *ref = LUA_NOREF;
}

int CreateCFontSmall(lua_State* L)
{
    const ScriptArgs args(L, "CreateCFontSmall");
    const char* bitmaps = args.String(1);
    const char* chars = args.String(2);
    // The new font is made first: images that cannot be read are the script's error and the
    // small font stays. Then the engine's own font replaces the one it had (an assigned one stays
    // with its value).
    auto font = std::make_unique<BitmapFont>();
    font->Load(bitmaps, chars);
    SetEngineSmallFont(nullptr, false);
    Unref(L, &smallFontRef);
    SetEngineSmallFont(font.release(), true);
    return 0;
}

// Makes the font value at argument 1 an engine font, referenced while it is one.
void AssignFont(const ScriptArgs& args, int* ref, void (*set)(BitmapFont*, bool))
{
    BitmapFont* font = FontArg(args, 1);
    lua_State* L = args.State();
    Unref(L, ref);
    lua_pushvalue(L, 1);
    *ref = luaL_ref(L, LUA_REGISTRYINDEX);
    set(font, false);
}

int AssignCFontSmall(lua_State* L)
{
    AssignFont(ScriptArgs(L, "AssignCFontSmall"), &smallFontRef, SetEngineSmallFont);
    return 0;
}

int AssignCFont(lua_State* L)
{
    AssignFont(ScriptArgs(L, "AssignCFont"), &mainFontRef, SetEngineMainFont);
    return 0;
}

int PrintFontToFile(lua_State* L)
{
    // Quiet: anything but a font and a file name does nothing.
    const ScriptArgs args(L, "PrintFontToFile");
    if (!args.IsUserdata(1, scriptTagFont) || args.Type(2) != LUA_TSTRING) return 0;
    const auto* font = static_cast<const BitmapFont*>(args.Userdata(1, scriptTagFont));
    if (!font) return 0;
    const char* file = args.String(2);
    const std::string text = font->RebuildCall();
    std::string error;
    if (!WriteFileAtomic(file, text.data(), text.size(), &error))
        traceLog->Printf("PrintFontToFile() : \"%s\" could not be written %s\n", file, error.c_str());
    return 0;
}

void GcFont(void* p)
{
    auto* font = static_cast<BitmapFont*>(p);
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
        {"CreateFont", CreateFont, kReadsFiles}, {"DrawText", DrawText},
        {"GetTextWidth", GetTextWidth},          {"GetFontHeight", GetFontHeight},
        {"GetFontOffset", GetFontOffset},        {"FontFilterPrefer", FontFilterPrefer},
    };
    ScriptSetTagGc(L, scriptTagFont, GcFont);
    RegisterScriptFunctions(L, kFunctions);
}

void RegisterGraphicsGameScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"ReloadFontTextures", ReloadFontTextures},
        {"PrintFontToFile", PrintFontToFile},
        {"CreateCFontSmall", CreateCFontSmall, kReadsFiles},
        {"AssignCFontSmall", AssignCFontSmall},
        {"AssignCFont", AssignCFont},
    };
    // A new script state starts with no assigned fonts.
    smallFontRef = mainFontRef = LUA_NOREF;
    RegisterScriptFunctions(L, kFunctions);
    RegisterBackgroundGameScriptFunctions(L);
}
