// Textured model effects ("fxmpmodel"): the end at the update that finds the timer at the life,
// the texture references of prototypes, clones and a second "texture", and bad files.
#include "FatalUtil.h"
#include "FxTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "fx/FxCache.h"
#include "fx/FxFactory.h"
#include "fx/FxList.h"
#include "fx/FxMpModel.h"
#include "graphics/TextureRegistry.h"
#include "tools/fx/EffectFile.h"

namespace {

// Checks textured model effects by writing small effect files, loading them through the list, the
// cache or the factory, and examining the result. This helper starts a description, the tests add
// keywords to it, and the fixture's Put writes it into the fixture's directory. Lifetimes are
// followed through list handles, which turn null once an effect is gone. Texture ownership is read
// from the reference counts in the shared texture registry, which is cleared after each test.
fxgen::EffectFileDescription MpModel(const std::string& name)
{
    fxgen::EffectFileDescription d;
    d.name = name;
    d.kind = "fxmpmodel";
    return d;
}

class FxMpModelTest : public fxtest::FxTest {
protected:
    void TearDown() override
    {
        fxtest::FxTest::TearDown();
        // The registry outlives a test, so a texture left in it would change the counts that Refs
        // reports to the next one.
        textureRegistry.Clear();
    }
    void Put(const fxgen::EffectFileDescription& d)
    {
        std::string error;
        // ASSERT_TRUE returns from Put alone, so after a failed write the calling test still goes
        // on, with the failure recorded.
        ASSERT_TRUE(fxgen::WriteEffectFile(d, dir_.path().string(), &error)) << error;
    }
    static int Refs(const char* name)
    {
        const TextureEntry* e = textureRegistry.Find(0, name);
        return e ? e->refCount : 0;
    }
};

TEST_F(FxMpModelTest, ItEndsAtTheFirstUpdateThatFindsItsTimeUp)
{
    struct Case {
        const char* life; // null: no keyword
        int updates;      // updates answered true before the end
    };
    actFrameTime = 0.25;
    for (const Case& k : {Case{nullptr, 0}, Case{"0", 0}, Case{"0.5", 2}, Case{"0.6", 3}, Case{"-1", 0}}) {
        const std::string name = std::string("life") + (k.life ? k.life : "none");
        auto d = MpModel(name).Key("goDown", {"1"});
        if (k.life) d.Key("lifeTime", {k.life});
        Put(d);
        FxList list;
        Fx* fx = list.Create(d.Path());
        ASSERT_NE(fx, nullptr) << name;
        // Taken while the effect is alive: the update that ends it also removes it from the list,
        // and after that the raw pointer must not be followed.
        const FxHandle h = list.HandleOf(fx);
        fx->Start(Vector3(1, 2, 3), Vector3(0, 1, 0), nullptr);
        EXPECT_FALSE(fx->IsRunning()) << "holders drop it at once";
        EXPECT_FALSE(fx->TestVisible());
        EXPECT_EQ(fx->GetPosition(), Vector3());
        // At 0.25 s an update, a life of 0.6 is still running when the timer is found at 0, 0.25
        // and 0.5, and the fourth update finds 0.75 and ends it. A life of 0.5 ends at the third,
        // where the two are equal.
        for (int i = 0; i < k.updates; ++i) {
            list.Update();
            ASSERT_EQ(h.Get(), fx) << name << " update " << i;
        }
        list.Update();
        EXPECT_EQ(h.Get(), nullptr) << name;
    }
}

TEST_F(FxMpModelTest, ClonesShareTheTextureAndASecondTextureGivesTheFirstBack)
{
    Put(MpModel("two").Key("texture", {"first.tga"}).Key("texture", {"second.tga"}).Key("lifeTime", {"1"}));
    ASSERT_NE(fxCache.Acquire("two.fxmpmodel"), nullptr);
    EXPECT_EQ(Refs("first.tga"), 0) << "the replaced texture is not held";
    EXPECT_EQ(Refs("second.tga"), 1);
    {
        // The clones live in their own block so that destroying them must bring the count from 3
        // back to the prototype's 1.
        std::unique_ptr<Fx> a = fxCache.Spawn("two.fxmpmodel");
        std::unique_ptr<Fx> b = fxCache.Spawn("two.fxmpmodel");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(Refs("second.tga"), 3) << "the prototype and two clones";
        auto* m = dynamic_cast<FxMpModel*>(a.get());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->texture, textureRegistry.Find(0, "second.tga"));
        EXPECT_EQ(m->lifeTime, 1.0f);
    }
    EXPECT_EQ(Refs("second.tga"), 1);
    EXPECT_TRUE(fxCache.Release("two.fxmpmodel"));
    EXPECT_EQ(textureRegistry.Find(0, "second.tga"), nullptr) << "the last reference frees the texture";
}

TEST_F(FxMpModelTest, SettingsAreReadAndBadFilesStopWithTheParconError)
{
    // A flag is set by a nonzero number, not just by 1: the "2" must read as true and the "0" as
    // false.
    Put(MpModel("flags").Key("alphaBlendable", {"1"}).Key("goDown", {"0"}).Key("moveWithModel", {"2"}));
    FxList list;
    auto* fx = dynamic_cast<FxMpModel*>(list.Create("flags.fxmpmodel"));
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->alphaBlendable);
    EXPECT_FALSE(fx->goDown);
    EXPECT_TRUE(fx->moveWithModel);
    EXPECT_EQ(fx->texture, nullptr);

    // An overlong name is cut to kMaxTextureName characters and still gives a texture; it is not
    // refused.
    Put(MpModel("long").Key("texture", {std::string(400, 'a')}));
    auto* longName = dynamic_cast<FxMpModel*>(list.Create("long.fxmpmodel"));
    ASSERT_NE(longName, nullptr);
    ASSERT_NE(longName->texture, nullptr);
    EXPECT_EQ(longName->texture->name.size(), FxMpModel::kMaxTextureName);

    Put(MpModel("short").Raw("(lifeTime)"));
    Put(MpModel("notex").Raw("(texture)"));
    // The list still holds the two effects made above, so a failed Create is measured against this
    // count and not against zero.
    const std::size_t before = list.Count();
    for (const char* name : {"missing.fxmpmodel", "short.fxmpmodel", "notex.fxmpmodel"}) {
        EXPECT_FALSE(testutil::FatalMessage([&] { MakeFx(name); }).empty()) << name;
        EXPECT_EQ(list.Create(name), nullptr) << name << ": the list makes nothing of it";
        EXPECT_EQ(list.Count(), before) << name;
    }
}

} // namespace
