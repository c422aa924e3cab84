/*
 * Lends the templated bisection to untyped arrays by turning an index into an element's address,
 * which the caller's compare receives after the key.
 */
#include "core/math/BinarySearch.h"

namespace {

// Presents raw bytes as an array whose elements are their addresses.
struct RawElements {
    const unsigned char* bytes;
    std::size_t size;
    const void* operator[](int i) const { return bytes + static_cast<std::size_t>(i) * size; }
};

} // namespace

bool BinarySearch(const void* base, int count, std::size_t elementSize, const void* key, BinaryCompareFn compare,
                  int* index)
{
    // A null base counts as empty: a miss at index 0.
    if (!base) count = 0;
    const RawElements items{static_cast<const unsigned char*>(base), elementSize};
    return BinarySearchT(
        items, count, key, [compare](const void* k, const void* element) { return compare(k, element); }, index);
}
