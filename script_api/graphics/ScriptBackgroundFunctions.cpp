// Background, bitmap and camera script functions: the pre-rendered background of scripted
// screens (loading, viewport, the two tile passes, animation frames, clear colour, a full-screen
// bitmap in its place), bitmap values (images in the device's format, from files or the screen,
// saved as TGA) and camera values (camera files applied to the device).
//
// A background, camera or image file that cannot be used (missing, damaged, outside the game
// directory) fails the loading function as a script error naming it (the functions are loaders,
// RegisterScriptLoader); a failed BkgLoad leaves no picture and the camera as it was.
#include <memory>
#include <string>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/EffectsPort.h"
#include "core/io/AtomicFile.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "graphics/Background.h"
#include "graphics/BackgroundCamera.h"
#include "graphics/ScreenGrid.h"
#include "graphics/image/ImageCodecs.h"
#include "script_api/ScriptApiGroups.h"

namespace {

// A bitmap value: an image (with the depth picture of an animation frame) and the file it came
// from.
struct ScriptBitmap {
    AnimFrame frame;
    std::string fileName;
};

// The registry reference that keeps the full-screen bitmap's value alive while it is shown.
int fullScreenRef = LUA_NOREF;

// A bitmap that holds an image.
ScriptBitmap* BitmapArg(const ScriptArgs& args, int index)
{
    auto* b = args.Pointer<ScriptBitmap>(index, scriptTagBitmap);
    if (!b->frame.image) args.Error(index);
    return b;
}

BackgroundCamera* CameraArg(const ScriptArgs& args, int index)
{
    return args.Pointer<BackgroundCamera>(index, scriptTagCamera);
}

int PushBitmap(lua_State* L, std::unique_ptr<ScriptBitmap> bitmap)
{
    ScriptPushUserdata(L, bitmap.release(), scriptTagBitmap);
    return 1;
}

// The image in the device's display format (converted when it differs).
ImageBlock InDisplayFormat(ImageBlock image, const char* file)
{
    if (!renderDevice || image->format == renderDevice->displayFormat) return image;
    ImageBlock converted = ConvertBitmap(*image, renderDevice->displayFormat);
    if (!converted) FatalError("Could not load bitmap file \"%s\".", file);
    return converted;
}

// A viewport rectangle from arguments: x0, y0 at first, x1 and y1 when that many are given
// (defaults x0 + screen width, y0 + screen height).
void ViewportArgs(const ScriptArgs& args, int first, int rect[4])
{
    const int n = args.Count();
    rect[0] = args.Int(first);
    rect[1] = args.Int(first + 1);
    rect[2] = n >= first + 2 ? args.Int(first + 2) : rect[0] + GetScreenWidth();
    rect[3] = n >= first + 3 ? args.Int(first + 3) : rect[1] + GetScreenHeight();
}

void SetRect(BackgroundCamera& cs, const int rect[4])
{
    cs.left = rect[0];
    cs.top = rect[1];
    cs.right = rect[2];
    cs.bottom = rect[3];
}

void SetField(lua_State* L, const char* name, int value)
{
    lua_pushstring(L, name);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

// The tile passes draw only tiled data without the software path and without a full-screen bitmap.
bool TilePassesDraw() { return !softwareBackground && background.HasTiles() && !fullScreenBitmap.image; }

// ------------------------------------------------------------------ background

int BkgLoad(lua_State* L)
{
    const std::string file = ScriptArgs(L, "BkgLoad").String(1);
    screen.ResetTiles();
    if (file != background.descPath) background.Load(file.c_str());
    return 0;
}

int BkgFree(lua_State* /*L*/)
{
    background.Free();
    return 0;
}

int BkgSetViewport(lua_State* L)
{
    const ScriptArgs args(L, "BkgSetViewport");
    int rect[4];
    ViewportArgs(args, 1, rect);
    SetRect(background.cs, rect);
    background.cs.Apply(renderDevice);
    screen.SetViewport(rect[0], rect[1], rect[2], rect[3]);
    return 0;
}

int BkgGetViewport(lua_State* L)
{
    ScriptArgs(L, "BkgGetViewport").Table(1);
    lua_pushvalue(L, 1);
    SetField(L, "x0", background.cs.left);
    SetField(L, "y0", background.cs.top);
    SetField(L, "x1", background.cs.right);
    SetField(L, "y1", background.cs.bottom);
    return 1;
}

int BkgBitmapWidth(lua_State* L)
{
    lua_pushnumber(L, background.cs.sx);
    return 1;
}

int BkgBitmapHeight(lua_State* L)
{
    lua_pushnumber(L, background.cs.sy);
    return 1;
}

int BkgDraw1(lua_State* /*L*/)
{
    if (TilePassesDraw()) screen.Draw1(background, -background.cs.left, -background.cs.top);
    ports::Effects().FillParticleBuffers();
    return 0;
}

int BkgDraw2(lua_State* /*L*/)
{
    if (TilePassesDraw()) screen.Draw2(background);
    return 0;
}

int BkgLoadAnimFrame(lua_State* L)
{
    const ScriptArgs args(L, "BkgLoadAnimFrame");
    const char* file = args.String(1);
    const int x = args.Int(2);
    const int y = args.Int(3);
    auto bitmap = std::make_unique<ScriptBitmap>();
    bitmap->frame = background.LoadAnimFrame(file, x, y);
    if (!bitmap->frame.image) return 0;
    bitmap->fileName = file;
    return PushBitmap(L, std::move(bitmap));
}

int BkgDrawAnimFrame(lua_State* L)
{
    const ScriptArgs args(L, "BkgDrawAnimFrame");
    const ScriptBitmap* frame = BitmapArg(args, 1);
    const int x = args.Int(2);
    const int y = args.Int(3);
    background.DrawAnimFrame(frame->frame, x, y);
    return 0;
}

int BkgSetClearColor(lua_State* L)
{
    const ScriptArgs args(L, "BkgSetClearColor");
    background.clearColor = CheckColourArg(args, 1);
    return 0;
}

int BkgDwnMargin(lua_State* L)
{
    const ScriptArgs args(L, "BkgDwnMargin");
    if (args.Type(1) == LUA_TNUMBER) {
        // Bound to the screen: no band below 0 and none taller than the screen.
        background.dwnMargin = BoundBottomBand(args.Number(1), GetScreenHeight());
        // Raw: a setglobal tag method is script code, not to be run in the middle of the change.
        lua_pushliteral(L, "_bkgDwnMargin");
        lua_pushnumber(L, background.dwnMargin);
        lua_rawset(L, LUA_GLOBALSINDEX);
        // The grid's screen height leaves the band out.
        screen.Resize();
    }
    lua_pushnumber(L, background.dwnMargin);
    return 1;
}

int Gamma(lua_State* L)
{
    const ScriptArgs args(L, "Gamma");
    GammaController& g = background.gamma;
    const bool a = args.Type(1) == LUA_TNUMBER, b = args.Type(2) == LUA_TNUMBER;
    if (a || b) background.SetGamma(a ? args.Float(1) : g.current[0], b ? args.Float(2) : g.current[1]);
    lua_pushnumber(L, g.current[0]);
    lua_pushnumber(L, g.current[1]);
    return 2;
}

// ------------------------------------------------------------------ bitmaps

int LoadBitmap(lua_State* L)
{
    const ScriptArgs args(L, "LoadBitmap");
    const char* file = args.String(1);
    auto bitmap = std::make_unique<ScriptBitmap>();
    bitmap->frame.image = InDisplayFormat(LoadBitmapFile(file), file);
    bitmap->fileName = file;
    return PushBitmap(L, std::move(bitmap));
}

int SaveBitmap(lua_State* L)
{
    const ScriptArgs args(L, "SaveBitmap");
    const char* file = args.String(1);
    const ScriptBitmap* bitmap = BitmapArg(args, 2);
    AtomicFileStream out;
    std::string error;
    const bool written = out.Open(file) == kStreamOk && WriteTGA(out, *bitmap->frame.image, 0, 0) && out.Commit(&error);
    if (!written) traceLog->Printf("SaveBitmap() : \"%s\" could not be written %s\n", file, error.c_str());
    return 0;
}

int SetBkgBitmap(lua_State* L)
{
    const ScriptArgs args(L, "SetBkgBitmap");
    const bool clear = !args.Has(1);
    const ScriptBitmap* bitmap = clear ? nullptr : BitmapArg(args, 1);
    // The shown bitmap's value stays referenced until it is replaced: collecting it would leave
    // the frame copying freed pixels.
    luaL_unref(L, LUA_REGISTRYINDEX, fullScreenRef);
    fullScreenRef = LUA_NOREF;
    if (bitmap) {
        lua_pushvalue(L, 1);
        fullScreenRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    fullScreenBitmap = FullScreenBitmap{bitmap ? bitmap->frame.image.get() : nullptr, 0, 0};
    return 0;
}

int SetBkgOrigin(lua_State* L)
{
    const ScriptArgs args(L, "SetBkgOrigin");
    fullScreenBitmap.x = args.Int(1);
    fullScreenBitmap.y = args.Int(2);
    return 0;
}

int BitmapWidth(lua_State* L)
{
    const ScriptArgs args(L, "BitmapWidth");
    lua_pushnumber(L, BitmapArg(args, 1)->frame.image->width);
    return 1;
}

int BitmapHeight(lua_State* L)
{
    const ScriptArgs args(L, "BitmapHeight");
    lua_pushnumber(L, BitmapArg(args, 1)->frame.image->height);
    return 1;
}

int GetScreenBitmap(lua_State* L)
{
    const ScriptArgs args(L, "GetScreenBitmap");
    std::uint32_t w = 0, h = 0;
    if (args.Count() > 0) {
        w = PictureSideArg(args, 1);
        h = PictureSideArg(args, 2);
    }
    RDevice* d = renderDevice;
    ImageDesc back;
    // A back buffer that cannot be read gives no bitmap rather than an unset one.
    if (!d || !d->LockBack(&back, false)) return 0;
    auto bitmap = std::make_unique<ScriptBitmap>();
    bitmap->frame.image = ConvertBitmap(back, d->displayFormat, w, h);
    d->UnlockBack();
    if (!bitmap->frame.image) return 0;
    return PushBitmap(L, std::move(bitmap));
}

void GcBitmap(void* p)
{
    auto* bitmap = static_cast<ScriptBitmap*>(p);
    if (fullScreenBitmap.image && fullScreenBitmap.image == bitmap->frame.image.get()) fullScreenBitmap = {};
    delete bitmap;
}

// ------------------------------------------------------------------ cameras

int LoadCamera(lua_State* L)
{
    const ScriptArgs args(L, "LoadCamera");
    const char* file = args.String(1);
    auto camera = std::make_unique<BackgroundCamera>();
    camera->Reset();
    camera->Load(file, renderDevice);
    if (args.Count() > 1) {
        camera->sx = args.Int(2);
        camera->sy = args.Int(3);
    }
    ScriptPushUserdata(L, camera.release(), scriptTagCamera);
    return 1;
}

int SetViewport(lua_State* L)
{
    const ScriptArgs args(L, "SetViewport");
    BackgroundCamera* camera = CameraArg(args, 1);
    int rect[4];
    ViewportArgs(args, 2, rect);
    SetRect(*camera, rect);
    return 0;
}

int SetCamera(lua_State* L)
{
    const ScriptArgs args(L, "SetCamera");
    CameraArg(args, 1)->Apply(renderDevice);
    return 0;
}

void GcCamera(void* p)
{
    auto* camera = static_cast<BackgroundCamera*>(p);
    camera->Free();
    delete camera;
}

} // namespace

void RegisterBackgroundScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"BkgLoad", BkgLoad, kReadsFiles},
        {"BkgFree", BkgFree},
        {"BkgSetViewport", BkgSetViewport},
        {"BkgGetViewport", BkgGetViewport},
        {"BkgBitmapWidth", BkgBitmapWidth},
        {"BkgBitmapHeight", BkgBitmapHeight},
        {"BkgDraw1", BkgDraw1},
        {"BkgDraw2", BkgDraw2},
        {"BkgLoadAnimFrame", BkgLoadAnimFrame, kReadsFiles},
        {"BkgDrawAnimFrame", BkgDrawAnimFrame},
        {"BkgSetClearColor", BkgSetClearColor},
    };
    RegisterScriptFunctions(L, kFunctions);
}

void RegisterBackgroundGameScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"BkgDwnMargin", BkgDwnMargin},
        {"Gamma", Gamma},
    };
    RegisterScriptFunctions(L, kFunctions);
}

void RegisterBitmapScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"LoadBitmap", LoadBitmap, kReadsFiles}, {"SaveBitmap", SaveBitmap},   {"SetBkgBitmap", SetBkgBitmap},
        {"SetBkgOrigin", SetBkgOrigin},          {"BitmapWidth", BitmapWidth}, {"BitmapHeight", BitmapHeight},
        {"GetScreenBitmap", GetScreenBitmap},
    };
    // A new script state starts without a shown bitmap.
    fullScreenRef = LUA_NOREF;
    fullScreenBitmap = FullScreenBitmap{};
    ScriptSetTagGc(L, scriptTagBitmap, GcBitmap);
    RegisterScriptFunctions(L, kFunctions);
}

void RegisterCameraScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"LoadCamera", LoadCamera, kReadsFiles},
        {"SetViewport", SetViewport},
        {"SetCamera", SetCamera},
    };
    ScriptSetTagGc(L, scriptTagCamera, GcCamera);
    RegisterScriptFunctions(L, kFunctions);
}
