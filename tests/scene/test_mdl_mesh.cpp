// The MDL2 reader, writer and vertex copies: what a file holds arrives in the mesh in list order,
// and every malformed file is refused whole with a reason, without reading past its end or
// allocating what it claims.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "SceneTestUtil.h"
#include "core/io/Stream.h"
#include "scene/MdlMesh.h"

using scenetest::Box;
using scenetest::ExpectNear;
using scenetest::ReadMdl;

namespace {

// Offsets inside the first sub-mesh record of a file.
constexpr std::size_t kFirstRecord = 32;
// The four counts are consecutive 32-bit words, at 184, 188, 192 and 196 in the file. They must
// follow any change to the record layout.
constexpr std::size_t kVertexCount = kFirstRecord + 152;
constexpr std::size_t kIndexCount = kFirstRecord + 156;
constexpr std::size_t kUvCount = kFirstRecord + 160;
constexpr std::size_t kFrameCount = kFirstRecord + 164;

// Stores the value with its low byte first, so 5 becomes 05 00 00 00. The string must already
// reach offset + 4, as the writes are not bounds-checked.
void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A small valid sub-mesh. Its normals have lengths 2, 3 and 4, so a reader that skips normalising
// them is noticed. The UV set is a flat list of u, v pairs, which gives vertex 1 the pair (1, 0).
MdlSubMeshData Triangle(const std::string& name)
{
    MdlSubMeshData s;
    s.name = name;
    s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    s.normals = {{0, 0, 2}, {0, 0, 3}, {0, 0, 4}};
    s.uvSets.push_back({0, 0, 1, 0, 0, 1});
    s.indices = {0, 1, 2};
    return s;
}

} // namespace

TEST(MdlMesh, SubMeshesArriveInReverseFileOrderWithTheirContent)
{
    MdlSubMeshData a = Box("textures\\a.tga", {0, 0, 0}, {1, 1, 1});
    MdlSubMeshData b = Triangle("b.tga");
    MdlSubMeshData c = Box("c.tga", {-5, 2, 3}, {-4, 6, 9});
    c.colours.assign(24, 0x11223344u);
    // A header box far larger than the content, so that keeping it instead of computing the union
    // would show.
    const Vector3 bogusMin(-100, -100, -100), bogusMax(100, 100, 100);
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({a, b, c}, &bogusMin, &bogusMax))) << mesh.Error();

    ASSERT_EQ(mesh.SubMeshCount(), 3);
    EXPECT_EQ(mesh.subMeshCountStored, 3);
    // Written as a, b, c, the sub-meshes arrive as c, b, a; index 0 is the last one in the file.
    EXPECT_EQ(mesh.subMeshes[0]->name, "c.tga");
    EXPECT_EQ(mesh.subMeshes[1]->name, "b.tga");
    EXPECT_EQ(mesh.subMeshes[2]->name, "a.tga"); // the file-name part of "textures\a.tga"

    const MdlSubMesh& box = *mesh.subMeshes[0];
    // Six faces with four vertices each make 24, and two triangles per face make 36 indices.
    EXPECT_EQ(box.vertexCount, 24);
    EXPECT_EQ(box.indexCount, 36);
    EXPECT_EQ(box.uvSetCount, 1);
    EXPECT_EQ(box.frameCount, 1);
    EXPECT_EQ(box.colours[7], 0x11223344u);
    ExpectNear(box.boxMin, {-5, 2, 3});
    ExpectNear(box.boxMax, {-4, 6, 9});
    // The header box is replaced by the union of the sub-mesh boxes.
    ExpectNear(mesh.boxMin, {-5, 0, 0});
    // The x limits come from different boxes: -5 from c, and 1 from a and the triangle. The upper
    // y and z, 6 and 9, come from c.
    ExpectNear(mesh.boxMax, {1, 6, 9});

    const MdlSubMesh& tri = *mesh.subMeshes[1];
    ExpectNear(tri.Normal(1), {0, 0, 1}); // frame-0 normals are unit length
    // Entry 2 of the flat list is the u of vertex 1.
    EXPECT_FLOAT_EQ(tri.uvs[0][2], 1.0f);
    // A UV set that the file lacks still has its slot, with nothing in it.
    EXPECT_TRUE(tri.uvs[1].empty());
    EXPECT_EQ(tri.indices, (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST(MdlMesh, OnlyFrameZeroNormalsAreNormalisedAndEveryFrameIsKept)
{
    MdlSubMeshData s = Triangle("two");
    // Frames lie one after the other in the same arrays: with three vertices, vertex v of frame 1
    // is at 3 + v.
    s.frameCount = 2;
    s.positions.insert(s.positions.end(), {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
    s.normals.insert(s.normals.end(), {{0, 0, 7}, {0, 0, 7}, {0, 0, 7}});
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({s}))) << mesh.Error();
    const MdlSubMesh& sub = *mesh.subMeshes[0];
    ASSERT_EQ(sub.positions.size(), 6u);
    ExpectNear(sub.normals[2], {0, 0, 1});
    // The first normal of frame 1 keeps its stored length of 7, so code that needs unit normals
    // cannot assume them past frame 0.
    ExpectNear(sub.normals[3], {0, 0, 7});
    // Index 4 is vertex 1 of frame 1.
    ExpectNear(sub.positions[4], {1, 0, 5});
}

TEST(MdlMesh, NamesAreCutTo63CharactersAndZeroNormalsStayZero)
{
    // One character over the limit, so exactly one is dropped.
    MdlSubMeshData s = Triangle(std::string(64, 'n'));
    // Dividing by the length of this normal would be 0 / 0 and give NaN, so the reader has to
    // leave it alone.
    s.normals[0] = Vector3();
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({s})));
    EXPECT_EQ(mesh.subMeshes[0]->name, std::string(63, 'n'));
    const Vector3 n = mesh.subMeshes[0]->Normal(0);
    EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
    ExpectNear(n, {0, 0, 0});
}

TEST(MdlMesh, AFileWithoutSubMeshesHasAnEmptyBoxNotAnInvertedOne)
{
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({})));
    EXPECT_EQ(mesh.SubMeshCount(), 0);
    // With no box to unite, a running minimum and maximum would keep their starting values; zeros
    // are expected instead.
    ExpectNear(mesh.boxMin, {0, 0, 0});
    ExpectNear(mesh.boxMax, {0, 0, 0});
}

TEST(MdlMesh, EveryTruncationOfAValidFileIsRefused)
{
    const std::string bytes = WriteMdl2({Triangle("a"), Box("b", {0, 0, 0}, {1, 1, 1})});
    // Cuts fall inside the header, between records and inside the second sub-mesh, where the first
    // one may already have been read; even then the mesh must end up empty.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        MdlMesh mesh;
        EXPECT_FALSE(ReadMdl(mesh, bytes.substr(0, n))) << "length " << n;
        EXPECT_EQ(mesh.SubMeshCount(), 0) << "length " << n;
        EXPECT_FALSE(mesh.Error().empty());
    }
    MdlMesh whole;
    // The full length is accepted, so the refusals above come from the missing bytes and not from
    // the content.
    EXPECT_TRUE(ReadMdl(whole, bytes));
}

TEST(MdlMesh, MalformedRecordsAreRefusedWithAReason)
{
    const std::string good = WriteMdl2({Triangle("a")});
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        const char* reason;
    };
    // Offset 28 is the last word of the 32-byte header, the sub-mesh count. 0xFFFFFFFF is -1 when
    // read as signed. 0x40000000 indices of four bytes would take 2^32 bytes, a size that wraps to
    // 0 in 32-bit arithmetic, so the comparison with the file length must be made without that
    // wrap.
    const Case cases[] = {
        {"magic", 0, 0x334C444Du /* "MDL3" */, "not an MDL2 file"},
        {"negative sub-mesh count", 28, 0xFFFFFFFFu, "does not fit"},
        {"huge sub-mesh count", 28, 0x7FFFFFFFu, "does not fit"},
        {"negative vertex count", kVertexCount, 0xFFFFFFFFu, "negative"},
        {"huge vertex count", kVertexCount, 0x7FFFFFFFu, "more data than the file holds"},
        {"huge index count", kIndexCount, 0x40000000u, "more data than the file holds"},
        {"five UV sets", kUvCount, 5, "UV sets"},
        {"no frame", kFrameCount, 0, "no frame"},
        {"huge frame count", kFrameCount, 0x7FFFFFFFu, "more data than the file holds"},
    };
    for (const Case& c : cases) {
        // Each case starts from the good bytes and alters a single word, so the reason given can
        // only concern that word.
        std::string bytes = good;
        PutWord(bytes, c.offset, c.value);
        MdlMesh mesh;
        EXPECT_FALSE(ReadMdl(mesh, bytes)) << c.what;
        EXPECT_NE(mesh.Error().find(c.reason), std::string::npos) << c.what << ": " << mesh.Error();
        EXPECT_EQ(mesh.SubMeshCount(), 0) << c.what;
    }
}

TEST(MdlMesh, IndicesAtOrPastTheVertexCountOrBeyond16BitsAreRefused)
{
    // With three vertices, 3 is the first bad index. 65537 cut to 16 bits would be 1 and look
    // valid, so the check must come before the narrowing. 0xFFFFFFFF would pass a signed
    // comparison as -1.
    for (std::uint32_t bad : {3u, 4u, 65536u + 1u, 0xFFFFFFFFu}) {
        MdlSubMeshData s = Triangle("a");
        s.indices[1] = bad;
        MdlMesh mesh;
        EXPECT_FALSE(ReadMdl(mesh, WriteMdl2({s}))) << bad;
        EXPECT_NE(mesh.Error().find("out of range"), std::string::npos) << mesh.Error();
    }
    MdlSubMeshData ok = Triangle("a");
    // 2 is the highest valid index. A triangle that uses one vertex three times is accepted,
    // because only the range is checked.
    ok.indices = {2, 2, 2};
    MdlMesh mesh;
    EXPECT_TRUE(ReadMdl(mesh, WriteMdl2({ok})));
}

TEST(MdlMesh, ARefusedSecondReadLeavesNoSubMeshOfTheFirst)
{
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({Triangle("a")})));
    std::string bad = WriteMdl2({Triangle("b")});
    // One byte short, so the failure comes after nearly all of the file is there. The sub-mesh
    // from the first read must be gone as well.
    bad.resize(bad.size() - 1);
    EXPECT_FALSE(ReadMdl(mesh, bad));
    EXPECT_EQ(mesh.SubMeshCount(), 0);
}

TEST(MdlMesh, TransparencyFollowsTheBlendBitOfAnySubMesh)
{
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({Triangle("a"), Triangle("b")})));
    EXPECT_FALSE(mesh.IsTransparent());
    // Flags that are not zero do not make a mesh transparent by themselves. The value set next
    // shares no bit with this one.
    mesh.subMeshes[1]->material.flags = 0x40000002u;
    EXPECT_FALSE(mesh.IsTransparent());
    // One sub-mesh of the two is enough to make the whole mesh transparent.
    mesh.subMeshes[1]->material.flags = 0x80560000u;
    EXPECT_TRUE(mesh.IsTransparent());
}

TEST(MdlVertexCopies, CopyAndInterpolateFollowTheFirstMeshAndItsSubMeshes)
{
    MdlMesh a, b, one;
    ASSERT_TRUE(ReadMdl(a, WriteMdl2({Box("x", {0, 0, 0}, {2, 2, 2}), Triangle("t")})));
    // Same box moved by 10 along x, so a blend at t lies 10 * t from the first mesh.
    ASSERT_TRUE(ReadMdl(b, WriteMdl2({Box("x", {10, 0, 0}, {12, 2, 2}), Triangle("t")})));
    ASSERT_TRUE(ReadMdl(one, WriteMdl2({Triangle("t")})));

    MdlVertexCopies copies;
    CopyVertices(copies, a);
    ASSERT_EQ(copies.size(), 2u);
    // Reversed file order puts the box at index 1 and the triangle at index 0.
    EXPECT_EQ(copies[1].VertexCount(), 24);
    // A copied position is three floats, 12 bytes.
    EXPECT_EQ(copies[1].ByteSize(), 24u * 12u);
    ExpectNear(copies[1].positions[0], a.subMeshes[1]->Position(0));

    for (float t : {0.0f, 0.5f, 1.0f}) {
        // Every call blends from the meshes themselves, not from the previous result. At t = 0.5
        // the box runs from 5 to 7 in x.
        InterpolateVertices(copies, a, b, t);
        ExpectNear(copies[1].positions[5], a.subMeshes[1]->Position(5) + Vector3(10.0f * t, 0, 0));
        ExpectNear(copies[1].boxMin, {10.0f * t, 0, 0});
        ExpectNear(copies[1].boxMax, {2 + 10.0f * t, 2, 2});
    }
    // A second mesh with fewer sub-meshes or vertices leaves those copies unblended.
    InterpolateVertices(copies, a, one, 0.5f);
    // The other mesh has no sub-mesh 1, so this copy goes back to the first mesh's positions,
    // although the loop left it shifted by 10.
    ExpectNear(copies[1].positions[5], a.subMeshes[1]->Position(5));
    // A mesh of fewer sub-meshes drops the surplus copies.
    CopyVertices(copies, one);
    EXPECT_EQ(copies.size(), 1u);
}
