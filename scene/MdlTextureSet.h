// Texture sets of models: a named group of texture animations for chosen sub-meshes, so that a
// script can switch a model's look by name (MODEL::SetTextureSet, script binding MDLTexture).
//
// Text (inside an extended-model definition): (txr name (subMesh index <texture-animation
// keyword lists>) ...). Indexes count the mesh's sub-mesh list (the reverse of the file). The
// first set of a name wins; a set without any subMesh list is refused.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/TextureAnim.h"

class ParconCursor;
class MdlMeshInstance;
class MeshTextureAnims;

class MdlTextureSet {
public:
    struct Entry {
        int subMesh = 0;
        std::unique_ptr<TextureAnim> anim;
    };

    // The name (the value after the cursor), then its subMesh lists; false when there is no
    // name or no entry.
    bool Read(ParconCursor& cursor);
    void Clear();
    void CopyFrom(const MdlTextureSet& other);
    std::unique_ptr<MdlTextureSet> Clone() const;
    // The entries' animations into the model's texture animations (created and sized to its mesh
    // when missing); entries past the mesh's sub-meshes are ignored.
    void ApplyTo(MdlMeshInstance& instance, std::unique_ptr<MeshTextureAnims>& anims) const;

    std::string name;
    std::vector<Entry> entries;
};

class MdlTextureSetList {
public:
    // Reads one set and inserts it by name; false when it is refused or its name is taken.
    bool ReadSet(ParconCursor& cursor);
    const MdlTextureSet* Find(const char* name) const;
    // Applies the named set and remembers its name; false when there is none of that name.
    bool Apply(MdlMeshInstance& instance, std::unique_ptr<MeshTextureAnims>& anims, const char* name);
    void CopyFrom(const MdlTextureSetList& other);
    void Clear();

    int Count() const { return static_cast<int>(sets.size()); }
    const char* CurrentName() const { return currentName ? currentName->c_str() : nullptr; }

    std::vector<std::unique_ptr<MdlTextureSet>> sets; // sorted by name, case-insensitive
    std::optional<std::string> currentName;
};
