// The actor's weapon trail, missile models and talk marker: a blow leaves a ribbon between the
// blade bones of the weapon it holds (on a loaded location with its effect list), the ribbon fades
// and goes when the blow ends or the actor does; the "missile" models move between the weapon,
// the hand and nowhere with the attack events; the talk marker's image follows the topics.
#include <gtest/gtest.h>

#include "ActorTestFixture.h"

#include <memory>
#include <string>

#include "actors/Actor.h"
#include "actors/ActorsSubsystem.h"
#include "actors/Weapon.h"
#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "core/math/GeometryPort.h"
#include "fx/EffectsSubsystem.h"
#include "fx/FxList.h"
#include "fx/FxTrail.h"
#include "graphics/ImageLibrary.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "location/LocationDrawFixture.h"
#include "models/AnimEvent.h"
#include "models/Cal3DModelCache.h"
#include "objects/Object3DAttach.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"
#include "tools/location/LocationGenerator.h"

namespace {

constexpr const char* kBladeModel = "data\\models\\blade\\blade.mdf";
constexpr const char* kMissileModel = "data\\models\\missile\\missile.mdf";
constexpr const char* kBladeWeapon = "data\\items\\blade.weapon";
constexpr float kBladeLength = 8.0f;

// A two-bone blade ("blade_0" at the grip end, "blade_1" one box further) with a "missile" stick
// on its tip.
GeneratedModel BladeModel()
{
    GeneratedModel m;
    m.skeletonName = "blade";
    m.boxes = {{kBladeLength, 1.0f, 1.0f, 0xC0C0C0, "", ""}, {kBladeLength, 1.0f, 1.0f, 0xA0A0A0, "", ""}};
    GeneratedStick stick;
    stick.descriptionPath = kMissileModel;
    stick.hostBone = "blade_1";
    stick.name = "missile";
    m.sticks.push_back(stick);
    return m;
}

class ActorTrailTest : public actortest::ActorLocationFixture {
protected:
    ActorTrailTest() { withEffects = true; }
    void SetUp() override
    {
        ActorLocationFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(WriteGeneratedModelBinary(BladeModel(), game->dir.str(), kBladeModel, &error)) << error;
        testutil::WriteFile(game->dir.path() / "data/items/blade.weapon",
                            std::string("(model \"") + kBladeModel + "\")\n(itemType WEAPON_HIT)\n" +
                                "(attachedModel \"" + kMissileModel + "\" \"stick_0\" \"blade_1\" \"missile\" 1)\n");
        list = FxList::OfLocation(location.get());
        ASSERT_NE(list, nullptr);
    }

    // An actor holding the blade on its second bone (withChuck), with a hidden "missile" stick
    // of its own in the hand.
    Actor& Spawn(bool withChuck)
    {
        std::vector<std::string> rows = {std::string("(attachedModel \"") + kMissileModel +
                                         "\" \"stick_0\" \"walker_1\" \"missile\" 0)"};
        if (withChuck) rows.push_back("(itemChuck WEAPON_HIT (mainModel walker_1))");
        rows.push_back(std::string("(standardWeapon \"") + kBladeWeapon + "\")");
        game->WriteActor("data\\actors\\t.actor", rows);
        return AddLoaded("data\\actors\\t.actor", Vector3(-63, 0, -37));
    }
    static bool Event(Actor& a, int kind)
    {
        AnimEvent e;
        e.kind = kind;
        return a.OnAnimEvent(kind, e);
    }
    void Frame()
    {
        registry->UpdateAll(false);
        list->Update();
    }
    FxTrail* Ribbon(const Actor& a) const { return dynamic_cast<FxTrail*>(a.trail.Get()); }

    FxList* list = nullptr;
};

// The active location's camera for the standing quads the balloons are drawn as.
class LocationCameraHost : public GeometryPort {
public:
    bool GetActiveCameraPosition(Vector3& out) override
    {
        if (!location) return false;
        out = location->camera.position;
        return true;
    }
    Location* location = nullptr;
};

// A talkable actor drawn through the real device on a small lit grid, seen from the side; the
// balloons are pure green ("dialog") and pure blue ("quest").
class TalkMarkerDraw : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        try {
            Prepare();
        } catch (const Exception& e) {
            FAIL() << e.Message();
        }
    }
    void Prepare()
    {
        LocationDrawFixture::SetUp();
        actFrameTime = 0.05;
        ports::SetObjectsPort(&objects);
        const std::uint8_t grey[3] = {60, 60, 60}, green[3] = {0, 255, 0}, blue[3] = {0, 0, 255};
        Write("data/ground.tga", MakeSolidTga(8, 8, grey));
        Write("data/balloons/dialog.tga", MakeSolidTga(8, 8, green));
        Write("data/balloons/quest.tga", MakeSolidTga(8, 8, blue));
        std::string error;
        ASSERT_TRUE(WriteGeneratedModelBinary(actortest::WalkerModel(false), dir.str(), actortest::kActorModel, &error))
            << error;
        Write("data/actors/m.actor", std::string("(model \"") + actortest::kActorModel + "\")\n");
        modelCache = new Cal3DModelCache;
        modelCache->Init();
        balloonImages.Add("data\\balloons\\dialog");
        balloonImages.Add("data\\balloons\\quest");
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(100.0f, 20.0f, 200.0f), Vector3(0.0f, 0.0f, -1.0f));
        registry = dynamic_cast<ObjectRegistry*>(loc->objects.get());
        ASSERT_NE(registry, nullptr);
        auto owned = std::make_unique<Actor>();
        actor = owned.get();
        registry->Add(std::move(owned));
        ASSERT_TRUE(actor->Load("data\\actors\\m.actor", false));
        actor->SetPosition(Vector3(100.0f, 0.0f, 100.0f));
        LoadPendingRegistryTextures();
        cameraHost.location = loc.get();
        ports::SetGeometryPort(&cameraHost);
    }
    void TearDown() override
    {
        ports::SetGeometryPort(nullptr);
        loc.reset();
        balloonImages.Clear();
        delete modelCache;
        modelCache = nullptr;
        ports::SetObjectsPort(nullptr);
        LocationDrawFixture::TearDown();
    }
    // One frame: the objects' update and animation, then the location drawn.
    std::vector<std::uint32_t> Frame()
    {
        registry->UpdateAll(false);
        actor->Animate();
        return Draw();
    }
    // Pixels of a pure colour channel (0 red, 1 green, 2 blue) and the highest row they reach.
    static int Count(const std::vector<std::uint32_t>& img, int channel, int* topRow)
    {
        int n = 0;
        *topRow = kHeight;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t c = Pixel(img, x, y);
                bool pure = Ch(c, channel) > 200;
                for (int other = 0; other < 3; ++other)
                    if (other != channel && Ch(c, other) > 40) pure = false;
                if (!pure) continue;
                ++n;
                *topRow = std::min(*topRow, y);
            }
        return n;
    }

    ObjectsSubsystem objects;
    LocationCameraHost cameraHost;
    ObjectRegistry* registry = nullptr;
    Actor* actor = nullptr;
};

} // namespace

TEST_F(TalkMarkerDraw, ATalkableActorCarriesItsBalloonAboveItsHead)
{
    int top = 0;
    std::vector<std::uint32_t> img = Frame();
    EXPECT_EQ(Count(img, 1, &top), 0);
    EXPECT_EQ(Count(img, 2, &top), 0);

    actor->hasTalkTopics = true;
    img = Frame();
    int blueTop = 0;
    EXPECT_EQ(Count(img, 2, &blueTop), 0);
    EXPECT_GT(Count(img, 1, &top), 20);
    // The balloon stands over the actor's head: it reaches higher on the screen than the top of
    // the actor's box.
    Vector3 boxMin, boxMax;
    actor->GetBoundingBox(boxMin, boxMax);
    const Vector3 head(actor->Position().x, boxMax.y, actor->Position().z);
    EXPECT_LT(top, static_cast<int>(Screen(head).y));

    actor->hasQuestTopic = true;
    img = Frame();
    EXPECT_EQ(Count(img, 1, &top), 0);
    EXPECT_GT(Count(img, 2, &top), 20);
}

TEST_F(ActorTrailTest, ABlowLeavesARibbonBetweenTheBladeBonesThatFadesWhenItEnds)
{
    Actor& a = Spawn(true);
    auto* blade = dynamic_cast<Weapon*>(a.weapon);
    ASSERT_NE(blade, nullptr);
    ASSERT_NE(blade->blade0Bone, nullptr);
    ASSERT_NE(blade->blade1Bone, nullptr);
    const std::size_t before = list->Count();
    EXPECT_TRUE(Event(a, kAnimEventShaftBegin));
    FxTrail* ribbon = Ribbon(a);
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(list->Count(), before + 1);
    // The first segment is laid at once: its ends are the two blade bones, a box length apart.
    ASSERT_EQ(ribbon->Points().size(), 2u);
    const float span = (ribbon->Points()[1].position - ribbon->Points()[0].position).Length();
    EXPECT_NEAR(span, (a.trailEnd - a.trailStart).Length(), 1e-3f);
    EXPECT_GT(span, 0.5f);
    EXPECT_EQ(ribbon->Points()[0].colour & 0x00FFFFFFu, 0xAAAA99u);
    EXPECT_EQ(ribbon->Points()[1].colour & 0x00FFFFFFu, 0xBBBBCCu);
    EXPECT_FLOAT_EQ(ribbon->Points()[0].total, 0.17f);
    // Each frame of the blow adds a segment; old points fade out after 0.17 s.
    for (int i = 0; i < 2; ++i) Frame();
    ribbon = Ribbon(a);
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->Points().size(), 6u);
    EXPECT_TRUE(Event(a, kAnimEventShaftEnd));
    EXPECT_TRUE(a.trail.IsEmpty());
    EXPECT_EQ(list->Count(), before + 1); // fading
    for (int i = 0; i < 5; ++i) list->Update();
    EXPECT_EQ(list->Count(), before);
}

TEST_F(ActorTrailTest, NoRibbonWithoutAHungWeaponAndNoneLeftBehind)
{
    const std::size_t before = list->Count();
    Actor& unhung = Spawn(false); // no chuck: the blade is held but not hung on a bone
    Event(unhung, kAnimEventShaftBegin);
    EXPECT_TRUE(unhung.trail.IsEmpty());
    list->Update();
    EXPECT_EQ(list->Count(), before);

    // Putting the weapon away ends the blow's ribbon.
    Actor& a = Spawn(true);
    Event(a, kAnimEventShaftBegin);
    ASSERT_FALSE(a.trail.IsEmpty());
    a.PutAwayWeapon(nullptr);
    EXPECT_TRUE(a.trail.IsEmpty());
    Event(a, kAnimEventShaftBegin); // no weapon in hand: no ribbon
    EXPECT_TRUE(a.trail.IsEmpty());
    a.DrawStandardWeapon();

    // Going idle (a new animation) ends it too, and an actor that goes takes its hold with it.
    Event(a, kAnimEventShaftBegin);
    ASSERT_FALSE(a.trail.IsEmpty());
    a.GoIdle(0.2f, true);
    EXPECT_TRUE(a.trail.IsEmpty());
    Event(a, kAnimEventShaftBegin);
    ASSERT_FALSE(a.trail.IsEmpty());
    registry->Remove(&a, true);
    for (int i = 0; i < 6; ++i) list->Update();
    EXPECT_EQ(list->Count(), before);
}

TEST_F(ActorTrailTest, MissileModelsMoveWithTheAttackEvents)
{
    Actor& a = Spawn(true);
    auto* blade = dynamic_cast<Object3D*>(a.weapon);
    ASSERT_NE(blade, nullptr);
    AttachedModel* onWeapon = blade->FindAttachedModel("missile");
    AttachedModel* inHand = a.FindAttachedModel("missile");
    ASSERT_NE(onWeapon, nullptr);
    ASSERT_NE(inHand, nullptr);
    const struct {
        int kind;
        bool weaponShown, handShown;
    } steps[] = {
        {kAnimEventMissileHand, false, true},
        {kAnimEventAttack, false, false},
        {kAnimEventMissileWeapon, true, false},
        {kAnimEventMissileHand, false, true},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(Event(a, s.kind));
        EXPECT_EQ(!onWeapon->hidden, s.weaponShown) << s.kind;
        EXPECT_EQ(!inHand->hidden, s.handShown) << s.kind;
    }
    // A new animation puts the missile back on the weapon.
    a.GoIdle(0.2f, true);
    EXPECT_FALSE(onWeapon->hidden);
    EXPECT_TRUE(inHand->hidden);
}

TEST_F(ActorTrailTest, TheTalkMarkerFollowsTheTopics)
{
    Actor& a = Spawn(false);
    const struct {
        bool topics, quest;
        const char* image;
    } cases[] = {{false, false, nullptr}, {false, true, nullptr}, {true, false, "dialog"}, {true, true, "quest"}};
    for (const auto& c : cases) {
        a.hasTalkTopics = c.topics;
        a.hasQuestTopic = c.quest;
        const char* image = a.TalkMarkerImage();
        if (!c.image)
            EXPECT_EQ(image, nullptr);
        else
            EXPECT_STREQ(image, c.image);
    }
}
