// SceneObject: the factory, the "obj" entries of location and group files (written exactly and
// read back), the upward tilt, the editor's moves, fading, hiding, walk masks, saved state and
// the shadow footprint.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "core/text/Parcon.h"
#include "scene/BridgeModel.h"
#include "scene/DevModel.h"
#include "scene/ExtendedModel.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"
#include "scene/Point.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::Box;
using scenetest::ExpectNear;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

// Reads the first top-level list of Parcon text as an "obj" entry.
std::unique_ptr<SceneObject> ReadEntry(SceneLocation* location, const std::string& text,
                                       std::vector<SceneObject*>& objects, std::vector<BASE_OBJECT*>& devObjects,
                                       const SceneStateLookup* states = nullptr, Stream* lighting = nullptr)
{
    // The parser is local, so its tree lasts only for this call, and the entry has to be read
    // completely before returning. Text with a second top-level list would have that list ignored,
    // since just At(1) is handed on. The caller owns the returned object, while the two vectors
    // collect plain pointers.
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "entry");
    return ReadSceneObjectEntry(location, *parser.Root()->At(1), lighting, objects, devObjects, states);
}

// Holds one record and answers for that record's id alone; a lookup for another id gives null. The
// pointer returned points into this object, so a States must outlive the read it is passed to.
class States : public SceneStateLookup {
public:
    const SceneObjectState* Find(std::int32_t savedId) const override
    {
        return savedId == record.id ? &record : nullptr;
    }
    SceneObjectState record;
};

// A scene object with a position and a box of its own (what a model class would answer).
class Placed : public SceneObject {
public:
    void SetPosition(const Vector3& p) override { position = p; }
    Vector3 GetPosition() const override { return position; }
    void SetDirection(const Vector3& d) override { direction = d; }
    Vector3 GetDirection() const override { return direction; }
    bool GetBounds(Vector3& lo, Vector3& hi, Matrix43& m) override
    {
        // The box is given in the object's own space, and the matrix carries just the position.
        // Direction plays no part, so tests can work out world bounds by adding the position: at x
        // 10 the box runs from 9 to 11.
        lo = Vector3(-1, 0, -1);
        hi = Vector3(1, 2, 1);
        m = Matrix43();
        m.t = position;
        return true;
    }
    Vector3 position;
    Vector3 direction{1, 0, 0};
};

} // namespace

TEST(SceneObjectFactory, TypeStringsAreComparedExactly)
{
    // A classBits of 0 stands for a type the factory refuses. Bit 0x1 is shared by the four
    // accepted types, and the other three add a bit of their own to it, so EXTENDED_MODEL gives
    // 0x1 + 0x2 = 0x3. The lower-case "model" row shows that case matters.
    struct Case {
        const char* type;
        std::uint32_t classBits;
    } cases[] = {{"MODEL", 0x1}, {"EXTENDED_MODEL", 0x3}, {"BRIDGE_MODEL", 0x5}, {"DEV_MODEL", 0x11},
                 {"model", 0},   {"CAMERA_MODEL", 0},     {"TE_FOG", 0},         {"", 0}};
    for (const Case& c : cases) {
        std::unique_ptr<SceneObject> o = CreateSceneObject(c.type);
        EXPECT_EQ(o ? o->classBits : 0u, c.classBits) << c.type;
        if (o) {
            EXPECT_STREQ(o->GetClassName(), c.type);
        }
    }
    EXPECT_EQ(CreateSceneObject(nullptr), nullptr);
    const auto dev = CreateSceneObject("DEV_MODEL");
    // forceAlpha is the level a fade goes down to. At 255 there is nothing to fade, so DEV_MODEL
    // and BRIDGE_MODEL stay opaque, while a plain MODEL goes down to 34.
    EXPECT_EQ(dev->forceAlpha, 255);
    EXPECT_FALSE(dev->pickable);
    EXPECT_TRUE(dev->placesFreely);
    EXPECT_FALSE(dev->editorScalable);
    const auto bridge = CreateSceneObject("BRIDGE_MODEL");
    EXPECT_TRUE(bridge->collides);
    EXPECT_EQ(bridge->forceAlpha, 255);
    EXPECT_EQ(CreateSceneObject("MODEL")->forceAlpha, 34);
}

TEST(SceneObjectEntry, AModelIsWrittenLineByLineAndReadBack)
{
    GameDir dir;
    scenetest::WriteModel(dir, "data\\models\\box.mdl", {Box("wall", {-1, -1, 0}, {1, 1, 2})});
    TestLocation location;
    MODEL model;
    model.owner = &location;
    model.SetMesh("data\\models\\box.mdl");
    model.SetName("crate");
    model.id = 7;
    model.hidden = true;
    model.moveX = 1.5f;
    // Set directly and not through SetAngUp, so the direction is left untilted. The angle and the
    // heading travel as separate lines in the entry, and the read below must give both back
    // without combining them.
    model.angUp = 10.0f;
    model.SetPosition(Vector3(1, 2, 3));
    model.SetDirection(Vector3(0, 0.5f, 2)); // written as its horizontal heading
    model.SetScale(Vector3(2, 2, 2));

    VectorStream file;
    WriteSceneObjectEntry(file, model, nullptr);
    // The whole text is compared, so the order of the keys, the three decimals, the leading space
    // and the \r\n line ends are all fixed here. Offsets are written even when zero. The direction
    // (0, 0.5, 2) loses its y and is normalised to (0, 0, 1).
    EXPECT_EQ(file.bytes, "(obj MODEL (init \"data\\models\\box.mdl\")\r\n"
                          " (_name \"crate\")\r\n (_id 7)\r\n (_hide 1)\r\n (_addY 0.000)\r\n (_moveX 1.500)\r\n"
                          " (_moveY 0.000)\r\n (_moveZ 0.000)\r\n (_angUp 10.000)\r\n (pos 1.000 2.000 3.000)\r\n"
                          " (dir 0.000 0.000 1.000)\r\n (scale 2.000 2.000 2.000)\r\n)\r\n");

    std::vector<SceneObject*> objects;
    std::vector<BASE_OBJECT*> devs;
    const std::unique_ptr<SceneObject> read = ReadEntry(&location, file.bytes, objects, devs);
    ASSERT_NE(read, nullptr);
    auto& m = static_cast<MODEL&>(*read);
    EXPECT_STREQ(m.Name(), "crate");
    EXPECT_EQ(m.id, 7);
    EXPECT_EQ(m.savedId, 7);
    EXPECT_TRUE(m.hidden);
    EXPECT_FLOAT_EQ(m.moveX, 1.5f);
    EXPECT_FLOAT_EQ(m.angUp, 10.0f);
    ExpectNear(m.GetPosition(), {1, 2, 3});
    ExpectNear(m.GetDirection(), {0, 0, 1});
    ExpectNear(m.GetScale(), {2, 2, 2});
    ASSERT_NE(m.mesh, nullptr);
    EXPECT_EQ(m.mesh->fileName, "data\\models\\box.mdl");
    EXPECT_EQ(m.owner, &location);
    // The vector receives the same object that the unique_ptr owns. It is a plain pointer to it,
    // so it must not be followed once the owner has gone.
    EXPECT_EQ(objects, std::vector<SceneObject*>{read.get()});
}

TEST(SceneObjectEntry, ALongMeshPathIsWrittenWhole)
{
    MODEL model;
    // The path is longer than 3000 characters, so a writer that formats the line through a small
    // fixed buffer would cut it. Just the head of the entry is compared, as the remaining lines
    // are covered by the test above.
    const std::string path = "data\\" + std::string(3000, 'm') + ".mdl";
    model.SetMesh(path.c_str());
    VectorStream file;
    WriteSceneObjectEntry(file, model, nullptr);
    const std::string head = "(obj MODEL (init \"" + path + "\")\r\n";
    EXPECT_EQ(file.bytes.compare(0, head.size(), head), 0);
}

TEST(SceneObjectEntry, ReadingAppliesStateDirectionFixAndRefusesUnknownTypes)
{
    TestLocation location;
    std::vector<SceneObject*> objects;
    std::vector<BASE_OBJECT*> devs;
    // A refused type must yield null and also leave the object list as it was, which the check for
    // an empty list below confirms for both entries.
    EXPECT_EQ(ReadEntry(&location, "(obj model (init \"x\"))", objects, devs), nullptr);
    EXPECT_EQ(ReadEntry(&location, "(obj NOTHING)", objects, devs), nullptr);
    EXPECT_TRUE(objects.empty());

    States states;
    states.record.id = 4;
    states.record.acceptOnPath = 0x1200;
    states.record.mapVis = true;
    // The entry's _id 4 matches the record, so the record's mask and marker end up in walkMask and
    // shown. The mesh file is not there, the key "unknown" has no meaning and the name is empty,
    // yet none of these stops the object from being made.
    auto object = ReadEntry(&location,
                            "(obj MODEL (init \"missing.mdl\") (_id 4) (dir 0 1 0) (_angUp 95) (unknown 1)"
                            " (_name \"\"))",
                            objects, devs, &states);
    ASSERT_NE(object, nullptr);
    ExpectNear(object->GetDirection(), {0.01f, 1, 0}); // a vertical direction gets an x of 0.01
    EXPECT_FLOAT_EQ(object->angUp, 95.0f);             // kept as read until the next direction update
    EXPECT_EQ(object->Name(), nullptr);
    EXPECT_EQ(object->walkMask, 0x1200);
    EXPECT_TRUE(object->shown);
}

TEST(SceneObjectEntry, ARefusedInitListYieldsNothing)
{
    TestLocation location;
    std::vector<SceneObject*> objects;
    std::vector<BASE_OBJECT*> devs;
    // SceneObject itself refuses every init list; a MODEL takes its mesh.
    Parcon parser;
    const std::string text = "(obj MODEL (init \"a.mdl\") (_id 1))";
    parser.ParseMemory(text.data(), text.size(), "entry");
    EXPECT_NE(ReadSceneObjectEntry(&location, *parser.Root()->At(1), nullptr, objects, devs, nullptr), nullptr);
    SceneObject plain;
    // Within the entry, index 0 is the word obj, index 1 the type and index 2 the init list. The
    // cursor is built on that inner list, which is what ReadCreateArgument expects.
    ParconCursor init(parser.Root()->At(1)->At(2), 0);
    EXPECT_FALSE(plain.ReadCreateArgument(init));
}

TEST(SceneObject, SetAngUpClampsAndTiltsTheHorizontalHeading)
{
    struct Case {
        float angle;
        float stored;
        float y; // of the normalised direction
    } cases[] = {{95, 89.99f, 0.99999998f},
                 {-95, -89.99f, -0.99999998f},
                 {45, 45, 0.70710677f},
                 {0.001f, 0.001f, 0.0f},
                 {0, 0, 0}};
    for (const Case& c : cases) {
        Placed o;
        // The horizontal part (3, 4) has length 5, so x makes up 3 / 5 = 0.6 of the heading
        // whatever the tilt. The old y of 7 must be dropped, or the row with angle 0 would not end
        // up with a y of 0.
        o.direction = Vector3(3, 7, 4);
        o.SetAngUp(c.angle);
        EXPECT_FLOAT_EQ(o.angUp, c.stored);
        EXPECT_NEAR(o.direction.y, c.y, 1e-4f) << c.angle;
        // The clamp at 89.99 degrees is what keeps this division possible: a small horizontal
        // part, about 0.00017 of the unit length, remains at the limit. At a full 90 degrees the
        // heading would be lost.
        const float horizontal = std::sqrt(o.direction.x * o.direction.x + o.direction.z * o.direction.z);
        EXPECT_NEAR(o.direction.x / horizontal, 0.6f, 1e-4f);
    }
}

TEST(SceneObject, MovesAccumulateAndResetMoveTakesThemBack)
{
    Placed o;
    // Each move shifts the position and adds to its own offset, giving 5 + 2, 0 - 1 and 5 + 3.
    // ResetMove subtracts the stored offsets and clears them, so a second reset would have nothing
    // left to take back.
    o.position = Vector3(5, 0, 5);
    o.MoveX(2);
    o.MoveY(-1);
    o.MoveZ(3);
    ExpectNear(o.position, {7, -1, 8});
    EXPECT_FLOAT_EQ(o.moveX, 2);
    o.ResetMove();
    ExpectNear(o.position, {5, 0, 5});
    EXPECT_EQ(o.moveX, 0.0f);
    EXPECT_EQ(o.moveZ, 0.0f);
    // Writing the field does not move the object by itself. PlaceAt adds it to the given point, so
    // x becomes 10 + 1 = 11.
    o.moveX = 1;
    o.PlaceAt(Vector3(10, 0, 10)); // the point plus the offsets
    ExpectNear(o.position, {11, 0, 10});
}

TEST(SceneObject, FadingStepsTwentyAtATimeInBothDirections)
{
    Placed o;
    int frames = 0;
    // From 255 down to 34 is 221, which takes eleven steps of 20 and a twelfth that stops at the
    // limit. Going up, eleven steps reach 254 and the twelfth stops at 255. The bound of 100
    // frames ends the loop if the value ever jumps past its target.
    while (o.fadeAlpha != 34 && frames < 100) {
        o.StepFade(true);
        ++frames;
    }
    EXPECT_EQ(frames, 12);
    EXPECT_TRUE(o.IsTransparent());
    frames = 0;
    while (o.fadeAlpha != 255 && frames < 100) {
        o.StepFade(false);
        ++frames;
    }
    EXPECT_EQ(frames, 12);
    EXPECT_FALSE(o.IsTransparent());
    o.forceAlpha = 255; // never fades
    o.StepFade(true);
    EXPECT_EQ(o.fadeAlpha, 255);
    // This flag overrides the fade level: the object counts as transparent even while it is being
    // stepped towards opaque.
    o.alwaysTransparent = true;
    o.StepFade(false);
    EXPECT_TRUE(o.IsTransparent());
}

TEST(SceneObject, NamesAreCopiedAndAnEmptyNameRemovesIt)
{
    SceneObject o;
    o.SetName("lamp");
    const char* first = o.Name();
    // The argument is the object's own stored text, so SetName has to compare before it releases
    // anything. The next check compares addresses, not characters, and would notice a fresh copy.
    o.SetName(first); // the same text: nothing happens
    EXPECT_EQ(o.Name(), first);
    o.SetName("");
    EXPECT_EQ(o.Name(), nullptr);
    VectorStream file;
    o.WriteProperties(file);
    EXPECT_EQ(file.bytes.find("_name"), std::string::npos);
}

TEST(SceneObject, BoundsFollowTheObjectAndItsShadowFootprint)
{
    TestLocation location;
    // This light moves a point one unit along +x for each unit it falls. The box top is at height
    // 2, so its far edge lands at 11 + 2 = 13, while the near edge of the footprint stays at 9
    // because the bottom already touches the ground.
    location.lightDirection = Vector3(1, -1, 0);
    Placed o;
    o.owner = &location;
    o.position = Vector3(10, 0, 0);
    ASSERT_TRUE(o.UpdateBounds());
    ExpectNear(o.boxMin, {9, 0, -1});
    ExpectNear(o.boxMax, {11, 2, 1});
    ExpectNear(o.centre, {10, 1, 0});
    // The box measures 2 along each axis, so the distance from its centre to a corner is the root
    // of 1 + 1 + 1.
    EXPECT_NEAR(o.radius, std::sqrt(3.0f), 1e-5f);
    // The top corners fall two units along +x.
    EXPECT_FLOAT_EQ(o.shadowMinX, 9);
    EXPECT_FLOAT_EQ(o.shadowMaxX, 13);
    EXPECT_FLOAT_EQ(o.shadowMinZ, -1);
    EXPECT_FLOAT_EQ(o.shadowMaxZ, 1);
    // The base class has no box to offer, so UpdateBounds reports failure and the radius stays at
    // zero.
    SceneObject bare;
    EXPECT_FALSE(bare.UpdateBounds());
    EXPECT_EQ(bare.radius, 0.0f);
}

TEST(SceneObject, SegmentAtHeightAndTheFootprintOfALevelLight)
{
    Vector3 p;
    // A segment that stays at height 1 never meets height 0, so there is no answer.
    EXPECT_FALSE(SegmentAtHeight(p, 0, {0, 1, 0}, {5, 1, 5}));
    ASSERT_TRUE(SegmentAtHeight(p, 0, {1, 0, 2}, {5, 3, 5}));
    ExpectNear(p, {1, 0, 2});
    // The segment is treated as an endless line. It drops 2 over its length and has to drop 4, so
    // the crossing lies at twice its length, (2, 0, 2), beyond the second point.
    ASSERT_TRUE(SegmentAtHeight(p, 0, {0, 4, 0}, {1, 2, 1}));
    ExpectNear(p, {2, 0, 2});
    EXPECT_EQ(p.y, 0.0f);
    float x0, z0, x1, z1;
    // The outputs come as smallest x, smallest z, largest x, largest z. A level light never brings
    // a point down to the ground, so the footprint falls back to the box's own extent.
    ShadowFootprint({0, 0, 0}, {1, 1, 1}, x0, z0, x1, z1, 0.0f, {1, 0, 0}); // cannot be projected
    EXPECT_EQ(x0, 0.0f);
    EXPECT_EQ(x1, 1.0f);
}

TEST(SceneObject, WalkMasksChangeOnlyWithTheRestrictionOn)
{
    SceneObject o;
    o.AddWalkMaskBits(0x10);
    EXPECT_EQ(o.walkMask, -1);
    o.walkRestriction = true;
    o.walkMask = 0x200;
    // Adding sets bits and keeps the old ones: 0x200 with 0x1000 gives 0x1200. Toggling 0x200 then
    // clears it, because it was already set.
    o.AddWalkMaskBits(0x1000);
    EXPECT_EQ(o.walkMask, 0x1200);
    o.ToggleWalkMaskBits(0x200);
    EXPECT_EQ(o.walkMask, 0x1000);
}

TEST(SceneObject, SavedStateKeepsTheWalkMaskAndTheMarker)
{
    SceneObject o;
    EXPECT_FALSE(o.HasSavedState());
    EXPECT_EQ(o.CreateStateRecord(), nullptr);
    o.walkRestriction = true;
    o.walkMask = 0x600;
    o.id = 4;
    const auto record = o.CreateStateRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flags, SceneObjectState::kStatic);
    o.SaveState(*record);
    EXPECT_EQ(record->id, 4);
    EXPECT_EQ(record->acceptOnPath, 0x600);
    EXPECT_FALSE(record->mapVis);
    // The mask goes back to -1, all bits set, before the restore, so the 0x600 checked afterwards
    // can only have come from the record.
    o.ClearSavedState();
    EXPECT_EQ(o.walkMask, -1);
    o.RestoreState(*record);
    EXPECT_EQ(o.walkMask, 0x600);
}

TEST(SceneObject, SelectionStateFollowsTheEditorAndTheGroup)
{
    TestLocation location;
    Placed a, b;
    // The selection is kept in the location, so an object finds it through its owner. One without
    // an owner, like lone below, answers 0.
    a.owner = b.owner = &location;
    EXPECT_EQ(a.GetSelectionState(), 0);
    location.selected = &a;
    EXPECT_EQ(a.GetSelectionState(), 1);
    EXPECT_EQ(b.GetSelectionState(), 0);
    auto* group = new ObjectGroup; // deleted with its last member
    // Groups keep their members by id, so the ids are set before the objects are added. State 1
    // means the object is selected itself, and 2 that another member of its group is.
    a.id = 1;
    b.id = 2;
    group->Add(&a);
    group->Add(&b);
    EXPECT_EQ(b.GetSelectionState(), 2);
    SceneObject lone;
    EXPECT_EQ(lone.GetSelectionState(), 0);
}
