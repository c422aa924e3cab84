// The game camera and its controller: the angles of a direction, the setters and what they
// refuse, the standard-camera file, the followed object and the listening point, and the
// per-frame controller (easing, orbiting, following, bounds, the developer zoom and what freezes
// or marks the view), worked out against the formulas by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "FatalUtil.h"
#include "LocationTestUtil.h"
#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "graphics/Background.h"
#include "location/GameCamera.h"
#include "location/Location.h"
#include "location/LocationLinks.h"
#include "platform/Events.h"
#include "scene/WorldObject.h"

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

class GameCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        background.cs.up = Vector3(0.0f, 1.0f, 0.0f);
        auto objects = std::make_unique<loctest::FakeObjects>();
        registry = objects.get();
        location.objects = std::move(objects);
        editorEnabled = false;
        locationUpdateEnabled = true;
    }
    void TearDown() override
    {
        editorEnabled = false;
        locationUpdateEnabled = true;
        locationRenderEnabled = true;
    }
    GameCamera& Cam() { return location.camera; }
    // Runs frames of the controller with the input.
    void Frames(int n, const CameraInput& in = CameraInput())
    {
        for (int i = 0; i < n; ++i) Cam().Update(location, in);
    }

    Location location;
    loctest::FakeObjects* registry = nullptr;
};

TEST(CameraAngles, DirectionsGiveTheirPitchAndYaw)
{
    struct Case {
        Vector3 d;
        float rx, ry;
    };
    const Case cases[] = {
        {{0, 0, -2}, -1.8e-9f, 0.0f},
        {{0, -0.8f, -1}, -0.674741f, 0.0f},
        {{-1, 0, 0}, 0.0f, kPi / 2},
        {{1, 0, 0}, 0.0f, -kPi / 2},
        {{0, 0, 1}, 0.0f, -kPi},
        {{0, -1, 0}, -kPi / 2, kPi}, // -z is -0 here: atan2(0, -0) is pi
        {{3, -3, -3}, -0.61548f, -kPi / 4},
    };
    for (const Case& c : cases) {
        const CameraAngles a = DirToCameraAngles(c.d);
        EXPECT_NEAR(a.rx, c.rx, 1e-5) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(std::fabs(a.ry), std::fabs(c.ry), 1e-5) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(DirToYaw(c.d), a.ry, 0.0f);
        // The angles give the direction back (normalised).
        Vector3 n = c.d;
        n.Normalize();
        ExpectNear(CameraAnglesToDir(a.rx, a.ry), n, 1e-5f, "round trip");
    }
    // (0, 0, -2): the constant is not exactly pi / 2, so the pitch is not exactly 0.
    EXPECT_NE(DirToCameraAngles(Vector3(0, 0, -2)).rx, 0.0f);
}

TEST_F(GameCameraTest, ANewCameraStandsAtTheStandardPitchAndHeight)
{
    GameCamera c;
    EXPECT_FLOAT_EQ(c.rx, -0.686425f);
    EXPECT_FLOAT_EQ(c.rxTarget, -0.686425f);
    EXPECT_NEAR(c.ry, 0.0f, 1e-7);
    ExpectNear(c.GetPos(), Vector3(0, 250, 400), 0.0f, "position");
    ExpectNear(c.GetDir(), Vector3(0, 0, -1), 0.0f, "direction until the first update");
    EXPECT_EQ(c.targetId, -1);
    EXPECT_TRUE(c.userControl);
    EXPECT_EQ(location.camera.owner, &location);
}

TEST_F(GameCameraTest, SettersKeepTheVectorAndRefuseWhatCannotBeAView)
{
    Cam().SetDir(Vector3(0, 0, -2));
    ExpectNear(Cam().GetDir(), Vector3(0, 0, -2), 0.0f, "stored without normalising");
    EXPECT_NEAR(Cam().ry, 0.0f, 1e-7);
    EXPECT_NEAR(Cam().rx, -1.8e-9f, 1e-9);
    ExpectNear(background.cs.dir, Vector3(0, 0, -2), 0.0f, "published");
    EXPECT_FLOAT_EQ(background.cs.fov, 45.0f);

    Cam().SetPosDir(Vector3(10, 200, 30), Vector3(0, -1, -1));
    const Vector3 pos = Cam().GetPos(), dir = Cam().GetDir();
    const float rx = Cam().rx;
    const Vector3 bad[] = {Vector3(0, 0, 0), Vector3(NAN, 0, -1), Vector3(0, INFINITY, 0)};
    for (const Vector3& b : bad) {
        Cam().SetDir(b);
        Cam().SetUp(b);
        Cam().SetPosDir(pos, b);
        if (b.LengthSquared() == 0.0f) continue; // a zero position is a position
        Cam().SetPos(b, true);
        Cam().SetPosDir(b, dir);
        ExpectNear(Cam().GetPos(), pos, 0.0f, "position kept");
    }
    ExpectNear(Cam().GetDir(), dir, 0.0f, "direction kept");
    EXPECT_EQ(Cam().rx, rx);
    EXPECT_TRUE(std::isfinite(Cam().GetUp().y));
    EXPECT_GT(Cam().GetUp().LengthSquared(), 0.0f);
}

TEST_F(GameCameraTest, StandardFileHoldsTheCurrentPitchAndHeight)
{
    loctest::GameDir dir;
    std::filesystem::create_directories(dir / "data");
    Cam().standardRx = -0.5f;
    Cam().standardHeight = 100.0f;
    Cam().rx = -0.75f;
    Cam().position.y = 321.5f;
    ASSERT_TRUE(Cam().SaveStandard("data\\cam.std"));
    EXPECT_EQ(testutil::ReadFile(dir / "data/cam.std"), "(standardCamRxPoxY -0.750000 321.500)\n");
    EXPECT_FLOAT_EQ(Cam().standardRx, -0.5f) << "the stored pair is not changed";
    EXPECT_FLOAT_EQ(Cam().standardHeight, 100.0f);

    // Reading: the last list wins; other lists are passed over.
    testutil::WriteFile(dir / "data/two.std",
                        "(standardCamRxPoxY -0.1 50)\n(other 1 2)\n(standardCamRxPoxY -0.25 180.5)\n");
    ASSERT_TRUE(Cam().LoadStandard("data\\two.std"));
    EXPECT_FLOAT_EQ(Cam().standardRx, -0.25f);
    EXPECT_FLOAT_EQ(Cam().rx, -0.25f);
    EXPECT_FLOAT_EQ(Cam().rxTarget, -0.25f);
    EXPECT_FLOAT_EQ(Cam().standardHeight, 180.5f);
    EXPECT_FLOAT_EQ(Cam().GetPos().y, 180.5f);

    // Paths outside the game and save directories are refused and nothing is written.
    EXPECT_FALSE(Cam().SaveStandard("..\\escape.std"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.std"));
    EXPECT_FALSE(Cam().SaveStandard("/tmp/abs.std"));
    EXPECT_FALSE(Cam().SaveStandard(""));
    // A missing file or value is the parser's error, a path outside the game and save
    // directories is refused by name, and the pair and the pose stay, also when a good pair came
    // before the fault.
    testutil::WriteFile(dir / "data/short.std", "(standardCamRxPoxY -0.3)\n");
    testutil::WriteFile(dir / "data/late.std", "(standardCamRxPoxY -0.6 90)\n(standardCamRxPoxY -0.3)\n");
    testutil::TempDir outside;
    testutil::WriteFile(outside / "outside.std", "(standardCamRxPoxY -0.7 70)\n");
    const std::string climbing = "..\\" + outside.path().filename().string() + "\\outside.std";
    const struct {
        std::string path;
        const char* message;
    } refused[] = {
        {"data\\missing.std", "missing.std"},
        {"data\\short.std", "short.std"},
        {"data\\late.std", "late.std"},
        {climbing, "outside.std\" lies outside the game and save directories"},
        {(outside / "outside.std").string(), "outside.std\" lies outside the game and save directories"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        const std::string message = testutil::FatalMessage([&] { Cam().LoadStandard(c.path.c_str()); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FLOAT_EQ(Cam().standardRx, -0.25f);
        EXPECT_FLOAT_EQ(Cam().rx, -0.25f);
        EXPECT_FLOAT_EQ(Cam().standardHeight, 180.5f);
        EXPECT_FLOAT_EQ(Cam().GetPos().y, 180.5f);
    }
}

TEST_F(GameCameraTest, TargetsOfTheWrongKindAreDropped)
{
    registry->Add(5, 0x1, Vector3(10, 0, 20));         // a 3D object
    registry->Add(6, 0x1 | 0x200, Vector3(30, 5, 40)); // an actor
    struct Case {
        std::int32_t id;
        bool object, actor;
    };
    const Case cases[] = {{5, true, false}, {6, true, true}, {7, false, false}, {-1, false, false}};
    for (const Case& c : cases) {
        Cam().targetId = c.id;
        EXPECT_EQ(Cam().GetTargetObject() != nullptr, c.object) << c.id;
        Cam().targetId = c.id;
        EXPECT_EQ(Cam().GetTargetActor() != nullptr, c.actor) << c.id;
        // Asking for the actor of a plain 3D object drops the target for good.
        EXPECT_EQ(Cam().targetId, c.actor ? c.id : -1) << c.id;
        if (!c.actor) {
            EXPECT_EQ(Cam().GetTargetObject(), nullptr) << c.id;
        }
    }
}

TEST_F(GameCameraTest, ListeningPointIsTheTargetsEyeOrWhereTheViewMeetsTheGround)
{
    struct Case {
        Vector3 position, direction;
        Vector3 heard;
    };
    const Case cases[] = {
        {{0, 100, 0}, {0, -1, -1}, {0, 0, -100}},
        {{10, 50, 20}, {1, -2, 0}, {35, 0, 20}},
        {{4, 0, 5}, {0, -1, -1}, {4, 0, 5}},  // at height 0: the eye
        {{4, 80, 5}, {0, 0, -1}, {4, 80, 5}}, // horizontal: the eye
    };
    for (const Case& c : cases) {
        Cam().SetPosDir(c.position, c.direction);
        ExpectNear(Cam().GetListenerPos(), c.heard, 1e-2f, "no target");
    }
    registry->Add(3, 0x1, Vector3(7, 2, 9));
    Cam().targetId = 3;
    ExpectNear(Cam().GetListenerPos(), Vector3(7, 57, 9), 0.0f, "the target's eye");
}

TEST_F(GameCameraTest, LookAtPutsTheEyeOnTheViewLineAtTheStandardHeight)
{
    Cam().SetPosDir(Vector3(0, 300, 0), Vector3(0, -1, -1));
    const Vector3 before = Cam().GetPos();
    Cam().LookAt(nullptr);
    ExpectNear(Cam().GetPos(), before, 0.0f, "no point and no target: nothing");

    const Vector3 point(100, 55, -40);
    Cam().LookAt(&point);
    // Height 55 + 250 - 55 = 250 above the point's ground; along (0, -1, -1) back up the line.
    ExpectNear(Cam().GetPos(), Vector3(100, 250, 155), 1e-3f, "eye");
    ExpectNear(Cam().GetDir(), Vector3(0, -1, -1), 0.0f, "direction unchanged");

    registry->Add(9, 0x201, Vector3(-20, 10, 0));
    Cam().targetId = 9;
    Cam().LookAt(nullptr);
    ExpectNear(Cam().GetPos(), Vector3(-20, 260, 195), 1e-3f, "the target's feet plus the standard height");

    // A horizontal view never sees the point from above: the eye stays.
    Cam().SetPosDir(Vector3(1, 2, 3), Vector3(0, 0, -1));
    Cam().LookAt(&point);
    ExpectNear(Cam().GetPos(), Vector3(1, 2, 3), 0.0f, "horizontal");
}

TEST_F(GameCameraTest, FollowingSettlesOnTheViewLineAtATenthOfTheWayPerFrame)
{
    registry->Add(1, 0x201, Vector3(0, 0, 0));
    Cam().targetId = 1;
    Cam().SetPosDir(Vector3(500, 250, 500), Vector3(0, -1, -1));
    Frames(1); // the pitch eases to the standard pitch first
    Frames(20);
    const Vector3 wanted = Vector3(0, 55, 0) + CameraAnglesToDir(Cam().rx, Cam().ry) *
                                                   ((250.0f - 55.0f) / CameraAnglesToDir(Cam().rx, Cam().ry).y);
    Vector3 previous = Cam().GetPos();
    for (int i = 0; i < 200; ++i) {
        const float before = Vector3::Distance(previous, wanted);
        Frames(1);
        const Vector3 now = Cam().GetPos();
        const float step = Vector3::Distance(previous, now);
        if (before >= 10.0f) {
            EXPECT_NEAR(step, before * 0.1f, before * 1e-3f + 1e-3f) << i;
        } else if (before >= 1.0f) {
            EXPECT_NEAR(step, 1.0f, 1e-3f) << i;
        }
        previous = now;
    }
    ExpectNear(Cam().GetPos(), wanted, 1e-2f, "settled");
    EXPECT_NEAR(Cam().GetPos().y, 250.0f, 1e-3f);
}

TEST_F(GameCameraTest, WheelOrbitsAboutTheTargetAtOnceAndTheYawIsReducedAfterward)
{
    registry->Add(1, 0x201, Vector3(40, 0, -60));
    Cam().targetId = 1;
    Cam().SetPosDir(Vector3(40, 250, 140), Vector3(0, -1, -1));
    Frames(200); // settled
    const Vector3 eye(40, 55, -60);
    const float radius = std::hypot(Cam().GetPos().x - eye.x, Cam().GetPos().z - eye.z);

    CameraInput wheel;
    wheel.wheelUp = true;
    const float before = Cam().ry;
    Frames(1, wheel);
    const float notch = 15.0f * kPi / 180.0f;
    EXPECT_FLOAT_EQ(Cam().ryTarget, before + notch);
    const float step = Cam().ry - before;
    EXPECT_NEAR(step, notch * 0.5f, 1e-5) << "half the difference at k = 1";
    // The turn is immediate: the camera stays on its circle about the target's eye.
    EXPECT_NEAR(std::hypot(Cam().GetPos().x - eye.x, Cam().GetPos().z - eye.z), radius, 1e-2f);
    for (int i = 0; i < 30; ++i) {
        const float r0 = Cam().ry;
        Frames(1);
        const float d = Cam().ry - r0;
        if (d != 0.0f) {
            EXPECT_GE(std::fabs(d), 0.005f - 1e-6f);
        }
    }
    EXPECT_EQ(Cam().ry, Cam().ryTarget);

    // Many turns one way: the target is reduced below 2 pi once the yaw has reached it.
    CameraInput turn;
    turn.turnLeft = true;
    turn.k = 4.0f;
    Frames(150, turn);
    Frames(40);
    EXPECT_LT(std::fabs(Cam().ryTarget), 2.0f * kPi);
    EXPECT_EQ(Cam().ry, Cam().ryTarget);
}

TEST_F(GameCameraTest, PitchKeysStayInsideTheirRangeAndDeveloperZoomSteps)
{
    CameraInput up;
    up.developer = true;
    up.pitchUp = true;
    Frames(60, up);
    EXPECT_EQ(Cam().rxTarget, 0.0f) << "page up at pitch 0 has no effect";
    CameraInput down = up;
    down.pitchUp = false;
    down.pitchDown = true;
    Frames(80, down);
    EXPECT_FLOAT_EQ(Cam().rxTarget, -1.57f);
    EXPECT_FLOAT_EQ(Cam().rx, -1.57f);

    // Zoom: 20 units a frame down at k = 1, the pitch following the height.
    Cam().SetPosDir(Vector3(0, 250, 0), Vector3(0, -1, -1));
    CameraInput zoom;
    zoom.developer = true;
    zoom.zoomIn = true;
    Frames(1, zoom);
    EXPECT_FLOAT_EQ(Cam().GetPos().y, 230.0f);
    EXPECT_NEAR(Cam().rxTarget, -(30.0f + (230.0f - 30.0f) / 470.0f * 15.0f) * kPi / 180.0f, 1e-5);
    // Steps below one unit are dropped.
    zoom.k = 0.04f;
    Frames(1, zoom);
    EXPECT_FLOAT_EQ(Cam().GetPos().y, 230.0f);
    // Down to the lower limit, never beyond; the curve stays finite below the zoom range too.
    zoom.k = 1.0f;
    Frames(40, zoom);
    EXPECT_FLOAT_EQ(Cam().GetPos().y, 30.0f);
    Cam().SetPosDir(Vector3(5, -200, 7), Vector3(0, -1, -1));
    CameraInput climb = zoom;
    climb.zoomIn = false;
    climb.zoomOut = true;
    Frames(3, climb);
    EXPECT_TRUE(std::isfinite(Cam().GetPos().x) && std::isfinite(Cam().GetPos().z));
    EXPECT_FLOAT_EQ(Cam().GetPos().y, -140.0f);
    // Without the developer flag the keys do nothing.
    climb.developer = false;
    Frames(3, climb);
    EXPECT_FLOAT_EQ(Cam().GetPos().y, -140.0f);
}

TEST_F(GameCameraTest, ArrowsMoveOverTheGroundUnlessFollowingOrFrozen)
{
    Cam().SetPosDir(Vector3(0, 200, 0), Vector3(0, -1, -1)); // yaw 0: forward is -z, right is +x
    Frames(10);
    CameraInput in;
    in.up = true;
    in.right = true;
    Frames(1, in);
    ExpectNear(Cam().GetPos(), Vector3(20, 200, -20), 1e-3f, "forward and right");

    // ctrl held while the editor carries a game object of the location: frozen.
    WorldObject held;
    location.editorState.cursor.heldGameObject = &held;
    in.ctrl = true;
    Frames(1, in);
    ExpectNear(Cam().GetPos(), Vector3(20, 200, -20), 1e-3f, "frozen");
    location.editorState.cursor.heldGameObject = nullptr;

    // A modal window or a switched-off control ignores the input.
    in.ctrl = false;
    in.modalWindowOpen = true;
    Frames(1, in);
    Cam().userControl = false;
    in.modalWindowOpen = false;
    Frames(1, in);
    ExpectNear(Cam().GetPos(), Vector3(20, 200, -20), 1e-3f, "ignored");

    // Following, the arrows do nothing (the target decides where the camera stands).
    Cam().userControl = true;
    registry->Add(1, 0x201, Vector3(0, 0, 0));
    Cam().targetId = 1;
    Frames(300);
    const Vector3 settled = Cam().GetPos();
    Frames(5, in);
    ExpectNear(Cam().GetPos(), settled, 1e-3f, "following");
}

TEST_F(GameCameraTest, BoundsPushTheCameraBackAndReaimAtTheTarget)
{
    location.mapMinX = -100.0f;
    location.mapMaxX = 100.0f;
    location.mapMinZ = -100.0f;
    location.mapMaxZ = 100.0f;
    Cam().SetPosDir(Vector3(300, 200, -500), Vector3(0, -1, -1));
    // Moved to the bound, then smoothed from where the frame began: a tenth of the way a frame.
    Frames(1);
    EXPECT_NEAR(Cam().GetPos().x, 300.0f - 20.0f, 1e-3f);
    EXPECT_NEAR(Cam().GetPos().z, -500.0f + 40.0f, 1e-3f);
    Frames(100);
    EXPECT_NEAR(Cam().GetPos().x, 100.0f, 1e-3f);
    EXPECT_NEAR(Cam().GetPos().z, -100.0f, 1e-3f);

    // With a target beyond the bound the view is re-aimed at it; the angles stay.
    registry->Add(1, 0x201, Vector3(0, 0, -400));
    Cam().targetId = 1;
    Frames(300);
    const float rx = Cam().rx, ry = Cam().ry;
    Frames(1);
    EXPECT_EQ(Cam().rx, rx);
    EXPECT_EQ(Cam().ry, ry);
    EXPECT_GE(Cam().GetPos().z, -100.0f - 1e-3f);
    const Vector3 toEye = Vector3(0, 55, -400) - Cam().GetPos();
    const CameraAngles aim = DirToCameraAngles(toEye);
    const CameraAngles seen = DirToCameraAngles(Cam().GetDir());
    EXPECT_NEAR(seen.rx, aim.rx, 1e-4);
    EXPECT_NEAR(seen.ry, aim.ry, 1e-4);

    // In the editor the bounds do not hold.
    Cam().targetId = -1;
    editorEnabled = true;
    Cam().SetPosDir(Vector3(300, 200, -500), Vector3(0, -1, -1));
    Frames(2);
    EXPECT_NEAR(Cam().GetPos().x, 300.0f, 1e-3f);
}

// In the editor the camera follows no one and the playable bounds are off, but the keys never
// carry the eye further than its highest height (maxHeight, 500) beyond the location's ground:
// held against that limit it stops there; a camera that a script placed further out may come back,
// but the keys take it no further out.
TEST_F(GameCameraTest, InTheEditorTheKeysKeepTheEyeNearTheLocation)
{
    ASSERT_TRUE(location.CreateGrid(8, 8, 50.0f, 50.0f, 0.5f)); // x and z from -200 to 200
    editorEnabled = true;
    CameraInput back, forward, left;
    back.down = true;
    forward.up = true;
    left.left = true;
    Cam().SetPosDir(Vector3(0, 300, 650), Vector3(0, -1, -1)); // yaw 0: back is +z, left is -x
    Frames(20, back);
    ExpectNear(Cam().GetPos(), Vector3(0, 300, 700), 1e-3f, "held against the limit");
    Frames(40, left);
    ExpectNear(Cam().GetPos(), Vector3(-700, 300, 700), 1e-3f, "along the limit into the corner");

    Cam().SetPosDir(Vector3(0, 300, 900), Vector3(0, -1, -1));
    Frames(1, back);
    ExpectNear(Cam().GetPos(), Vector3(0, 300, 900), 1e-3f, "further out: no further");
    Frames(1, forward);
    ExpectNear(Cam().GetPos(), Vector3(0, 300, 880), 1e-3f, "further out: coming back");
}

// Whether the eye at `at` sees the point over the ground: every point of the line between them
// (every 2 %) above the ground's surface there, and the eye itself at least the clearance above it.
bool SeenOverGround(Location& loc, const Vector3& at, const Vector3& point)
{
    if (at.y < loc.SurfaceHeightAt(at.x, at.z) + GameCamera::kGroundClearance - 0.01f) return false;
    for (int i = 1; i < 50; ++i) {
        const Vector3 p = point + (at - point) * (static_cast<float>(i) / 50.0f);
        if (p.y <= loc.SurfaceHeightAt(p.x, p.z)) return false;
    }
    return true;
}

// A flat 16 x 16 location (x and z from -400 to 400) whose south (z from 200) is a bank ten levels
// (250) high: followed from the standard height and pitch, a hero a little north of it has the
// camera inside it. The camera takes a steeper view instead, at once and every frame while he walks
// up to the bank and while the camera is turned round him there: his eye and his feet stay in
// sight over the ground, and the view still looks at him. Away from the bank the view comes back
// to the standard line; the angles themselves never changed.
TEST(GameCameraGround, TheFollowViewNeverGoesIntoTheGroundAndComesBackBeyondIt)
{
    loctest::GameDir game;
    LocationDescription d = loctest::FlatDescription(16, 16);
    d.levels.push_back({0, 12, 16, 16, 10, 0});
    auto loc = loctest::LoadGenerated(d);
    ASSERT_TRUE(loc);
    ASSERT_NEAR(loc->SurfaceHeightAt(0.0f, 300.0f), 250.0f, 1e-3f) << "the bank";
    background.cs.up = Vector3(0.0f, 1.0f, 0.0f);
    auto objects = std::make_unique<loctest::FakeObjects>();
    loctest::FakeObjects& registry = *objects;
    loc->objects = std::move(objects);
    editorEnabled = false;
    locationUpdateEnabled = true;
    GameCamera& cam = loc->camera;
    Vector3 feet(0.0f, 0.0f, -250.0f);
    registry.Add(1, 0x201, feet);
    cam.targetId = 1;
    cam.LookAt(nullptr);
    auto frame = [&](const CameraInput& in, const char* what, int i) {
        cam.Update(*loc, in);
        const Vector3 eye = feet + Vector3(0.0f, 55.0f, 0.0f);
        const Vector3 at = cam.GetPos();
        EXPECT_TRUE(SeenOverGround(*loc, at, eye)) << what << " " << i << ": the eye";
        EXPECT_TRUE(SeenOverGround(*loc, at, feet + Vector3(0.0f, 15.0f, 0.0f))) << what << " " << i << ": the feet";
        Vector3 toEye = eye - at;
        toEye.Normalize();
        Vector3 view = cam.GetDir();
        view.Normalize();
        EXPECT_GT(Vector3::Dot(toEye, view), 0.97f) << what << " " << i << ": he is in the middle of the view";
    };
    for (int i = 0; i < 60; ++i) frame(CameraInput(), "settling", i);
    const float rx = cam.rx;
    EXPECT_EQ(cam.sightLift, 0.0f) << "far from the bank";
    for (int i = 0; i < 65; ++i) {
        feet.z += 5.0f; // up to 75, half a cell from the foot of the bank
        registry.Move(1, feet);
        frame(CameraInput(), "walking to the bank", i);
    }
    EXPECT_GT(cam.sightLift, 0.0f);
    EXPECT_GT(cam.GetPos().y - 55.0f, 190.0f) << "still at the standard height above him";
    CameraInput wheel;
    wheel.wheelUp = true;
    for (int i = 0; i < 120; ++i) frame(i % 10 == 0 ? wheel : CameraInput(), "turning", i);
    for (int i = 0; i < 80; ++i) {
        feet.z -= 5.0f;
        registry.Move(1, feet);
        frame(CameraInput(), "walking away", i);
    }
    for (int i = 0; i < 100; ++i) frame(CameraInput(), "resting", i);
    EXPECT_EQ(cam.sightLift, 0.0f);
    EXPECT_EQ(cam.rx, rx) << "the pitch itself never changed";
    ExpectNear(cam.GetDir(), CameraAnglesToDir(cam.rx, cam.ry), 1e-5f, "the view is the standard one again");
    editorEnabled = false;
}

TEST_F(GameCameraTest, OnlyAMovingViewIsMarkedChanged)
{
    Cam().SetPosDir(Vector3(0, 200, 0), Vector3(0, -1, -1));
    Frames(20);
    location.viewChanged = false;
    Frames(3);
    EXPECT_FALSE(location.viewChanged) << "nothing moved";
    CameraInput in;
    in.left = true;
    Frames(1, in);
    EXPECT_TRUE(location.viewChanged);
    ExpectNear(background.cs.pos, Cam().GetPos(), 0.0f, "published");
    ExpectNear(background.cs.dir, Cam().GetDir(), 0.0f, "published");
}

TEST_F(GameCameraTest, AHorizontalViewWithATargetKeepsAFinitePose)
{
    registry->Add(1, 0x201, Vector3(0, 0, 0));
    Cam().targetId = 1;
    CameraInput up;
    up.developer = true;
    up.pitchUp = true;
    Frames(100, up); // pitch 0: the view never reaches the wanted height
    EXPECT_EQ(Cam().rx, 0.0f);
    const Vector3 p = Cam().GetPos();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    CameraInput wheel;
    wheel.wheelDown = true;
    Frames(5, wheel);
    EXPECT_TRUE(std::isfinite(Cam().GetPos().x) && std::isfinite(Cam().GetPos().z));
    EXPECT_TRUE(std::isfinite(Cam().GetListenerPos().x));
}

} // namespace

// Each of the controller's keys, held in the keyboard's snapshot, reaches its own field of the
// input and no other (the keys are looked up once, by name).
TEST(CameraKeys, EachHeldKeyReachesItsOwnInput)
{
    using Field = bool CameraInput::*;
    struct Case {
        const char* name;
        std::uint16_t scan; // engine scan code (256 + for the extended keys)
        Field field;
    };
    const Case cases[] = {
        {"eleft", 0x14B, &CameraInput::left},      {"nright", 0x4D, &CameraInput::right},
        {"eup", 0x148, &CameraInput::up},          {"ndown", 0x50, &CameraInput::down},
        {"z", 0x2C, &CameraInput::zoomIn},         {"equal", 0x0D, &CameraInput::zoomIn},
        {"nplus", 0x4E, &CameraInput::zoomIn},     {"a", 0x1E, &CameraInput::zoomOut},
        {"kminus", 0x0C, &CameraInput::zoomOut},   {"nminus", 0x4A, &CameraInput::zoomOut},
        {"epageup", 0x149, &CameraInput::pitchUp}, {"npagedn", 0x51, &CameraInput::pitchDown},
        {"point", 0x34, &CameraInput::turnLeft},   {"comma", 0x33, &CameraInput::turnRight},
    };
    const Field fields[] = {&CameraInput::left,     &CameraInput::right,     &CameraInput::up,
                            &CameraInput::down,     &CameraInput::zoomIn,    &CameraInput::zoomOut,
                            &CameraInput::pitchUp,  &CameraInput::pitchDown, &CameraInput::turnLeft,
                            &CameraInput::turnRight};
    for (int frame = 0; frame < 2; ++frame) // the second frame reads the same keys again
        for (const Case& c : cases) {
            keyboard.Reset();
            keyboard.HandleMessage(platform::Event::KeyDown(c.scan));
            keyboard.Update();
            const CameraInput in = ReadCameraInput();
            for (Field f : fields) EXPECT_EQ(in.*f, f == c.field) << c.name;
        }
    keyboard.Reset();
    keyboard.Update();
    const CameraInput none = ReadCameraInput();
    for (Field f : fields) EXPECT_FALSE(none.*f);
}
