#include "game/save/SaveScreenThumbnail.h"

#include <string>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/io/AtomicFile.h"
#include "core/script/EngineBusy.h"
#include "graphics/Bitmap.h"
#include "graphics/image/ImageCodecs.h"
#include "gui/GuiManager.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "rendev/RDevice.h"

namespace {

// Draws one frame as a save picture, the switches put back afterwards.
void RenderUnpresentedFrame(bool saving)
{
    Location* location = ActiveLocation();
    const bool guiRender = guiManager.renderEnabled;
    guiManager.renderEnabled = true;
    guiManager.thumbnail = saving;
    if (location) location->snapshotRender = saving;
    EngineRender(false);
    if (location) location->snapshotRender = false;
    guiManager.thumbnail = false;
    guiManager.renderEnabled = guiRender;
}

std::uint32_t Side(int value) { return value > 0 ? static_cast<std::uint32_t>(value) : 0u; }

} // namespace

bool WriteScreenThumbnail(Stream& out, int width, int height, bool saving)
{
    if (!renderDevice) return false;
    // The frame's callbacks (the profiler's, a screenshot's) run in the middle of the save's
    // work, which goes on with the location it draws and the game it saves.
    const EngineBusy drawing;
    RenderUnpresentedFrame(saving);
    ImageDesc back{};
    if (!renderDevice->LockBack(&back, false)) return false;
    ImageBlock picture = ConvertBitmap(back, renderDevice->displayFormat, Side(width), Side(height));
    renderDevice->UnlockBack();
    if (!picture) return false;
    return WriteTGA(out, *picture, 0, picture->format.bitsPerPixel) && out.State() == kStreamOk;
}

bool SaveScreenThumbnail(const char* file, int width, int height, bool saving)
{
    if (!file || !*file || !renderDevice) return false;
    AtomicFileStream stream;
    if (stream.Open(file) != kStreamOk) {
        if (traceLog) traceLog->Printf("Screen picture: \"%s\" cannot be created\n", file);
        return false;
    }
    std::string error;
    if (!WriteScreenThumbnail(stream, width, height, saving) || !stream.Commit(&error)) {
        if (traceLog) traceLog->Printf("Screen picture: \"%s\" not written %s\n", file, error.c_str());
        return false;
    }
    return true;
}
