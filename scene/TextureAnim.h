// Texture animations of mesh sub-meshes: a sequence of frame textures shown for set times
// (flip-book water, fire, screens), a texture-coordinate scroll, a fixed colour and two lighting
// switches. `TextureAnim` is one sub-mesh's animation; `MeshTextureAnims` holds one per
// sub-mesh of a mesh with the arrays that drawing and lighting read (current textures, offsets,
// colours, no-shading and grey-light flags), indexed in the mesh's sub-mesh list order.
//
// Definitions (extended models, texture sets, bridges, animated terrain effects) read a
// prototype once; each placed object copies it and advances its copy every rendered frame. Each
// frame texture holds one reference in the texture registry, released when the animation is
// cleared.
//
// Keyword lists (the first element is the keyword; compared exactly):
//   (frame name [seconds]) (fileNameMask mask [n | first last]) (frameRate fps)
//   (frameTime index seconds) (moveU u) (moveV v) (noShadow 0|1) (noTLight 0|1)
//   (color r g b [a]) (waterColor 0|1) (averageColor 0|1) (randomStart 0|1) (randomFrames 0|1)
// A file-name mask must hold exactly one integer conversion (%d, %i, %u, %x, %X or %o, with
// flags, width and precision) and give a name of at most 511 characters; frame rates and times
// must be above 0. Other values are refused with a line in the trace log and change nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ParconCursor;
class MdlMesh;
struct TextureEntry;

// The texture name of a file-name mask for one index; false (out unchanged) when the mask is not
// one integer conversion (flags "-+ 0", width and precision of at most two digits, d i u x X o)
// or the name would be longer than 511 characters. The mask is never used as a printf format.
bool FormatIndexMask(const char* mask, int index, std::string& out);

// The indexes a mask list names after its mask: nothing, n, or first and last (see the header
// comment); the cursor is at the mask.
std::vector<int> MaskIndexes(ParconCursor& cursor);

class TextureAnim {
public:
    static constexpr float kDefaultFrameTime = 0.05f;

    TextureAnim() = default;
    ~TextureAnim();
    TextureAnim(const TextureAnim&) = delete;
    TextureAnim& operator=(const TextureAnim&) = delete;

    // Releases the frames and resets everything but randomStart and randomFrames.
    void Clear();
    // Clears, then reads the keyword lists that follow the cursor in its list.
    void Read(const ParconCursor& cursor);
    // A deep copy (one more reference per frame texture); randomStart picks a random frame.
    void CopyFrom(const TextureAnim& other);
    void Advance(float seconds);
    TextureEntry* CurrentTexture() const;
    int FrameCount() const { return static_cast<int>(frames.size()); }

    std::vector<TextureEntry*> frames;
    std::vector<float> frameTimes;
    float time = 0.0f;
    int current = 0;
    bool randomStart = false;
    bool randomFrames = false;
    float moveU = 0.0f;
    float moveV = 0.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    bool noShadow = false;
    bool noTLight = false;
    std::uint32_t colour = 0;
    bool waterColor = false;
    bool averageColor = false;
    std::optional<std::string> subMeshName;

private:
    void AddFrame(const char* name, float seconds);
};

class MeshTextureAnims {
public:
    MeshTextureAnims() = default;
    MeshTextureAnims(const MeshTextureAnims&) = delete;
    MeshTextureAnims& operator=(const MeshTextureAnims&) = delete;

    void Clear();
    // n empty animations, no textures, zero offsets, flags and colours.
    void Resize(int n);
    // Reads the animation of sub-mesh i; false when i is out of range.
    bool ReadSubMesh(int i, const ParconCursor& cursor);
    // The first sub-mesh whose name equals name without regard to case; -1 when none.
    int FindSubMesh(const char* name) const;
    // Animation i becomes a copy of anim (its flags too); nothing for i out of range.
    void SetAnim(int i, const TextureAnim& anim);
    void RefreshFlags();
    // A copy of every animation and of the flags and colours; textures and offsets follow at the
    // next Update.
    void CopyFrom(const MeshTextureAnims& other);
    // Advances every animation and publishes its texture, offset and colour.
    void Update(float seconds);
    // Replaces the baked colours of the sub-meshes whose animation asks for it by their average;
    // returns how many sub-meshes were handled.
    int ApplyAverageColours(std::vector<std::vector<std::uint32_t>>& colours,
                            const std::vector<std::uint32_t>& sizes) const;

    int Count() const { return n; }
    TextureAnim& Anim(int i) { return *anims[static_cast<std::size_t>(i)]; }
    const TextureAnim& Anim(int i) const { return *anims[static_cast<std::size_t>(i)]; }

    std::vector<std::unique_ptr<TextureAnim>> anims;
    std::vector<TextureEntry*> currentTextures;
    std::vector<float> offsets; // (u, v) per sub-mesh
    std::vector<std::uint8_t> noShading;
    std::vector<std::uint8_t> greyLight;
    std::vector<std::uint32_t> colours;
    int n = 0;
};

// Sizes the animations to the mesh's sub-meshes and names each after its sub-mesh; returns n.
int InitTextureAnims(const MdlMesh& mesh, MeshTextureAnims& anims);
