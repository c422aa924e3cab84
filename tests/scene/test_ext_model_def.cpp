// Extended-model definitions: variants read with their keywords, refused when unusable, chosen
// by weight and applied to models (size, motion, placement, animations, triggers), the cache of
// definitions and its use counts, and the grid rules of EXTENDED_MODEL.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "scene/ExtModelDef.h"
#include "scene/ExtendedModel.h"

using scenetest::Box;
using scenetest::ExpectNear;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

// A definition read from text (no file).
std::unique_ptr<ExtModelDef> Definition(const std::string& text, const SceneLocation* location = nullptr)
{
    // The parser and its tree end with this call while the definition lives on, so ReadTree has to
    // take over every value it needs.
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "def");
    auto def = std::make_unique<ExtModelDef>();
    def->ReadTree(*parser.Root(), "def", location);
    return def;
}

// A random table of one value: every draw gives the same t.
void FixRandom(float value)
{
    const float v = value;
    randomTable.LoadFromBytes(reinterpret_cast<const unsigned char*>(&v), sizeof v, 0.0f);
}

// The random table and the definition cache are shared by all tests, unlike the directory and the
// location, which are made anew for each one.
class ExtModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scenetest::WriteModel(dir, "data\\tree.mdl",
                              {Box("trunk", {-1, -1, 0}, {1, 1, 8}), Box("crown", {-3, -3, 8}, {3, 3, 12})});
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so cached definitions go while the
        // location still exists. Without it, a fixed draw or a loaded definition would carry over
        // into the next test.
        randomTable.Free();
        ExtModelDefCache::Clear();
    }
    GameDir dir;
    TestLocation location;
};

} // namespace

TEST_F(ExtModelTest, KeywordsFillTheVariant)
{
    const auto def = Definition("(mdl (fileName \"data\\tree.mdl\") (size 2.0) (sizePartition 80 120) (changeDir 1)"
                                " (probability 3) (fillType circle 24) (clearPath 0) (placeOnVertex main)"
                                " (placeOnVertex edge) (_maxForceAlpha hi) (shadowFromBox 1) (mapColor 1 0 0 1)"
                                " (vMoveSpeed 2) (vMoveDist 1 3) (vMoveType down) (collide 1) (shadowTolerance 1.5)"
                                " (acceptOnPath HERO ENEMY) (controlPath 1) (placeWherever 1) (dynamicShadow 1)"
                                " (removeOutOfTrn 0) (unknown 5) leaf)",
                                &location);
    ASSERT_EQ(def->variants.size(), 1u);
    const ExtModelVariant& v = *def->variants[0];
    EXPECT_FLOAT_EQ(v.size, 2.0f);
    EXPECT_EQ(v.partitionMin, 80);
    EXPECT_EQ(v.partitionMax, 120);
    EXPECT_TRUE(v.changeDir);
    EXPECT_EQ(v.probability, 3);
    // The total is the sum of the probabilities of the variants kept, here just one of 3.
    EXPECT_EQ(def->totalWeight, 3);
    EXPECT_EQ(v.fillType, ExtModelVariant::kFillCircle);
    EXPECT_FLOAT_EQ(v.fillValue, 24.0f);
    EXPECT_FALSE(v.clearPath);
    // Repeated keywords add up: main is 1 and edge is 4, which together give 5. The value for all
    // is 7.
    EXPECT_EQ(v.placeOnVertex, 5);
    EXPECT_EQ(v.maxForceAlpha, 68);
    // The flag is set here by the keyword shadowFromBox; a later test sets variants up with
    // lightDir itself.
    EXPECT_TRUE(v.lightDir);
    // The components run from 0 to 1 in the order red, green, blue, alpha, and are packed with
    // alpha in the top byte: FF for alpha, FF for red, then 00 and 00.
    EXPECT_EQ(v.mapColour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(v.vSpeedMin, 2.0f);
    // A single number sets both ends of the range, so the speed is always 2, while the distance
    // given as 1 3 may vary between them.
    EXPECT_FLOAT_EQ(v.vSpeedMax, 2.0f);
    EXPECT_FLOAT_EQ(v.vDistMax, 3.0f);
    EXPECT_EQ(v.vMoveType, 1);
    EXPECT_TRUE(v.collide);
    EXPECT_FLOAT_EQ(v.shadowTolerance, 1.0f); // integers only
    EXPECT_EQ(v.pathTypeMask, 0x1400u);
    EXPECT_FALSE(v.removeOutOfTrn);

    const auto masks = Definition("(mdl (fileName \"a\") (placeOnVertex edge) (exceptOnPath HERO) (fillType model))"
                                  "(mdl (fileName \"a\") (placeOnVertex all) (autoSize 1) (fillType model 7))");
    EXPECT_EQ(masks->variants[0]->placeOnVertex, 4);
    // exceptOnPath keeps the 0x1000 of HERO and adds 0x200, which is what tells it apart from
    // acceptOnPath in the same mask.
    EXPECT_EQ(masks->variants[0]->pathTypeMask, 0x1200u);
    EXPECT_EQ(masks->variants[0]->fillType, ExtModelVariant::kFillModel);
    EXPECT_EQ(masks->variants[1]->placeOnVertex, 7);
    EXPECT_FLOAT_EQ(masks->variants[1]->size, 1.0f); // the cell size without a location
    EXPECT_FLOAT_EQ(masks->variants[1]->fillValue, 7.0f);
}

TEST_F(ExtModelTest, UnusableVariantsAreDropped)
{
    const auto def = Definition("(mdl (size 1))"                                // no model file
                                "(mdl (fileName \"a\") (probability 0))"        // weight below 1
                                "(mdl (fileName \"a\") (sizePartition 120 80))" // inverted partition
                                "(mdl (fileName \"a\") (size 0))"               // no size
                                "(mdl (fileName \"a\") (probability 2))(other (fileName \"b\"))");
    // Only the last mdl list survives. The list called other is passed over because of its name,
    // even though it has a file.
    ASSERT_EQ(def->variants.size(), 1u);
    // Dropped variants must not leave their weight in the total, or some draws would fall on no
    // variant.
    EXPECT_EQ(def->totalWeight, 2);
    const auto none = Definition("(mdl (size 1))");
    EXPECT_EQ(none->ChooseVariant(), nullptr);
    // With no variant to choose there is nothing to build, so callers have to expect a null model.
    EXPECT_EQ(none->CreateModel(&location), nullptr);
}

TEST_F(ExtModelTest, VariantsAreChosenByWeight)
{
    // The weights add up to 10 and divide the draws in order: 1 picks the first variant, 2 and 3
    // the second, 4 to 10 the third.
    const auto def = Definition("(mdl (fileName \"a\") (probability 1))(mdl (fileName \"b\") (probability 2))"
                                "(mdl (fileName \"c\") (probability 7))");
    struct Case {
        float t; // the random value: RandomInt(1, 10) = the nearer integer to 1 + 9 t
        int variant;
    } cases[] = {{0.0f, 0}, {0.12f, 1}, {0.2f, 1}, {0.3f, 2}, {0.99f, 2}};
    for (const Case& c : cases) {
        FixRandom(c.t);
        // For t = 0.12 the draw is 1 + 1.08 = 2.08, rounded to 2, the first draw of the second
        // variant. For 0.3 it is 3.7, rounded to 4, the first draw of the third.
        EXPECT_EQ(def->VariantIndex(def->ChooseVariant()), c.variant) << c.t;
    }
    EXPECT_EQ(def->VariantIndex(nullptr), -1);
}

TEST_F(ExtModelTest, AppliedVariantsSizeMoveAndPlaceTheModel)
{
    const auto def = Definition("(mdl (fileName \"data\\tree.mdl\") (size 2.0) (sizePartition 80 120)"
                                " (vMoveSpeed 2) (vMoveDist 1 3) (clearPath 1) (dynamicShadow 1) (lightDir 1)"
                                " (acceptOnPath HERO) (controlPath 1))",
                                &location);
    location.lightDirection = Vector3(1, -1, 0);
    // With 0.5 every range gives its middle: the size partition 80 to 120 becomes 100 %, and the
    // distance 1 to 3 becomes 2.
    FixRandom(0.5f);
    const std::unique_ptr<EXTENDED_MODEL> model = def->CreateModel(&location);
    ASSERT_NE(model, nullptr);
    // The model took this use when the variant was applied and records it in holdsUse, so that its
    // destructor knows to give it back.
    EXPECT_EQ(def->useCount, 1);
    EXPECT_TRUE(model->holdsUse);
    ExpectNear(model->GetScale(), {2, 2, 2}); // 100 % of size 2
    EXPECT_FLOAT_EQ(model->vMoveAmplitude, 2.0f);
    EXPECT_FLOAT_EQ(model->vMoveFrequency, 1.0f); // 2 / 2 x 1
    EXPECT_EQ(model->forceAlpha, 34);             // clearPath: the location's low level
    EXPECT_TRUE(model->groundShadowOn);
    EXPECT_TRUE(model->walkRestriction);
    EXPECT_EQ(model->walkMask, 0x1000);
    // The model faces along the light with the height left out: (1, -1, 0) becomes (1, 0, 0).
    ExpectNear(model->GetDirection(), {1, 0, 0});
    // This is the definition's name and the index of the variant, which is enough to build the
    // same model again from a location file.
    EXPECT_EQ(model->GetCreateArgument(), "\"def\" 0");
    EXPECT_STREQ(model->GetClassName(), "EXTENDED_MODEL");
}

TEST_F(ExtModelTest, AVariantWithoutMotionGetsNoFrequencyRatherThanNaN)
{
    const auto def = Definition("(mdl (fileName \"data\\tree.mdl\"))");
    const std::unique_ptr<EXTENDED_MODEL> model = def->CreateModel(&location);
    ASSERT_NE(model, nullptr);
    // Speed divided by distance would be 0 / 0 here. A NaN equals nothing, not even itself, so
    // this comparison would catch it.
    EXPECT_EQ(model->vMoveFrequency, 0.0f);
    EXPECT_EQ(model->vMoveAmplitude, 0.0f);
}

TEST_F(ExtModelTest, TheCacheSharesDefinitionsAndOnlyModelsHoldingAUseReleaseOne)
{
    dir.Write("data\\trees.def", "(mdl (fileName \"data\\tree.mdl\"))\n");
    ExtModelDef* a = ExtModelDefCache::GetOrLoad("data\\trees.def", &location);
    // The cache finds a path whatever its case, so both spellings give the same definition and the
    // file is kept once.
    EXPECT_EQ(ExtModelDefCache::GetOrLoad("DATA\\TREES.DEF", &location), a);
    EXPECT_EQ(ExtModelDefCache::Count(), 1);
    auto first = a->CreateModel(&location);
    auto second = a->CreateModel(&location);
    // Only the two models count: the two GetOrLoad calls took no use of their own.
    EXPECT_EQ(a->useCount, 2);
    // A model that never got a variant gives nothing back.
    {
        EXTENDED_MODEL empty;
        // The model knows the definition but holds no use. If its destructor released one anyway,
        // the count would reach zero while the second model still needed the definition.
        empty.definition = a;
    }
    EXPECT_EQ(ExtModelDefCache::Count(), 1);
    // Setting another variant keeps the model's one use.
    a->SetVariant(*first, 0);
    a->RerollVariant(*first);
    EXPECT_EQ(a->useCount, 2);
    first.reset();
    EXPECT_EQ(ExtModelDefCache::Count(), 1);
    // The last use is given back here and the cache deletes the definition, so the pointer a must
    // not be used afterwards.
    second.reset();
    EXPECT_EQ(ExtModelDefCache::Count(), 0);
}

TEST_F(ExtModelTest, AnEntryRecreatesTheModelFromItsDefinitionAndVariant)
{
    dir.Write("data\\trees.def",
              "(mdl (fileName \"data\\tree.mdl\") (size 3))\n(mdl (fileName \"data\\tree.mdl\") (size 5))\n");
    std::vector<SceneObject*> objects;
    std::vector<BASE_OBJECT*> devs;
    Parcon parser;
    // The second argument of init is the variant's index from 0, so 1 means the second list of the
    // file, with size 5.
    const std::string text = "(obj EXTENDED_MODEL (init \"data\\trees.def\" 1) (_id 3))";
    parser.ParseMemory(text.data(), text.size(), "entry");
    const auto read = ReadSceneObjectEntry(&location, *parser.Root()->At(1), nullptr, objects, devs, nullptr);
    ASSERT_NE(read, nullptr);
    const auto& model = static_cast<const EXTENDED_MODEL&>(*read);
    ASSERT_NE(model.variant, nullptr);
    EXPECT_FLOAT_EQ(model.size, 5.0f);
    // The argument matches the init of the entry, so writing the model and reading it again keeps
    // the same variant.
    EXPECT_EQ(model.GetCreateArgument(), "\"data\\trees.def\" 1");
}

TEST_F(ExtModelTest, GridNodesFollowTheVariantsVertexKindsAndFill)
{
    const auto mainOnly = Definition("(mdl (fileName \"data\\tree.mdl\") (placeOnVertex main))");
    auto model = mainOnly->CreateModel(&location);
    model->owner = &location;
    GridNodeList list;
    // Main nodes have two even coordinates. (3, 5) has two odd ones and (4, 5) one of each, so
    // both are refused below.
    EXPECT_TRUE(model->AcceptGridNode(4, 6, &list, false, false));
    EXPECT_FALSE(model->AcceptGridNode(3, 5, &list, false, false));
    EXPECT_FALSE(model->AcceptGridNode(4, 5, &list, false, false));
    EXPECT_TRUE(model->AcceptGridNode(4, 5, &list, true, false)); // placed freely
    // Placing freely lifts the rule about the kind of node but not the limits of the grid, which
    // ends at 16.
    EXPECT_FALSE(model->AcceptGridNode(17, 0, &list, true, false));

    location.cellSize = 2.0f; // half-step nodes 1 unit apart
    const auto circle = Definition("(mdl (fileName \"data\\tree.mdl\") (size 12) (fillType circle 24))");
    FixRandom(0.5f);
    auto disc = circle->CreateModel(&location);
    disc->owner = &location;
    // CreateModel has already scaled the model by the variant's size, so the scale is set back to
    // 1 before the fill is measured.
    disc->SetScale(Vector3(1, 1, 1));
    // The list still holds the nodes accepted above, which would spoil the count of the disc.
    list.clear();
    ASSERT_TRUE(disc->AcceptGridNode(8, 8, &list, false, true));
    // The nodes within 2 units of (8, 8): a disc of 13 nodes in the 5 x 5 square.
    EXPECT_EQ(list.size(), 13u);
    // The 13 nodes are the centre, 4 at distance 1, 4 diagonal ones at about 1.41 and 4 at
    // distance 2. Comparing squares with 4 keeps the check in whole numbers.
    for (const GridNode& n : list) EXPECT_LE((n.x - 8) * (n.x - 8) + (n.z - 8) * (n.z - 8), 4);
}
