/*
 * Reads MDL2 model files into sub-meshes, binds their textures and material flags, makes blended
 * vertex copies, and writes the same format from memory. MdlMesh::Load opens the file, ReadFile
 * checks the header and lets each MdlSubMesh read its own record, and only a file that passes as a
 * whole is kept. Counts are tested against the bytes left before memory is sized by them, and
 * indices against the vertex count, so later code can index without its own tests. WriteMdl2 and
 * the two shape builders work on plain data and do not touch a loaded mesh.
 */
#include "scene/MdlMesh.h"
#include "scene/DefinitionFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/Log.h"
#include "core/io/PakSystem.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "graphics/TextureRegistry.h"

// ReadWords fills whole Vector3 arrays as count * 3 words, so padding in the type would shift each
// element after the first.
static_assert(sizeof(Vector3) == 12, "positions are read as packed float triples");

namespace {

// Reads count 32-bit little-endian words into destination (floats or integers of 4 bytes).
bool ReadWords(Stream& stream, void* destination, std::size_t count)
{
    // An empty block succeeds without touching the stream or the destination, which may be null
    // for an empty vector.
    if (count == 0) return true;
    if (!stream.Read(destination, count * 4)) return false;
    // The file's words are little-endian, so another byte order needs each group of four bytes
    // reversed in place.
    if constexpr (std::endian::native != std::endian::little) {
        auto* bytes = static_cast<unsigned char*>(destination);
        for (std::size_t i = 0; i < count; ++i) std::reverse(bytes + i * 4, bytes + i * 4 + 4);
    }
    return true;
}

// a x b x unit bytes fit into the remaining bytes (without overflowing 64 bits).
bool Fits(std::uint64_t a, std::uint64_t b, std::uint64_t unit, std::uint64_t remaining)
{
    if (a == 0 || b == 0) return true;
    // Dividing avoids a product that could overflow. For a = 1000, b = 2 and unit 24, 48000
    // remaining bytes give 2000 and then 1000, which fits; 47999 give 1999 and then 999, which
    // does not.
    return a <= remaining / unit / b;
}

void SetError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

} // namespace

// ---------------------------------------------------------------- MdlSubMesh

MdlSubMesh::~MdlSubMesh() { Clear(); }

void MdlSubMesh::Clear()
{
    material.ReleaseTexture();
    material.flags = 0;
    name.clear();
    boxMin = Vector3();
    boxMax = Vector3();
    vertexCount = indexCount = uvSetCount = frameCount = 0;
    // clear alone keeps the capacity; shrink_to_fit asks for the memory to be given back.
    positions.clear();
    positions.shrink_to_fit();
    normals.clear();
    normals.shrink_to_fit();
    for (auto& set : uvs) {
        set.clear();
        set.shrink_to_fit();
    }
    colours.clear();
    colours.shrink_to_fit();
    indices.clear();
    indices.shrink_to_fit();
}

bool MdlSubMesh::Read(Stream& stream, std::string* error)
{
    Clear();
    if (static_cast<std::uint64_t>(stream.Remaining()) < kHeaderBytes) {
        SetError(error, "sub-mesh record cut short");
        return false;
    }

    // The name: the low byte of each UTF-16 unit up to the first zero, at most 63 of them; its
    // file-name part (after the last backslash) is kept.
    unsigned char raw[kNameUnits * 2];
    stream.Read(raw, sizeof raw);
    std::string full;
    // Stepping by two bytes takes the low half of each unit; the high half is dropped.
    for (std::size_t i = 0; i < kNameUnits && full.size() < kMaxName; ++i) {
        const unsigned char c = raw[i * 2];
        if (c == 0) break;
        full.push_back(static_cast<char>(c));
    }
    const std::size_t slash = full.rfind('\\');
    name = slash == std::string::npos ? full : full.substr(slash + 1);

    float box[6];
    ReadWords(stream, box, 6);
    boxMin.Set(box[0], box[1], box[2]);
    boxMax.Set(box[3], box[4], box[5]);
    std::int32_t counts[4];
    ReadWords(stream, counts, 4);
    if (!stream.IsOk()) {
        SetError(error, "sub-mesh record cut short");
        return false;
    }
    const std::int32_t v = counts[0], ic = counts[1], u = counts[2], f = counts[3];
    if (v < 0 || ic < 0 || u < 0 || f < 0) {
        SetError(error, "sub-mesh \"" + name + "\" has a negative count");
        return false;
    }
    // This bound also keeps the UV loop below inside the uvs array.
    if (u > kMaxUvSets) {
        SetError(error, "sub-mesh \"" + name + "\" has " + std::to_string(u) + " UV sets (at most 4)");
        return false;
    }
    // Without a frame the position array would be empty while vertexCount is not, and the normal
    // loop and CopyVertices would read past its end.
    if (v > 0 && f < 1) {
        SetError(error, "sub-mesh \"" + name + "\" has vertices but no frame");
        return false;
    }

    // Every block must fit the rest of the file before anything is allocated.
    const std::uint64_t remaining = static_cast<std::uint64_t>(stream.Remaining());
    const std::uint64_t uv = static_cast<std::uint64_t>(v), fv = static_cast<std::uint64_t>(f);
    // A vertex needs 24 bytes per frame, 12 for its position and 12 for its normal. Here uv is the
    // vertex count widened to 64 bits. With 100 vertices, 2 frames, 1 UV set and 300 indices the
    // blocks take 4800, then 100 * 12 = 1200, then 1200 bytes.
    bool fits = Fits(uv, fv, 24, remaining);
    std::uint64_t need = fits ? uv * fv * 24 : 0;
    // need grows only after its block was found to fit, so remaining - need cannot wrap below
    // zero. The 4 added to the UV bytes is the vertex colour.
    fits = fits && Fits(uv, static_cast<std::uint64_t>(u) * 8 + 4, 1, remaining - need);
    need += fits ? uv * (static_cast<std::uint64_t>(u) * 8 + 4) : 0;
    fits = fits && Fits(static_cast<std::uint64_t>(ic), 4, 1, remaining - need);
    if (!fits) {
        SetError(error, "sub-mesh \"" + name + "\" needs more data than the file holds");
        return false;
    }

    // All frames of positions come first and then all frames of normals, so the first v entries of
    // each array belong to the first frame.
    const std::size_t frameVertices = static_cast<std::size_t>(v) * static_cast<std::size_t>(f);
    positions.resize(frameVertices);
    normals.resize(frameVertices);
    ReadWords(stream, positions.data(), frameVertices * 3);
    ReadWords(stream, normals.data(), frameVertices * 3);
    // This covers the first frame's normals; those of further frames keep their stored lengths.
    for (int i = 0; i < v; ++i) normals[static_cast<std::size_t>(i)].NormalizeSafe();
    for (int s = 0; s < u; ++s) {
        uvs[s].resize(static_cast<std::size_t>(v) * 2);
        ReadWords(stream, uvs[s].data(), uvs[s].size());
    }
    colours.resize(static_cast<std::size_t>(v));
    ReadWords(stream, colours.data(), colours.size());
    // Indices are 32 bits wide in the file and are tested at that width, since narrowing first
    // would turn 65536 into a valid-looking 0.
    std::vector<std::uint32_t> wide(static_cast<std::size_t>(ic));
    ReadWords(stream, wide.data(), wide.size());
    if (!stream.IsOk()) {
        Clear();
        SetError(error, "sub-mesh record cut short");
        return false;
    }
    indices.resize(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // Drawing and picking address vertices with 16-bit indices: a value past the vertex
        // count, or one that 16 bits cannot hold, would reach memory the mesh does not have
        // (or the wrong vertex).
        if (wide[i] >= static_cast<std::uint32_t>(v) || wide[i] > 0xFFFFu) {
            const std::string bad = std::to_string(wide[i]);
            Clear();
            SetError(error, "sub-mesh index " + bad + " is out of range");
            return false;
        }
        indices[i] = static_cast<std::uint16_t>(wide[i]);
    }
    // The counts are set last, so after a refused record they are still the zeros from Clear.
    vertexCount = v;
    indexCount = ic;
    uvSetCount = u;
    frameCount = f;
    return true;
}

// ---------------------------------------------------------------- MdlMesh

MdlMesh::~MdlMesh() { Clear(); }

void MdlMesh::Clear()
{
    materials.Clear();
    subMeshes.clear();
    fileName.clear();
    boxMin = Vector3();
    boxMax = Vector3();
    subMeshCountStored = 0;
    // ReadFile runs through here too, so a reference count set before Load is lost when the file
    // opens.
    refCount = 0;
    scale = 1.0f;
    offset = Vector3();
}

bool MdlMesh::Load(const char* path)
{
    PakFile file;
    bool ok = false;
    // A null path is not opened; the test below returns before the path is used any further.
    const bool opened = path && file.Open(path) == kStreamOk;
    if (!path || file.Refused()) {
        // Nothing of a refused path is read, its material file neither.
        error_ = path ? platform::DataOpenReason(file.OpenResult()) : "no file name";
        fileName = path ? path : "";
        if (path) traceLog->Printf("Model \"%s\" refused: %s\n", path, error_.c_str());
        return false;
    }
    if (opened) {
        ok = ReadFile(file);
        file.Close();
    } else {
        // A file that is merely absent goes on to the material step, unlike a refused one. Without
        // an earlier load there are then no sub-meshes to bind.
        error_ = "the file does not open";
    }
    fileName = path ? path : "";
    if (!ok) traceLog->Printf("Model \"%s\" not loaded: %s\n", fileName.c_str(), error_.c_str());

    // The material file beside the model, and the textures in the model's directory.
    const std::string materialPath = PathCutExt(fileName) + ".mat";
    LoadMat(materials, materialPath.c_str());
    const std::string directory = PathDir(materialPath);
    BindTextures(directory);
    // The flags are copied after BindTextures because that call sets them to 0. A material is
    // looked up under the same directory and sub-mesh name as the texture.
    for (const auto& sub : subMeshes) {
        const std::string name = directory + "\\" + sub->name;
        if (const Material* m = materials.Find(name.c_str())) sub->material.flags = m->flags;
    }
    return ok;
}

void MdlMesh::BindTextures(const std::string& directory)
{
    for (const auto& sub : subMeshes) {
        const std::string name = directory + "\\" + sub->name;
        // The old texture goes back first, so binding again does not leave a reference behind.
        sub->material.ReleaseTexture();
        sub->material.texture = textureRegistry.Acquire(0, name.c_str());
        sub->material.flags = 0;
    }
    LoadPendingRegistryTextures();
}

bool MdlMesh::ReadFile(Stream& stream)
{
    // Clear also empties fileName, which is why Load sets it after the reading.
    Clear();
    error_.clear();
    char magic[4] = {};
    stream.Read(magic, 4);
    if (!stream.IsOk() || std::memcmp(magic, kMagic, 4) != 0) {
        error_ = "not an MDL2 file";
        return false;
    }
    float box[6];
    // These six words must be consumed to reach the count, though their values are not used.
    ReadWords(stream, box, 6);
    std::int32_t count = 0;
    ReadWords(stream, &count, 1);
    if (!stream.IsOk()) {
        error_ = "header cut short";
        return false;
    }
    // Each record takes at least kHeaderBytes, so a count above this quotient cannot be true and
    // would only make the reserve below huge.
    if (count < 0 ||
        static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(stream.Remaining()) / MdlSubMesh::kHeaderBytes) {
        error_ = "sub-mesh count " + std::to_string(count) + " does not fit the file";
        return false;
    }

    // The stored header box is replaced by the union of the sub-mesh boxes.
    Vector3 lo(1e15f, 1e15f, 1e15f), hi(-1e15f, -1e15f, -1e15f);
    // Records are collected in a local list, so a failure in a later one frees the earlier ones
    // and leaves the mesh empty.
    std::vector<std::unique_ptr<MdlSubMesh>> read;
    read.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto sub = std::make_unique<MdlSubMesh>();
        if (!sub->Read(stream, &error_)) {
            // The number in the message is the record's place in the file, not its later index in
            // subMeshes.
            error_ = "sub-mesh " + std::to_string(i) + ": " + error_;
            return false; // nothing of a refused file is kept
        }
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], sub->boxMin[k]);
            hi[k] = std::max(hi[k], sub->boxMax[k]);
        }
        read.push_back(std::move(sub));
    }
    // A mesh without sub-meshes gets an empty box at the origin rather than an inverted one.
    if (count == 0) lo = hi = Vector3();
    boxMin = lo;
    boxMax = hi;
    subMeshCountStored = count;
    // The order is reversed: records 0, 1, 2 of the file become subMeshes 2, 1, 0. Code that pairs
    // sub-meshes of two meshes by index relies on both being loaded this way.
    subMeshes.assign(std::make_move_iterator(read.rbegin()), std::make_move_iterator(read.rend()));
    return true;
}

// One blended sub-mesh is enough to make the whole mesh count as transparent.
bool MdlMesh::IsTransparent() const
{
    for (const auto& sub : subMeshes)
        if (sub->material.flags & kMaterialBlend) return true;
    return false;
}

// ---------------------------------------------------------------- vertex copies

bool MdlVertexCopy::Resize(int n)
{
    if (n < 0) n = 0;
    // A copy that already has the right size keeps its memory and its old positions, so callers
    // must overwrite every element. A negative size is taken as 0.
    if (positions.size() != static_cast<std::size_t>(n)) positions.assign(static_cast<std::size_t>(n), Vector3());
    return true;
}

// Copies the first frame only, because just the first vertexCount positions of each sub-mesh are
// taken.
void CopyVertices(MdlVertexCopies& copies, const MdlMesh& mesh)
{
    copies.resize(mesh.subMeshes.size());
    for (std::size_t i = 0; i < mesh.subMeshes.size(); ++i) {
        const MdlSubMesh& sub = *mesh.subMeshes[i];
        MdlVertexCopy& copy = copies[i];
        copy.Resize(sub.vertexCount);
        std::copy_n(sub.positions.begin(), sub.vertexCount, copy.positions.begin());
        copy.boxMin = sub.boxMin;
        copy.boxMax = sub.boxMax;
    }
}

// The result has the structure of mesh a; b only supplies targets. With t 0 it equals a, and a
// coordinate going from 2 to 6 with t 0.25 becomes 3.
void InterpolateVertices(MdlVertexCopies& copies, const MdlMesh& a, const MdlMesh& b, float t)
{
    copies.resize(a.subMeshes.size());
    auto lerp = [t](const Vector3& p, const Vector3& q) { return p + (q - p) * t; };
    for (std::size_t i = 0; i < a.subMeshes.size(); ++i) {
        const MdlSubMesh& sa = *a.subMeshes[i];
        MdlVertexCopy& copy = copies[i];
        copy.Resize(sa.vertexCount);
        const MdlSubMesh* sb = i < b.subMeshes.size() ? b.subMeshes[i].get() : nullptr;
        // A sub-mesh that b lacks, or holds with fewer vertices, cannot be blended without reading
        // past its end, so it keeps the pose and box of a.
        if (!sb || sb->vertexCount < sa.vertexCount) {
            std::copy_n(sa.positions.begin(), sa.vertexCount, copy.positions.begin());
            copy.boxMin = sa.boxMin;
            copy.boxMax = sa.boxMax;
            continue;
        }
        for (int v = 0; v < sa.vertexCount; ++v)
            copy.positions[static_cast<std::size_t>(v)] = lerp(sa.Position(v), sb->Position(v));
        copy.boxMin = lerp(sa.boxMin, sb->boxMin);
        copy.boxMax = lerp(sa.boxMax, sb->boxMax);
    }
}

// ---------------------------------------------------------------- writing

namespace {

void PutWord(std::string& out, std::uint32_t w)
{
    // The lowest byte goes out first whatever the machine's byte order: 0x12345678 is written as
    // 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xFFu));
}

void PutFloat(std::string& out, float f) { PutWord(out, std::bit_cast<std::uint32_t>(f)); }

void PutVector(std::string& out, const Vector3& v)
{
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}

} // namespace

// Works in two passes, because the header box precedes the records: the first finds each sub-mesh
// box and their union, the second writes. Records keep the given order, so reading the text back
// through ReadFile yields the sub-meshes reversed.
std::string WriteMdl2(const std::vector<MdlSubMeshData>& subMeshes, const Vector3* headerMin, const Vector3* headerMax)
{
    std::vector<std::pair<Vector3, Vector3>> boxes;
    Vector3 lo(1e15f, 1e15f, 1e15f), hi(-1e15f, -1e15f, -1e15f);
    for (const MdlSubMeshData& s : subMeshes) {
        Vector3 bmin = s.boxMin, bmax = s.boxMax;
        if (s.autoBox) {
            // The box starts inverted so that the first vertex replaces both corners; with no
            // vertices it would stay that way, hence the reset to the origin below.
            bmin.Set(1e15f, 1e15f, 1e15f);
            bmax.Set(-1e15f, -1e15f, -1e15f);
            const int v = s.VertexCount();
            for (int i = 0; i < v; ++i)
                for (int k = 0; k < 3; ++k) {
                    bmin[k] = std::min(bmin[k], s.positions[static_cast<std::size_t>(i)][k]);
                    bmax[k] = std::max(bmax[k], s.positions[static_cast<std::size_t>(i)][k]);
                }
            if (v == 0) bmin = bmax = Vector3();
        }
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], bmin[k]);
            hi[k] = std::max(hi[k], bmax[k]);
        }
        boxes.emplace_back(bmin, bmax);
    }
    if (subMeshes.empty()) lo = hi = Vector3();

    // The length is given so that just the four letters are written, without a terminating zero.
    std::string out("MDL2", 4);
    // A caller's box replaces the union in the header only; the boxes in the records are not
    // changed, and ReadFile rebuilds its box from those.
    PutVector(out, headerMin ? *headerMin : lo);
    PutVector(out, headerMax ? *headerMax : hi);
    PutWord(out, static_cast<std::uint32_t>(subMeshes.size()));
    for (std::size_t n = 0; n < subMeshes.size(); ++n) {
        const MdlSubMeshData& s = subMeshes[n];
        // A name always fills kNameUnits units: a shorter one is padded with zeros and a longer
        // one is cut. The letter A becomes the bytes 41 00.
        for (std::size_t i = 0; i < MdlSubMesh::kNameUnits; ++i) {
            const char c = i < s.name.size() ? s.name[i] : '\0';
            out.push_back(c);
            out.push_back('\0');
        }
        PutVector(out, boxes[n].first);
        PutVector(out, boxes[n].second);
        const int v = s.VertexCount();
        PutWord(out, static_cast<std::uint32_t>(v));
        PutWord(out, static_cast<std::uint32_t>(s.indices.size()));
        PutWord(out, static_cast<std::uint32_t>(s.uvSets.size()));
        PutWord(out, static_cast<std::uint32_t>(s.frameCount));
        for (const Vector3& p : s.positions) PutVector(out, p);
        // The reader expects as many normals as positions, so missing ones are filled with +Z.
        for (std::size_t i = 0; i < s.positions.size(); ++i)
            PutVector(out, i < s.normals.size() ? s.normals[i] : Vector3(0.0f, 0.0f, 1.0f));
        // Each set must come out at exactly two floats per vertex; a short set is filled with 0
        // and a long one is cut.
        for (const auto& set : s.uvSets)
            for (std::size_t i = 0; i < static_cast<std::size_t>(v) * 2; ++i)
                PutFloat(out, i < set.size() ? set[i] : 0.0f);
        // A vertex without a colour gets all bits set, which is opaque white.
        for (int i = 0; i < v; ++i)
            PutWord(out, static_cast<std::size_t>(i) < s.colours.size() ? s.colours[static_cast<std::size_t>(i)]
                                                                        : 0xFFFFFFFFu);
        for (std::uint32_t index : s.indices) PutWord(out, index);
    }
    return out;
}

// Corners are not shared between faces, since each face needs its own normal and UVs; the box
// therefore has 24 vertices and 36 indices.
MdlSubMeshData MakeBoxSubMesh(const std::string& name, const Vector3& lo, const Vector3& hi)
{
    MdlSubMeshData s;
    s.name = name;
    // Each face: outward normal and its four corners, counter-clockwise seen from outside.
    const struct Face {
        Vector3 normal;
        Vector3 c[4];
    } faces[6] = {
        {{1, 0, 0}, {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}},
        {{-1, 0, 0}, {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}},
        {{0, 1, 0}, {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}},
        {{0, -1, 0}, {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}},
        {{0, 0, 1}, {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}},
        {{0, 0, -1}, {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}},
    };
    s.uvSets.emplace_back();
    for (const Face& face : faces) {
        // base is the face's first vertex. The third face starts at 8, so its two triangles are 8
        // 9 10 and 8 10 11.
        const std::uint32_t base = static_cast<std::uint32_t>(s.positions.size());
        static const float kUv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        for (int k = 0; k < 4; ++k) {
            s.positions.push_back(face.c[k]);
            s.normals.push_back(face.normal);
            s.uvSets[0].push_back(kUv[k * 2]);
            s.uvSets[0].push_back(kUv[k * 2 + 1]);
        }
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) s.indices.push_back(base + k);
    }
    return s;
}

// Uses the same corner order, UVs and triangle split as one box face. The normal is taken as given
// and not derived from the corners, so the caller has to make the two agree.
MdlSubMeshData MakeQuadSubMesh(const std::string& name, const Vector3 corners[4], const Vector3& normal)
{
    MdlSubMeshData s;
    s.name = name;
    s.uvSets.emplace_back(std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0});
    for (int k = 0; k < 4; ++k) {
        s.positions.push_back(corners[k]);
        s.normals.push_back(normal);
    }
    s.indices = {0, 1, 2, 0, 2, 3};
    return s;
}
