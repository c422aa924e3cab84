/*
 * Drives a MapBackground against a fake location and checks its quarter turns, the camera it works
 * out, its texture and its drawing. The fake notes its position at each prepare and render call,
 * and the far distance in the global background at each camera move, so a test can see values that
 * are put back before the call returns. Textures go through the global textureRegistry, which the
 * fixture empties after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RecordingDevice.h"
#include "graphics/Background.h"
#include "graphics/MapBackground.h"
#include "graphics/TextureRegistry.h"

namespace {

class FakeLocation : public MapLocation {
public:
    Vector3 CameraPosition() const override { return position; }
    Vector3 CameraDirection() const override { return direction; }
    void SetCameraPosition(const Vector3& p) override
    {
        position = p;
        farSeen.push_back(background.cs.zFar);
    }
    void GetBounds(Vector3* lo, Vector3* hi) const override
    {
        *lo = Vector3(-10, 0, -20);
        *hi = Vector3(10, 5, 20);
    }
    void PrepareMapView() override { prepared.push_back(position); }
    void RenderMapView() override { rendered.push_back(position); }

    Vector3 position;
    Vector3 direction{0, -1, 0};
    std::vector<Vector3> prepared, rendered;
    std::vector<float> farSeen;
};

class MapBackgroundTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The map holds a pointer to a registry entry, so it lets go of it before Clear frees the
        // entries.
        map.Free();
        textureRegistry.Clear();
    }
    MapBackground map;
    FakeLocation location;
};

TEST_F(MapBackgroundTest, QuarterTurnsWrapIntoRange)
{
    struct Case {
        int from, turn, to;
    };
    // The rows fit a turn held to -3..3 before the sum wraps: 0 + 5 gives 3, not 1, and 2 - 9
    // becomes 2 - 3 = -1, which wraps to 3. Plain wrapping shows in 3 + 2 = 5, which gives 1.
    for (const Case& c : {Case{0, 5, 3}, Case{0, -1, 3}, Case{3, 2, 1}, Case{2, -9, 3}, Case{1, 0, 1}}) {
        map.rotation = c.from;
        map.Rotate90(c.turn);
        EXPECT_EQ(map.rotation, c.to) << c.from << " + " << c.turn;
    }
}

TEST_F(MapBackgroundTest, TheMapCameraStandsBackFromTheGroundPoint)
{
    // Looking straight down from (10, 50, 20) meets the ground at (10, 0, 20), and the map camera
    // stands 2000 back along the view from there, whatever the height of the location's own
    // camera.
    location.position = Vector3(10, 50, 20);
    background.cs.zFar = 1250.0f;
    map.UpdatePosition(location);
    EXPECT_EQ(map.cameraPoint, Vector3(10, 2000, 20));
    ASSERT_EQ(location.prepared.size(), 1u);
    EXPECT_EQ(location.prepared[0], Vector3(10, 2000, 20));
    EXPECT_EQ(location.farSeen[0], 4000.0f) << "the map's far distance while preparing";
    EXPECT_EQ(location.position, Vector3(10, 50, 20)) << "moved back";
    EXPECT_EQ(background.cs.zFar, 1250.0f);
    EXPECT_FALSE(map.needsPrepare);
    map.UpdatePosition(location);
    EXPECT_EQ(location.prepared.size(), 1u) << "prepared once per view change";

    location.direction = Vector3(1, 0, 0); // horizontal: no ground point
    map.cameraPoint = Vector3(1, 2, 3);
    map.UpdatePosition(location);
    EXPECT_EQ(map.cameraPoint, Vector3(1, 2, 3));
}

TEST_F(MapBackgroundTest, TexturesAreKeptByNameInAnyCase)
{
    map.SetTexture("data\\map\\Town");
    TextureEntry* t = map.texture;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(textureRegistry.PendingCount(), 0) << "loaded at once";
    map.SetTexture("DATA\\MAP\\town");
    EXPECT_EQ(map.texture, t);
    EXPECT_EQ(t->refCount, 1);
    map.SetTexture("");
    EXPECT_EQ(map.texture, nullptr);
    EXPECT_EQ(textureRegistry.Count(), 0);
}

TEST_F(MapBackgroundTest, DrawingNeedsTheMapOnAndATexture)
{
    RecordingDevice device;
    map.Draw(location);
    EXPECT_TRUE(location.rendered.empty());
    map.enabled = true;
    map.cameraPoint = Vector3(0, 2000, 0);
    map.Draw(location);
    ASSERT_EQ(location.rendered.size(), 1u);
    EXPECT_EQ(location.rendered[0], Vector3(0, 2000, 0));
    EXPECT_TRUE(device.bound.empty()) << "no texture: no plane";
    map.SetTexture("ground");
    // The handle is set by hand so that the plane's bind can be told apart in the device's record.
    map.texture->handle = 5;
    map.Draw(location);
    ASSERT_FALSE(device.bound.empty());
    EXPECT_EQ(device.bound.back().second, 5u);
    // The location's own drawing after the plane is not blended.
    EXPECT_EQ(device.states[D3DRENDERSTATE_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(device.states[D3DRENDERSTATE_ZWRITEENABLE], 1u);
}

} // namespace
