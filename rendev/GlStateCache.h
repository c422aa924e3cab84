// The GL state the device has set, so that it sends a call only when a value really changes.
//
// Measured on llvmpipe: a draw costs about 2 microseconds in bare GL, and re-sending unchanged
// state around it multiplies that: selecting each texture unit to re-enable or disable it and
// re-setting the current texture coordinates of unused units made a draw cost 100 microseconds,
// because the driver rebuilt its vertex setup each time. Every enable, active unit, client
// array, current attribute, matrix mode and program the draw path sets goes through here.
//
// Values start unknown (after Forget): the first call for each sends it. Code that changes one
// of these behind the cache (a glPushAttrib/glPopAttrib pair restores them, so it is safe) must
// call Forget.
#pragma once

#include <cstdint>

namespace rendev {

class GlStateCache {
public:
    static constexpr int kUnits = 8;

    GlStateCache() { Forget(); }

    // Every value unknown: the next call for each reaches GL.
    void Forget();

    // glEnable / glDisable of one of the capabilities the device uses (GL_LIGHTING, GL_FOG,
    // GL_BLEND, GL_LIGHT0..7, GL_CLIP_PLANE0..5 and the like).
    void Enable(unsigned capability, bool on);
    // glActiveTexture(GL_TEXTURE0 + unit).
    void ActiveUnit(unsigned unit);
    // Enable of GL_TEXTURE_2D or one of the GL_TEXTURE_GEN_S/T/R/Q on a unit (made active).
    void UnitEnable(unsigned unit, unsigned capability, bool on);
    // glClientActiveTexture(GL_TEXTURE0 + unit).
    void ClientUnit(unsigned unit);
    // glEnableClientState / glDisableClientState of GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,
    // GL_COLOR_ARRAY or GL_SECONDARY_COLOR_ARRAY.
    void Array(unsigned array, bool on);
    // The texture-coordinate array of a unit.
    void TexCoordArray(unsigned unit, bool on);
    // The array pointers (gl*Pointer): sent only when one of their values changes. Mesa reads
    // client arrays afresh at every draw, so an unchanged pointer over new contents is fine.
    void VertexPointer(int size, unsigned type, int stride, const void* pointer);
    void NormalPointer(unsigned type, int stride, const void* pointer);
    void ColourPointer(int size, unsigned type, int stride, const void* pointer);
    void SecondaryColourPointer(int size, unsigned type, int stride, const void* pointer);
    void TexCoordPointer(unsigned unit, int size, unsigned type, int stride, const void* pointer);
    // The current values the disabled arrays stand for.
    void Normal(float x, float y, float z);
    void Colour(float r, float g, float b, float a);
    void SecondaryColour(float r, float g, float b);
    void TexCoord(unsigned unit, float s, float t, float r, float q);
    // glMatrixMode.
    void MatrixMode(unsigned mode);
    // glUseProgram.
    void UseProgram(unsigned program);
    unsigned Program() const { return program_; }

private:
    static constexpr int kCapabilities = 32;
    static constexpr int kUnitCapabilities = 5;
    // -1 unknown, 0 off, 1 on.
    std::int8_t caps_[kCapabilities];
    std::int8_t unitCaps_[kUnits][kUnitCapabilities];
    std::int8_t arrays_[4];
    std::int8_t texCoordArrays_[kUnits];
    int activeUnit_ = -1;
    int clientUnit_ = -1;
    bool normalKnown_ = false, colourKnown_ = false, secondaryKnown_ = false;
    bool texCoordKnown_[kUnits];
    float normal_[3], colour_[4], secondary_[3], texCoord_[kUnits][4];
    struct Pointer {
        int size = -1;
        unsigned type = 0;
        int stride = 0;
        const void* pointer = nullptr;
        // True (and the values stored) when they differ from the stored ones.
        bool Changed(int newSize, unsigned newType, int newStride, const void* newPointer);
    };
    enum { kVertexPointer, kNormalPointer, kColourPointer, kSecondaryPointer, kPointers };
    Pointer pointers_[kPointers];
    Pointer texCoordPointers_[kUnits];
    unsigned matrixMode_ = 0;
    unsigned program_ = ~0u;
};

} // namespace rendev
