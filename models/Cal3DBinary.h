// Binary Cal3D files read as bytes through the engine's file layer and handed to Cal3D's loader
// through a bounded source: every read is checked against the bytes that remain, so a damaged
// file ends the load instead of reading past the buffer, and a string or count longer than the
// file cannot make the loader allocate more than the file could hold.
//
// Failure: the Load* functions answer null (or false) for bytes Cal3D rejects; ReadFileBytes
// answers false for a file that does not open.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <cal3d/datasource.h>

class CalCoreAnimation;
class CalCoreMesh;
class CalCoreModel;
class CalCoreSkeleton;
class CalCoreMaterial;

// A Cal3D data source over a caller's bytes (not copied) that never reads past their end.
class BoundedCalSource : public CalDataSource {
public:
    BoundedCalSource(const void* bytes, std::size_t size)
        : bytes_(static_cast<const unsigned char*>(bytes)), size_(size)
    {}
    bool ok() const override { return !failed_; }
    void setError() const override;
    bool readBytes(void* buffer, int length) override;
    bool readFloat(float& value) override;
    bool readInteger(int& value) override;
    bool readString(std::string& value) override;

    // Moves past length bytes; false (and the source failed) when fewer remain.
    bool Skip(std::size_t length);

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return size_ - position_; }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    mutable bool failed_ = false;
};

// The whole file through the pak file layer; false when it does not open.
bool ReadFileBytes(const char* path, std::vector<unsigned char>& bytes);

// The structure of a skeleton file (the layout Cal3D's saver writes): bone counts and child
// counts within the bytes, parents and children naming bones, every child naming its parent
// back. Cal3D's loader walks the bones by these ids without checking them.
bool SkeletonBytesValid(const void* bytes, std::size_t size);

// The counts of a mesh file (submeshes, and per submesh its vertices, faces, springs, texture
// maps and each vertex's influences) and of a material file (its maps) within the bytes. Cal3D's
// loader sizes its arrays from these counts before it reads what they count: a damaged count
// would have it allocate and clear gigabytes for a file of a few hundred bytes.
bool MeshBytesValid(const void* bytes, std::size_t size);
bool MaterialBytesValid(const void* bytes, std::size_t size);

// Loads of the four kinds from bytes; name is the joined path for Cal3D's messages. The
// animation's and mesh's bone ids are checked against the skeleton (when given).
bool LoadSkeletonBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name);
int LoadMeshBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name);
// The animation is added to the model; its id, -1 when Cal3D rejects the bytes.
int LoadAnimationBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name);
int LoadMaterialBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name);

// Drops the faces of the mesh that name a vertex its submesh does not have and unlinks level-of-
// detail collapses to missing vertices (Cal3D follows both without checking); the number of
// faces dropped.
int DropBadFaces(CalCoreMesh& mesh);
// True when every track of the animation names a bone of the skeleton.
bool AnimationBonesValid(CalCoreAnimation& animation, const CalCoreSkeleton* skeleton);
// True when every influence of every submesh of the mesh names a bone of the skeleton.
bool MeshBonesValid(CalCoreMesh& mesh, const CalCoreSkeleton* skeleton);
