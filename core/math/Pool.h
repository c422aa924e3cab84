// A chunked allocator for many small records of one computation that are all freed at once.
//
// Requests are rounded up to a multiple of 4 bytes and served from the current chunk; a
// request larger than the chunk size gets a block of its own. Nothing is freed singly:
// FreeAll releases every block (the destructor does too).
//
// Alignment: memory for a request whose rounded size is a multiple of 8 starts on an 8-byte
// boundary (so records holding pointers or doubles are naturally aligned on 64-bit); other
// requests are 4-byte aligned.
//
// This header is compiled into the render-device library as well: standard headers only.
#pragma once

#include <cstddef>
#include <cstdint>

// A pool that finds the heap exhausted calls ports::OutOfMemory() (core/math/OutOfMemoryPort.h)
// and aborts the program when that returns.

class Pool {
public:
    explicit Pool(std::uint32_t chunkSize);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Memory for n bytes, or null for n 0. Running out of memory (or a size beyond the address
    // space) calls the out-of-memory handler.
    void* Alloc(std::size_t n);

    // Frees every block, newest first; afterwards there is no current block.
    void FreeAll();

    std::uint32_t ChunkSize() const { return chunkSize_; }
    std::uint32_t BytesLeft() const { return bytesLeft_; }
    // Number of blocks currently held (chunks and blocks of their own).
    std::size_t BlockCount() const;

private:
    // Every block starts with a link word pointing to the data of the next older block; the
    // data follows after kHeader bytes (aligned for any fundamental type).
    static constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(void*) ? alignof(std::max_align_t)
                                                                                     : sizeof(void*);
    static unsigned char* NewBlock(std::size_t dataBytes, unsigned char* next);
    static unsigned char*& LinkOf(unsigned char* data);

    std::uint32_t chunkSize_;
    std::uint32_t bytesLeft_ = 0;
    unsigned char* current_ = nullptr; // data of the newest chunk, or null
};
