// Filters GL state calls by comparing each requested value with the last one sent. Each setter
// looks up its cached entry, returns if nothing differs, and otherwise stores the value and calls
// GL. Per-unit setters select their unit only once a call is really due, so a skipped call leaves
// the selected unit as it was. Capabilities, arrays and units outside the tables are sent every
// time. The cache never reads GL back, so it holds only while these values are changed through it
// or Forget follows.
#define GL_GLEXT_PROTOTYPES 1
#include "rendev/GlStateCache.h"

#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>

namespace rendev {

namespace {

// The slot of a capability in the cache, -1 for one it does not keep (sent every time).
int CapabilitySlot(unsigned capability)
{
    // Lights take slots 0 to 7 and clip planes 8 to 13, so GL_CLIP_PLANE0 + 2 lands in 10. The
    // switch continues up to 27; a new slot must stay below kCapabilities and be used once.
    if (capability >= GL_LIGHT0 && capability < GL_LIGHT0 + 8) return static_cast<int>(capability - GL_LIGHT0);
    if (capability >= GL_CLIP_PLANE0 && capability < GL_CLIP_PLANE0 + 6)
        return 8 + static_cast<int>(capability - GL_CLIP_PLANE0);
    switch (capability) {
    case GL_LIGHTING: return 14;
    case GL_COLOR_SUM: return 15;
    case GL_FOG: return 16;
    case GL_SCISSOR_TEST: return 17;
    case GL_COLOR_MATERIAL: return 18;
    case GL_DEPTH_TEST: return 19;
    case GL_ALPHA_TEST: return 20;
    case GL_BLEND: return 21;
    case GL_CULL_FACE: return 22;
    case GL_DITHER: return 23;
    case GL_STENCIL_TEST: return 24;
    case GL_POLYGON_OFFSET_FILL: return 25;
    case GL_POLYGON_OFFSET_LINE: return 26;
    case GL_NORMALIZE: return 27;
    default: return -1;
    }
}

// These switches belong to a texture unit, so their slots index a row of unitCaps_ and must stay
// below kUnitCapabilities.
int UnitCapabilitySlot(unsigned capability)
{
    switch (capability) {
    case GL_TEXTURE_2D: return 0;
    case GL_TEXTURE_GEN_S: return 1;
    case GL_TEXTURE_GEN_T: return 2;
    case GL_TEXTURE_GEN_R: return 3;
    case GL_TEXTURE_GEN_Q: return 4;
    default: return -1;
    }
}

// GL_TEXTURE_COORD_ARRAY has no slot because its state depends on the client unit; TexCoordArray
// keeps it per unit.
int ArraySlot(unsigned array)
{
    switch (array) {
    case GL_VERTEX_ARRAY: return 0;
    case GL_NORMAL_ARRAY: return 1;
    case GL_COLOR_ARRAY: return 2;
    case GL_SECONDARY_COLOR_ARRAY: return 3;
    default: return -1;
    }
}

void SetCapability(unsigned capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// True (and the cached value updated) when value differs from the cached one or is unknown.
bool Changed(std::int8_t& cached, bool on)
{
    const std::int8_t v = on ? 1 : 0;
    if (cached == v) return false;
    cached = v;
    return true;
}

// Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs at most one extra
// call. The known flag is tested first because the cached floats hold nothing meaningful until the
// first store.
template <int N>
bool ChangedValues(bool& known, float (&cached)[N], const float (&values)[N])
{
    if (known && std::memcmp(cached, values, sizeof cached) == 0) return false;
    known = true;
    std::memcpy(cached, values, sizeof cached);
    return true;
}

} // namespace

// Makes no GL call, so the constructor can run it before a context exists.
void GlStateCache::Forget()
{
    // Filling bytes with -1 works because the entries are one byte wide; wider types need their
    // own unknown value.
    std::memset(caps_, -1, sizeof caps_);
    std::memset(unitCaps_, -1, sizeof unitCaps_);
    std::memset(arrays_, -1, sizeof arrays_);
    std::memset(texCoordArrays_, -1, sizeof texCoordArrays_);
    activeUnit_ = clientUnit_ = -1;
    normalKnown_ = colourKnown_ = secondaryKnown_ = false;
    for (bool& k : texCoordKnown_) k = false;
    // No matrix mode is 0, so 0 can mean unknown. Program 0 is a real request (no program), hence
    // ~0u for the program below.
    matrixMode_ = 0;
    program_ = ~0u;
    // A fresh Pointer has size -1, which no valid call passes, so the next one differs even for a
    // null pointer.
    for (Pointer& p : pointers_) p = Pointer{};
    for (Pointer& p : texCoordPointers_) p = Pointer{};
}

// Only these four values are compared, not the memory behind the address nor which buffer object
// is bound.
bool GlStateCache::Pointer::Changed(int newSize, unsigned newType, int newStride, const void* newPointer)
{
    if (size == newSize && type == newType && stride == newStride && pointer == newPointer) return false;
    size = newSize;
    type = newType;
    stride = newStride;
    pointer = newPointer;
    return true;
}

void GlStateCache::VertexPointer(int size, unsigned type, int stride, const void* pointer)
{
    if (pointers_[kVertexPointer].Changed(size, type, stride, pointer)) glVertexPointer(size, type, stride, pointer);
}

void GlStateCache::NormalPointer(unsigned type, int stride, const void* pointer)
{
    // Normals have no size argument in GL; the constant 3 fills the field and still differs from
    // the unknown -1.
    if (pointers_[kNormalPointer].Changed(3, type, stride, pointer)) glNormalPointer(type, stride, pointer);
}

void GlStateCache::ColourPointer(int size, unsigned type, int stride, const void* pointer)
{
    if (pointers_[kColourPointer].Changed(size, type, stride, pointer)) glColorPointer(size, type, stride, pointer);
}

void GlStateCache::SecondaryColourPointer(int size, unsigned type, int stride, const void* pointer)
{
    if (pointers_[kSecondaryPointer].Changed(size, type, stride, pointer))
        glSecondaryColorPointer(size, type, stride, pointer);
}

void GlStateCache::TexCoordPointer(unsigned unit, int size, unsigned type, int stride, const void* pointer)
{
    // The range test comes first, as it guards the table. A unit of kUnits or more falls through
    // and is sent uncached.
    if (unit < kUnits && !texCoordPointers_[unit].Changed(size, type, stride, pointer)) return;
    ClientUnit(unit);
    glTexCoordPointer(size, type, stride, pointer);
}

void GlStateCache::Enable(unsigned capability, bool on)
{
    const int slot = CapabilitySlot(capability);
    // The slot test must stay in front, since -1 would index before the table.
    if (slot < 0 || Changed(caps_[slot], on)) SetCapability(capability, on);
}

void GlStateCache::ActiveUnit(unsigned unit)
{
    if (activeUnit_ == static_cast<int>(unit)) return;
    activeUnit_ = static_cast<int>(unit);
    glActiveTexture(GL_TEXTURE0 + unit);
}

void GlStateCache::UnitEnable(unsigned unit, unsigned capability, bool on)
{
    const int slot = UnitCapabilitySlot(capability);
    // Returning before ActiveUnit is what saves the unit switch: repeating the same enable on unit
    // 3 while unit 0 is active makes no GL call and leaves unit 0 active.
    if (unit < kUnits && slot >= 0 && !Changed(unitCaps_[unit][slot], on)) return;
    // glEnable acts on the active unit for these capabilities, so the selection has to come first.
    ActiveUnit(unit);
    SetCapability(capability, on);
}

void GlStateCache::ClientUnit(unsigned unit)
{
    // GL keeps this selector apart from the glActiveTexture one, so the two are cached separately
    // and neither call moves the other.
    if (clientUnit_ == static_cast<int>(unit)) return;
    clientUnit_ = static_cast<int>(unit);
    glClientActiveTexture(GL_TEXTURE0 + unit);
}

void GlStateCache::Array(unsigned array, bool on)
{
    const int slot = ArraySlot(array);
    if (slot >= 0 && !Changed(arrays_[slot], on)) return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
}

void GlStateCache::TexCoordArray(unsigned unit, bool on)
{
    if (unit < kUnits && !Changed(texCoordArrays_[unit], on)) return;
    // The client-state calls below apply to the selected client unit.
    ClientUnit(unit);
    if (on)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void GlStateCache::Normal(float x, float y, float z)
{
    const float v[3] = {x, y, z};
    if (ChangedValues(normalKnown_, normal_, v)) glNormal3f(x, y, z);
}

void GlStateCache::Colour(float r, float g, float b, float a)
{
    const float v[4] = {r, g, b, a};
    if (ChangedValues(colourKnown_, colour_, v)) glColor4f(r, g, b, a);
}

void GlStateCache::SecondaryColour(float r, float g, float b)
{
    const float v[3] = {r, g, b};
    if (ChangedValues(secondaryKnown_, secondary_, v)) glSecondaryColor3f(r, g, b);
}

void GlStateCache::TexCoord(unsigned unit, float s, float t, float r, float q)
{
    const float v[4] = {s, t, r, q};
    // Here the range test lets high units through to GL and keeps them off the tables. The call
    // names its unit itself, so neither selector is touched.
    if (unit >= kUnits || ChangedValues(texCoordKnown_[unit], texCoord_[unit], v))
        glMultiTexCoord4f(GL_TEXTURE0 + unit, s, t, r, q);
}

void GlStateCache::MatrixMode(unsigned mode)
{
    if (matrixMode_ == mode) return;
    matrixMode_ = mode;
    glMatrixMode(mode);
}

void GlStateCache::UseProgram(unsigned program)
{
    // After Forget even a request for program 0 is sent, because the stored value is then ~0u.
    if (program_ == program) return;
    program_ = program;
    glUseProgram(program);
}

} // namespace rendev
