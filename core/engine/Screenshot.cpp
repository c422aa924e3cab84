#include "core/engine/Screenshot.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GraphicsPort.h"
#include "core/io/AtomicFile.h"
#include "core/io/TextUtil.h"
#include "core/script/ScriptHost.h"
#include "platform/PathResolver.h"
#include "rendev/RDevice.h"

char screenshotName[kScreenshotNameSize] = "scr";
bool screenshotRequested = false;

void ScreenshotFileName(const char* name, char* out, std::size_t outSize)
{
    if (!out || outSize == 0) return;
    if (!name) name = "";
    const char* slash = std::strrchr(name, '\\');
    if (!slash) slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    if (std::strchr(base, '.'))
        std::snprintf(out, outSize, "%s", name);
    else
        std::snprintf(out, outSize, "%s.tga", name);
}

bool RequestScreenshot(const char* name)
{
    if (name && *name) {
        if (std::strlen(name) >= kScreenshotNameSize) return false;
        std::snprintf(screenshotName, sizeof screenshotName, "%s", name);
    }
    screenshotRequested = true;
    return true;
}

namespace {

// Whether a file (or anything else) of the screenshot name's file name is already there.
bool ScreenshotNameTaken(const std::string& name)
{
    char fileName[kScreenshotNameSize + 8];
    ScreenshotFileName(name.c_str(), fileName, sizeof fileName);
    std::string native;
    return platform::ResolveExisting(fileName, native);
}

} // namespace

void RequestNextScreenshot()
{
    // The counter starts again with every run: the names of earlier runs' pictures (and of
    // anything else in the way) are passed over, so that a shot never replaces an earlier one.
    std::string next = UniqueName(screenshotName, "scr");
    for (int tries = 1; ScreenshotNameTaken(next); ++tries) {
        if (tries >= kMaxScreenshotNameTries) {
            console.Printf("No screenshot: the names after %s are all in use", screenshotName);
            return;
        }
        next = UniqueName(next.c_str(), "scr");
    }
    std::snprintf(screenshotName, sizeof screenshotName, "%s", next.c_str());
    screenshotRequested = true;
}

bool WriteScreenshot(const char* fileName)
{
    RDevice* device = renderDevice;
    if (!device || !fileName) return false;
    AtomicFileStream file;
    if (file.Open(fileName) != kStreamOk) {
        traceLog->Printf("Screenshot: \"%s\" cannot be created\n", fileName);
        return false;
    }
    ImageDesc back;
    if (!device->LockBack(&back, false)) {
        traceLog->Printf("Screenshot: the back buffer cannot be locked\n");
        return false; // the temporary file is discarded
    }
    const std::uint32_t bits = device->displayFormat.bitsPerPixel;
    const bool written = ports::Graphics().EncodeScreenshot(file, back, bits);
    device->UnlockBack();
    std::string error;
    if (!written || !file.Commit(&error)) {
        traceLog->Printf("Screenshot: \"%s\" could not be written %s\n", fileName, error.c_str());
        return false;
    }
    return true;
}

void TakeRequestedScreenshot()
{
    if (!screenshotRequested) return;
    screenshotRequested = false;
    char fileName[kScreenshotNameSize + 8];
    ScreenshotFileName(screenshotName, fileName, sizeof fileName);
    // The scripts hear of the shot before it is written as well as after it (the frame is drawn
    // already: the callback cannot change the picture, only prepare for the file). A failing
    // callback halts the scripts like any callback; the shot the player asked for is still written.
    // The frame drawn may be a save's picture: both are callbacks in the middle of that work.
    const auto file = [&fileName](lua_State* L) {
        lua_pushstring(L, fileName);
        return 1;
    };
    CallScript("C_BeforeScreenShot", file);
    if (!WriteScreenshot(fileName)) return;
    const bool called = CallScript("C_AfterScreenShot", file) != kScriptNotCalled;
    if (!called)
        console.Printf("Saved screenshot to %s", fileName); // also reaches the trace log
    else
        traceLog->Printf("Saved screenshot to %s\n", fileName);
    ResetFrameTimer();
}
