#include "models/Cal3DBinary.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include <cal3d/coreanimation.h>
#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coretrack.h>
#include <cal3d/loader.h>

#include "core/io/Stream.h"

void BoundedCalSource::setError() const { failed_ = true; }

bool BoundedCalSource::readBytes(void* buffer, int length)
{
    if (failed_ || length < 0 || static_cast<std::size_t>(length) > Remaining()) {
        failed_ = true;
        return false;
    }
    std::memcpy(buffer, bytes_ + position_, static_cast<std::size_t>(length));
    position_ += static_cast<std::size_t>(length);
    return true;
}

bool BoundedCalSource::Skip(std::size_t length)
{
    if (failed_ || length > Remaining()) {
        failed_ = true;
        return false;
    }
    position_ += length;
    return true;
}

bool BoundedCalSource::readFloat(float& value)
{
    unsigned char b[4];
    if (!readBytes(b, 4)) return false;
    const std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    std::memcpy(&value, &bits, 4);
    return true;
}

bool BoundedCalSource::readInteger(int& value)
{
    unsigned char b[4];
    if (!readBytes(b, 4)) return false;
    value = static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
    return true;
}

bool BoundedCalSource::readString(std::string& value)
{
    int length = 0;
    if (!readInteger(length)) return false;
    // A string is its length and as many bytes; one longer than what remains is damage.
    if (length < 0 || static_cast<std::size_t>(length) > Remaining()) {
        failed_ = true;
        return false;
    }
    const char* start = reinterpret_cast<const char*>(bytes_ + position_);
    value.assign(start, strnlen(start, static_cast<std::size_t>(length)));
    position_ += static_cast<std::size_t>(length);
    return true;
}

bool ReadFileBytes(const char* path, std::vector<unsigned char>& bytes)
{
    PakFile file;
    if (file.Open(path, 'r') != kStreamOk) return false;
    const std::int64_t size = file.Size();
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    const bool ok = size == 0 || file.Read(bytes.data(), bytes.size());
    file.Close();
    return ok;
}

namespace {

// Cal3D sizes its arrays from counts in the file; a damaged count can ask for more memory than
// there is. That is a rejected file, not the end of the program.
template <typename Load>
auto Guarded(Load&& load) -> decltype(load())
{
    try {
        return load();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {}
    return {};
}

} // namespace

bool SkeletonBytesValid(const void* bytes, std::size_t size)
{
    BoundedCalSource source(bytes, size);
    char magic[4];
    int version = 0, count = 0;
    if (!source.readBytes(magic, 4) || std::memcmp(magic, "CSF", 4) != 0 || !source.readInteger(version) ||
        !source.readInteger(count))
        return false;
    // A bone takes at least its name's length, 14 floats, its parent and its child count.
    if (count < 0 || static_cast<std::size_t>(count) > source.Remaining() / 68) return false;
    std::vector<int> parents(static_cast<std::size_t>(count));
    std::vector<std::vector<int>> children(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        std::string name;
        float values[14];
        int childCount = 0;
        if (!source.readString(name) || !source.readBytes(values, sizeof values) ||
            !source.readInteger(parents[static_cast<std::size_t>(b)]) || !source.readInteger(childCount))
            return false;
        const int parent = parents[static_cast<std::size_t>(b)];
        if (parent < -1 || parent >= count || parent == b) return false;
        if (childCount < 0 || static_cast<std::size_t>(childCount) > source.Remaining() / 4) return false;
        for (int c = 0; c < childCount; ++c) {
            int child = 0;
            if (!source.readInteger(child) || child < 0 || child >= count) return false;
            children[static_cast<std::size_t>(b)].push_back(child);
        }
    }
    // Cal3D walks the bones from the roots through their children: every child must name its
    // parent back, so the walk is a tree.
    for (int b = 0; b < count; ++b) {
        for (int child : children[static_cast<std::size_t>(b)]) {
            if (parents[static_cast<std::size_t>(child)] != b) return false;
        }
    }
    return true;
}

namespace {

// Moves past n records of the given size; false when they do not fit.
bool Skip(BoundedCalSource& source, std::size_t n, std::size_t size)
{
    if (size != 0 && n > source.Remaining() / size) return false;
    return source.Skip(n * size);
}

// A count the bytes that remain can hold, at least `size` bytes per record.
bool CountFits(const BoundedCalSource& source, int count, std::size_t size)
{
    return count >= 0 && static_cast<std::size_t>(count) <= source.Remaining() / size;
}

} // namespace

bool MeshBytesValid(const void* bytes, std::size_t size)
{
    BoundedCalSource source(bytes, size);
    char magic[4];
    int version = 0, submeshes = 0;
    if (!source.readBytes(magic, 4) || std::memcmp(magic, "CMF", 4) != 0 || !source.readInteger(version) ||
        !source.readInteger(submeshes))
        return false;
    // A submesh header is six integers.
    if (!CountFits(source, submeshes, 24)) return false;
    for (int s = 0; s < submeshes; ++s) {
        int header[6]; // material thread, vertices, faces, levels of detail, springs, texture maps
        for (int& value : header) {
            if (!source.readInteger(value)) return false;
        }
        const int vertices = header[1], faces = header[2], springs = header[4], maps = header[5];
        // A vertex: position, normal, collapse id, collapse face count, its map coordinates, its
        // influence count, and a weight when the submesh has springs.
        if (maps < 0 || !CountFits(source, maps, 8)) return false;
        const std::size_t vertexSize = 36 + 8 * static_cast<std::size_t>(maps) + (springs > 0 ? 4 : 0);
        if (!CountFits(source, vertices, vertexSize) || !CountFits(source, faces, 12) ||
            !CountFits(source, springs, 16))
            return false;
        for (int v = 0; v < vertices; ++v) {
            int influences = 0;
            if (!Skip(source, 1, 32 + 8 * static_cast<std::size_t>(maps)) || !source.readInteger(influences) ||
                !CountFits(source, influences, 8) || !Skip(source, static_cast<std::size_t>(influences), 8) ||
                !Skip(source, springs > 0 ? 1 : 0, 4))
                return false;
        }
        if (!Skip(source, static_cast<std::size_t>(springs), 16) || !Skip(source, static_cast<std::size_t>(faces), 12))
            return false;
    }
    return true;
}

bool MaterialBytesValid(const void* bytes, std::size_t size)
{
    BoundedCalSource source(bytes, size);
    char magic[4];
    int version = 0, maps = 0;
    unsigned char colours[12];
    float shininess = 0.0f;
    if (!source.readBytes(magic, 4) || std::memcmp(magic, "CRF", 4) != 0 || !source.readInteger(version) ||
        !source.readBytes(colours, sizeof colours) || !source.readFloat(shininess) || !source.readInteger(maps))
        return false;
    // A map is at least its file name's length.
    return CountFits(source, maps, 4);
}

bool LoadSkeletonBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name)
{
    (void)name;
    if (!SkeletonBytesValid(bytes, size)) return false;
    BoundedCalSource source(bytes, size);
    CalCoreSkeletonPtr skeleton = Guarded([&] { return CalLoader::loadCoreSkeleton(source); });
    if (!skeleton) return false;
    model.setCoreSkeleton(skeleton.get());
    return true;
}

int LoadMeshBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name)
{
    if (!MeshBytesValid(bytes, size)) return -1;
    BoundedCalSource source(bytes, size);
    CalCoreMeshPtr mesh = Guarded([&] { return CalLoader::loadCoreMesh(source); });
    if (!mesh) return -1;
    mesh->setFilename(name);
    return model.addCoreMesh(mesh.get());
}

int LoadAnimationBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name)
{
    BoundedCalSource source(bytes, size);
    CalCoreAnimationPtr animation =
        Guarded([&] { return CalLoader::loadCoreAnimation(source, model.getCoreSkeleton()); });
    if (!animation) return -1;
    animation->setFilename(name);
    // The core model keeps the animation alive from here on.
    return model.addCoreAnimation(animation.get());
}

int LoadMaterialBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name)
{
    if (!MaterialBytesValid(bytes, size)) return -1;
    BoundedCalSource source(bytes, size);
    CalCoreMaterialPtr material = Guarded([&] { return CalLoader::loadCoreMaterial(source); });
    if (!material) return -1;
    material->setFilename(name);
    return model.addCoreMaterial(material.get());
}

namespace {

int BoneCount(const CalCoreSkeleton* skeleton)
{
    return skeleton ? static_cast<int>(const_cast<CalCoreSkeleton*>(skeleton)->getVectorCoreBone().size()) : 0;
}

} // namespace

bool AnimationBonesValid(CalCoreAnimation& animation, const CalCoreSkeleton* skeleton)
{
    const int bones = BoneCount(skeleton);
    for (CalCoreTrack* track : animation.getListCoreTrack()) {
        const int id = track ? track->getCoreBoneId() : -1;
        if (id < 0 || id >= bones) return false;
    }
    return true;
}

bool MeshBonesValid(CalCoreMesh& mesh, const CalCoreSkeleton* skeleton)
{
    const int bones = BoneCount(skeleton);
    for (CalCoreSubmesh* submesh : mesh.getVectorCoreSubmesh()) {
        if (!submesh) return false;
        for (const CalCoreSubmesh::Vertex& v : submesh->getVectorVertex()) {
            for (const CalCoreSubmesh::Influence& i : v.vectorInfluence) {
                if (i.boneId < 0 || i.boneId >= bones) return false;
            }
        }
    }
    return true;
}

int DropBadFaces(CalCoreMesh& mesh)
{
    int dropped = 0;
    for (CalCoreSubmesh* submesh : mesh.getVectorCoreSubmesh()) {
        if (!submesh) continue;
        auto& vertices = submesh->getVectorVertex();
        const auto count = static_cast<CalIndex>(vertices.size());
        auto& faces = submesh->getVectorFace();
        const std::size_t before = faces.size();
        faces.erase(std::remove_if(faces.begin(), faces.end(),
                                   [&](const CalCoreSubmesh::Face& f) {
                                       for (CalIndex id : f.vertexId) {
                                           if (id < 0 || id >= count) return true;
                                       }
                                       return false;
                                   }),
                    faces.end());
        dropped += static_cast<int>(before - faces.size());
        for (CalCoreSubmesh::Vertex& v : vertices) {
            if (v.collapseId < -1 || v.collapseId >= static_cast<int>(count)) v.collapseId = -1;
            if (v.faceCollapseCount < 0 || v.faceCollapseCount > static_cast<int>(faces.size()))
                v.faceCollapseCount = 0;
        }
    }
    return dropped;
}
