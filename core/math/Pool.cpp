/*
 * Hands out memory from a singly linked list of heap blocks with the current chunk at its head.
 * Alloc carves from current_ by lowering bytesLeft_, and NewBlock adds a block when too little is
 * left. FreeAll and BlockCount walk the same links, so every block must stay reachable from
 * current_.
 */
#include "core/math/Pool.h"

#include <cstdlib>
#include <cstring>

#include "core/math/OutOfMemoryPort.h"

namespace {

[[noreturn]] void PoolExhausted()
{
    ports::OutOfMemory().OutOfMemory();
    std::abort(); // nothing installed, or a port that returned
}

void* PoolAllocate(std::size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p) PoolExhausted();
    return p;
}

} // namespace

Pool::Pool(std::uint32_t chunkSize) : chunkSize_(chunkSize) {}

Pool::~Pool() { FreeAll(); }

unsigned char*& Pool::LinkOf(unsigned char* data) { return *reinterpret_cast<unsigned char**>(data - kHeader); }

unsigned char* Pool::NewBlock(std::size_t dataBytes, unsigned char* next)
{
    if (dataBytes > SIZE_MAX - kHeader) PoolExhausted();
    unsigned char* block = static_cast<unsigned char*>(PoolAllocate(kHeader + dataBytes));
    unsigned char* data = block + kHeader;
    LinkOf(data) = next;
    return data;
}

void* Pool::Alloc(std::size_t n)
{
    if (n == 0) return nullptr;
    // Rounding up adds as much as 3, which would wrap a size this close to SIZE_MAX to 0.
    if (n > SIZE_MAX - 3) PoolExhausted();
    n = (n + 3) & ~static_cast<std::size_t>(3);

    if (current_) {
        std::size_t used = chunkSize_ - bytesLeft_;
        // Requests of whole 8-byte multiples start on an 8-byte boundary.
        std::size_t pad = (n % 8 == 0) ? (used & 7u) : 0;
        // With chunk size 64 and 12 bytes used, a request for 8 gets pad 4, starts at offset 16
        // and takes 12 from bytesLeft_.
        if (pad) pad = 8 - pad;
        if (n + pad <= bytesLeft_) {
            bytesLeft_ -= static_cast<std::uint32_t>(n + pad);
            return current_ + used + pad;
        }
    }

    if (n > chunkSize_) {
        if (current_) {
            // A block of its own, linked directly behind the current chunk, which stays current.
            unsigned char* data = NewBlock(n, LinkOf(current_));
            LinkOf(current_) = data;
            return data;
        }
        current_ = NewBlock(n, nullptr);
        // Nothing is left to carve, so the next request gets a new block instead of an offset into
        // this one.
        bytesLeft_ = 0;
        return current_;
    }

    current_ = NewBlock(chunkSize_, current_);
    bytesLeft_ = chunkSize_ - static_cast<std::uint32_t>(n);
    return current_;
}

void Pool::FreeAll()
{
    unsigned char* data = current_;
    while (data) {
        // The link lives inside the block, so it is read before the free.
        unsigned char* next = LinkOf(data);
        std::free(data - kHeader);
        data = next;
    }
    current_ = nullptr;
    bytesLeft_ = 0;
}

std::size_t Pool::BlockCount() const
{
    std::size_t count = 0;
    for (unsigned char* data = current_; data; data = LinkOf(data)) ++count;
    return count;
}
