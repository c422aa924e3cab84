// Collision solids: the file, the models over Bullet, the segment test and the script functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CDOTestUtil.h"
#include "TestUtil.h"
#include "core/io/Stream.h"
#include "core/script/HostTestUtil.h"
#include "location/CDO.h"
#include "location/CollisionModel.h"
#include "location/SolidEditor.h"

namespace {

using cdotest::Box;

// Compares component by component within 0.001, because hit points are computed in floating point
// and rarely match exactly.
void ExpectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

// Serialises the list through a real file in a temporary directory and returns the raw bytes. The
// stream is closed before the file is read back, so that everything written has reached it.
std::string Bytes(const CDOList& list)
{
    testutil::TempDir dir;
    FileStream f;
    const std::string path = (dir / "out.cdo").string();
    EXPECT_EQ(f.OpenEnginePath(path.c_str(), 'c'), kStreamOk);
    list.Write(f);
    f.Close();
    return testutil::ReadFile(path);
}

// Parses the bytes straight from memory, so a test can patch or cut them without touching the
// disk. The result is the verdict of Read itself; error may stay null when the message does not
// matter.
bool ReadBytes(CDOList& list, const std::string& bytes, std::string* error = nullptr)
{
    FileStream f;
    f.OpenMemory(bytes.data(), bytes.size());
    return list.Read(f, error);
}

TEST(CDOFile, WriteThenReadGivesTheSameSolids)
{
    CDOList out;
    out.solids.push_back(Box(0, 0, 0, 10, 10, "door"));
    out.solids.push_back(Box(20, 1, 0, 5, 3));
    // The two flags get opposite values, so writing or reading them in the wrong order would show
    // up in the comparison below.
    out.solids[1]->bottomCap = true;
    out.solids[1]->topCap = false;
    const std::string bytes = Bytes(out);
    // Every record carries the name flag; the unnamed one stores just the zero byte.
    std::int32_t first = 0;
    // The first four bytes hold the number of solids, so the first record's side word starts at
    // offset 4. It packs the side edge count, 8 for a box, together with the name flag.
    std::memcpy(&first, bytes.data() + 4, 4);
    EXPECT_EQ(first, 8 | CDO::kNameFlag);
    // An empty name is stored with length 1, since the length counts the terminator: four
    // little-endian bytes 01 00 00 00, then the single zero byte. The explicit 5 keeps the
    // embedded zeros in the expected string.
    EXPECT_EQ(bytes.substr(bytes.size() - 5), std::string("\x01\x00\x00\x00\x00", 5));

    CDOList in;
    std::string error;
    ASSERT_TRUE(ReadBytes(in, bytes, &error)) << error;
    ASSERT_EQ(in.solids.size(), 2u);
    // Compares field by field, including the raw index and vertex arrays, so nothing may be
    // reordered or rounded on the way through the file.
    for (std::size_t i = 0; i < 2; ++i) {
        const CDO& a = *out.solids[i];
        const CDO& b = *in.solids[i];
        EXPECT_EQ(a.sideEdges, b.sideEdges);
        EXPECT_EQ(a.capEdges, b.capEdges);
        EXPECT_EQ(a.capTriangles, b.capTriangles);
        EXPECT_EQ(a.bottom, b.bottom);
        EXPECT_EQ(a.top, b.top);
        EXPECT_EQ(a.bottomCap, b.bottomCap);
        EXPECT_EQ(a.topCap, b.topCap);
        EXPECT_EQ(a.name, b.name);
        EXPECT_FALSE(b.disabled);
    }
}

TEST(CDOFile, RecordWithoutTheNameFlagHasNoName)
{
    CDOList out;
    out.solids.push_back(Box(0, 0, 0, 1, 1, "named"));
    std::string bytes = Bytes(out);
    // A bare 8 is the same side edge count with the name flag absent. The reader must then expect
    // the record to end after the caps, which is why the name bytes are cut off as well.
    const std::int32_t plain = 8;
    std::memcpy(bytes.data() + 4, &plain, 4);
    bytes.resize(bytes.size() - 4 - 6); // drop the name length and "named\0"
    CDOList in;
    std::string error;
    ASSERT_TRUE(ReadBytes(in, bytes, &error)) << error;
    EXPECT_EQ(in.solids[0]->name, "");
}

TEST(CDOFile, DamagedFilesAreRefusedAndTheListKept)
{
    // One solid with a one-letter name gives a file of 160 bytes. Each case below damages a copy
    // of it in one place, so the offsets hold only for this box and this name.
    CDOList out;
    out.solids.push_back(Box(0, 0, 0, 10, 10, "a"));
    const std::string good = Bytes(out);
    // Offsets: count 0, side word 4, side edges 8..23, cap edge count 24, 28..31, cap triangle
    // count 32, 36..47, bottom count 48, 52..99, top count 100, 104..151, caps 152, 153,
    // name length 154, name 158..159.
    auto i32 = [&](std::size_t at, std::int32_t v) {
        std::string s = good;
        std::memcpy(s.data() + at, &v, 4);
        return s;
    };
    // Index entries are 16 bits wide, unlike the 32-bit counts: the 8 side entries fill the 16
    // bytes from offset 8, and the 6 cap triangle entries fill the 12 bytes from offset 36.
    auto i16 = [&](std::size_t at, std::int16_t v) {
        std::string s = good;
        std::memcpy(s.data() + at, &v, 2);
        return s;
    };
    // Vertices take 12 bytes each from offset 52, so offset 56 is the second component of the
    // first bottom vertex.
    const float nan = std::nanf("");
    std::string nanVertex = good;
    std::memcpy(nanVertex.data() + 56, &nan, 4);
    std::string unterminated = good;
    unterminated.back() = 'x';
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the side edges", good.substr(0, 12)},
        {"cut in the vertices", good.substr(0, 70)},
        {"cut before the caps", good.substr(0, 152)},
        {"cut in the name", good.substr(0, 159)},
        {"huge solid count", i32(0, 0x7fffffff)},
        {"negative solid count", i32(0, -1)},
        {"huge side count", i32(4, CDO::kNameFlag | 0x0fffffff)},
        {"negative side count", i32(4, static_cast<std::int32_t>(0x80000008u))},
        {"odd side count", i32(4, CDO::kNameFlag | 7)},
        {"cap triangles not in threes", i32(32, 5)},
        {"top and bottom counts differ", i32(100, 3)},
        {"side index past the vertices", i16(8, 4)},
        {"negative cap index", i16(36, -1)},
        {"name length 0", i32(154, 0)},
        {"name length 33", i32(154, 33)},
        {"name not terminated", unterminated},
        {"vertex not a number", nanVertex},
    };
    // The same list goes through every case and starts with a solid of its own. A failed read must
    // leave that solid in place, so a reader that cleared or filled the list before checking the
    // input would fail here.
    CDOList list;
    list.solids.push_back(Box(1, 2, 3, 4, 5, "kept"));
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadBytes(list, c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        ASSERT_EQ(list.solids.size(), 1u) << c.what;
        EXPECT_EQ(list.solids[0]->name, "kept") << c.what;
    }
    // More than 32767 vertices cannot be indexed by the 16-bit arrays.
    CDOList big;
    // Bottom and top have equal counts and there are no indices, so neither a count mismatch nor a
    // bad index can be the cause of the refusal.
    auto s = std::make_unique<CDO>();
    s->bottom.assign(32768, Vector3());
    s->top = s->bottom;
    big.solids.push_back(std::move(s));
    EXPECT_FALSE(ReadBytes(list, Bytes(big)));
}

// ---------------------------------------------------------------- segment tests

TEST(CDORayTest, CapsWallsAndSwitchingOff)
{
    // Both points share x 3 and z 4, inside the box's 0 to 10 footprint, so the vertical segment
    // can meet only caps and never a wall. The spot also lies off both diagonals of the square,
    // away from an edge shared by two cap triangles.
    const Vector3 above(3, 50, 4), below(3, -50, 4);
    const struct {
        const char* what;
        bool bottomCap, topCap;
        Vector3 from, to;
        bool hits;
        Vector3 point;
    } cases[] = {
        {"down through the top cap", false, true, above, below, true, {3, 10, 4}},
        {"down, no top cap: the bottom cap", true, false, above, below, true, {3, 0, 4}},
        {"down, no caps: walls only", false, false, above, below, false, {}},
        {"up from below with both caps", true, true, below, above, true, {3, 0, 4}},
        {"sideways into a wall", false, false, {-10, 5, 5}, {20, 5, 5}, true, {0, 5, 5}},
        {"short of the wall", true, true, {-10, 5, 5}, {-1, 5, 5}, false, {}},
        {"zero length", true, true, {5, 5, 5}, {5, 5, 5}, false, {}},
    };
    for (const auto& c : cases) {
        CDOList list;
        list.solids.push_back(Box(0, 0, 0, 10, 10));
        list.solids[0]->bottomCap = c.bottomCap;
        list.solids[0]->topCap = c.topCap;
        list.BuildCollisionModels();
        // Starts far from any expected point, so a hit reported without filling in the point is
        // noticed.
        Vector3 hit(-99, -99, -99);
        EXPECT_EQ(list.RayTest(c.from, c.to, &hit, true), c.hits) << c.what;
        if (c.hits) ExpectNear(hit, c.point);
        // With a single solid the nearest hit and any hit must agree on yes or no, and a null
        // point is allowed.
        EXPECT_EQ(list.RayTest(c.from, c.to, nullptr, false), c.hits) << c.what;
    }
}

TEST(CDORayTest, NearestOfTwoAndDisabledAndCapOnly)
{
    CDOList list;
    list.solids.push_back(Box(0, 0, 0, 10, 10));   // farther from the start
    list.solids.push_back(Box(-20, 0, 0, 10, 10)); // nearer
    auto capOnly = Box(-40, 0, 0, 10, 10);
    capOnly->sideEdges.clear(); // caps alone are never tested
    list.solids.push_back(std::move(capOnly));
    list.BuildCollisionModels();
    // A solid without side edges gets no model. It starts at x -40, closest to the ray's start,
    // yet the nearest hit below is at -20.
    EXPECT_EQ(list.solids[2]->colModel, nullptr);

    const Vector3 from(-60, 5, 5), to(60, 5, 5);
    Vector3 hit;
    ASSERT_TRUE(list.RayTest(from, to, &hit, true));
    ExpectNear(hit, Vector3(-20, 5, 5));
    ASSERT_TRUE(list.RayTest(from, to, &hit, false)); // the first solid in list order, any of its walls
    EXPECT_TRUE(std::fabs(hit.x) < 1e-3f || std::fabs(hit.x - 10) < 1e-3f) << hit.x;

    // The flag is looked at when the ray is tested: switching a solid off takes effect without
    // building the models again.
    list.solids[1]->disabled = true;
    ASSERT_TRUE(list.RayTest(from, to, &hit, true));
    ExpectNear(hit, Vector3(0, 5, 5));
    list.solids[0]->disabled = true;
    EXPECT_FALSE(list.RayTest(from, to, &hit, true));
}

TEST(CDORayTest, HitsBeyondTheLimitAreNotCountedWithoutAPoint)
{
    CDOList list;
    // The near wall is 2,000,000 units from the ray's start. The nearest search starts from a
    // limit smaller than that, so it reports no hit and leaves the caller's point untouched.
    list.solids.push_back(Box(2000000, 0, 0, 10, 10));
    list.BuildCollisionModels();
    Vector3 hit(7, 7, 7);
    EXPECT_FALSE(list.RayTest(Vector3(0, 5, 5), Vector3(3000000, 5, 5), &hit, true));
    EXPECT_EQ(hit, Vector3(7, 7, 7));
    // Without nearest the first hit is the answer, however far.
    EXPECT_TRUE(list.RayTest(Vector3(0, 5, 5), Vector3(3000000, 5, 5), &hit, false));
    // Either wall, at 2000000 or 2000010, is a valid answer. The margin of one unit allows for
    // rounding, since neighbouring floats at this size are already 0.125 apart.
    EXPECT_TRUE(hit.x > 1999999.0f && hit.x < 2000011.0f) << hit.x;
}

TEST(CollisionModelTest, EmptyModelNeverHits)
{
    CollisionModel m;
    // Finalize reports failure when no triangles were added, and a ray test after that must still
    // answer quietly with no hit.
    EXPECT_FALSE(m.Finalize());
    EXPECT_FALSE(m.RayTest(Vector3(), Vector3(1, 0, 0), 0, 10, true));
}

// ---------------------------------------------------------------- script functions

class CDOScripts : public scripttest::ScriptFixture {
protected:
    CDOScripts() : cwd_(dir_.path()) {}
    void SetUp() override
    {
        ScriptFixture::SetUp();
        RegisterCDOBindings(L);
        // The list and the file name are globals that outlive a test, so they are reset both here
        // and in TearDown.
        cdoList.Clear();
        cdoFileName.clear();
        CDOList file;
        file.solids.push_back(Box(0, 0, 0, 10, 10, "gate"));
        file.solids.push_back(Box(0, 0, 0, 10, 10, "gate")); // same name: only the first counts
        file.solids.push_back(Box(40, 0, 0, 10, 20, "tower"));
        testutil::WriteFile(dir_ / "data" / "solids.cdo", Bytes(file));
    }
    void TearDown() override
    {
        cdoList.Clear();
        cdoFileName.clear();
        ScriptFixture::TearDown();
    }
    // Must stay declared before cwd_: members are constructed in declaration order, so the
    // directory exists when its path is passed on, and they are destroyed in reverse, so cwd_ goes
    // first.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

TEST_F(CDOScripts, RayHitsAtTheComputedPointAndMissesOnceSwitchedOff)
{
    // The four backslashes become two in the script text and one in the script's string, which
    // gives the name checked below.
    ASSERT_EQ(Run("CDOLoad('data\\\\solids.cdo')"), 0);
    EXPECT_EQ(cdoList.solids.size(), 3u);
    EXPECT_EQ(cdoFileName, "data\\solids.cdo");
    // The tower covers x 40 to 50 and z 0 to 10 and is 20 high, so a ray straight down at x 45, z
    // 5 meets its top at y 20.
    ASSERT_EQ(Run("p = CDORayCol({x = 45, y = 100, z = 5}, {x = 45, y = -100, z = 5})"
                  "hx, hy, hz = p.x, p.y, p.z"),
              0);
    EXPECT_NEAR(Number("hx"), 45.0, 1e-3);
    EXPECT_NEAR(Number("hy"), 20.0, 1e-3);
    EXPECT_NEAR(Number("hz"), 5.0, 1e-3);
    // The ray's end may be given as a table or, as here, as three plain numbers. A switched-off
    // solid reads as nil rather than 0.
    EXPECT_EQ(Run("on = CDOGetState('tower') CDOSetState('tower', 0) off = CDOGetState('tower')"
                  "q = CDORayCol({x = 45, y = 100, z = 5}, 45, -100, 5)"),
              0);
    EXPECT_EQ(Number("on"), 1.0);
    EXPECT_TRUE(IsNil("off"));
    EXPECT_TRUE(IsNil("q"));
    // A number other than 0 and 1 also switches the solid on, and the state reads back as plain 1.
    EXPECT_EQ(Run("CDOSetState('tower', 2) again = CDOGetState('tower')"), 0);
    EXPECT_EQ(Number("again"), 1.0);

    // Two solids named alike: the first one is switched, the second still answers rays.
    EXPECT_EQ(Run("CDOSetState('gate', 0) g = CDORayCol({x = 5, y = 100, z = 5}, {x = 5, y = -100, z = 5})"), 0);
    EXPECT_TRUE(cdoList.solids[0]->disabled);
    EXPECT_FALSE(cdoList.solids[1]->disabled);
    // Both gates stand in the same place, so the ray passes through both and the second one
    // answers for the disabled first.
    EXPECT_FALSE(IsNil("g"));
    // No solid of that name: nothing happens, the state is not even read.
    EXPECT_EQ(Run("CDOSetState('nothing') n = CDOGetState('nothing')"), 0);
    EXPECT_TRUE(IsNil("n"));

    EXPECT_EQ(Run("CDOFree()"), 0);
    EXPECT_TRUE(cdoList.solids.empty());
    EXPECT_EQ(cdoFileName, "");
}

TEST_F(CDOScripts, LoadKeepsTheNameOfAMissingFileAndRefusesBadNames)
{
    ASSERT_EQ(Run("CDOLoad('data\\\\solids.cdo')"), 0);
    EXPECT_EQ(Run("CDOLoad('data\\\\new.cdo')"), 0);
    // The solids loaded before are gone even though the new file does not exist, while its name is
    // remembered; saving and reloading take no path of their own.
    EXPECT_TRUE(cdoList.solids.empty());
    EXPECT_EQ(cdoFileName, "data\\new.cdo");

    const struct {
        const char* what;
        std::string code;
    } bad[] = {
        {"not text", "CDOLoad({})"},
        {"too long", "CDOLoad(strrep('a', 300))"},
        {"outside the game directory", "CDOLoad('..\\\\..\\\\elsewhere.cdo')"},
        {"ray start not a table", "CDORayCol(1, 2, 3, 4, 5, 6)"},
        {"ray end missing", "CDORayCol({x = 1, y = 2, z = 3})"},
        {"state not a number", "CDOLoad('data\\\\solids.cdo') CDOSetState('tower', 'x')"},
        {"name not text", "CDOGetState()"},
    };
    // Each case begins with a successful load, so the error comes from the call under test and not
    // from an empty list or a leftover of the case before.
    for (const auto& c : bad) {
        ASSERT_EQ(Run("CDOLoad('data\\\\solids.cdo')"), 0);
        EXPECT_EQ(Run(c.code), kScriptRunError) << c.what;
    }
    // A bad name left the list empty.
    EXPECT_EQ(Run("CDOLoad(strrep('a', 300))"), kScriptRunError);
    EXPECT_TRUE(cdoList.solids.empty());
    EXPECT_EQ(cdoFileName, "");
}

TEST_F(CDOScripts, EditorSwitchTurnsTheSolidEditorOnAndOff)
{
    // Called without an argument the function only reports the state, nil meaning off; with a
    // number it sets it.
    ASSERT_EQ(Run("a = CDOEditor() CDOEditor(1) b = CDOEditor() CDOEditor('x') c = CDOEditor() "
                  "CDOEditor(0) d = CDOEditor()"),
              0);
    EXPECT_TRUE(IsNil("a"));
    EXPECT_EQ(Number("b"), 1.0);
    EXPECT_EQ(Number("c"), 1.0) << "a flag that is no number changes nothing";
    EXPECT_TRUE(IsNil("d"));
    EXPECT_FALSE(CDOEditor::Enabled());
}

TEST_F(CDOScripts, DamagedFileLoadsNothingAndSaysWhy)
{
    // The count promises five solids, but only two of the four bytes of the first side word
    // follow. The length 6 is needed because the text contains zero bytes.
    testutil::WriteFile(dir_ / "data" / "broken.cdo", std::string("\x05\x00\x00\x00\x08\x00", 6));
    std::string error;
    EXPECT_FALSE(LoadCDOFile("data\\broken.cdo", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(cdoList.solids.empty());
}

TEST_F(CDOScripts, EditorSaveIsAtomicAndReloadReadsItBack)
{
    std::string error;
    EXPECT_FALSE(SaveCDOFile(&error)); // nothing loaded, no name
    ASSERT_EQ(Run("CDOLoad('data\\\\solids.cdo')"), 0);
    // Drops the tower, so the two solids found after reloading prove that the save replaced the
    // original three.
    cdoList.solids.pop_back();
    ASSERT_TRUE(SaveCDOFile(&error)) << error;
    // Empties the list but leaves the file name, which the reload depends on.
    cdoList.Clear();
    ASSERT_TRUE(ReloadCDOFile(&error)) << error;
    EXPECT_EQ(cdoList.solids.size(), 2u);
    // Reloading also builds the collision models, so the solids answer rays without a further
    // call.
    ASSERT_NE(cdoList.solids[0]->colModel, nullptr);
    // No temporary file is left beside it.
    int files = 0;
    // Adds one for each regular file; the fixture put only solids.cdo here, so a leftover would
    // make the count 2.
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "data")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

} // namespace
