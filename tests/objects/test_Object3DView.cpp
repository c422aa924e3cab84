// The location's cursor pick of Object3Ds through the real render device: the location is drawn
// from a camera, the objects' frame pass fills their views, and the eye ray through a screen point
// picks the nearest object whose bounding cylinder it crosses.
#include <gtest/gtest.h>

#include "Object3DFixture.h"
#include "graphics/GraphicsDeviceFixture.h"

namespace {

class Object3DPick : public o3dtest::Object3DFixture {
protected:
    void SetUp() override
    {
        device.Open();
        if (HasFatalFailure()) return;
        Object3DFixture::SetUp();
        if (HasFatalFailure()) return;
        location->camera.SetPosDir(Vector3(-63.0f, 120.0f, 160.0f), Vector3(0.0f, -0.5f, -1.0f));
    }
    void TearDown() override
    {
        Object3DFixture::TearDown();
        device.Close();
    }

    // One frame of the location's passes that fill the pick list: visibility, the objects'
    // transforms (their view test and bounds), and the frame lists.
    void Frame()
    {
        location->viewChanged = true;
        location->UpdateVisibility();
        registry->UpdateAll(false);
        location->RebuildObjectLists();
    }

    // The object the cursor at the screen point of a world point picks (none: null).
    WorldObject* PickAt(const Vector3& world)
    {
        const Vector3 s = ScreenOf(world);
        Vector3 eye, far;
        location->CursorRay(s.x, s.y, &eye, &far);
        float distance = 1.0e7f;
        return location->PickObject3D(nullptr, &far, &distance);
    }

    static Vector3 ScreenOf(const Vector3& world)
    {
        renderDevice->SetWorld(Matrix43());
        renderDevice->UpdateMatrices();
        Vector3 s;
        WorldToScreen(world, &s);
        return s;
    }

    gfxtest::GraphicsDevice device;
};

TEST_F(Object3DPick, TheCursorRayPicksTheNearestShownObjectUnderIt)
{
    Object3D& front = AddArm(Vector3(-63.0f, 0.0f, -37.0f));
    Object3D& back = AddArm(Vector3(-63.0f, 0.0f, -137.0f));
    Object3D& aside = AddArm(Vector3(37.0f, 0.0f, -137.0f));
    Frame();
    ASSERT_TRUE(front.IsInView());
    ASSERT_TRUE(back.IsInView());
    ASSERT_TRUE(aside.IsInView());
    const float radius = front.cylinder.radius;
    ASSERT_GT(radius, 0.0f) << "the frame pass gives the object its bounding cylinder";

    struct Case {
        const char* what;
        Vector3 at;
        WorldObject* expected;
    };
    const Vector3 frontMiddle = front.GetBoxPoint(0.5f);
    const Vector3 asideMiddle = aside.GetBoxPoint(0.5f);
    const Case cases[] = {
        {"on the front object", frontMiddle, &front},
        {"on the object at the side", asideMiddle, &aside},
        {"beside the objects", frontMiddle + Vector3(radius * 2.0f + 20.0f, 0.0f, 0.0f), nullptr},
        {"the ground between them", Vector3(-13.0f, 0.0f, 60.0f), nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(PickAt(c.at), c.expected) << c.what;

    // The back object stands where the eye's ray through the front object's middle meets the
    // ground: the ray crosses both, and the nearer one wins.
    const Vector3 eye(-63.0f, frontMiddle.y * 3.0f, 160.0f);
    location->camera.SetPosDir(eye, frontMiddle - eye);
    const Vector3 ground = eye + (frontMiddle - eye) * (eye.y / (eye.y - frontMiddle.y));
    back.Place(Vector3(ground.x, 0.0f, ground.z), false);
    Frame();
    ASSERT_TRUE(back.IsInView());
    EXPECT_EQ(PickAt(frontMiddle), &front) << "behind another object";

    // A hidden object is passed over: the one behind it is picked.
    front.SetHidden(true);
    Frame();
    EXPECT_EQ(PickAt(frontMiddle), &back) << "behind a hidden object";
    back.SetHidden(true);
    Frame();
    EXPECT_EQ(PickAt(frontMiddle), nullptr) << "hidden objects only";
}

TEST_F(Object3DPick, AnObjectOutOfViewIsNotInThePickList)
{
    Object3D& arm = AddArm();
    location->camera.SetPosDir(Vector3(-63.0f, 120.0f, 160.0f), Vector3(0.0f, 0.5f, 1.0f));
    Frame();
    EXPECT_FALSE(arm.IsInView());
    EXPECT_TRUE(location->lists.pickObjects.empty());
}

} // namespace
