// The engine exception, fatal errors, assertions, allocation wrappers, FPU calls.
#include "core/base/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

Exception::Exception(int code, const char* text) noexcept : code_(code)
{
    std::size_t n = 0;
    if (text) {
        while (n < kMaxMessage && text[n] != '\0') {
            message_[n] = text[n];
            ++n;
        }
    }
    message_[n] = '\0';
    message_[kMaxMessage] = '\0';
}

namespace {

// Formats like Log::Printf: 1024 bytes, at most 1023 characters, always terminated.
[[noreturn]] void ThrowFormatted(int code, const char* format, std::va_list args)
{
    char text[Exception::kMaxMessage + 1];
    text[0] = '\0';
    if (format) {
        std::vsnprintf(text, sizeof text, format, args);
        text[sizeof text - 1] = '\0';
    }
    throw Exception(code, text);
}

} // namespace

void ThrowError(int code, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // ThrowFormatted never returns; va_end is skipped on purpose (the list lives on the stack
    // of this frame, which the exception unwinds; va_end is a no-op on the supported ABIs).
    ThrowFormatted(code, format, args);
}

void FatalError() { throw Exception(kErrorGeneral, ""); }

void FatalError(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    ThrowFormatted(kErrorGeneral, format, args);
}

void AssertFailed(const char* expression, const char* file, int line)
{
    ThrowError(kErrorAssert, "Assertion failed!\n%s(%d) : %s", file ? file : "", line, expression ? expression : "");
}

// ------------------------------------------------------------------ allocation

namespace {
[[noreturn]] void OutOfMemory() { throw Exception(kErrorOutOfMemory, "Not enough memory!"); }
} // namespace

void* MemAlloc(std::size_t size)
{
    void* p = std::malloc(size);
    if (!p) {
        if (size == 0) p = std::malloc(1); // never null: malloc(0) may legally return null
        if (!p) OutOfMemory();
    }
    return p;
}

void* MemRealloc(void* block, std::size_t size)
{
    if (size == 0) {
        // The block is freed; return what the library returns for size 0 (glibc: null).
        std::free(block);
        return nullptr;
    }
    void* p = std::realloc(block, size);
    if (!p) OutOfMemory(); // the old block stays valid and owned by the caller
    return p;
}

void MemFree(void* block) noexcept { std::free(block); }

void* MemNew(std::size_t size)
{
    void* p = ::operator new(size, std::nothrow);
    if (!p) OutOfMemory();
    return p;
}

void MemDelete(void* block) noexcept { ::operator delete(block); }

// ------------------------------------------------------------------ FPU control word
//
// x87 control word layout: bits 0-5 exception masks, bits 8-9 precision control
// (00 single, 10 double, 11 extended), bits 10-11 rounding (00 nearest).
// The value at process start on Windows is 0x027F (double precision, all masked, nearest).
namespace {
constexpr unsigned kExceptionMasks = 0x3F;
constexpr unsigned kPrecisionMask = 0x300;
constexpr unsigned kPrecisionSingle = 0x000;
constexpr unsigned kPrecisionExtended = 0x300;
constexpr unsigned kRoundingMask = 0xC00;
thread_local unsigned fpuControl = 0x027F;
} // namespace

unsigned GetFpuControl() noexcept { return fpuControl; }

void RestoreFpuControl(unsigned word) noexcept { fpuControl = word & 0xFFFF; }

unsigned SetFpuPrecision(bool extended) noexcept
{
    unsigned old = fpuControl;
    unsigned word = old & ~(kPrecisionMask | kRoundingMask);
    word |= kExceptionMasks;
    word |= extended ? kPrecisionExtended : kPrecisionSingle;
    fpuControl = word;
    return old;
}
