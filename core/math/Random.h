// Game randomness: RandomInt and RandomFloat draw from the random table while one is loaded
// ("data\config\random.bin", a bare sequence of little-endian 32-bit floats), in order with one
// shared cyclic index, else from the C library generator.
//
// Also: the handle-word helpers of the sound code and the pixel-rectangle to texture
// coordinates helper of the GUI.
#pragma once

#include <cstddef>
#include <cstdint>

class RandomTable {
public:
    // The file the game loads at start-up.
    static constexpr const char* kDefaultPath = "data\\config\\random.bin";
    // Largest table accepted (values); a bigger file is refused.
    static constexpr std::int64_t kMaxValues = 64 * 1024 * 1024;

    constexpr RandomTable() = default;
    ~RandomTable();
    RandomTable(const RandomTable&) = delete;
    RandomTable& operator=(const RandomTable&) = delete;

    // Frees the table, then loads the file from the plain file system (not from archives),
    // the path written as a game data path (backslashes, any case), and shifts every value by
    // the engine clock. Returns whether a table is loaded. A missing, empty, shorter than one
    // value, unreadable or oversized file leaves the table empty.
    bool Load(const char* path);
    // The same with a given offset in place of the clock.
    bool Load(const char* path, float offset);
    // Loads values from bytes (the whole number of 4-byte values; trailing bytes ignored).
    bool LoadFromBytes(const unsigned char* data, std::size_t size, float offset);

    void Free();

    // Every value v becomes w - floor(w) with w = offset + v (floats): all values in [0, 1).
    void ApplyOffset(float offset);

    // The value at the index; the index advances and wraps. Only with a loaded table.
    float Draw();
    // b <= a: a without drawing. No values: 0. Else the nearer integer to a + (b - a) t
    // (ties go down).
    int NextInt(int a, int b);
    // b <= a: a without drawing. No values: 0. Else a + (b - a) t.
    float NextFloat(float a, float b);

    int Count() const { return count_; }
    int Index() const { return index_; }
    const float* Values() const { return values_; }
    bool Loaded() const { return count_ != 0; }

private:
    int count_ = 0;
    int index_ = -1;
    float* values_ = nullptr;
};

// The engine's one table.
extern RandomTable randomTable;

// An integer between a and b inclusive. Without a table: b < a gives 0, b == a gives a.
int RandomInt(int a, int b);
// A float between a and b. Without a table: b < a gives 0, b == a gives a.
float RandomFloat(float a, float b);

// Handle words: -1 means none.
inline void ResetHandle(int& handle) { handle = -1; }
inline bool IsHandleValid(int handle) { return handle != -1; }

// Texture coordinates of a pixel rectangle on a texture of width x height pixels, pulled
// inwards by inset, as four (u, v) corners: (left, top), (left, bottom), (right, bottom),
// (right, top).
void PixelRectToUV(float out[8], float x0, float y0, float x1, float y1, float width, float height, float inset);
