#include "core/engine/KeshMain.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/base/MessagePump.h"
#include "core/engine/Engine.h"
#include "core/engine/GameHooks.h"
#include "core/engine/Services.h"
#include "core/math/Pool.h"
#include "core/script/RuntimeFunctions.h"
#include "core/text/Local.h"
#include "platform/Events.h"
#include "platform/Settings.h"
#include "rendev/RDevice.h"

std::int32_t desktopWidth = 0;
std::int32_t desktopHeight = 0;
std::uint8_t desktopBitDepth = 0;
SDL_Window* mainWindow = nullptr;

namespace {

// Decimal conversion as the C runtime does it (leading blanks, sign, digits; anything else 0),
// with numbers beyond the 32-bit range held at its ends.
std::int32_t ToInt(const char* text)
{
    const long long v = std::strtoll(text ? text : "", nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

bool WriteSettingsHook(std::int32_t width, std::int32_t height, std::int32_t bitDepth, bool fsaa)
{
    return WriteVideoSettings(platform::ProgramSettings(), width, height, bitDepth, fsaa);
}

bool PageParityOddHook() { return pageParity; }
void ClearPageParityHook() { pageParity = false; }
void ShowLoadingScreenHook(const char* image, int frames, const char* callback)
{
    ShowLoadingScreen(image, frames, callback);
}
void RestartFrameTimerHook() { ResetFrameTimer(); }

void SetWindowTitle(const char* text, bool utf8)
{
    // SDL takes UTF-8; 8-bit text is in the code page of the game's texts.
    if (!mainWindow || !text) return;
    if (utf8) {
        SDL_SetWindowTitle(mainWindow, text);
        return;
    }
    SDL_SetWindowTitle(mainWindow, CodePageToUtf8(text).c_str());
}

void InstallEngineHooks()
{
    static const DisplayHooks hooks{
        .writeVideoSettings = WriteSettingsHook,
        .pageParityOdd = PageParityOddHook,
        .presentFrame = PresentFrame,
        .clearPageParity = ClearPageParityHook,
        .textureCount = [] { return services::Graphics().TextureCount(); },
        .showLoadingScreen = ShowLoadingScreenHook,
        .reloadDeviceResources = [] { services::Graphics().ReloadDeviceResources(); },
        .clearTextures = [] { services::Graphics().ClearTextures(); },
        .initGamma = [] { services::Graphics().InitGamma(); },
        .applyGamma = [] { services::Graphics().ApplyGamma(); },
        .restartFrameTimer = RestartFrameTimerHook,
    };
    SetDisplayHooks(&hooks);

    ScriptRuntimeHooks runtime{};
    runtime.isFullScreen = [] { return renderDevice && renderDevice->adapter && renderDevice->modeIndex >= 0; };
    runtime.mainWindow = []() -> void* { return mainWindow; };
    runtime.resetFrameTimer = ResetFrameTimer;
    runtime.clock = EngineClock;
    SetScriptRuntimeHooks(&runtime);
}

} // namespace

bool ReadVideoSettings(const platform::Settings& settings, std::int32_t* width, std::int32_t* height,
                       std::int32_t* bitDepth, std::int32_t* fsaa)
{
    settings.CreateKey(kVideoSettingsKey);
    std::uint32_t w = 0, h = 0, b = 0, f = 0;
    if (!settings.ReadDword(kVideoSettingsKey, "ScrWidth", &w)) return false;
    if (!settings.ReadDword(kVideoSettingsKey, "ScrHeight", &h)) return false;
    if (!settings.ReadDword(kVideoSettingsKey, "ScrBitDepth", &b)) return false;
    if (width) *width = static_cast<std::int32_t>(w);
    if (height) *height = static_cast<std::int32_t>(h);
    if (bitDepth) *bitDepth = static_cast<std::int32_t>(b);
    if (settings.ReadDword(kVideoSettingsKey, "fsaa", &f) && fsaa) *fsaa = static_cast<std::int32_t>(f);
    return true;
}

bool WriteVideoSettings(const platform::Settings& settings, std::int32_t width, std::int32_t height,
                        std::int32_t bitDepth, bool fsaa)
{
    return settings.WriteValues(kVideoSettingsKey,
                                {
                                    {"ScrWidth", platform::SettingValue::Dword(static_cast<std::uint32_t>(width))},
                                    {"ScrHeight", platform::SettingValue::Dword(static_cast<std::uint32_t>(height))},
                                    {"ScrBitDepth", platform::SettingValue::Dword(static_cast<std::uint32_t>(bitDepth))},
                                    {"fsaa", platform::SettingValue::Dword(fsaa ? 1u : 0u)},
                                });
}

std::uint8_t DesktopBitDepth(std::uint32_t sdlPixelFormat)
{
    switch (SDL_BYTESPERPIXEL(sdlPixelFormat)) {
    case 4: return 32;
    case 3: return 24;
    case 2: return 16;
    default: return static_cast<std::uint8_t>(SDL_BITSPERPIXEL(sdlPixelFormat));
    }
}

VideoSettings DecideVideoSettings(const platform::Settings& settings, std::int32_t desktopW, std::int32_t desktopH)
{
    VideoSettings v;
    std::int32_t w = 0, h = 0, b = 0, f = 0;
    if (ReadVideoSettings(settings, &w, &h, &b, &f)) {
        v.width = w;
        v.height = h;
        v.bitDepth = static_cast<std::uint8_t>(b & 0xff);
        v.fsaa = f != 0 ? 1 : 0;
    }
    if (int i = FindOption("-size"); i > 0 && i + 2 < commandArgc) {
        v.width = ToInt(commandArgv[i + 1]);
        v.height = ToInt(commandArgv[i + 2]);
    }
    if (int i = FindOption("-bit"); i > 0 && i + 1 < commandArgc)
        v.bitDepth = static_cast<std::uint8_t>(ToInt(commandArgv[i + 1]) & 0xff);
    if (int i = FindOption("-fsaa"); i > 0 && i + 1 < commandArgc) v.fsaa = ToInt(commandArgv[i + 1]) != 0 ? 1 : 0;
    if (FindOption("-defaultVideoMode") > 0) {
        v.width = desktopW;
        v.height = desktopH;
        v.fsaa = 0;
    }
    return v;
}

void MainWindowProc(const platform::Event& event)
{
    using platform::EventType;
    RDevice* device = renderDevice;
    const bool windowedDevice = device && device->adapter && device->modeIndex < 0;
    switch (event.type) {
    case EventType::Move:
        if (windowedDevice) device->Move(event.x, event.y);
        break;
    case EventType::Resize:
        if (windowedDevice && event.width > 0 && event.height > 0) {
            device->Resize(static_cast<std::uint32_t>(event.width), static_cast<std::uint32_t>(event.height));
            services::Graphics().OnWindowResized();
        }
        break;
    case EventType::Activate:
        ResetFrameTimer();
        break;
    default:
        break;
    }
    DefaultWindowProc(event);
}

SDL_Window* CreateMainWindow(const char* title, bool fullScreen, int x, int y, int width, int height)
{
    SDL_Window* window = nullptr;
    if (fullScreen) {
        window = SDL_CreateWindow(title, 0, 0, desktopWidth > 0 ? desktopWidth : width,
                                  desktopHeight > 0 ? desktopHeight : height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                                      SDL_WINDOW_HIDDEN);
    } else {
        window = SDL_CreateWindow(title, x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    }
    mainWindow = window;
    return window;
}

int RunGame(int argc, char** argv)
{
    SetCommandLine(argc, argv);
    traceLog->Open(nullptr, 'c', true);
    SetPoolOutOfMemoryHandler([] { ThrowError(kErrorOutOfMemory, "%s", "Not enough memory!"); });
    InstallEngineHooks();
    Local::SetTitleSink(SetWindowTitle);

    bool fullScreen = false;
    try {
        try {
            if (SDL_Init(SDL_INIT_VIDEO) != 0) {
                traceLog->Printf("SDL_Init: %s\n", SDL_GetError());
                FatalError("%s", GetErrorText("Errors", "InitializationFailed"));
            }
            const bool windowed = FindOption("-window") > 0;
            fullScreen = !windowed;

            SDL_DisplayMode desktop{};
            if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
                desktopWidth = desktop.w;
                desktopHeight = desktop.h;
                desktopBitDepth = DesktopBitDepth(desktop.format);
            }

            videoSettings = DecideVideoSettings(platform::ProgramSettings(), desktopWidth, desktopHeight);
            const int x = (desktopWidth - videoSettings.width) / 2;
            const int y = (desktopHeight - videoSettings.height) / 2;
            if (!CreateMainWindow(kMainWindowTitle, fullScreen, x, y, videoSettings.width, videoSettings.height)) {
                traceLog->Printf("SDL_CreateWindow: %s\n", SDL_GetError());
                FatalError("%s", GetErrorText("Errors", "InitializationFailed"));
            }
            if (desktopBitDepth == 0) desktopBitDepth = 32;
            if (FindOption("-defaultVideoMode") > 0) videoSettings.bitDepth = desktopBitDepth;

            SDL_ShowWindow(mainWindow);
            if (FindOption("-maximize") > 0) SDL_MaximizeWindow(mainWindow);

            messagePumpHook = PumpMessages;
            windowProc = MainWindowProc;

            try {
                EngineInit(mainWindow, fullScreen);
                for (;;) {
                    EngineUpdate();
                    EngineRender(true);
                }
            } catch (...) {
                EngineShutdown();
                throw;
            }
        } catch (const std::bad_alloc&) {
            throw Exception(kErrorOutOfMemory, "");
        } catch (const std::exception& e) {
            throw Exception(kErrorGeneral, e.what());
        }
    } catch (const Exception& e) {
        if (e.Code() == kErrorOutOfMemory)
            std::snprintf(exitMessage, sizeof exitMessage, "%s", GetErrorText("Errors", "OutOfMemory"));
        else
            std::snprintf(exitMessage, sizeof exitMessage, "%s", e.Message());
        if (exitMessage[0]) traceLog->Printf("\n%s\n\n", exitMessage);
    }

    windowProc = nullptr;
    messagePumpHook = nullptr;
    if (!cursorShown) {
        SDL_ShowCursor(SDL_ENABLE);
        cursorShown = 1;
    }
    if (mainWindow) {
        SDL_DestroyWindow(mainWindow);
        mainWindow = nullptr;
    }
    SDL_Quit();
    traceLog->Flush();
    return exitMessage[0] ? 1 : 0;
}
