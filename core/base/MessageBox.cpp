/*
 * Wraps the platform's modal box so that the caller's floating-point control word is put back once
 * it closes.
 */
#include "core/base/MessageBox.h"

#include "core/base/Exception.h"

int ShowMessageBox(platform::Window* owner, const char* text, const char* caption, unsigned style)
{
    unsigned saved = GetFpuControl();
    int result = platform::ShowMessageBox(owner, text, caption ? caption : "Message", style);
    RestoreFpuControl(saved);
    return result;
}
