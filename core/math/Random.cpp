#include "core/math/Random.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/base/Time.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"

RandomTable randomTable;

RandomTable::~RandomTable() { Free(); }

void RandomTable::Free()
{
    MemFree(values_);
    values_ = nullptr;
    count_ = 0;
    index_ = -1;
}

bool RandomTable::Load(const char* path) { return Load(path, static_cast<float>(GetTime())); }

bool RandomTable::Load(const char* path, float offset)
{
    Free();
    if (!path) return false;

    // A FIFO or device in place of the table is refused, not waited on; the size is checked
    // before anything is allocated (trailing bytes past the last whole value are allowed).
    std::vector<unsigned char> data;
    if (!platform::ReadDataFile(path, static_cast<std::size_t>(kMaxValues) * 4 + 3, data)) return false;
    // A file that shrank while being read is taken as far as whole values were read.
    return LoadFromBytes(data.data(), data.size(), offset);
}

bool RandomTable::LoadFromBytes(const unsigned char* data, std::size_t size, float offset)
{
    Free();
    if (!data) return false;
    const std::size_t count = size / 4;
    if (count == 0 || count > static_cast<std::size_t>(kMaxValues)) return false;

    float* values = static_cast<float*>(MemAlloc(count * sizeof(float)));
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = data + i * 4;
        const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values[i] = v;
    }
    values_ = values;
    count_ = static_cast<int>(count);
    index_ = 0;
    ApplyOffset(offset);
    return true;
}

void RandomTable::ApplyOffset(float offset)
{
    for (int i = 0; i < count_; ++i) {
        const float w = offset + values_[i];
        float r = w - std::floor(w);
        // Values that are not finite, and the rare rounding of a tiny negative fraction up to
        // 1, would leave the table's range: keep every value in [0, 1).
        if (!(r >= 0.0f && r < 1.0f)) r = 0.0f;
        values_[i] = r;
    }
}

float RandomTable::Draw()
{
    if (count_ <= 0) return 0.0f;
    if (index_ < 0 || index_ >= count_) index_ = 0;
    const float t = values_[index_];
    ++index_;
    if (index_ >= count_) index_ = 0;
    return t;
}

int RandomTable::NextInt(int a, int b)
{
    if (b <= a) return a;
    if (count_ == 0) return 0;
    const double t = Draw();
    const double c = static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * t;
    const double lo = std::floor(c);
    const double hi = std::ceil(c);
    const double r = (hi - c < c - lo) ? hi : lo;
    return static_cast<int>(r);
}

float RandomTable::NextFloat(float a, float b)
{
    if (!(b > a)) return a;
    if (count_ == 0) return 0.0f;
    const double t = Draw();
    // In double: b - a of two finite floats may overflow the float range, the result never does.
    return static_cast<float>(a + (static_cast<double>(b) - a) * t);
}

int RandomInt(int a, int b)
{
    if (randomTable.Loaded()) return randomTable.NextInt(a, b);
    if (b < a) return 0;
    if (b == a) return a;
    const long long span = static_cast<long long>(b) - a + 1;
    const long long r = std::rand();
    return static_cast<int>(a + r % span);
}

float RandomFloat(float a, float b)
{
    if (randomTable.Loaded()) return randomTable.NextFloat(a, b);
    if (b < a) return 0.0f;
    if (b == a) return a;
    // Uniform in [a, b): the generator's value scaled by 1 / (RAND_MAX + 1).
    const double t = static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1.0);
    float r = static_cast<float>(a + (static_cast<double>(b) - a) * t);
    if (r >= b) r = std::nextafter(b, a); // a float rounding up to b; stay below it
    return r;
}

void PixelRectToUV(float out[8], float x0, float y0, float x1, float y1, float width, float height, float inset)
{
    const float left = x0 / width;
    const float right = x1 / width;
    const float top = y0 / height;
    const float bottom = y1 / height;
    out[0] = left + inset;
    out[1] = top + inset;
    out[2] = left + inset;
    out[3] = bottom - inset;
    out[4] = right - inset;
    out[5] = bottom - inset;
    out[6] = right - inset;
    out[7] = top + inset;
}
