// The cache of shared MDL2 meshes: one MdlMesh per file name (compared without regard to case),
// with a reference count. A mesh whose file fails to load is cached all the same (empty, or
// with whatever its material file gave), so later acquisitions of that name get it back without
// a new attempt.
//
// The cache owns its meshes; every Acquire must be matched by a Release, and the last Release
// deletes the mesh. Main thread only.
#pragma once

#include <vector>

class MdlMesh;

class MdlMeshCache {
public:
    // The mesh of that name, loaded and inserted when absent; its count goes up by one. Null
    // only for a null name.
    static MdlMesh* Acquire(const char* fileName);
    // Counts one reference down (nothing for null); at 0 the mesh leaves the cache and is deleted.
    static void Release(MdlMesh* mesh);
    // Deletes every mesh still cached (the program's shutdown).
    static void Clear();
    static int Count();

private:
    static std::vector<MdlMesh*>& Meshes();
};
