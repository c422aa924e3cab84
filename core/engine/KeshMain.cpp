#include "core/engine/KeshMain.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/CodePage.h"
#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/base/MessagePump.h"
#include "core/engine/DisplayPort.h"
#include "core/engine/Engine.h"
#include "core/engine/GameHooks.h"
#include "core/engine/GraphicsPort.h"
#include "core/script/EnginePort.h"
#include "core/script/RuntimeFunctions.h"
#include "core/text/Local.h"
#include "platform/Events.h"
#include "platform/ExitDeadline.h"
#include "platform/Settings.h"
#include "platform/Window.h"
#include "rendev/RDevice.h"

namespace {

// How long the game may take to end once asked to (close, SIGTERM, Exit()). Shutting down
// takes well under a second; only a script that never gives control back needs the deadline.
constexpr double kExitDeadlineSeconds = 10.0;

// Decimal conversion as the C runtime does it (leading blanks, sign, digits; anything else 0),
// with numbers beyond the 32-bit range held at its ends.
std::int32_t ToInt(const char* text)
{
    const long long v = std::strtoll(text ? text : "", nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// A settings file damaged from outside (platform/Settings.h) is moved aside and a clean one
// written in its place before any setting is read; the trace log says so.
void SetAsideDamagedSettings(const platform::Settings& settings)
{
    if (const std::optional<std::string> aside = settings.SetAsideIfDamaged())
        traceLog->Printf("Settings: \"%s\" was damaged (bytes no settings file holds): kept as \"%s\", and the "
                         "settings start afresh\n",
                         settings.Path().c_str(), aside->c_str());
}

// A side of the window as "-size" gives it: the whole text a whole number from 1 up. Anything
// else ("0", "-5", "abc", "12x") would open a window of one pixel, or of a size nobody wrote.
bool WindowSide(const char* text, std::int32_t* side)
{
    const std::string_view digits = text ? text : "";
    std::int32_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() || value < 1)
        return false;
    *side = value;
    return true;
}

// The display front end's calls back into the frame code.
class EngineDisplayHost : public DisplayPort {
public:
    bool WriteVideoSettings(std::int32_t width, std::int32_t height, std::int32_t bitDepth, bool fsaa) override
    {
        return ::WriteVideoSettings(platform::ProgramSettings(), width, height, bitDepth, fsaa);
    }
    bool PageParityOdd() override { return pageParity; }
    void PresentFrame(bool noVSync) override { ::PresentFrame(noVSync); }
    void ClearPageParity() override { pageParity = false; }
    void ShowLoadingScreen(const char* image, int frames, const char* callback) override
    {
        ::ShowLoadingScreen(image, frames, callback);
    }
    void RestartFrameTimer() override { ResetFrameTimer(); }
};

// What the runtime script functions ask of the engine.
class EngineScriptRuntime : public EnginePort {
public:
    bool IsFullScreen() override { return renderDevice && renderDevice->adapter && renderDevice->modeIndex >= 0; }
    platform::Window* MainWindow() override { return ::MainWindow(); }
    void ResetFrameTimer() override { ::ResetFrameTimer(); }
    double Clock() override { return EngineClock(); }
};

void SetWindowTitle(const char* text, bool utf8)
{
    // The window takes UTF-8; 8-bit text is in the code page of the game's texts.
    platform::Window* window = MainWindow();
    if (!window || !text) return;
    if (utf8) {
        window->SetTitle(text);
        return;
    }
    window->SetTitle(CodePageToUtf8(text).c_str());
}

// The string table's window title goes to the main window.
class EngineWindowTitleHost final : public WindowTitlePort {
public:
    void SetTitle(const char* text, bool utf8) override { SetWindowTitle(text, utf8); }
};

// The main window's events go through the engine's window procedure.
class EngineWindowEventsHost final : public WindowEventsPort {
public:
    void HandleEvent(const platform::Event& event) override { MainWindowProc(event); }
};

// A pool that finds the heap exhausted ends the run with the engine's out-of-memory error.
class EngineOutOfMemoryHost final : public OutOfMemoryPort {
public:
    void OutOfMemory() override { ThrowError(kErrorOutOfMemory, "%s", "Not enough memory!"); }
};

} // namespace

WindowTitlePort& EngineWindowTitle()
{
    static EngineWindowTitleHost title;
    return title;
}

WindowEventsPort& EngineWindowEvents()
{
    static EngineWindowEventsHost events;
    return events;
}

OutOfMemoryPort& EngineOutOfMemory()
{
    static EngineOutOfMemoryHost outOfMemory;
    return outOfMemory;
}

DisplayPort& EngineDisplay()
{
    static EngineDisplayHost display;
    return display;
}

EnginePort& EngineForScripts()
{
    static EngineScriptRuntime runtime;
    return runtime;
}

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
    return settings.WriteValues(
        kVideoSettingsKey, {
                               {"ScrWidth", platform::SettingValue::Dword(static_cast<std::uint32_t>(width))},
                               {"ScrHeight", platform::SettingValue::Dword(static_cast<std::uint32_t>(height))},
                               {"ScrBitDepth", platform::SettingValue::Dword(static_cast<std::uint32_t>(bitDepth))},
                               {"fsaa", platform::SettingValue::Dword(fsaa ? 1u : 0u)},
                           });
}

VideoSettings DecideVideoSettings(const platform::Settings& settings, std::int32_t desktopW, std::int32_t desktopH)
{
    VideoSettings v;
    std::int32_t w = 0, h = 0, b = 0, f = 0;
    if (ReadVideoSettings(settings, &w, &h, &b, &f)) {
        // A stored size the desktop cannot show (or none at all: 0, or 0xffffffff read as -1)
        // would fail the window every start until the file is edited: the default mode instead.
        const bool fits = w > 0 && h > 0 && (desktopW <= 0 || w <= desktopW) && (desktopH <= 0 || h <= desktopH);
        if (fits) {
            v.width = w;
            v.height = h;
        } else {
            if (desktopW > 0 && v.width > desktopW) v.width = desktopW;
            if (desktopH > 0 && v.height > desktopH) v.height = desktopH;
            traceLog->Printf("Video settings: %d x %d does not fit the desktop (%d x %d); using %d x %d\n", w, h,
                             desktopW, desktopH, v.width, v.height);
        }
        v.bitDepth = static_cast<std::uint8_t>(b & 0xff);
        v.fsaa = f != 0 ? 1 : 0;
    }
    if (int i = FindOption("-size"); i > 0 && i + 2 < commandArgc) {
        std::int32_t width = 0, height = 0;
        if (WindowSide(commandArgv[i + 1], &width) && WindowSide(commandArgv[i + 2], &height)) {
            v.width = width;
            v.height = height;
        } else {
            traceLog->Printf("Option -size \"%s\" \"%s\" is no window size (two whole numbers from 1 up): the "
                             "window opens at %d x %d\n",
                             commandArgv[i + 1], commandArgv[i + 2], v.width, v.height);
        }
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
            ports::Graphics().OnWindowResized();
        }
        break;
    case EventType::Activate: ResetFrameTimer(); break;
    default: break;
    }
    DefaultWindowProc(event);
}

int RunGame(int argc, char** argv)
{
    SetCommandLine(argc, argv);
    traceLog->Open(nullptr, 'c', true);
    SetAsideDamagedSettings(platform::ProgramSettings());

    std::unique_ptr<platform::Window> window;
    bool videoStarted = false;
    try {
        try {
            std::string error;
            videoStarted = platform::InitVideo(&error);
            if (!videoStarted) {
                traceLog->Printf("Video: %s\n", error.c_str());
                FatalError("%s", GetErrorText("Errors", "InitializationFailed"));
            }
            // After the window layer's signal handlers, which turn SIGTERM into a close request.
            platform::EnableExitDeadline(kExitDeadlineSeconds, 1);
            const bool fullScreen = FindOption("-window") <= 0;

            platform::DesktopMode desktop;
            platform::GetDesktopMode(&desktop);
            videoSettings = DecideVideoSettings(platform::ProgramSettings(), desktop.width, desktop.height);
            const int x = (desktop.width - videoSettings.width) / 2;
            const int y = (desktop.height - videoSettings.height) / 2;
            window = platform::Window::Create(kMainWindowTitle, fullScreen, x, y, videoSettings.width,
                                              videoSettings.height, &error);
            if (!window) {
                traceLog->Printf("Main window: %s\n", error.c_str());
                FatalError("%s", GetErrorText("Errors", "InitializationFailed"));
            }
            if (desktop.bitDepth == 0) desktop.bitDepth = 32;
            if (FindOption("-defaultVideoMode") > 0) videoSettings.bitDepth = desktop.bitDepth;

            window->Show();
            if (FindOption("-maximize") > 0) window->Maximize();

            messagePumpHook = PumpMessages;

            try {
                EngineInit(window.get(), fullScreen);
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

    messagePumpHook = nullptr;
    if (!cursorShown) {
        platform::ShowCursor(true);
        cursorShown = 1;
    }
    window.reset();
    if (videoStarted) platform::ShutdownVideo();
    traceLog->Flush();
    return exitMessage[0] ? 1 : 0;
}
