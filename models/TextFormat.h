// What the three text model readers (skeleton, animation, mesh) share: reading a file's bytes
// through the file layer, parsing them, reading values that must be finite, and reporting a
// refused file.
//
// Faults inside a reader are raised as the engine exception (ThrowFault) and caught once at the
// reader's top (RunTextReader), together with the parser's own errors (a list that ends before a
// required value, a broken include): the reader then reports the file as refused in the trace
// log, with the reason, and yields nothing. Running out of memory is not caught.
#pragma once

#include <optional>
#include <string>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"

namespace textmodel {

// The most bones one chain of a text skeleton or animation may have.
inline constexpr int kMaxChainBones = 16;

// The bytes of a data file (backslashes and any letter case, archives too); nothing, with the
// file reported as refused under the kind's name, when it does not open.
std::optional<std::string> ReadFileBytes(const char* kind, const char* path);

// Raises the fault that refuses the file being read (printf format).
[[noreturn]] void ThrowFault(const char* format, ...) ENGINE_PRINTF(1, 2);

// Runs read(); an engine error raised inside (a fault or the parser's) is reported as
// "<kind> \"<name>\" refused: <reason>" in the trace log and gives false. Out of memory passes.
template <class Read>
bool RunTextReader(const char* kind, const std::string& name, Read read);
void ReportRefused(const char* kind, const std::string& name, const char* reason);

// Parses the bytes into the parser (the name is used in its messages).
void ParseBytes(Parcon& parser, const std::string& bytes, const std::string& name);

// The next value as a float that must be finite; a list counts as 0.
float NextFinite(ParconCursor& c, const char* what);

template <class Read>
bool RunTextReader(const char* kind, const std::string& name, Read read)
{
    try {
        read();
        return true;
    } catch (const Exception& e) {
        if (e.Code() == kErrorOutOfMemory) throw;
        ReportRefused(kind, name, e.Message());
        return false;
    }
}

} // namespace textmodel
