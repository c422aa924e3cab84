// The engine's growable array: items pointer, count, capacity and grow step.
//
// Growth rule (when the storage is missing or too small): add the grow step to the capacity,
// or, without a grow step, one eighth of the current count bounded to [8, 1024] elements; when
// the size asked for is still larger, the capacity becomes that size. The storage never
// shrinks. Elements are moved as raw bytes (no constructors or destructors run), so T must be
// trivially copyable. Elements added by Resize are not initialised.
//
// The array owns its storage, not what pointer elements point to.
// Running out of memory (or a size beyond what an int count can hold) throws the engine's
// out-of-memory exception; a bad position or a negative size is a failed assertion.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/base/Exception.h"

template <typename T>
class DynArray {
    static_assert(std::is_trivially_copyable_v<T>, "DynArray moves its elements as raw bytes");

public:
    static constexpr int kMinGrow = 8;
    static constexpr int kMaxGrow = 1024;

    T* items = nullptr;
    int count = 0;
    int capacity = 0;
    int growStep = 0; // 0: the default rule

    constexpr DynArray() = default;
    explicit constexpr DynArray(int step) : growStep(step) {}
    ~DynArray() { Free(); }

    DynArray(const DynArray&) = delete;
    DynArray& operator=(const DynArray&) = delete;
    DynArray(DynArray&& other) noexcept
        : items(other.items), count(other.count), capacity(other.capacity), growStep(other.growStep)
    {
        other.items = nullptr;
        other.count = 0;
        other.capacity = 0;
    }
    DynArray& operator=(DynArray&& other) noexcept
    {
        if (this != &other) {
            Free();
            items = std::exchange(other.items, nullptr);
            count = std::exchange(other.count, 0);
            capacity = std::exchange(other.capacity, 0);
            growStep = other.growStep;
        }
        return *this;
    }

    // Makes the count n, growing the storage by the rule above when needed.
    void Resize(int n)
    {
        ENGINE_ASSERT(n >= 0);
        if (!items || n > capacity) Grow(n);
        count = n;
    }

    // Inserts n copies of value at position (0 to count), moving the elements from position
    // on up by n. At position count it appends.
    void InsertCopies(int position, const T& value, int n = 1)
    {
        ENGINE_ASSERT(position >= 0 && position <= count);
        ENGINE_ASSERT(n >= 0);
        const T copy = value; // value may live inside the storage that is about to move
        const int oldCount = count;
        if (n > INT_MAX - oldCount) ThrowError(kErrorOutOfMemory, "Not enough memory!");
        if (position < oldCount) {
            Resize(oldCount + n);
            std::memmove(static_cast<void*>(items + position + n), static_cast<const void*>(items + position),
                         static_cast<std::size_t>(oldCount - position) * sizeof(T));
        } else {
            Resize(position + n);
        }
        for (int i = 0; i < n; ++i) std::memcpy(static_cast<void*>(items + position + i), &copy, sizeof(T));
    }

    // Appends one element.
    void Append(const T& value) { InsertCopies(count, value, 1); }

    // Removes n elements from position on, moving the later ones down. The capacity stays.
    void RemoveAt(int position, int n = 1)
    {
        ENGINE_ASSERT(position >= 0 && n >= 0 && position <= count && n <= count - position);
        std::memmove(static_cast<void*>(items + position), static_cast<const void*>(items + position + n),
                     static_cast<std::size_t>(count - position - n) * sizeof(T));
        count -= n;
    }

    // Frees the storage; items null, count and capacity 0. The grow step stays.
    void Free()
    {
        MemFree(items);
        items = nullptr;
        count = 0;
        capacity = 0;
    }

    int Count() const { return count; }
    bool Empty() const { return count == 0; }
    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

private:
    void Grow(int n)
    {
        long long step = growStep;
        if (step <= 0) {
            step = count / 8;
            if (step < kMinGrow) step = kMinGrow;
            if (step > kMaxGrow) step = kMaxGrow;
        }
        long long newCapacity = static_cast<long long>(capacity) + step;
        if (n > newCapacity) newCapacity = n;
        if (newCapacity > INT_MAX) newCapacity = INT_MAX;
        if (static_cast<unsigned long long>(newCapacity) > SIZE_MAX / sizeof(T))
            ThrowError(kErrorOutOfMemory, "Not enough memory!");
        const std::size_t bytes = static_cast<std::size_t>(newCapacity) * sizeof(T);
        void* block = MemRealloc(items, bytes);
        if (!block) ThrowError(kErrorOutOfMemory, "Not enough memory!");
        items = static_cast<T*>(block);
        capacity = static_cast<int>(newCapacity);
    }
};
