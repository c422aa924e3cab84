/*
 * Parses binary Cal3D files from memory into core objects and adds them to a core model. The Read
 * functions take every value through a Reader, in file order, and give up at the first one that
 * does not fit. Skeletons are read into plain records first, because the tree check needs all the
 * bones; meshes, animations and materials are built as they are read. The Load functions touch the
 * model only after a complete read. Bone ids in meshes and animations are compared with the
 * skeleton by separate checks, which need both sides loaded.
 */
#include "models/Cal3DBinary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coretrack.h>

#include "core/io/Stream.h"
#include "models/TextAnimation.h"

// The contents of bytes count only when this returns true: a failed read leaves the vector already
// resized.
bool ReadFileBytes(const char* path, std::vector<unsigned char>& bytes)
{
    PakFile file;
    if (file.Open(path, 'r') != kStreamOk) return false;
    const std::int64_t size = file.Size();
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file is a success here and skips the Read call; the parsers refuse it later for
    // want of a header.
    const bool ok = size == 0 || file.Read(bytes.data(), bytes.size());
    file.Close();
    return ok;
}

namespace {

// The file versions Cal3D 0.11 reads, all with the one layout its saver writes.
constexpr int kEarliestVersion = 699;
constexpr int kLatestVersion = 1100;

// The smallest records, for counts checked against the bytes that remain: a bone is its name's
// length, 14 floats, its parent and its child count; a submesh header six integers; a vertex
// its position, normal, collapse id and count and influence count; a face three ids; a spring two
// ids and two floats; a track its bone and keyframe count; a keyframe its time, translation and
// rotation; a material map its name's length.
constexpr std::size_t kBoneSize = 68, kSubmeshHeaderSize = 24, kVertexSize = 36, kFaceSize = 12, kSpringSize = 16,
                      kTrackSize = 8, kKeyframeSize = 32, kMapSize = 4;

// Little-endian reads over the caller's bytes that never pass their end: a read that does not
// fit fails, and so does every read after it.
class Reader {
public:
    // Borrows the bytes without copying, so they must outlive the reader.
    Reader(const void* bytes, std::size_t size) : bytes_(static_cast<const unsigned char*>(bytes)), size_(size) {}

    // Cannot wrap below zero, because position_ moves only after a check against this same value.
    std::size_t Remaining() const { return size_ - position_; }

    bool Bytes(void* out, std::size_t n)
    {
        // Comparing n with what remains, instead of adding it to the position, cannot overflow
        // however large n is.
        if (failed_ || n > Remaining()) return Fail();
        std::memcpy(out, bytes_ + position_, n);
        position_ += n;
        return true;
    }
    bool Int(int& value)
    {
        unsigned char b[4];
        if (!Bytes(b, 4)) return false;
        // The top byte is widened to unsigned before the shift, so a set high bit is not shifted
        // into the sign of an int. The bytes BB 02 00 00 give 187 + 2 * 256 = 699.
        value = static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
        return true;
    }
    // A float that is a number: infinities and NaNs are damage in every record of these files.
    bool Float(float& value)
    {
        int bits = 0;
        if (!Int(bits)) return false;
        std::memcpy(&value, &bits, 4);
        return std::isfinite(value) || Fail();
    }
    bool Vector(CalVector& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
    bool Quaternion(CalQuaternion& q) { return Float(q.x) && Float(q.y) && Float(q.z) && Float(q.w); }
    bool String(std::string& value)
    {
        int length = 0;
        // The sign is tested before the cast, which would turn a negative length into a huge size.
        if (!Int(length) || length < 0 || static_cast<std::size_t>(length) > Remaining()) return Fail();
        const char* start = reinterpret_cast<const char*>(bytes_ + position_);
        // The text stops at its first zero byte but the position moves by the full length, so the
        // next record is found either way. A length of 5 over "Head" and a zero gives "Head" and
        // skips 5 bytes.
        value.assign(start, strnlen(start, static_cast<std::size_t>(length)));
        position_ += static_cast<std::size_t>(length);
        return true;
    }
    // A count of records of at least `size` bytes each that the bytes that remain can hold.
    bool Count(int& count, std::size_t size) { return Int(count) && Fits(count, size); }
    // Divides instead of multiplying, so a huge count cannot overflow its way past the check. With
    // 100 bytes left and records of 32, 100 / 32 = 3, so a count of 4 is refused. The size must
    // not be zero.
    bool Fits(int count, std::size_t size)
    {
        return (count >= 0 && static_cast<std::size_t>(count) <= Remaining() / size) || Fail();
    }
    // Takes the magic as an array of exactly 4, so its closing zero is compared too.
    bool Header(const char (&magic)[4])
    {
        char read[4];
        int version = 0;
        return Bytes(read, 4) && std::memcmp(read, magic, 4) == 0 && Int(version) && version >= kEarliestVersion &&
               version <= kLatestVersion;
    }

private:
    bool Fail()
    {
        failed_ = true;
        return false;
    }

    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

constexpr char kSkeletonMagic[4] = {'C', 'S', 'F', '\0'};
constexpr char kMeshMagic[4] = {'C', 'M', 'F', '\0'};
constexpr char kAnimationMagic[4] = {'C', 'A', 'F', '\0'};
constexpr char kMaterialMagic[4] = {'C', 'R', 'F', '\0'};

// ---------------------------------------------------------------- skeleton

struct BoneRecord {
    // Holds plain values, so that a skeleton can be refused before any Cal3D object exists.
    std::string name;
    CalVector translation, translationBoneSpace;
    CalQuaternion rotation, rotationBoneSpace;
    // -1 marks a root.
    int parent = -1;
    std::vector<int> children;
};

// Takes the skeleton's bone count because parents and children may be bones that come later in the
// file. Ids are held to that range here, and BonesFormATree then uses them as indexes without
// another check.
bool ReadBone(Reader& in, int count, BoneRecord& bone)
{
    int children = 0;
    if (!in.String(bone.name) || !in.Vector(bone.translation) || !in.Quaternion(bone.rotation) ||
        !in.Vector(bone.translationBoneSpace) || !in.Quaternion(bone.rotationBoneSpace) || !in.Int(bone.parent) ||
        bone.parent < -1 || bone.parent >= count || !in.Count(children, 4))
        return false;
    bone.children.resize(static_cast<std::size_t>(children));
    for (int& child : bone.children)
        if (!in.Int(child) || child < 0 || child >= count) return false;
    return true;
}

// Cal3D walks the bones from the roots through their children and our code walks up through the
// parents: every child names its parent back and every chain of parents ends at a root, so both
// walks are over a tree.
bool BonesFormATree(const std::vector<BoneRecord>& bones)
{
    const int count = static_cast<int>(bones.size());
    for (int b = 0; b < count; ++b) {
        for (int child : bones[static_cast<std::size_t>(b)].children)
            if (bones[static_cast<std::size_t>(child)].parent != b) return false;
        int steps = 0;
        // In a tree of count bones no chain of parents is longer than count - 1, so passing count
        // means a loop. With two bones naming each other as parent, the third step exceeds 2 and
        // the skeleton is refused.
        for (int p = bones[static_cast<std::size_t>(b)].parent; p != -1; p = bones[static_cast<std::size_t>(p)].parent)
            if (++steps > count) return false;
    }
    return true;
}

// On failure the vector may come back partly filled, so it means something only when ok is true.
std::vector<BoneRecord> ReadBones(const void* bytes, std::size_t size, bool& ok)
{
    Reader in(bytes, size);
    int count = 0;
    std::vector<BoneRecord> bones;
    ok = in.Header(kSkeletonMagic) && in.Count(count, kBoneSize);
    if (!ok) return bones;
    bones.resize(static_cast<std::size_t>(count));
    for (int b = 0; b < count && ok; ++b) ok = ReadBone(in, count, bones[static_cast<std::size_t>(b)]);
    ok = ok && BonesFormATree(bones);
    return bones;
}

// Expects records that passed ReadBones. Bones are added in file order, so each one's id in Cal3D
// is its record's index, which is what the parent and child ids refer to.
CalCoreSkeletonPtr BuildSkeleton(const std::vector<BoneRecord>& bones)
{
    CalCoreSkeletonPtr skeleton = new CalCoreSkeleton();
    for (const BoneRecord& record : bones) {
        auto* bone = new CalCoreBone(record.name);
        // The parent before the bone is added: Cal3D lists a bone added without one among the roots.
        bone->setParentId(record.parent);
        bone->setTranslation(record.translation);
        bone->setRotation(record.rotation);
        bone->setTranslationBoneSpace(record.translationBoneSpace);
        bone->setRotationBoneSpace(record.rotationBoneSpace);
        bone->setCoreSkeleton(skeleton.get());
        skeleton->addCoreBone(bone);
        for (int child : record.children) bone->addChildId(child);
    }
    // Must follow the loop: Cal3D works out absolute placements from the roots down through the
    // children, so every bone and child link has to be in place.
    skeleton->calculateState();
    return skeleton;
}

CalCoreSkeletonPtr ReadSkeleton(const void* bytes, std::size_t size)
{
    bool ok = false;
    const std::vector<BoneRecord> bones = ReadBones(bytes, size, ok);
    return ok ? BuildSkeleton(bones) : nullptr;
}

// ---------------------------------------------------------------- mesh

struct SubmeshHeader {
    // The fields stand in the order the file stores them.
    int material = 0, vertices = 0, faces = 0, lods = 0, springs = 0, maps = 0;
};

// The submesh must already be reserved, since the parts are stored at index id. The record's
// length varies: 36 bytes, 8 for each map, 8 for each influence and 4 more when the submesh has
// springs.
bool ReadVertex(Reader& in, const SubmeshHeader& h, CalCoreSubmesh& submesh, int id)
{
    CalCoreSubmesh::Vertex vertex;
    int influences = 0;
    if (!in.Vector(vertex.position) || !in.Vector(vertex.normal) || !in.Int(vertex.collapseId) ||
        !in.Int(vertex.faceCollapseCount))
        return false;
    for (int map = 0; map < h.maps; ++map) {
        CalCoreSubmesh::TextureCoordinate uv;
        if (!in.Float(uv.u) || !in.Float(uv.v)) return false;
        submesh.setTextureCoordinate(id, map, uv);
    }
    // The count is checked at 8 bytes an influence, a bone id and a weight, before the vector is
    // sized from it. Only negative bone ids are refused here, as the skeleton may not be known
    // yet; MeshBonesValid tests the upper end.
    if (!in.Count(influences, 8)) return false;
    vertex.vectorInfluence.resize(static_cast<std::size_t>(influences));
    for (CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
        if (!in.Int(influence.boneId) || influence.boneId < 0 || !in.Float(influence.weight)) return false;
    // The weight is in the file only for submeshes with springs. Reading it in other cases would
    // shift every later value by 4 bytes.
    if (h.springs > 0) {
        CalCoreSubmesh::PhysicalProperty property;
        if (!in.Float(property.weight)) return false;
        submesh.setPhysicalProperty(id, property);
    }
    return submesh.setVertex(id, vertex);
}

// A spring with a vertex id out of range refuses the whole mesh, unlike a face, which DropBadFaces
// can remove afterwards.
bool ReadSpring(Reader& in, int vertices, CalCoreSubmesh& submesh, int id)
{
    CalCoreSubmesh::Spring spring;
    for (int& vertex : spring.vertexId)
        if (!in.Int(vertex) || vertex < 0 || vertex >= vertices) return false;
    return in.Float(spring.springCoefficient) && in.Float(spring.idleLength) && submesh.setSpring(id, spring);
}

// Ids are stored unchecked, so code that follows them before DropBadFaces has run must test the
// range itself, as WindingDisagrees does.
bool ReadFace(Reader& in, CalCoreSubmesh& submesh, int id)
{
    CalCoreSubmesh::Face face;
    for (CalIndex& vertex : face.vertexId) {
        int value = 0;
        if (!in.Int(value)) return false;
        vertex = value;
    }
    return submesh.setFace(id, face);
}

// Whether the face's winding disagrees with the normal of its first vertex: the face's own normal
// (by the right-hand rule) points away from it. False for a face naming a missing vertex.
bool WindingDisagrees(const std::vector<CalCoreSubmesh::Vertex>& vertices, const CalCoreSubmesh::Face& face)
{
    const int count = static_cast<int>(vertices.size());
    for (CalIndex v : face.vertexId)
        if (v < 0 || v >= count) return false;
    const CalCoreSubmesh::Vertex& first = vertices[static_cast<std::size_t>(face.vertexId[0])];
    const CalVector side1 = vertices[static_cast<std::size_t>(face.vertexId[1])].position - first.position;
    const CalVector side2 = vertices[static_cast<std::size_t>(face.vertexId[2])].position - first.position;
    // For CalVector % is the cross product and * between two vectors the dot product. Corners
    // (0,0,0), (1,0,0), (0,1,0) give the face normal (0,0,1); against a vertex normal of (0,0,-1)
    // the result is -1, so they disagree. A degenerate face gives 0 and counts as agreeing.
    return (side1 % side2) * first.normal < 0.0f;
}

// Cal3D's loader turns every face of a submesh (swaps its second and third vertex) when the first
// face's winding disagrees with the normal of that face's first vertex; measured on files its
// saver wrote, no other face or normal plays a part (a degenerate first face turns nothing). This
// is also where it followed the face's ids unchecked.
void OrientFaces(CalCoreSubmesh& submesh)
{
    // Needs the submesh's vertices and faces complete, and must run before DropBadFaces: removing
    // a bad first face earlier would let another face decide the winding. A first face with a
    // missing vertex turns nothing.
    std::vector<CalCoreSubmesh::Face>& faces = submesh.getVectorFace();
    if (faces.empty() || !WindingDisagrees(submesh.getVectorVertex(), faces.front())) return;
    // Swapping two corners reverses the winding and keeps the first: 0, 1, 2 becomes 0, 2, 1.
    for (CalCoreSubmesh::Face& face : faces) std::swap(face.vertexId[1], face.vertexId[2]);
}

// The records the header counts fit the bytes that remain, all of them together.
bool SubmeshFits(Reader& in, const SubmeshHeader& h)
{
    // maps is bounded on its own because it multiplies into the vertex size and would go unchecked
    // in a submesh without vertices.
    if (h.vertices < 0 || h.faces < 0 || h.lods < 0 || h.springs < 0 || !in.Fits(h.maps, 8)) return false;
    // The smallest size of a vertex, with no influences: with 2 maps and springs present it is 36
    // + 16 + 4 = 56. Ten such vertices, 12 faces and 3 springs need 560 + 144 + 48 = 752 bytes.
    // The sums are in 64 bits because the counts can be anything up to the largest int.
    const std::uint64_t vertexSize = kVertexSize + 8u * static_cast<std::uint64_t>(h.maps) + (h.springs > 0 ? 4 : 0);
    const std::uint64_t total = vertexSize * static_cast<std::uint64_t>(h.vertices) +
                                kFaceSize * static_cast<std::uint64_t>(h.faces) +
                                kSpringSize * static_cast<std::uint64_t>(h.springs);
    return total <= in.Remaining();
}

std::unique_ptr<CalCoreSubmesh> ReadSubmesh(Reader& in)
{
    SubmeshHeader h;
    if (!in.Int(h.material) || !in.Int(h.vertices) || !in.Int(h.faces) || !in.Int(h.lods) || !in.Int(h.springs) ||
        !in.Int(h.maps) || !SubmeshFits(in, h))
        return nullptr;
    auto submesh = std::make_unique<CalCoreSubmesh>();
    // Allocates from the header's counts, so it has to come after SubmeshFits.
    if (!submesh->reserve(h.vertices, h.maps, h.faces, h.springs)) return nullptr;
    submesh->setCoreMaterialThreadId(h.material);
    submesh->setLodCount(h.lods);
    // The records come as vertices, springs, then faces, although the header counts faces before
    // springs.
    for (int v = 0; v < h.vertices; ++v)
        if (!ReadVertex(in, h, *submesh, v)) return nullptr;
    for (int s = 0; s < h.springs; ++s)
        if (!ReadSpring(in, h.vertices, *submesh, s)) return nullptr;
    for (int f = 0; f < h.faces; ++f)
        if (!ReadFace(in, *submesh, f)) return nullptr;
    OrientFaces(*submesh);
    return submesh;
}

CalCoreMeshPtr ReadMesh(const void* bytes, std::size_t size)
{
    Reader in(bytes, size);
    int submeshes = 0;
    if (!in.Header(kMeshMagic) || !in.Count(submeshes, kSubmeshHeaderSize)) return nullptr;
    CalCoreMeshPtr mesh = new CalCoreMesh();
    for (int s = 0; s < submeshes; ++s) {
        std::unique_ptr<CalCoreSubmesh> submesh = ReadSubmesh(in);
        // The mesh takes ownership only when it accepts the submesh, so the release comes after.
        // On a refusal the unique_ptr frees this submesh, and the mesh goes with its own pointer.
        if (!submesh || mesh->addCoreSubmesh(submesh.get()) < 0) return nullptr;
        submesh.release();
    }
    return mesh;
}

// ---------------------------------------------------------------- animation

std::unique_ptr<CalCoreTrack, TrackDeleter> ReadTrack(Reader& in)
{
    // A track needs at least one keyframe and a bone id that is not negative; whether the skeleton
    // has that bone is left to AnimationBonesValid.
    int bone = 0, keyframes = 0;
    if (!in.Int(bone) || bone < 0 || !in.Count(keyframes, kKeyframeSize) || keyframes == 0) return nullptr;
    std::unique_ptr<CalCoreTrack, TrackDeleter> track(new CalCoreTrack());
    if (!track->create() || !track->setCoreBoneId(bone)) return nullptr;
    for (int k = 0; k < keyframes; ++k) {
        float time = 0.0f;
        CalVector translation;
        CalQuaternion rotation;
        if (!in.Float(time) || !in.Vector(translation) || !in.Quaternion(rotation)) return nullptr;
        std::unique_ptr<CalCoreKeyframe, KeyframeDeleter> keyframe(new CalCoreKeyframe());
        if (!keyframe->create()) return nullptr;
        keyframe->setTime(time);
        keyframe->setTranslation(translation);
        keyframe->setRotation(rotation);
        // The keyframe is released only once the track has accepted it. Until then an early return
        // hands it to its own deleter, and the track to its own.
        if (!track->addCoreKeyframe(keyframe.get())) return nullptr;
        keyframe.release();
    }
    return track;
}

// The animation with its tracks; on a refusal the tracks read so far are freed.
CalCoreAnimationPtr ReadAnimation(const void* bytes, std::size_t size)
{
    Reader in(bytes, size);
    float duration = 0.0f;
    int tracks = 0;
    // Since a track without keyframes is refused, the smallest one is 8 + 32 = 40 bytes: 100
    // remaining bytes allow at most 2 tracks.
    if (!in.Header(kAnimationMagic) || !in.Float(duration) || duration <= 0.0f ||
        !in.Count(tracks, kTrackSize + kKeyframeSize) || tracks == 0)
        return nullptr;
    CalCoreAnimationPtr animation = new CalCoreAnimation();
    animation->setDuration(duration);
    for (int t = 0; t < tracks; ++t) {
        std::unique_ptr<CalCoreTrack, TrackDeleter> track = ReadTrack(in);
        if (!track || !animation->addCoreTrack(track.get())) {
            // Frees the tracks already added, which the animation does not free itself. The track
            // that failed is not among them; its unique_ptr still holds it.
            FreeCoreAnimationTracks(*animation);
            return nullptr;
        }
        track.release();
    }
    return animation;
}

// ---------------------------------------------------------------- material

bool ReadColour(Reader& in, CalCoreMaterial::Color& colour)
{
    unsigned char rgba[4];
    if (!in.Bytes(rgba, 4)) return false;
    colour = {rgba[0], rgba[1], rgba[2], rgba[3]};
    return true;
}

CalCoreMaterialPtr ReadMaterial(const void* bytes, std::size_t size)
{
    Reader in(bytes, size);
    CalCoreMaterial::Color ambient, diffuse, specular;
    float shininess = 0.0f;
    int maps = 0;
    // The operands run from left to right and stop at the first failure, so their order is the
    // file's order: three colours, shininess, map count.
    if (!in.Header(kMaterialMagic) || !ReadColour(in, ambient) || !ReadColour(in, diffuse) ||
        !ReadColour(in, specular) || !in.Float(shininess) || !in.Count(maps, kMapSize))
        return nullptr;
    CalCoreMaterialPtr material = new CalCoreMaterial();
    material->setAmbientColor(ambient);
    material->setDiffuseColor(diffuse);
    material->setSpecularColor(specular);
    material->setShininess(shininess);
    // setMap fills a slot that already exists, so the slots are reserved first. The count was held
    // to 4 bytes a map, the size of one with an empty name.
    if (!material->reserve(maps)) return nullptr;
    for (int m = 0; m < maps; ++m) {
        CalCoreMaterial::Map map;
        map.userData = nullptr;
        if (!in.String(map.strFilename) || !material->setMap(m, map)) return nullptr;
    }
    return material;
}

} // namespace

// Stops at the checked records and never builds a Cal3D skeleton.
bool SkeletonBytesValid(const void* bytes, std::size_t size)
{
    bool ok = false;
    ReadBones(bytes, size, ok);
    return ok;
}

// Builds the whole mesh and throws it away. Faces with missing vertices do not make it invalid,
// since LoadMeshBytes mends them.
bool MeshBytesValid(const void* bytes, std::size_t size) { return ReadMesh(bytes, size).get() != nullptr; }

bool AnimationBytesValid(const void* bytes, std::size_t size)
{
    CalCoreAnimationPtr animation = ReadAnimation(bytes, size);
    if (!animation) return false;
    // The tracks must be freed by hand before the last pointer to the animation goes.
    FreeCoreAnimationTracks(*animation);
    return true;
}

bool MaterialBytesValid(const void* bytes, std::size_t size) { return ReadMaterial(bytes, size).get() != nullptr; }

bool LoadSkeletonBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name)
{
    (void)name; // Cal3D's core skeleton keeps no file name
    CalCoreSkeletonPtr skeleton = ReadSkeleton(bytes, size);
    if (!skeleton) return false;
    // The model keeps its own counted reference, so the skeleton outlives the local pointer. A
    // refused file leaves the model's current skeleton in place.
    model.setCoreSkeleton(skeleton.get());
    return true;
}

// droppedFaces is written only for accepted bytes; after -1 it still holds the caller's value.
int LoadMeshBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name, int* droppedFaces)
{
    CalCoreMeshPtr mesh = ReadMesh(bytes, size);
    if (!mesh) return -1;
    // Mended before it is added, so the model never holds a mesh with faces or collapses that
    // point past its vertices.
    const int dropped = DropBadFaces(*mesh);
    if (droppedFaces) *droppedFaces = dropped;
    mesh->setFilename(name);
    return model.addCoreMesh(mesh.get());
}

// The tracks stay the engine's to free even after the model holds the animation. Their bone ids
// have no upper check yet, so AnimationBonesValid should pass before they are used with a
// skeleton.
int LoadAnimationBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name)
{
    CalCoreAnimationPtr animation = ReadAnimation(bytes, size);
    if (!animation) return -1;
    animation->setFilename(name);
    // The core model keeps the animation alive from here on.
    return model.addCoreAnimation(animation.get());
}

int LoadMaterialBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name)
{
    CalCoreMaterialPtr material = ReadMaterial(bytes, size);
    if (!material) return -1;
    material->setFilename(name);
    return model.addCoreMaterial(material.get());
}

namespace {

int BoneCount(const CalCoreSkeleton* skeleton)
{
    // The cast is there only to call the getter; nothing is modified. A null skeleton counts as 0
    // bones, so every bone id fails against it.
    return skeleton ? static_cast<int>(const_cast<CalCoreSkeleton*>(skeleton)->getVectorCoreBone().size()) : 0;
}

} // namespace

bool AnimationBonesValid(CalCoreAnimation& animation, const CalCoreSkeleton* skeleton)
{
    const int bones = BoneCount(skeleton);
    for (CalCoreTrack* track : animation.getListCoreTrack()) {
        // A null track is given -1 and so fails the range test below. An animation without tracks
        // passes.
        const int id = track ? track->getCoreBoneId() : -1;
        if (id < 0 || id >= bones) return false;
    }
    return true;
}

// A mesh without influences passes even when there is no skeleton, as no id is left to test.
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

// Edits the mesh in place. The result counts faces only; mended collapse values are not reported.
int DropBadFaces(CalCoreMesh& mesh)
{
    int dropped = 0;
    for (CalCoreSubmesh* submesh : mesh.getVectorCoreSubmesh()) {
        if (!submesh) continue;
        auto& vertices = submesh->getVectorVertex();
        const auto count = static_cast<CalIndex>(vertices.size());
        auto& faces = submesh->getVectorFace();
        const std::size_t before = faces.size();
        // Faces that stay keep their order, which matters because collapse counts are numbers of
        // faces, not ids.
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
            // -1 means the vertex collapses to no other.
            if (v.collapseId < -1 || v.collapseId >= static_cast<int>(count)) v.collapseId = -1;
            // Runs after the faces are erased, so the limit is the number left: with 10 faces and
            // 2 dropped, a collapse count of 9 exceeds 8 and becomes 0.
            if (v.faceCollapseCount < 0 || v.faceCollapseCount > static_cast<int>(faces.size()))
                v.faceCollapseCount = 0;
        }
    }
    return dropped;
}
