/*
 * Supplies the text readers with file bytes, parsing, checked floats and fault reporting.
 * ThrowFault carries a reason up to RunTextReader, which hands it to ReportRefused; ReadFileBytes
 * calls ReportRefused directly because it works outside that guard.
 */
#include "models/TextFormat.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/base/Log.h"
#include "core/io/Stream.h"

namespace textmodel {

std::optional<std::string> ReadFileBytes(const char* kind, const char* path)
{
    PakFile file;
    if (!path || file.Open(path) != kStreamOk) {
        ReportRefused(kind, path ? path : "", "the file does not open");
        return std::nullopt;
    }
    std::string bytes = file.ReadAll();
    // The state is taken before Close, so the answer is about the reading itself.
    const bool ok = file.IsOk();
    file.Close();
    if (!ok) {
        ReportRefused(kind, path, "the file cannot be read");
        return std::nullopt;
    }
    return bytes;
}

void ThrowFault(const char* format, ...)
{
    char text[Exception::kMaxMessage + 1];
    va_list args;
    va_start(args, format);
    // A message longer than the buffer is cut and stays terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw Exception(kErrorGeneral, text);
}

void ReportRefused(const char* kind, const std::string& name, const char* reason)
{
    // Without a trace log the refusal is silent, and callers see only the empty result.
    if (traceLog) traceLog->Printf("%s \"%s\" refused: %s\n", kind, name.c_str(), reason ? reason : "");
}

void ParseBytes(Parcon& parser, const std::string& bytes, const std::string& name)
{
    parser.ParseMemory(bytes.data(), bytes.size(), name.c_str());
}

float NextFinite(ParconCursor& c, const char* what)
{
    const float value = c.NextFloat();
    if (!std::isfinite(value)) ThrowFault("%s is not a finite number", what);
    return value;
}

} // namespace textmodel
