// Screenshots: the name of the next one (the F12 key and the script function ScreenShot ask for
// one), the file it goes to and the writer that saves the render device's back buffer there.
//
// The engine core cannot reach the image codecs: the graphics service encodes the picture (the
// TGA writer of the codecs); without graphics no screenshot is written. A failed screenshot
// leaves any old file of that name as it was.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kScreenshotNameSize = 256;
extern char screenshotName[kScreenshotNameSize]; // "scr" after start-up (ScreenShot)
extern bool screenshotRequested;

// Requests a screenshot of the next render (the script function ScreenShot): a non-empty name
// replaces the screenshot name (cut to 255 characters). Returns false, changing nothing, for a
// name that is too long.
bool RequestScreenshot(const char* name);
// The F12 key: the next name of the series after the current one ("scr" gives "scr_00001", then
// "scr_00002", ...) whose file is not there yet, for the next render. A name whose file exists
// (an earlier run's picture) is passed over; when kMaxScreenshotNameTries names in a row are in
// use, no shot is taken (a console line says so) rather than one replacing an old picture.
constexpr int kMaxScreenshotNameTries = 100000;
void RequestNextScreenshot();
// The file name a screenshot name gives: ".tga" added when the name has no '.' after its last
// '\' (or '/' when it has no '\').
void ScreenshotFileName(const char* name, char* out, std::size_t outSize);
// Writes the back buffer of the render device to a TGA file (through a temporary file that is
// renamed only when complete). False when there is no device, the back buffer cannot be locked
// or the file cannot be written; the old file of that name then stays as it was.
bool WriteScreenshot(const char* fileName);
// The render's screenshot step: when one was requested, calls the scripts' C_BeforeScreenShot
// with the file name, writes it and then tells the scripts (C_AfterScreenShot with the file name)
// or else the console. Either callback may be missing.
void TakeRequestedScreenshot();
