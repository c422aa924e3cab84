// Materials: how the textured parts of a mesh are blended and culled.
//
// A model's material file (".mat", beside its ".mdl") has one line per texture: the texture's name
// relative to the file's directory, then any of the keywords
//     blendFunc <source> <destination>   (zero, one, src_color, one_minus_src_color, src_alpha,
//                                         one_minus_src_alpha, dst_alpha, one_minus_dst_alpha,
//                                         dst_color, one_minus_dst_color, src_alpha_saturate;
//                                         any letter case)
//     sort
//     twosided
// Tokens are split by GetToken ("//" comments, quoted names). The first line of a name wins; a
// repeated name (in any letter case) skips its whole line.
//
// A material holds one reference on its texture in the texture registry; its name is that
// texture's registry name (directory, "\" and the name, case-folded). The flags word has the
// layout of renderStateWord: bit 31 blending on, bit 30 sort, bits 20-23 the source and 16-19
// the destination blend factor, bit 1 two-sided; 0 is opaque and one-sided.
//
// Failures: a material file that does not open adds nothing, silently (a mesh without one is
// opaque). A malformed line is fatal with the keyword, file and line; the materials read before
// it stay in the list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TextureEntry;

inline constexpr std::uint32_t kMaterialBlend = 0x80000000u;
inline constexpr std::uint32_t kMaterialSort = 0x40000000u;
inline constexpr std::uint32_t kMaterialTwoSided = 0x2u;

// The blend factor code (1-11) of a material file's factor name, any letter case; 0 for none.
std::uint32_t BlendFactorFromName(const char* name);

class Material {
public:
    Material() = default;
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // The texture's registry name ("" without a texture).
    const std::string& Name() const;
    // Releases the texture reference, if any, and forgets it.
    void ReleaseTexture();

    TextureEntry* texture = nullptr;
    std::uint32_t flags = 0;
};

class MaterialList {
public:
    // The material of that name (directory, "\" and texture name), any letter case; null when none.
    Material* Find(const char* name) const;
    // Destroys every material (releasing their textures).
    void Clear();
    int Count() const { return static_cast<int>(materials_.size()); }
    Material* At(int i) const { return materials_[static_cast<std::size_t>(i)].get(); }
    // Inserts at the sorted place; false (and the material destroyed) when the name is taken.
    bool Insert(std::unique_ptr<Material> material);

private:
    std::vector<std::unique_ptr<Material>> materials_; // sorted by name, case-insensitive
};

// Adds the materials of a material file to the list (see the header comment).
void LoadMat(MaterialList& list, const char* path);
// The same for the text of a material file (path: its name, for the directory and messages).
void ReadMaterials(MaterialList& list, const std::string& text, const char* path);

// Sets blending, culling and texture for the next draw from a material (see the engine's
// ApplyMaterialFlags): the texture given, else the material's, is bound on its stage hint.
void ApplyMaterialFlags(const Material* material, std::uint32_t flags, bool forceAlpha, const TextureEntry* texture);
