// The C++ heap of the fuzz programs (every libFuzzer target and the smoke program): each block
// operator new gives has a guard of known bytes after its end, checked when the block is freed.
//
// The sanitizer checks every access of the code it instruments. The libraries the engine uses
// as the system ships them (FFmpeg, libjpeg, Vorbis, Cal3D, Lua, zlib) are not instrumented: one
// of them writing past the end of a block the engine handed it goes unseen, lands in the
// allocator's bookkeeping of the next block and is reported, if ever, at the free of some other
// block, long after and far from the write. With the guard it fails at the free of its own block
// with the block's size. The sanitizer still sees the guard as out of bounds, so instrumented
// code that touches it is reported at the access as before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(ENGINE_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define KESH_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KESH_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KESH_POISON(p, n) ((void)(p), (void)(n))
#define KESH_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// The header holds the block's size and a mark, and keeps the 16-byte alignment of malloc.
constexpr std::size_t kHeader = 16;
// The longest writes past the end seen from a library so far were 60 bytes (FFmpeg's picture
// converters, which write whole groups of pixels).
constexpr std::size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;
// The guard to compare with, made by the compiler: blocks are freed before and after any static
// constructor or destructor runs.
struct GuardBytes {
    unsigned char bytes[kGuard];
};
constexpr GuardBytes MakeGuardBytes()
{
    GuardBytes g{};
    for (unsigned char& b : g.bytes) b = kGuardByte;
    return g;
}
constexpr GuardBytes kGuardBytes = MakeGuardBytes();
constexpr std::uint64_t kMark = 0x4755415244454421u;

void* Allocate(std::size_t size) noexcept
{
    if (size > SIZE_MAX - kHeader - kGuard) return nullptr;
    auto* base = static_cast<unsigned char*>(std::malloc(kHeader + size + kGuard));
    if (!base) return nullptr;
    const std::uint64_t header[2] = {size, kMark};
    std::memcpy(base, header, sizeof header);
    std::memset(base + kHeader + size, kGuardByte, kGuard);
    KESH_POISON(base + kHeader + size, kGuard);
    return base + kHeader;
}

[[noreturn]] void Fail(const char* what, const void* block, std::size_t size)
{
    std::fprintf(stderr, "GuardedHeap: %s, freeing the block %p of %zu bytes\n", what, block, size);
#if defined(ENGINE_ASAN)
    __sanitizer_print_stack_trace(); // where the block is freed: its owner
#endif
    std::abort();
}

void Release(void* block) noexcept
{
    if (!block) return;
    auto* base = static_cast<unsigned char*>(block) - kHeader;
    // A block freed twice is reported here by the sanitizer (the header is in freed memory).
    std::uint64_t header[2];
    std::memcpy(header, base, sizeof header);
    const std::size_t size = static_cast<std::size_t>(header[0]);
    if (header[1] != kMark) Fail("a block operator new did not give, or its header overwritten", block, size);
    unsigned char* guard = base + kHeader + size;
    KESH_UNPOISON(guard, kGuard);
    if (std::memcmp(guard, kGuardBytes.bytes, kGuard) != 0) {
        std::size_t written = kGuard; // how far past the end
        while (guard[written - 1] == kGuardByte) --written;
        char what[96];
        std::snprintf(what, sizeof what, "a write up to %zu bytes past its end", written);
        Fail(what, block, size);
    }
    std::free(base);
}

void* AllocateOrThrow(std::size_t size)
{
    for (;;) {
        if (void* p = Allocate(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

} // namespace

// Every form but the aligned ones, which keep the runtime's own pair (they never meet these).
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
