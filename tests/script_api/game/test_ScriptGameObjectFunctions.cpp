// The game-object script functions through the real script host, on a generated location with a
// generated two-bone arm: creating, finding, listing, inspecting, moving, turning, animating and
// removing objects, and the argument errors that leave everything as it was.
#include "script_api/ScriptApiTestUtil.h"

#include "location/AreaPosition.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "models/Cal3DModel.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/SkeletalTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace {

using scriptapitest::ScriptApiFixture;

// Drives the object functions of the script API on a real location and compares their results with
// the C++ objects behind them. SetUp writes a location, an arm model and a plain object file, then
// loads the location from a script. Objects live in the active location's registry, which Registry
// and Find reach from C++. Most tests begin with kCreateArm, whose object gets id 1 in the fresh
// registry.
class ScriptGameObjectTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        // The port is set before the base opens the script state, and TearDown clears it last,
        // after that state is gone.
        ports::SetObjectsPort(&objects);
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        Object::InstallScriptMethods();
        scriptMethods.RegisterAll();
        objects.InitModelCache();
        // A small flat location; its teleport gives it a walk area.
        LocationDescription d;
        // This must be the path in kLoadSmallLocation, which loads the location at the end of
        // SetUp.
        d.path = "data\\locations\\s\\s.trn";
        d.width = 4;
        d.height = 4;
        GeneratedTexture grass;
        grass.name = "data\\locations\\s\\grass";
        d.textures.push_back(grass);
        d.teleports.emplace_back(-50.0f, 0.0f, -50.0f);
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), nullptr));
        GeneratedModel arm = testutil::TwoBoneModel();
        // Bones are looked up by this name: the tests ask for bone 'blade_1' and the entry "blade"
        // of GetBones.
        arm.skeletonName = "blade";
        arm.objectPath = "data\\objects\\arm.Object3D";
        // A new arm plays this animation, which the bad-argument test relies on when it expects
        // "wave" to be unchanged.
        arm.standardAnim = "wave";
        std::string error;
        ASSERT_TRUE(WriteGeneratedModelBinary(arm, dir.str(), "data\\models\\arm\\arm.mdf", &error)) << error;
        testutil::WriteFile(dir.path() / "data/objects/plain.Object3D", "(name \"Plain\")\n");
        ASSERT_EQ(Run(scriptapitest::kLoadSmallLocation), 0) << LastError();
    }
    void TearDown() override
    {
        // The locations and the objects in them go first, while the model cache and the script
        // methods still exist.
        GetLocationHost().FreeAll();
        objects.FreeModelCache();
        scriptMethods.Clear();
        ScriptApiFixture::TearDown();
        ports::SetObjectsPort(nullptr);
    }
    // Needs an active location, so it may be called only after the load in SetUp.
    ObjectRegistry& Registry() { return *dynamic_cast<ObjectRegistry*>(ActiveLocation()->objects.get()); }
    // The class bit limits the search to Object3D objects, which is what makes the static cast
    // valid.
    Object3D* Find(std::int32_t id) { return static_cast<Object3D*>(Registry().Find(id, true, Object3D::kClassBit)); }

    ObjectsSubsystem objects;
};

constexpr const char* kCreateArm = "arm = CreateObject('data\\\\objects\\\\arm.Object3D')";

} // namespace

TEST_F(ScriptGameObjectTest, CreatedObjectsAreFoundListedAndDescribed)
{
    ASSERT_EQ(Run(kCreateArm), 0) << LastError();
    ASSERT_EQ(Run("plain = CreateObject('data\\\\objects\\\\plain.Object3D')"), 0) << LastError();
    // Ids count up from 1 in the order of creation. In a script piece four backslashes become one,
    // through C++ and then Lua; the expected texts pass through C++ only, so GetFileName answers
    // with doubled backslashes. The class name given to ObjectList is case sensitive.
    ExpectValues({
        {"arm", "1"},
        {"plain", "2"},
        {"CreateObject('data\\\\objects\\\\none.Object3D')", "nil"},
        {"CreateObject('data\\\\objects\\\\arm.Object3D', 'chest')", "nil"}, // no maker yet
        {"Name(arm)", "arm"},
        {"Object('arm')", "1"},
        {"Object3D('Plain')", "2"},
        {"Object(77)", "nil"},
        {"Actor(arm)", "nil"},
        {"Hidden(arm)", "nil"},
        {"NameDisplay(arm)", "nil"},
        {"GetFileName(arm)", "data\\\\objects\\\\arm.Object3D"},
        {"getn(ObjectList('OBJECT3D'))", "2"},
        {"ObjectList('OBJECT3D')[2]", "2"},
        {"ObjectList('object3d')", "nil"},
        {"ObjectList()", "nil"},
        {"ObjectType(arm)", "nil"},
        {"go(arm, 'type')", "Object3D"},
    });
}

TEST_F(ScriptGameObjectTest, PlacingTurningScalingAndFading)
{
    ASSERT_EQ(Run(kCreateArm), 0) << LastError();
    // Rotate adds to the current angle, so 90 more on the starting 90 gives 180. The opacity is
    // kept as a byte: 0.5 * 255 = 127.5, cut to 127.
    ASSERT_EQ(Run("Place(arm, {x = 10, y = 0, z = -5}); SetScale(arm, 2); Alpha(arm, 0.5); Rotate(arm, 90)"), 0)
        << LastError();
    ExpectValues({
        {"go(arm, 'pos')", "10,0,-5"},
        {"GroundPoint(arm)", "10,0,-5"},
        {"Explosion(arm, 1, 2)", "nil"},
        {"GetScale(arm)", "2"},
        {"Alpha(arm)", "0.5"},
    });
    Object3D* arm = Find(1);
    ASSERT_NE(arm, nullptr);
    EXPECT_NEAR(arm->angle, 180.0f, 1e-3f); // a new object looks along +z (90 degrees)
    EXPECT_EQ(arm->alphaByte, 127);
    // From (10, 0, -5) to (10, 0, 5) the way is (0, 0, 10), so the heading becomes +z.
    ASSERT_EQ(Run("RotateToPoint(arm, {x = 10, y = 0, z = 5})"), 0) << LastError();
    EXPECT_NEAR(arm->heading.z, 1.0f, 1e-4f);
}

TEST_F(ScriptGameObjectTest, BonesAndAnimationsOfTheModel)
{
    ASSERT_EQ(Run(kCreateArm), 0) << LastError();
    // The arm is moved off the origin so that bone positions prove to be in the world: x = 3 from
    // the object, y = 1 from the length of bone 0.
    ASSERT_EQ(Run("Place(arm, {x = 3, y = 0, z = 0})"), 0) << LastError();
    // Bone 1 starts where bone 0 (1.0 long, standing up) ends; bones run along their x axis.
    ExpectValues({
        {"GetBonePos(arm, 'blade_1')", "3,1,0"},
        {"GetBonePos(arm, 'nobone')", "nil"},
        {"GetBones(arm).blade", "2"},
        {"GetObject3DAnimList(arm)[1]", "raise"},
        {"GetObject3DAnimList(arm)[2]", "wave"},
        {"GetObject3DAnimList(99)", "nil"},
        {"GetObject3DFastAnimList(arm)", "nil"},
    });
    ASSERT_EQ(Run("Anim(arm, 'raise')"), 0) << LastError();
    EXPECT_EQ(Find(1)->animName, "raise");
    // The last argument is the playing speed.
    ASSERT_EQ(Run("Anim(arm, 'wave', 0, 1, 2)"), 0) << LastError();
    EXPECT_FLOAT_EQ(Find(1)->animSpeed, 2.0f);
}

TEST_F(ScriptGameObjectTest, RemovedObjectsLeaveTheListBeforeTheyGo)
{
    ASSERT_EQ(Run(kCreateArm), 0) << LastError();
    ASSERT_EQ(Run("RemoveObject(arm)"), 0) << LastError();
    // Out of every lookup and list at once; the registry's next pass deletes it.
    ExpectValues({{"Object(arm)", "nil"},
                  {"Object('arm')", "nil"},
                  {"Object3D('arm')", "nil"},
                  {"getn(ObjectList('OBJECT3D'))", "0"}});
    // Looking up a removed id gives nil, but a function that needs the object fails on it.
    EXPECT_NE(Run("Name(arm)"), 0);
    // The object is still held by the registry although scripts no longer find it; GoListRemoveAll
    // then clears it out.
    EXPECT_EQ(Registry().ObjectCount(), 1);
    ASSERT_EQ(Run("GoListRemoveAll()"), 0) << LastError();
    EXPECT_EQ(Registry().ObjectCount(), 0);
}

TEST_F(ScriptGameObjectTest, BadArgumentsAreErrorsThatChangeNothing)
{
    // Only the arm exists, so id 99 and the name 'nobody' stand for objects that cannot be found.
    ASSERT_EQ(Run(kCreateArm), 0) << LastError();
    ExpectArgErrors({
        {"CreateObject({})", "CreateObject", 1},
        {"Name(99)", "Name", 1},
        {"SetScale(arm, 'big')", "SetScale", 2},
        {"SetScale(99, 2)", "SetScale", 1},
        {"GetScale('nobody')", "GetScale", 1},
        {"Rotate(arm)", "Rotate", 2},
        {"Anim(arm)", "Anim", 2},
        {"Anim(arm, 'fly')", "Anim", 2},
        {"Anim(arm, 'raise', 'fast')", "Anim", 3},
        {"GetBonePos(arm)", "GetBonePos", 2},
        {"GetObject3DAnimList('arm')", "GetObject3DAnimList", 1},
        {"Place(arm, 'north')", "Place", 2},
        {"Explosion(99, 1, 2)", "Explosion", 1},
        {"GroundPoint(99)", "GroundPoint", 1},
        {"GenerateItem('x')", "GenerateItem", 1},
    });
    // ExpectArgErrors checks only the function and the index, so the reason in the message is
    // checked here.
    EXPECT_NE(Run("Anim(arm, 'fly')"), 0);
    EXPECT_NE(LastError().find("Cannot find animation- fly"), std::string::npos) << LastError();
    Object3D* arm = Find(1);
    // The scale and animation still have their starting values after the failed SetScale and Anim
    // calls.
    EXPECT_EQ(arm->GetScale(), 1.0f);
    EXPECT_EQ(arm->animName, "wave");
    ExpectValues({{"go(arm, 'pos')", "0,0,0"}, {"GenerateItem(3)", "nil"}, {"_WalkActivesToCursor()", "nil"}});
}

TEST_F(ScriptGameObjectTest, PlacingOnTheWalkAreaTakesAndGivesBackItsPlace)
{
    ASSERT_EQ(Run(kCreateArm), 0) << LastError();
    Object3D* arm = Find(1);
    ASSERT_NE(arm, nullptr);
    // Through the walk area: the point comes down onto the walk point below it.
    Vector3 walk;
    AreaTriangle* triangle = nullptr;
    // The probe gives the expected point and triangle independently of Place. The start height of
    // 50 lies well above the flat ground.
    ASSERT_TRUE(ActiveLocation()->ProbeGround(10, 50, 30, &walk, &triangle));
    arm->Place(Vector3(10, 50, 30), false);
    ASSERT_NE(arm->areaPosition, nullptr);
    EXPECT_EQ(arm->position, walk);
    EXPECT_NEAR(arm->position.y, 0.0f, 1e-3f);
    EXPECT_EQ(arm->areaPosition->triangle, triangle);
    // Exactly: the point as given, the walk state reset.
    arm->Place(Vector3(20, 30, 15), true);
    // With true the height of 30 is kept instead of dropping to the ground, and no triangle
    // belongs to the point.
    EXPECT_EQ(arm->position, Vector3(20, 30, 15));
    EXPECT_EQ(arm->areaPosition->position, Vector3(20, 30, 15));
    EXPECT_EQ(arm->areaPosition->triangle, nullptr);
    // The frame update follows the area position.
    arm->areaPosition->position = Vector3(25, 0, 15);
    // Update copies the area position into the object, so moving only the area position is enough
    // to move the arm.
    arm->Update();
    EXPECT_EQ(arm->position, Vector3(25, 0, 15));
    // A plain move gives the place on the walk area back.
    arm->SetPosition(Vector3(1, 2, 3));
    EXPECT_EQ(arm->areaPosition, nullptr);
    arm->EnsureAreaPosition();
    ASSERT_NE(arm->areaPosition, nullptr);
    // A newly made area position takes its walk filter from the type mask of its object.
    EXPECT_EQ(arm->areaPosition->walkFilter, static_cast<std::int32_t>(arm->typeMask));
    // Removing the object from the registry with its place taken.
    Registry().Remove(arm, true);
    // Unlike RemoveObject in a script, this removal empties the registry at once. The arm pointer
    // must not be used afterwards.
    EXPECT_EQ(Registry().ObjectCount(), 0);
}
