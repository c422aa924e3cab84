/*
 * Manages stack blocks straight through mmap, mprotect, madvise and munmap; a block's size is not
 * recorded here, so the caller keeps it for unmapping.
 */
#include "platform/StackMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

std::size_t PageSize() noexcept
{
    static const std::size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return page;
}

void* MapStackMemory(std::size_t bytes) noexcept
{
    void* p =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // The mapping starts at its lowest address, so this page becomes the guard. If protecting it
    // fails, the whole block is released rather than returned unguarded.
    if (::mprotect(p, PageSize(), PROT_NONE) != 0) {
        ::munmap(p, bytes);
        return nullptr;
    }
    return p;
}

void DiscardStackPages(void* start, std::size_t bytes) noexcept { ::madvise(start, bytes, MADV_DONTNEED); }

void UnmapStackMemory(void* mapping, std::size_t bytes) noexcept { ::munmap(mapping, bytes); }

} // namespace platform
