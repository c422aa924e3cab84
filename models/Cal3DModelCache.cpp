/*
 * Keeps the core models in a vector sorted by file name without regard to letter case, so a binary
 * search serves both to find an entry and to tell where a new one belongs. CreateModel searches,
 * reads the description on a miss and inserts the result at the place the search gave, then builds
 * an instance on the shared core. Materials and texture coordinates are prepared once per core
 * model, at its first instance, because that step overwrites the data it starts from. Release
 * counts instances down and erases the entry with the last one.
 */
#include "models/Cal3DModelCache.h"

#include <algorithm>
#include <cstring>

#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>

#include "graphics/TextureRegistry.h"
#include "models/Cal3DModel.h"
#include "models/ModelDescription.h"
#include "models/TextMesh.h"

Cal3DModelCache* modelCache = nullptr;

namespace {

// Folds only the ASCII letters A to Z; other bytes compare by their unsigned value. When one name
// is a prefix of the other the shorter sorts first: "Wolf" against "wolf.txt" matches for four
// characters and gives -1.
int CompareNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    for (std::size_t i = 0; i < a.size() && i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) return ca - cb;
    }
    return a.size() < n ? -1 : (a.size() > n ? 1 : 0);
}

// The texture path of a map: its name without extension (cut only at a '.' after the last
// backslash), joined to the description's directory unless it names a directory itself.
std::string TexturePath(const std::string& mapName, const std::string& descriptionPath)
{
    // With the description "npc\wolf.txt", the map "skin.tga" becomes "npc\skin", while
    // "fur\skin.tga" has a directory of its own and becomes "fur\skin".
    std::string name = mapName;
    const std::size_t slash = name.rfind('\\');
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    if (slash != std::string::npos) return name;
    std::string directory = DescriptionDirectory(descriptionPath);
    if (directory.empty()) return name; // no directory: the name alone, not a path from the root
    // DescriptionDirectory keeps the trailing backslash; it is taken off here because the join
    // adds one.
    directory.pop_back();
    return directory + "\\" + name;
}

} // namespace

void Cal3DModelCache::Init() { Clear(); }

void Cal3DModelCache::Clear()
{
    while (!coreModels_.empty()) coreModels_.erase(coreModels_.begin());
    influences_.clear();
}

std::size_t Cal3DModelCache::Search(const char* fileName, bool& found) const
{
    // This relies on the vector being sorted by CompareNoCase. CreateModel keeps it so by
    // inserting at the index returned here when nothing matches.
    auto at = std::lower_bound(coreModels_.begin(), coreModels_.end(), fileName,
                               [](const std::unique_ptr<Cal3DCoreModel>& c, const char* name) {
                                   return CompareNoCase(c->fileName, name) < 0;
                               });
    found = at != coreModels_.end() && CompareNoCase((*at)->fileName, fileName) == 0;
    return static_cast<std::size_t>(at - coreModels_.begin());
}

Cal3DCoreModel* Cal3DModelCache::Find(const char* fileName) const
{
    bool found = false;
    // A null name skips the search and leaves found false, so the answer is null.
    const std::size_t at = fileName ? Search(fileName, found) : 0;
    return found ? coreModels_[at].get() : nullptr;
}

std::unique_ptr<Cal3DCoreModel> Cal3DModelCache::ReadCoreModel(const char* fileName)
{
    auto core = std::make_unique<Cal3DCoreModel>();
    core->fileName = fileName;
    core->calCoreModel = std::make_unique<CalCoreModel>(fileName);
    // The influences belong to this description alone, however its reading ends.
    struct ClearInfluences {
        std::vector<InfluenceRecord>& list;
        ~ClearInfluences() { list.clear(); }
    } clearAfter{influences_};
    influences_.clear();
    if (!LoadModelDescription(*this, fileName, *core)) return nullptr;
    return core;
}

void Cal3DModelCache::PrepareMaterials(Cal3DCoreModel& core) const
{
    CalCoreModel& model = *core.calCoreModel;
    // Each material gets a thread of its own number, and set 0 of that thread names the same
    // material. CreateModel's setMaterialSet(0) therefore leads a submesh with material thread 2
    // to material 2.
    for (int i = 0; i < model.getCoreMaterialCount(); ++i) {
        model.createCoreMaterialThread(i);
        model.setCoreMaterialId(i, 0, i);
    }
    for (int i = 0; i < model.getCoreMaterialCount(); ++i) {
        CalCoreMaterial* material = model.getCoreMaterial(i);
        if (!material || material->getMapCount() == 0) continue;
        // Every map takes the flags of the first, read before any map's user data is replaced.
        const auto flags = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(material->getMapUserData(0)));
        for (int j = 0; j < material->getMapCount(); ++j) {
            auto record = std::make_unique<Material>();
            record->texture =
                textureRegistry.Acquire(0, TexturePath(material->getMapFilename(j), core.fileName).c_str());
            record->flags = flags;
            // From here the user data is a pointer to the Material record, no longer the packed
            // flags. core.materials owns the record, so the pointer holds as long as the core
            // model does.
            material->setMapUserData(j, record.get());
            core.materials.push_back(std::move(record));
        }
    }
    for (int m = 0; m < model.getCoreMeshCount(); ++m) {
        CalCoreMesh* mesh = model.getCoreMesh(m);
        if (!mesh) continue;
        for (CalCoreSubmesh* submesh : mesh->getVectorCoreSubmesh()) {
            if (submesh) FlipTextureV(*submesh);
        }
    }
    // CreateModel tests this before calling. A second run would read the Material pointers as
    // flags.
    core.materialsReady = true;
}

std::unique_ptr<Cal3DModel> Cal3DModelCache::CreateModel(const char* fileName)
{
    if (!fileName) return nullptr;
    bool found = false;
    const std::size_t at = Search(fileName, found);
    Cal3DCoreModel* core = nullptr;
    if (found) {
        core = coreModels_[at].get();
    } else {
        std::unique_ptr<Cal3DCoreModel> read = ReadCoreModel(fileName);
        if (!read) return nullptr;
        core = read.get();
        // The raw pointer in core stays good: the vector moves its unique_ptrs when it grows or
        // shifts, not the core models they own.
        coreModels_.insert(coreModels_.begin() + static_cast<std::ptrdiff_t>(at), std::move(read));
    }
    auto model = std::make_unique<Cal3DModel>(this, core);
    if (!core->materialsReady) PrepareMaterials(*core);
    CalModel& calModel = *model->GetCalModel();
    // Cal3D applies a material set to the meshes attached at that moment, so all meshes are
    // attached before setMaterialSet.
    for (int m = 0; m < core->calCoreModel->getCoreMeshCount(); ++m) calModel.attachMesh(m);
    calModel.setMaterialSet(0);
    model->CheckBoneRotations();
    model->BuildVertexCache();
    // The zero-second update comes before the vertex refresh, because the cached vertices are
    // skinned from the skeleton's current state.
    model->Update(0.0f);
    model->UpdateVertexCache();
    return model;
}

void Cal3DModelCache::Release(Cal3DCoreModel* core)
{
    // Only core models the cache still holds: one cleared away is gone already.
    auto it = std::find_if(coreModels_.begin(), coreModels_.end(),
                           [core](const std::unique_ptr<Cal3DCoreModel>& c) { return c.get() == core; });
    if (it == coreModels_.end()) return;
    // With two instances the first release takes the count from 2 to 1 and stops here; the second
    // reaches 0 and erases the entry.
    if (--core->referenceCount > 0) return;
    coreModels_.erase(it);
}
