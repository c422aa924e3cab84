// Memory for machine stacks (the script tasks' runners): private pages mapped on demand, with a
// guard page at the low end so that running off the stack faults at once instead of writing
// over whatever lies below.
#pragma once

#include <cstddef>

namespace platform {

// The size of a memory page (4096 when the system does not say).
std::size_t PageSize() noexcept;

// Maps `bytes` of private read-write memory for a stack that grows down; bytes is a multiple of
// the page size and more than one page. The lowest page is the guard: any access to it faults.
// The pages are reserved rather than committed (no swap is set aside), so a large stack costs
// only what it touches. Null when the system refuses.
void* MapStackMemory(std::size_t bytes) noexcept;

// Gives the pages of [start, start + bytes) back to the system while keeping them mapped: they
// read as zeros when touched again. start is page-aligned.
void DiscardStackPages(void* start, std::size_t bytes) noexcept;

// Unmaps what MapStackMemory returned, with the same size.
void UnmapStackMemory(void* mapping, std::size_t bytes) noexcept;

} // namespace platform
