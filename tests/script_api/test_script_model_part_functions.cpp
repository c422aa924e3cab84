// Model parts from the scripts: frame animations and texture sets of a model or of a member of its
// group, the effect points of a group, the model layers, and argument errors.
#include "ScriptApiTestUtil.h"

#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/DevModel.h"
#include "scene/FxPoint.h"
#include "scene/MdlFrameAnim.h"
#include "scene/MdlTextureSet.h"
#include "scene/Model.h"
#include "scene/ModelLayer.h"
#include "scene/ObjectGroup.h"

namespace {

using scriptapitest::ScriptApiFixture;

// Each test starts with the small location loaded and its crate looked up, so a script can reach
// the model as 'crate' while the test inspects the same object through the pointer.
class ScriptModelPartTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the code below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(scriptapitest::WriteSmallLocation(dir.str()));
        ASSERT_EQ(Run(scriptapitest::kLoadSmallLocation), 0) << LastError();
        // The cast gives null both when no object has that name and when the object is not a
        // MODEL, so the assert below covers both cases.
        crate = dynamic_cast<MODEL*>(ActiveLocation()->FindSceneObjectByName("crate"));
        ASSERT_NE(crate, nullptr);
    }
    void TearDown() override
    {
        // The location and the layers are reached through global functions and outlive the
        // fixture. Layers left behind would spoil the next test's expected count of 2.
        GetLocationHost().FreeAll();
        ModelLayers().Clear();
        ScriptApiFixture::TearDown();
    }
    // The newest developer object of a kind made by CreateDevObj.
    BASE_OBJECT* MakeDevObject(const char* kind)
    {
        // EXPECT instead of ASSERT, because ASSERT needs a function returning void; callers must
        // check the result for null. The four backslashes become two in the script and one in the
        // path.
        EXPECT_EQ(Run(std::string("CreateDevObj('") + kind + "', 'data\\\\models\\\\dev\\\\x.mdl')"), 0) << LastError();
        std::vector<BASE_OBJECT*> all;
        // The mask has its 32 bits set, so that no kind is filtered out. Taking the last entry as
        // the newest relies on the list keeping creation order.
        ActiveLocation()->CollectDevObjects(0xFFFFFFFFu, all);
        return all.empty() ? nullptr : all.back();
    }
    static MdlFrameAnim* AddAnim(MODEL& model, const char* name)
    {
        auto anim = std::make_unique<MdlFrameAnim>();
        anim->name = name;
        anim->duration = 0.5f;
        // Read before the move, which leaves anim empty. The model owns the animation from then
        // on, so the returned pointer is for comparing and reading, not for deleting.
        MdlFrameAnim* raw = anim.get();
        model.AddFrameAnim(std::move(anim));
        return raw;
    }

    MODEL* crate = nullptr;
};

TEST_F(ScriptModelPartTest, PlayMDLAnimStartsTheModelsOrThePartsAnimation)
{
    MdlFrameAnim* walk = AddAnim(*crate, "walk");
    // The script asks for WALK and the animation is named walk, so the match ignores case. Of the
    // two numbers, the last one, 2, shows up as the speed.
    ASSERT_EQ(Run("PlayMDLAnim('crate', nil, 'WALK', 3, 2)"), 0) << LastError();
    EXPECT_EQ(crate->currentAnim, walk);
    EXPECT_FLOAT_EQ(walk->speed, 2.0f);
    EXPECT_TRUE(walk->playing);

    // A member of the crate's group, by its name: the member's own animation.
    BASE_OBJECT* light = MakeDevObject("light_point");
    ASSERT_NE(light, nullptr);
    MODEL* member = light->ownerModel;
    MdlFrameAnim* wave = AddAnim(*member, "wave");
    auto* group = new ObjectGroup; // the group belongs to its members
    group->Add(crate);
    group->Add(member);
    // The part is given by the light's own name, but the animation that starts is on the light's
    // owner model, where wave was added.
    ASSERT_EQ(Run(std::string("PlayMDLAnim('crate', '") + light->GetName() + "', 'wave')"), 0) << LastError();
    EXPECT_EQ(member->currentAnim, wave);
    EXPECT_FLOAT_EQ(wave->speed, 1.0f) << "a and b default to 1";
    EXPECT_EQ(crate->currentAnim, walk);

    // An unknown model number and an unknown animation name are not script errors: the run returns
    // 0 and walk stays current.
    ASSERT_EQ(Run("PlayMDLAnim(99, nil, 'walk') PlayMDLAnim('crate', nil, 'nothing')"), 0) << LastError();
    EXPECT_EQ(crate->currentAnim, walk);
}

TEST_F(ScriptModelPartTest, MDLTextureSwitchesToANamedSet)
{
    EXPECT_EQ(Eval("MDLTexture('crate')"), "nil") << "no set yet";
    auto red = std::make_unique<MdlTextureSet>();
    red->name = "red";
    crate->textureSets.sets.push_back(std::move(red));
    // The calls share one crate, so their order matters: 'red' selects the set, the unknown 'blue'
    // leaves it selected and still reports red, 1 reaches the crate by number, and 99 finds no
    // model.
    ExpectValues({{"MDLTexture('crate', nil, 'red')", "red"},
                  {"MDLTexture('crate', nil, 'blue')", "red"},
                  {"MDLTexture(1)", "red"},
                  {"MDLTexture(99, nil, 'red')", "nil"}});
}

TEST_F(ScriptModelPartTest, EnableFxPointSwitchesTheGroupsEffectPoint)
{
    BASE_OBJECT* object = MakeDevObject("fx_point");
    ASSERT_NE(object, nullptr);
    // The cast is unchecked and relies on the kind 'fx_point' asked for above.
    auto* fx = static_cast<FX_POINT*>(object);
    const std::string owner = std::to_string(fx->ownerModel->id);
    ASSERT_EQ(Run("EnableFxPoint(" + owner + ", nil, 0)"), 0) << LastError();
    EXPECT_TRUE(fx->enabled) << "no group: no fallback to the model itself";

    auto* group = new ObjectGroup;
    group->Add(crate);
    group->Add(fx->ownerModel);
    // Each case starts from the state the last one left: off, then on by the point's name, still
    // on after an unknown name, and off again when the third argument is missing.
    const struct {
        std::string call;
        bool enabled;
    } cases[] = {
        {"EnableFxPoint('crate', nil, 0)", false},
        {std::string("EnableFxPoint('crate', '") + fx->GetName() + "', 1)", true},
        {"EnableFxPoint('crate', 'nothing', 0)", true},
        {"EnableFxPoint('crate')", false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.call), 0) << c.call << ": " << LastError();
        EXPECT_EQ(fx->enabled, c.enabled) << c.call;
    }
}

TEST_F(ScriptModelPartTest, AddLayersReadsALayerList)
{
    testutil::WriteFile(dir / "data/layers/list.txt", "(layers \"glow.lay\" \"dust.lay\")\n");
    ASSERT_EQ(Run("AddLayers('data\\\\layers\\\\', 'list.txt')"), 0) << LastError();
    EXPECT_EQ(ModelLayers().Count(), 2);
}

// A list that cannot be read, or one naming a damaged layer file, is AddLayers' script error and
// adds nothing, not even the good layers listed before the damaged one.
TEST_F(ScriptModelPartTest, LayerListsThatCannotBeReadAreErrorsAndAddNothing)
{
    // Two layers are loaded first, so a failed call must leave the count at 2. Starting from an
    // empty set would not show whether a failure also drops layers already there.
    testutil::WriteFile(dir / "data/layers/list.txt", "(layers \"glow.lay\" \"dust.lay\")\n");
    ASSERT_EQ(Run("AddLayers('data\\\\layers\\\\', 'list.txt')"), 0) << LastError();
    testutil::WriteFile(dir / "data/layers/fine.lay", "(dist 2)\n");
    testutil::WriteFile(dir / "data/layers/bad.lay", "(dist)\n");
    // The good file comes first on purpose: a loader that added layers while reading would leave
    // "fine" behind, which the Find check below would catch.
    testutil::WriteFile(dir / "data/layers/damaged.txt", "(layers \"fine.lay\" \"bad.lay\")\n");
    testutil::WriteFile(dir / "data/layers/include.txt", "(layers \"fine.lay\" <data\\layers\\nothere.txt>)\n");
    // The message is text that the error must contain. For unreadable files it is the name of the
    // file at fault, so the include case expects nothere.txt and not include.txt.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"AddLayers('data\\\\layers\\\\', 'damaged.txt')", "bad.lay"},
        {"AddLayers('data\\\\layers\\\\', 'none.txt')", "none.txt"},
        {"AddLayers('data\\\\layers\\\\', 'include.txt')", "nothere.txt"},
        {"AddLayers('..\\\\', 'list.txt')", "lies outside the game and save directories"},
        {"AddLayers('/', 'list.txt')", "lies outside the game and save directories"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Dropped before each case, so that console lines from one call cannot be taken for the
        // next one's.
        scriptapitest::Console().lines.clear();
        EXPECT_NE(Run(c.code), 0);
        EXPECT_NE(LastError().find("AddLayers: "), std::string::npos) << LastError();
        EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
        EXPECT_EQ(ModelLayers().Count(), 2);
        EXPECT_EQ(ModelLayers().Find("fine"), nullptr);
    }
}

TEST_F(ScriptModelPartTest, ArgumentErrors)
{
    // EnableFxPoint leaves a model without a group alone, as the test above shows, so the crate
    // gets one before the bad part argument 5 is tried.
    auto* group = new ObjectGroup;
    group->Add(crate);
    ExpectArgErrors({
        {"PlayMDLAnim({}, nil, 'walk')", "PlayMDLAnim", 1},
        {"PlayMDLAnim('crate')", "PlayMDLAnim", 3},
        {"MDLTexture(function() end)", "MDLTexture", 1},
        {"EnableFxPoint({})", "EnableFxPoint", 1},
        {"EnableFxPoint('crate', 5, 1)", "EnableFxPoint", 2},
        {"AddLayers()", "AddLayers", 1},
        {"AddLayers('data\\\\layers\\\\')", "AddLayers", 2},
    });
}

} // namespace
