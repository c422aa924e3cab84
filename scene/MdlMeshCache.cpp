#include "scene/MdlMeshCache.h"

#include <algorithm>

#include "core/io/TextUtil.h"
#include "scene/MdlMesh.h"

namespace {

// Orders meshes by file name without regard to case.
struct ByName {
    bool operator()(const MdlMesh* a, const char* name) const { return CompareNoCase(a->fileName.c_str(), name) < 0; }
};

} // namespace

std::vector<MdlMesh*>& MdlMeshCache::Meshes()
{
    // Constructed on first use, so it is torn down before the texture registry the meshes
    // release their textures to.
    struct Holder {
        std::vector<MdlMesh*> meshes;
        ~Holder()
        {
            for (MdlMesh* m : meshes) delete m;
        }
    };
    static Holder holder;
    return holder.meshes;
}

MdlMesh* MdlMeshCache::Acquire(const char* fileName)
{
    if (!fileName) return nullptr;
    std::vector<MdlMesh*>& meshes = Meshes();
    auto at = std::lower_bound(meshes.begin(), meshes.end(), fileName, ByName{});
    if (at == meshes.end() || CompareNoCase((*at)->fileName.c_str(), fileName) != 0) {
        auto mesh = std::make_unique<MdlMesh>();
        mesh->Load(fileName);
        // Insert by the name the mesh keeps (the loader stores the name it was given).
        at = std::lower_bound(meshes.begin(), meshes.end(), mesh->fileName.c_str(), ByName{});
        at = meshes.insert(at, mesh.release());
    }
    ++(*at)->refCount;
    return *at;
}

void MdlMeshCache::Release(MdlMesh* mesh)
{
    if (!mesh) return;
    if (--mesh->refCount > 0) return;
    std::vector<MdlMesh*>& meshes = Meshes();
    const auto at = std::find(meshes.begin(), meshes.end(), mesh);
    if (at != meshes.end()) meshes.erase(at);
    delete mesh;
}

void MdlMeshCache::Clear()
{
    std::vector<MdlMesh*>& meshes = Meshes();
    for (MdlMesh* m : meshes) delete m;
    meshes.clear();
}

int MdlMeshCache::Count() { return static_cast<int>(Meshes().size()); }
