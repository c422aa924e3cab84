// Bisection over a sorted array: the lookup of every sorted list in the engine.
//
// compare(key, element) returns negative, zero or positive like a string comparison and must
// match the order the array is sorted by. On a miss, *index is where the key would be inserted
// to keep the order; on a hit it is a matching element (with equal elements, any one of them).
#pragma once

#include <cstddef>

using BinaryCompareFn = int (*)(const void* key, const void* element);

// Returns whether an element equal to the key was found. index may be null.
bool BinarySearch(const void* base, int count, std::size_t elementSize, const void* key, BinaryCompareFn compare,
                  int* index);

// The typed form: compare(key, items[i]) with any callable.
// Items is anything indexable with [int]: a pointer or an array-like object.
template <typename Items, typename K, typename Compare>
bool BinarySearchT(const Items& items, int count, const K& key, Compare compare, int* index)
{
    int dummy = 0;
    int& out = index ? *index : dummy;
    out = 0;
    if (count < 1) return false;
    int lo = 0;
    int hi = count - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compare(key, items[mid]);
        if (c < 0) {
            hi = mid;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            out = mid;
            return true;
        }
    }
    out = lo;
    const int c = compare(key, items[lo]);
    if (c > 0) out = lo + 1;
    return c == 0;
}
