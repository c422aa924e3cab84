/*
 * Turns the lines of a material file into Material objects, keeps them sorted by name and passes
 * their flags to the engine's state setter before a draw. LoadMat reads the whole file and hands
 * its text to ReadMaterials, which acquires the texture of each new name, lets ReadKeywords fill
 * the flags and inserts the result. Because a material takes its name from its texture, the
 * texture must be set before Insert and stay set while the material is listed; otherwise the
 * binary searches in Find and Insert lose their sorted order.
 */
#include "graphics/Material.h"

#include <algorithm>

#include "core/base/Exception.h"
#include "core/engine/MaterialState.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/GetToken.h"
#include "graphics/TextureRegistry.h"
#include "rendev/D3DDefs.h"

namespace {

// The order is the encoding: BlendFactorFromName returns index + 1, and that number is used
// directly as a D3DBLEND value. "one" at index 1 gives 2, which is D3DBLEND_ONE, so an entry moved
// or inserted would shift the codes after it.
constexpr const char* kFactorNames[] = {
    "zero",
    "one",
    "src_color",
    "one_minus_src_color",
    "src_alpha",
    "one_minus_src_alpha",
    "dst_alpha",
    "one_minus_dst_alpha",
    "dst_color",
    "one_minus_dst_color",
    "src_alpha_saturate",
};

// Name returns a reference, so the case without a texture needs a string that outlives the call.
const std::string kNoName;

bool NameLess(const std::unique_ptr<Material>& m, const std::string& name)
{
    return CompareNoCase(m->Name(), name) < 0;
}

// Reads the keywords after a material's name into its flags.
void ReadKeywords(Material& m, const char* rest, const char* path, int line)
{
    std::string token;
    while ((rest = GetToken(token, rest)) != nullptr) {
        if (token == "blendFunc") {
            std::uint32_t factors[2] = {};
            for (std::uint32_t& f : factors) {
                std::string name;
                rest = GetToken(name, rest);
                if (!rest)
                    FatalError("LoadMat() : missing parameter for \"%s\" keyword\nfile \"%s\", line %d", "blendFunc",
                               path, line);
                f = BlendFactorFromName(name.c_str());
                // Codes start at 1, which leaves 0 free to mean an unknown name.
                if (f == 0)
                    FatalError("LoadMat() : unknown blend mode \"%s\"\nfile \"%s\", line %d", name.c_str(), path, line);
            }
            // The pair one, zero is the opaque default: it changes nothing.
            if (factors[0] == D3DBLEND_ONE && factors[1] == D3DBLEND_ZERO) continue;
            // Both factor fields are cleared first, so a second blendFunc on the line replaces the
            // first instead of mixing bits with it. "src_alpha one_minus_src_alpha" has the codes
            // 5 and 6 and gives 0x80560000 with the blend bit.
            m.flags &= ~((0xfu << kStateSourceShift) | (0xfu << kStateDestShift));
            m.flags |= kMaterialBlend | (factors[0] << kStateSourceShift) | (factors[1] << kStateDestShift);
        } else if (token == "sort") {
            m.flags |= kMaterialSort;
        } else if (token == "twosided") {
            m.flags |= kMaterialTwoSided;
        } else {
            FatalError("LoadMat() : unknown parameter \"%s\"\nfile \"%s\", line %d", token.c_str(), path, line);
        }
    }
}

} // namespace

std::uint32_t BlendFactorFromName(const char* name)
{
    if (!name) return 0;
    for (std::uint32_t i = 0; i < std::size(kFactorNames); ++i)
        if (EqualNoCase(name, kFactorNames[i])) return i + 1;
    return 0;
}

// ---------------------------------------------------------------- Material

Material::~Material() { ReleaseTexture(); }

const std::string& Material::Name() const { return texture ? texture->name : kNoName; }

void Material::ReleaseTexture()
{
    if (texture) textureRegistry.Release(texture);
    // Forgetting the pointer keeps the destructor from releasing the same reference again after an
    // explicit call.
    texture = nullptr;
}

// ---------------------------------------------------------------- MaterialList

Material* MaterialList::Find(const char* name) const
{
    const std::string key = name ? name : "";
    auto it = std::lower_bound(materials_.begin(), materials_.end(), key, NameLess);
    // lower_bound only finds the first name not less than the key, which may be a different one or
    // the end, so equality still has to be checked.
    return it != materials_.end() && EqualNoCase((*it)->Name(), key) ? it->get() : nullptr;
}

bool MaterialList::Insert(std::unique_ptr<Material> material)
{
    const std::string& name = material->Name();
    auto it = std::lower_bound(materials_.begin(), materials_.end(), name, NameLess);
    // On a duplicate the parameter still owns the material, so returning destroys it and gives its
    // texture reference back.
    if (it != materials_.end() && EqualNoCase((*it)->Name(), name)) return false;
    materials_.insert(it, std::move(material));
    return true;
}

void MaterialList::Clear() { materials_.clear(); }

// ---------------------------------------------------------------- files

void ReadMaterials(MaterialList& list, const std::string& text, const char* path)
{
    const char* file = path ? path : "";
    const std::string dir = PathDir(file);
    FileStream stream;
    stream.OpenMemory(text.data(), text.size());
    char line[1024];
    // The number advances on blank and skipped lines too, so error messages name the real line of
    // the file.
    for (int number = 1; stream.ReadLine(line, sizeof line); ++number) {
        std::string token;
        const char* rest = GetToken(token, line);
        if (!rest) continue;
        const std::string name = dir + "\\" + token;
        // Checked before Acquire, so a repeated name takes no extra texture reference.
        if (list.Find(name.c_str())) continue; // the first definition of a name wins
        auto material = std::make_unique<Material>();
        material->texture = textureRegistry.Acquire(0, name.c_str());
        ReadKeywords(*material, rest, file, number);
        list.Insert(std::move(material));
    }
}

void LoadMat(MaterialList& list, const char* path)
{
    const char* file = path ? path : "";
    // Material files are named by model files: the checked open reads only the game and save
    // directories, and a material file that does not open leaves the list as it was.
    PakFile stream;
    if (stream.Open(file, 'r') != kStreamOk) return;
    const std::string text = stream.ReadAll();
    stream.Close();
    ReadMaterials(list, text, file);
}

void ApplyMaterialFlags(const Material* material, std::uint32_t flags, bool forceAlpha, const TextureEntry* texture)
{
    MaterialTexture bound;
    const MaterialTexture* boundPtr = nullptr;
    // A texture passed by the caller takes precedence; the material's own is only the fallback.
    // With neither, boundPtr stays null.
    if (!texture && material) texture = material->texture;
    if (texture) {
        bound.stage = static_cast<std::uint32_t>(texture->stageHint);
        bound.handle = texture->handle;
        boundPtr = &bound;
    }
    if (!material) {
        // Without a material: only an explicit flags word (and texture) is applied.
        ApplyMaterialFlags(static_cast<const MaterialStateSource*>(nullptr), flags, forceAlpha, boundPtr);
        return;
    }
    const MaterialStateSource source{material->flags, boundPtr};
    ApplyMaterialFlags(&source, flags, forceAlpha, boundPtr);
}
