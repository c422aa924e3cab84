// The engine exception, fatal errors, assertions and the allocation wrappers.
//
// Every fatal condition ends in one kind of exception, `Exception`, with an integer code
// (0 general error or quit, 1 failed assertion, 3 out of memory) and a message of at most
// 1023 characters. It is thrown by value and caught by reference. It deliberately does not
// derive from std::exception, so a handler for standard exceptions never swallows the quit
// unwind or an engine error by accident.
//
// Formats: `ThrowError` and `FatalError` take printf formats and are checked by the compiler.
// Never pass text from outside (files, scripts, the user) as the format: use "%s".
#pragma once

#include <cstddef>

#if defined(__GNUC__) || defined(__clang__)
#define ENGINE_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define ENGINE_PRINTF(fmtIndex, firstArg)
#endif

// Exception codes.
enum : int {
    kErrorGeneral = 0,     // general error, and the quit unwind (with an empty message)
    kErrorAssert = 1,      // failed assertion
    kErrorOutOfMemory = 3, // an allocation failed
};

class Exception {
public:
    static constexpr std::size_t kMaxMessage = 1023;

    // Copies at most 1023 characters of text (null: empty) and always terminates the message.
    Exception(int code, const char* text) noexcept;

    int Code() const noexcept { return code_; }
    const char* Message() const noexcept { return message_; }
    const char* what() const noexcept { return message_; }

private:
    int code_;
    char message_[kMaxMessage + 1];
};

// True for an error a loader raised over what it was given to read (the file missing, damaged or
// outside the game directory): code 0 with a message. The quit unwind (code 0, no message), failed
// assertions and exhausted memory are never a file's fault. Whoever asked for the load may answer
// such an error and go on, provided the load left nothing half-built.
inline bool IsFileFault(const Exception& e) noexcept { return e.Code() == kErrorGeneral && e.Message()[0] != '\0'; }

// Formats the text (a null format gives an empty text) into 1024 bytes, cut at 1023
// characters, and throws Exception(code, text).
[[noreturn]] void ThrowError(int code, const char* format, ...) ENGINE_PRINTF(2, 3);

// The same with code 0. With no argument: the empty message of the quit unwind.
[[noreturn]] void FatalError();
[[noreturn]] void FatalError(const char* format, ...) ENGINE_PRINTF(1, 2);

// Throws code 1 with "Assertion failed!\n<file>(<line>) : <expression>"; a null expression
// prints as an empty string.
[[noreturn]] void AssertFailed(const char* expression, const char* file, int line);

// The engine's assertion check: active in every build, release builds included.
#define ENGINE_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::AssertFailed(#expr, __FILE__, __LINE__))

// Allocation wrappers: never return null for a non-zero size; a failure throws code 3
// "Not enough memory!".
// MemAlloc / MemRealloc / MemFree: the C heap (malloc, realloc, free).
// MemRealloc(block, 0) frees the block and returns what realloc returns; it does not throw.
// MemFree(nullptr) is allowed.
void* MemAlloc(std::size_t size);
void* MemRealloc(void* block, std::size_t size);
void MemFree(void* block) noexcept;
// MemNew: the global object allocator (operator new); release with MemDelete.
// MemNew(0) returns a unique non-null block like operator new does.
void* MemNew(std::size_t size);
void MemDelete(void* block) noexcept;

// The floating-point precision calls. x86-64 uses SSE for float and double, so
// these change no hardware state: they keep an emulated x87 control word whose value behaves
// as the x87 one would (SetFpuPrecision sets precision control, all six exception masks and
// round-to-nearest, keeps the other bits, and returns the old word).
unsigned GetFpuControl() noexcept;
void RestoreFpuControl(unsigned word) noexcept;
unsigned SetFpuPrecision(bool extended) noexcept;
