// Background description files: what a file makes of the Background, and the faults that stop it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BackgroundFixtures.h"
#include "FatalUtil.h"
#include "RecordingDevice.h"
#include "TestUtil.h"
#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/engine/Engine.h"
#include "core/engine/LocationsPort.h"
#include "graphics/Background.h"
#include "graphics/TextureRegistry.h"

namespace {

// Stands in for the location side of the engine, so a test can see what a Background asks of it.
// Names are copied into strings, so the pointer passed in need not outlive the call.
class RecordingHost : public LocationsPort {
public:
    void ReloadLocation(const char* name) override { locations.push_back(name); }
    void SetLocationActive(bool on) override { active.push_back(on); }
    std::vector<std::string> locations;
    std::vector<bool> active;
};

// Gives each test an empty working directory, an installed RecordingDevice of 640 x 480 and a
// fresh Background. Description files are written through Write and then loaded by the same
// relative name, because the working directory is the temporary one.
class BackgroundTest : public ::testing::Test {
protected:
    // The screen is set up with tiles of 64 x 64. The tile counts, the rounding of placements and
    // the tile size error expected below all follow from that number.
    void SetUp() override
    {
        screen.Init(64, 64);
        ports::SetLocationsPort(&host);
        bkg.dwnMargin = 0;
    }
    // The background is freed first, while the locations port, the screen and the device it may
    // refer to are still in place. The device goes last, as a member destroyed after TearDown.
    void TearDown() override
    {
        bkg.Free();
        ports::SetLocationsPort(nullptr);
        screen.Free();
    }
    void Write(const std::string& rel, const std::string& text) { testutil::WriteFile(dir.path() / rel, text); }
    // A colour bitmap and a depth image of w x h.
    void Pictures(const std::string& stem, int w, int h)
    {
        // One flat colour, so that a pixel changed by drawing stands out from the untouched ones,
        // which still read 0x336699.
        Write(stem + ".tga", bkgfix::ColourTga(w, h, [](int, int) { return 0x336699u; }));
        // A ramp: column x holds depth x, the same in every row. The _g suffix matches the name a
        // description gives as its gradient.
        Write(stem + "_g.tga", bkgfix::DepthTga(w, h, [](int x, int) { return static_cast<std::uint32_t>(x); }));
    }
    // Loads a description that is expected to fail and returns the text of the fatal error, so
    // that callers can compare the whole message with its file and line.
    std::string Fatal(const char* path)
    {
        return testutil::FatalMessage([&] { bkg.Load(path); });
    }

    // Declaration order matters here: members are destroyed in reverse, so the background goes
    // before the host and device, and the working directory is restored before the temporary
    // directory under it is removed.
    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    RecordingDevice device{8, 640, 480};
    RecordingHost host;
    Background bkg;
};

// The plane points lie at z 90 and the eye at z 100, so the near distance is 10 and the far one 10
// + 500 = 510. The range is 510 - 10 = 500, and adjustfcp 2 then takes the near distance to 8. The
// origin moves the eye from z 100 to 50.
TEST_F(BackgroundTest, APictureWithItsCameraAndDepth)
{
    Pictures("data/bkg/hall", 320, 240);
    Write("data/bkg/hall.txt",
          "// the hall\n"
          "bitmap data\\bkg\\hall.tga\n"
          "gradient \"data\\bkg\\hall_g.tga\"\n"
          "camera\n"
          "  pos 0 10 100\n"
          "  aim 0 10 0\n"
          "  fov 60\n"
          "  p0 0 0 90  p1 1 0 90\n" // the rest of a block line is ignored: p1 stays 0
          "  p1 1 0 90\n"
          "  p2 0 1 90\n"
          "  dist 500\n"
          "end\n"
          "origin 0 0 50\n"
          "scale 0\n"
          "adjustfcp 2\n");
    // Backslashes in the name must find a file that was written with forward slashes, while
    // descPath keeps the spelling it was given.
    bkg.Load("data\\bkg\\hall.txt");
    EXPECT_EQ(bkg.descPath, "data\\bkg\\hall.txt");
    EXPECT_EQ(bkg.clearColor, 0xff000000u);
    EXPECT_FALSE(bkg.locationMode);
    ASSERT_TRUE(bkg.bitmap);
    EXPECT_EQ(bkg.bitmap->format, device.displayFormat) << "converted to the display format";
    EXPECT_EQ(bkg.cs.sx, 320) << "from the bitmap";
    EXPECT_EQ(bkg.cs.sy, 240);
    EXPECT_EQ(bkg.width, 320);
    // The eye stands 10 in front of the near plane; scale 0 acts as 1; the origin shifts z.
    EXPECT_FLOAT_EQ(bkg.depthRange, 500.0f);
    EXPECT_FLOAT_EQ(bkg.cs.zNear, 8.0f) << "adjustfcp lowers the near distance after the range was taken";
    EXPECT_FLOAT_EQ(bkg.cs.zFar, 510.0f);
    EXPECT_FLOAT_EQ(bkg.cs.pos.z, 50.0f);
    // The view rectangle comes from the device, not from the 320 x 240 picture.
    EXPECT_EQ(bkg.cs.right, 640);
    EXPECT_EQ(bkg.cs.bottom, 480);
    EXPECT_TRUE(softwareBackground) << "no tile textures: the software path";
    EXPECT_FALSE(bkg.zBuf) << "a device without depth read-back drops the depth picture";
}

// A location brings no picture, so the size falls back to the 640 x 480 of the device. A file with
// neither trn nor a size is refused instead, as the fault cases show.
TEST_F(BackgroundTest, TrnLoadsALocationInstead)
{
    Write("menu.txt", "trn \"data\\locations\\town\"\nscale 2\n");
    bkg.Load("menu.txt");
    EXPECT_EQ(host.locations, std::vector<std::string>{"data\\locations\\town"});
    EXPECT_TRUE(bkg.locationMode);
    EXPECT_FALSE(bkg.bitmap);
    EXPECT_EQ(bkg.cs.sx, 640);
    EXPECT_EQ(bkg.cs.sy, 480);
    EXPECT_FLOAT_EQ(bkg.cs.scale, 2.0f);
    // Every load clears location mode again.
    Pictures("p", 8, 8);
    Write("plain.txt", "bitmap p.tga\n");
    bkg.Load("plain.txt");
    EXPECT_FALSE(bkg.locationMode);
}

// In bkgpos, 0 means the background being loaded and 1 and up mean the added ones in the order of
// their addbkg lines. Each placement starts where the one before it ends.
TEST_F(BackgroundTest, PlacementsStackBackgroundsDownwards)
{
    Pictures("a", 100, 130);
    Pictures("b", 100, 64);
    Pictures("c", 100, 10);
    Write("b.txt", "bitmap b.tga\n");
    Write("c.txt", "bitmap c.tga\n");
    Write("all.txt", "bitmap a.tga\naddbkg b.txt\naddbkg c.txt\nbkgpos 0\nbkgpos 1\nbkgpos 2\n");
    bkg.Load("all.txt");
    ASSERT_EQ(bkg.subs.size(), 2u);
    ASSERT_EQ(bkg.places.size(), 3u);
    // Placements hold plain pointers, either to the parent itself or to a background owned by
    // subs. They must not outlive subs, which is why Free has to empty both.
    EXPECT_EQ(bkg.places[0].background, &bkg);
    EXPECT_EQ(bkg.places[1].background, bkg.subs[0].get());
    EXPECT_EQ(bkg.places[1].y, 130);
    // The picture above is 130 high: 130 / 64 is 2 with 2 pixels left over, so the next one starts
    // at tile row 3.
    EXPECT_EQ(bkg.places[1].tileY, 3) << "rounded up";
    // The heights above it add up: 130 + 64 = 194.
    EXPECT_EQ(bkg.places[2].y, 194);
    EXPECT_EQ(bkg.places[2].x, 0);
    bkg.Free();
    EXPECT_TRUE(bkg.subs.empty());
    EXPECT_TRUE(bkg.places.empty());
    EXPECT_TRUE(bkg.descPath.empty());
}

TEST_F(BackgroundTest, AMissingTiledFileIsBuiltFromItsSources)
{
    // The sources go under data_src while the description names a file under data. The load has to
    // map one to the other, build the tiled file and leave it on disk, where the test looks for
    // it.
    Pictures("data_src/bkg/room", 100, 70);
    Write("data/bkg/room.txt", "background -h data\\bkg\\room.bkg\n");
    bkg.Load("data\\bkg\\room.txt");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/bkg/room.bkg"));
    EXPECT_EQ(bkg.cs.sx, 100);
    EXPECT_EQ(bkg.cs.sy, 70);
    EXPECT_EQ(bkg.width, 100);
    // The software path keeps no tiles (without -old2d).
    EXPECT_FALSE(bkg.HasTiles());
}

// Inside a camera block the word parallel switches the accepted keywords: rx, ry, gb, gf, cb and
// cf are read here, while pos becomes unknown. The fault cases check both directions.
TEST_F(BackgroundTest, ParallelCamerasTakeTheirOwnKeywords)
{
    Write("iso.txt", "sx 800\nsy 600\ncamera\nparallel\nrx 30\nry 45\ngb 1\ngf 2\ncb 3\ncf 4\nend\nscale 0.5\n");
    bkg.Load("iso.txt");
    EXPECT_EQ(bkg.cs.parallel, 1);
    EXPECT_FLOAT_EQ(bkg.cs.rx, 30.0f);
    EXPECT_FLOAT_EQ(bkg.cs.cf, 4.0f);
    EXPECT_FLOAT_EQ(bkg.cs.scale, 0.5f);

    // Without its size the file is incomplete: its error, which a script's load can answer.
    Write("noSize.txt", "camera\nparallel\nend\n");
    // No line is named, because the fault is something the file as a whole lacks.
    EXPECT_EQ(Fatal("noSize.txt"), "Background::Load() : a parallel camera without sx and sy in \"noSize.txt\"");
}

TEST_F(BackgroundTest, FaultsAreFatalWithTheirPlace)
{
    Pictures("p", 8, 8);
    Write("p_rgb.tga", bkgfix::ColourTga(8, 8, [](int, int) { return 0u; }));
    // A file that adds itself would recurse without end, so the nesting limit has to stop it. The
    // message names the file at the innermost level, self.txt, not f.txt where the chain began.
    Write("self.txt", "addbkg self.txt\n");
    // This file exists but lies outside the working directory. It must be reported just like a
    // missing one.
    testutil::TempDir outside;
    testutil::WriteFile(outside / "o.tga", bkgfix::ColourTga(8, 8, [](int, int) { return 0u; }));
    const std::string outsideFile = (outside / "o.tga").string();
    Write("leafOk.txt", "bitmap p.tga\ncamera\npos 0 10 90\naim 0 0 0\nend\n");
    struct Case {
        std::string text, message;
    };
    const std::vector<Case> cases = {
        {"background -h", "Background::Load() : missing parameter for \"background\" keyword\nfile \"f.txt\", line 1"},
        {"\ncamera\nparallel\npos 1 2 3\nend", "Background::Load() : unknown keyword \"pos\"\nfile \"f.txt\", line 4"},
        {"camera\nrx 1\nend", "Background::Load() : unknown keyword \"rx\"\nfile \"f.txt\", line 2"},
        {"camera extra", "Background::Load() : unknown parameter \"extra\"\nfile \"f.txt\", line 1"},
        {"camera\nend now", "Background::Load() : unknown parameter \"now\"\nfile \"f.txt\", line 2"},
        {"sx 00", "Background::Load() : expected number, found \"00\"\nfile \"f.txt\", line 1"},
        {"scale big", "Background::Load() : expected number, found \"big\"\nfile \"f.txt\", line 1"},
        {"sy 480 480", "Background::Load() : unknown parameter \"480\"\nfile \"f.txt\", line 1"},
        {"tiles x.bkg", "Background::Load() : unknown keyword \"tiles\"\nfile \"f.txt\", line 1"},
        {"gradient p_rgb.tga", "Invalid surface format (required PAL8, file \"p_rgb.tga\")"},
        {"bitmap missing.tga", "Could not open \"missing.tga\"."},
        {"bitmap " + outsideFile, "Could not open \"" + outsideFile + "\"."},
        {"bkgpos 1", "Background::Load() : no background 1 to place\nfile \"f.txt\", line 1"},
        {"bkgpos -1", "Background::Load() : no background -1 to place\nfile \"f.txt\", line 1"},
        {"addbkg self.txt", "Background::Load() : backgrounds nested more than 8 deep\nfile \"self.txt\", line 1"},
        {"addbkg nothing.txt", "Could not open \"nothing.txt\"."},
        {"bitmap p.tga\nsx big", "Background::Load() : expected number, found \"big\"\nfile \"f.txt\", line 2"},
        // Nothing that gives the picture a size: an empty file would leave a background of none.
        {"", "Background::Load() : no picture size in \"f.txt\" (no sx and sy, and no bitmap to take them from)"},
        {"camera\npos 0 10 90\nend\nsx 64",
         "Background::Load() : no picture size in \"f.txt\" (no sx and sy, and no bitmap to take them from)"},
    };
    // A good background first: each fault leaves its camera and mode, frees the picture (half of
    // one is never drawn) and keeps no name, so the same file is read again next time.
    bkg.Load("leafOk.txt");
    // Taken from the good load and compared after every fault, so a failing file that has already
    // set part of a camera or a size must not let it through.
    const Vector3 pos = bkg.cs.pos;
    const int sx = bkg.cs.sx;
    for (const Case& c : cases) {
        // The same name is rewritten for each case. A description remembered by name after a fault
        // would hide the new text, hence the check that descPath is empty.
        Write("f.txt", c.text + "\n");
        EXPECT_EQ(Fatal("f.txt"), c.message) << c.text;
        EXPECT_EQ(bkg.cs.pos.x, pos.x) << c.text;
        EXPECT_EQ(bkg.cs.pos.z, pos.z) << c.text;
        EXPECT_EQ(bkg.cs.sx, sx) << c.text;
        EXPECT_FALSE(bkg.locationMode) << c.text;
        // The first case already drops the picture of leafOk.txt. The case with a good bitmap line
        // followed by a bad sx shows the same for a picture the failing file had just read.
        EXPECT_EQ(bkg.bitmap, nullptr) << c.text;
        EXPECT_TRUE(bkg.subs.empty()) << c.text;
        EXPECT_TRUE(bkg.descPath.empty()) << c.text;
    }
    EXPECT_EQ(Fatal("absent.txt"), "Could not open \"absent.txt\".");
}

// A tiled file cut for other tiles is the file's error (which a script's load can answer), not a
// failed assertion of the engine.
TEST_F(BackgroundTest, ATiledFileOfAnotherTileSizeIsTheFilesError)
{
    // The header gives an 8 x 8 picture in one 8 x 8 tile, and the data is long enough for it: 4
    // bytes a pixel plus 40 for the tile. The file agrees with itself and fails only against the
    // screen.
    Write("t.bkg", bkgfix::TiledHeader(8, 8, 8, 8, 1, 1) + std::string(8 * 8 * 4 + 40, '\0'));
    Write("t.txt", "background t.bkg\n");
    EXPECT_EQ(Fatal("t.txt"),
              "Background::Load() : tiles of 8 x 8 in \"t.bkg\", the screen's are 64 x 64\nfile \"t.txt\", line 1");
    // A width of 100 needs two tiles of 64, but the header claims one. No tile data follows, so
    // the counts have to be checked before any tile is read.
    Write("bad.bkg", bkgfix::TiledHeader(100, 8, 64, 64, 1, 1));
    Write("bad.txt", "background bad.bkg\n");
    EXPECT_EQ(Fatal("bad.txt"),
              "Background::Load() : the tile counts do not match the picture in \"bad.bkg\"\nfile \"bad.txt\", line 1");
}

TEST_F(BackgroundTest, AnyPictureSizeKeepsTheDirtyMapToTheTiles)
{
    // Two by two tiles; the sizes after them are what the description says the picture is.
    Write("t.bkg", bkgfix::TiledHeader(100, 70, 64, 64, 2, 2) + std::string(4 * (64 * 64 * 4 + 40), '\0'));
    // The sizes sit at the ends of the int range, where rounding up to whole tiles by adding 63
    // would overflow. The grid must come from the 2 x 2 tiles in the file, giving 4 dirty flags
    // whatever size is written.
    for (const char* sizes : {"sx 2147483647\nsy 2147483647\n", "sy 2147483647\n", "sx -2147483647\nsy 1\n"}) {
        Write("t.txt", std::string("background t.bkg\n") + sizes);
        bkg.Load("t.txt");
        EXPECT_EQ(bkg.gridX, 2) << sizes;
        EXPECT_EQ(bkg.gridY, 2) << sizes;
        EXPECT_EQ(bkg.tileDirty.size(), 4u) << sizes;
        bkg.Free();
    }
}

TEST_F(BackgroundTest, LimitsOfSubBackgroundsAndPlacements)
{
    Pictures("p", 8, 8);
    Write("leaf.txt", "bitmap p.tga\n");
    std::string many;
    for (int i = 0; i < 101; ++i) many += "addbkg leaf.txt\n";
    Write("many.txt", many);
    EXPECT_EQ(Fatal("many.txt"), "Background::Load() : more than 100 backgrounds\nfile \"many.txt\", line 101");
    std::string places = "bitmap p.tga\n";
    for (int i = 0; i < 1025; ++i) places += "bkgpos 0\n";
    Write("places.txt", places);
    EXPECT_EQ(Fatal("places.txt"), "Background::Load() : more than 1024 placements\nfile \"places.txt\", line 1026");
}

TEST_F(BackgroundTest, MarginsKeepTheViewAndTheLocationInStep)
{
    // Left 200 and right 440 use up the whole width of 640. With no width left the view is
    // invalid, and the location is switched off through the port.
    bkg.SetMarginLeft(200);
    bkg.SetMarginRight(440);
    EXPECT_FALSE(bkg.hasWidth);
    EXPECT_FALSE(bkg.viewValid);
    EXPECT_EQ(host.active.back(), false);
    bkg.SetMarginRight(-5);
    EXPECT_EQ(bkg.marginRight, 0) << "negative margins become 0";
    EXPECT_TRUE(bkg.viewValid);
    EXPECT_EQ(host.active.back(), true);
    // A top margin equal to the full height of 480 leaves no rows, the vertical counterpart of the
    // case above.
    bkg.SetMarginTop(480);
    EXPECT_FALSE(bkg.hasHeight);
    EXPECT_FALSE(bkg.viewValid);
    bkg.SetMarginTop(40);
    EXPECT_EQ(bkg.marginsV, 40);
    EXPECT_TRUE(bkg.viewValid);
    int rect[4], size[2];
    // The width is 640 - 200 = 440 and the height 480 - 40 = 440. The vertical values count up
    // from the lower edge, so the top of the view is 440 and its bottom 0.
    bkg.GetViewportRect(rect, size);
    EXPECT_EQ((std::vector<int>{rect[0], rect[1], rect[2], rect[3], size[0], size[1]}),
              (std::vector<int>{200, 440, 640, 0, 440, 440}));
    bkg.SetMarginLeft(0);
    bkg.SetMarginTop(0);
}

TEST_F(BackgroundTest, AnimationFramesDrawIntoThePicture)
{
    Pictures("p", 8, 8);
    Write("p.txt", "bitmap p.tga\n");
    bkg.Load("p.txt");
    Write("frame.tga", bkgfix::ColourTga(4, 4, [](int, int) { return 0xff0000u; }));
    AnimFrame frame = bkg.LoadAnimFrame("frame.tga", 2, 2);
    ASSERT_TRUE(frame.image);
    EXPECT_EQ(frame.image->format, device.displayFormat);
    EXPECT_FALSE(frame.depth) << "no depth picture to match";
    // The 4 x 4 frame at (6, 6) would reach column and row 9 of an 8 x 8 picture, so only its
    // first 2 x 2 pixels land. Pixel (7, 7) turns red and (5, 5), just outside, keeps the old
    // colour.
    bkg.DrawAnimFrame(frame, 6, 6); // clipped to the picture's corner
    std::uint32_t v = 0;
    std::memcpy(&v, bkg.bitmap->levels[0].pixels + 7 * bkg.bitmap->levels[0].pitch + 7 * 4, 4);
    // The top byte is masked off, since it carries no colour in an X8R8G8B8 picture.
    EXPECT_EQ(v & 0xffffffu, 0xff0000u);
    std::memcpy(&v, bkg.bitmap->levels[0].pixels + 5 * bkg.bitmap->levels[0].pitch + 5 * 4, 4);
    EXPECT_EQ(v & 0xffffffu, 0x336699u);
}

TEST_F(BackgroundTest, AnimationFramesInTiledDataCarryOrTakeDepth)
{
    const char* argv[] = {"game", "-old2d"}; // keeps the tiles beside the software path
    // Must come before the load, which decides whether the tiles are kept. The command line is
    // shared by the whole process, so the test puts a plain one back at its end.
    SetCommandLine(2, argv);
    Write("c.tga", bkgfix::ColourTga(100, 70, [](int, int) { return 0x000080u; }));
    Write("c_g.tga", bkgfix::DepthTga(100, 70, [](int, int) { return 100u; }));
    Write("t.txt", "background -h c.bkg\n");
    bkg.Load("t.txt");
    ASSERT_TRUE(bkg.HasTiles());
    ASSERT_FALSE(bkg.bitmap) << "calibration needs a device that reads depth back";

    // A frame with its own depth widens the summary of every tile it covers.
    imagefix::TgaSpec s;
    s.width = 8;
    s.height = 8;
    s.depth = 32;
    s.descriptor = 0x28;
    // The alpha byte of the frame serves as its depth: 0xc8 is 200, against 100 everywhere in the
    // background.
    Write("glow.tga", imagefix::MakeTgaRaw(s, std::vector<std::uint32_t>(64, 0xc8ffff00u))); // depth 200
    // From (60, 60) the 8 x 8 frame covers pixels 60 to 67 and so crosses the tile border at 64
    // both ways, touching four tiles. Loading alone already updates their depth summaries; nothing
    // has been drawn yet.
    AnimFrame glow = bkg.LoadAnimFrame("glow.tga", 60, 60);
    for (const auto& [col, row] : {std::pair{0, 0}, std::pair{1, 1}}) {
        // A tile record opens with its lowest and highest depth, followed by a bit for each depth
        // value in 32-bit words. Word 6 covers 192 to 223, so depth 200 is bit 8 of it.
        const std::uint8_t* r = bkg.GetTileRecord(col, row);
        std::uint32_t lowest = 0, highest = 0, word6 = 0;
        std::memcpy(&lowest, r, 4);
        std::memcpy(&highest, r + 4, 4);
        std::memcpy(&word6, r + 8 + 6 * 4, 4);
        EXPECT_EQ(highest, 200u) << col;
        EXPECT_NE(word6 & (1u << (200 % 32)), 0u) << col;
        EXPECT_LE(lowest, 100u) << col;
    }
    bkg.DrawAnimFrame(glow, 60, 60);
    EXPECT_EQ(bkg.tileDirty[0], 1);
    EXPECT_EQ(bkg.tileDirty[1 * bkg.gridX + 1], 1);
    EXPECT_EQ(bkg.tileDirty[1], 1);
    std::uint32_t p = 0;
    // Pixel (67, 67) is column 3, row 3 of tile (1, 1), as 67 - 64 = 3. The whole word is
    // compared, so the depth byte must have been written along with the colour.
    std::memcpy(&p, bkg.GetTileRecord(1, 1) + kTileHeaderBytes + (3 * 64 + 3) * 4, 4); // picture (67, 67)
    EXPECT_EQ(p, 0xc8ffff00u);

    // A frame without alpha takes the background's depth where it lies.
    Write("flat.tga", bkgfix::ColourTga(4, 4, [](int, int) { return 0x00ff00u; }));
    // Placed at (10, 10), away from the first frame, so the depth it picks up is the untouched
    // 100. It ends up in the top byte of the frame's pixels.
    AnimFrame flat = bkg.LoadAnimFrame("flat.tga", 10, 10);
    std::uint32_t f = 0;
    std::memcpy(&f, flat.image->levels[0].pixels, 4);
    EXPECT_EQ(f >> 24, 100u);
    const char* plain[] = {"game"};
    SetCommandLine(1, plain);
}

TEST(GammaControllerTest, FadesStepByStepAndKeepsARunningFade)
{
    GammaController g;
    // The speed is the distance over the time: from 0 to 1 in 2 seconds gives 0.5 a second.
    g.SetTarget(1, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(g.speed[1], 0.5f);
    g.dirty = false;
    g.Update(1.0);
    EXPECT_FLOAT_EQ(g.current[1], 0.5f);
    EXPECT_TRUE(g.dirty);
    g.SetTarget(1, 0.5f, 0.0f); // equal to the current value: the fade goes on
    EXPECT_FLOAT_EQ(g.speed[1], 0.5f);
    // Five seconds at 0.5 would add 2.5. The value must stop at the target of 1 and the speed drop
    // to 0.
    g.Update(5.0);
    EXPECT_FLOAT_EQ(g.current[1], 1.0f);
    EXPECT_FLOAT_EQ(g.speed[1], 0.0f);
    // The indices 5 and -1 must be survived without effect. A time of 0 sets channel 0 at once,
    // and negative values are kept as they are.
    g.SetTarget(5, 1.0f, 0.0f);
    g.SetTarget(-1, 1.0f, 0.0f);
    g.SetTarget(0, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(g.current[0], -1.0f);
    EXPECT_FLOAT_EQ(g.target[0], -1.0f);
}

TEST(ScreenFadeTest, FadesTowardDarkerColoursWithoutWrapping)
{
    Background b;
    // The frame time is a global of the engine, so it is saved here and put back at the end for
    // the tests that follow.
    const double keep = actFrameTime;
    b.StartScreenFade(0x80000000u, 0.0f);
    EXPECT_EQ(b.fadeColor, 0x80000000u) << "at once";
    b.StartScreenFade(0xffffffffu, 0.0f);
    b.StartScreenFade(0x00103050u, 2.0f);
    // Half a second of a fade of 2 seconds is a quarter of the way. Each byte moves on its own:
    // 0xff to 0x10 gives 255 - 239 / 4 = 195.25, hence 0xc3, with no borrow from its neighbour.
    actFrameTime = 0.5;
    b.UpdateScreenFade();
    // A quarter of the way from ff ff ff ff down to 00 10 30 50, each byte truncated.
    EXPECT_EQ(b.fadeColor, 0xbfc3cbd3u);
    // Only 1.5 seconds of the fade remain, so this step overshoots. The colour has to land exactly
    // on the target and the fade end.
    actFrameTime = 2.0;
    b.UpdateScreenFade();
    EXPECT_EQ(b.fadeColor, 0x00103050u);
    EXPECT_EQ(b.fadeSpeed, 0.0f);
    actFrameTime = keep;
}

} // namespace
