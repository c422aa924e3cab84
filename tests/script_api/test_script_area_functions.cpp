// Walk masks, teleports and areas of scene models from the scripts: lookups by id and name, the
// fallback to argument 1 alone, and argument errors.
#include "ScriptApiTestUtil.h"

#include <filesystem>
#include <vector>

#include "TestUtil.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/Area.h"
#include "scene/AreaTrigger.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"

namespace {

using scriptapitest::ScriptApiFixture;

// SetUp only writes the files of a small location plus the definitions for a teleport and an area.
// Loading is a separate step, so a test can also run while no location is active.
class ScriptAreaTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(scriptapitest::WriteSmallLocation(dir.str()));
        testutil::WriteFile(dir / "data/tel.def", "(active 1)\n");
        testutil::WriteFile(dir / "data/area.act", "(objects ACTOR) (dist 40)\n");
    }
    void TearDown() override
    {
        // Frees the loaded locations before the base fixture is taken down, in the reverse order
        // of the setup.
        GetLocationHost().FreeAll();
        ScriptApiFixture::TearDown();
    }
    void Load() { ASSERT_EQ(Run(scriptapitest::kLoadSmallLocation), 0) << LastError(); }
};

TEST_F(ScriptAreaTest, WithoutALocationNothingIsFound)
{
    ExpectValues({{"TeleportActive('tel')", "nil"}, {"TeleportID(1)", "nil"}, {"ObjectsInArea('a')", "nil"}});
    // Without a location the mask functions have no model to change, and that must pass silently
    // for an id as well as for a name.
    ASSERT_EQ(Run("AddToAcceptPath(1, nil, 'ACTOR') SubFromAcceptPath('crate', nil, 'ACTOR')"), 0);
}

TEST_F(ScriptAreaTest, AcceptPathChangesTheWalkMaskOfRestrictingModels)
{
    Load();
    SceneObject* crate = ActiveLocation()->FindSceneObject(1);
    ASSERT_NE(crate, nullptr);
    crate->walkMask = 0;
    ASSERT_EQ(Run("AddToAcceptPath(1, nil, 'ACTOR')"), 0) << LastError();
    EXPECT_EQ(crate->walkMask, 0) << "a model that does not restrict walking keeps its mask";
    crate->walkRestriction = true;
    // The model is addressed by name this time and the class names ignore case. ACTOR contributes
    // 0x200 and NPC 0x800; the number 5 and the unknown name add no bits and raise no error.
    ASSERT_EQ(Run("AddToAcceptPath('crate', nil, 'actor', 5, 'NPC', 'nothing')"), 0) << LastError();
    EXPECT_EQ(crate->walkMask, 0x200 | 0x800);
    ASSERT_EQ(Run("SubFromAcceptPath(1, nil, 'ACTOR')"), 0);
    EXPECT_EQ(crate->walkMask, 0x800);
    ASSERT_EQ(Run("SubFromAcceptPath(1, nil, 'ACTOR')"), 0); // an exclusive or: set again
    EXPECT_EQ(crate->walkMask, 0x800 | 0x200);
    ASSERT_EQ(Run("AddToAcceptPath(99, nil, 'HERO')"), 0); // no such model: nothing
}

TEST_F(ScriptAreaTest, TeleportsByDeveloperIdAndName)
{
    Load();
    // Backslashes are escaped twice, once for C++ and once for the Lua string, so four in the
    // source are one in the path.
    ASSERT_EQ(Run("CreateDevObj('teleport', 'data\\\\models\\\\dev\\\\tel.mdl', 12, 'data\\\\tel.def')"), 0)
        << LastError();
    // The rows depend on their order, because a third argument changes the teleport. It starts
    // active from its definition file, the 0 switches it off, and the next query therefore answers
    // nil. TeleportQuick and TeleportDest likewise report nil until a value is given.
    ExpectValues({
        {"TeleportActive(1)", "1"},
        {"TeleportActive(1, nil, 0)", "nil"},
        {"TeleportActive(1)", "nil"},
        {"TeleportQuick(1)", "nil"},
        {"TeleportQuick(1, nil, 1)", "1"},
        {"TeleportDest(1)", "nil"},
        {"TeleportDest(1, nil, 'north')", "north"},
        {"TeleportID('nothing')", "nil"},
        {"TeleportID({})", "nil"}, // the quiet lookup of TeleportID
        {"TeleportActive(2)", "nil"},
    });
    // TeleportID returns two results, the developer id and the model, so both are caught in
    // variables.
    ASSERT_EQ(Run("dev, model = TeleportID(1)"), 0);
    EXPECT_EQ(Eval("dev"), "1");
    EXPECT_NE(Eval("model"), "nil");
    ASSERT_EQ(Run("TeleportDo(1) TeleportEnd(1) _TeleportEnd(1)"), 0) << LastError();
}

TEST_F(ScriptAreaTest, ObjectsInAnArea)
{
    Load();
    ASSERT_EQ(Run("CreateDevObj('area', 'data\\\\models\\\\dev\\\\area.mdl', 12, 'data\\\\area.pts', "
                  "'data\\\\area.act')"),
              0)
        << LastError();
    std::vector<BASE_OBJECT*> areas;
    // Exactly one area must exist, which makes areas[0] valid, and asking for kArea is what
    // justifies the downcast that follows.
    ASSERT_EQ(ActiveLocation()->CollectDevObjects(BASE_OBJECT::kArea, areas), 1);
    auto* area = static_cast<AREA*>(areas[0]);
    ASSERT_NE(area->trigger, nullptr);
    const std::string id = std::to_string(area->devId);
    // An existing area with nobody inside gives an empty table, unlike the nil for an area that
    // cannot be found.
    EXPECT_EQ(Eval("getn(ObjectsInArea(" + id + "))"), "0");
    // Fills the trigger's list directly, so the test needs no actors walking into the area.
    area->trigger->inside = {3, 8, 12};
    ASSERT_EQ(Run("ids = ObjectsInArea(" + id + ")"), 0);
    EXPECT_EQ(Eval("getn(ids)"), "3");
    // Each id gets its own decimal places: 3 + 800 + 120000 = 120803, which prints as 1.208e+05 in
    // four significant digits.
    EXPECT_EQ(Eval("ids[1] + ids[2] * 100 + ids[3] * 10000"), "1.208e+05");
}

TEST_F(ScriptAreaTest, SaveGroupWritesTheGroupOfAModel)
{
    Load();
    ASSERT_EQ(Run("SaveGroup('groups\\\\x.gr', 1)"), 0) << LastError();
    EXPECT_FALSE(std::filesystem::exists(dir / "groups")) << "a model without a group saves nothing";
    SceneObject* crate = ActiveLocation()->FindSceneObject(1);
    ASSERT_NE(crate, nullptr);
    (new ObjectGroup)->Add(crate); // the group belongs to its members
    // Only the first call may write a file. The empty file name and the unknown model 99 are
    // passed over without a script error.
    ASSERT_EQ(Run("SaveGroup('groups\\\\x.gr', 1) SaveGroup('', 1) SaveGroup('y.gr', 99)"), 0) << LastError();
    const std::string text = testutil::ReadFile(dir / "groups/x.gr");
    EXPECT_NE(text.find("crate"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(dir / "y.gr"));
    // Names that lead out of the game folder or are too long, here 200 + 1 + 60 characters, must
    // leave no file behind, yet the script carries on.
    ASSERT_EQ(Run("SaveGroup('..\\\\..\\\\outside.gr', 1) SaveGroup(strrep('a', 200) .. '\\\\' .. "
                  "strrep('b', 60), 1)"),
              0);
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path().parent_path() / "outside.gr"));
    EXPECT_FALSE(std::filesystem::exists(dir / std::string(200, 'a'))) << "over-long names are refused";
}

TEST_F(ScriptAreaTest, ArgumentErrors)
{
    Load();
    // Each row gives the code, the function and the argument index to be named. The text 'one' as
    // the model of SaveGroup is an error, while the unknown number 99 in the test above passes
    // quietly.
    ExpectArgErrors({
        {"AddToAcceptPath({}, nil, 'ACTOR')", "AddToAcceptPath", 1},
        {"SubFromAcceptPath(nil)", "SubFromAcceptPath", 1},
        {"TeleportActive({})", "TeleportActive", 1},
        {"TeleportQuick(function() end)", "TeleportQuick", 1},
        {"ObjectsInArea({})", "ObjectsInArea", 1},
        {"SaveGroup()", "SaveGroup", 1},
        {"SaveGroup('g.gr', 'one')", "SaveGroup", 2},
    });
}

} // namespace
