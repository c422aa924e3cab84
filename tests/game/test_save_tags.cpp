// The record tags of the game-state file: every row of the tag table both ways, the order in
// which the bits are tested, the prefix compared exactly and the rest without regard to case, the
// factory's record class and flags per row (kinds without a class get their nearest base's), and
// every record class written under its tag and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "StateFileTestUtil.h"
#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/Mine.h"
#include "actors/Npc.h"
#include "game/save/ObjectStateTags.h"
#include "objects/GameObject.h"
#include "objects/Missile.h"
#include "objects/MovingObject.h"
#include "objects/Object3DLayers.h"
#include "objects/ToDestroy.h"
#include "scene/SceneObjectState.h"

namespace {

struct TagCase {
    const char* tag;
    std::uint32_t flags;
    const std::type_info& record; // the class CreateObjectState makes for the flags
};

// clang-format off
const TagCase kTagTable[] = {
    {"S_OBJ",       1,     typeid(SceneObjectState)},
    {"S_MODEL",     5,     typeid(SceneObjectState)},
    {"S_TE_MOV",    9,     typeid(SceneObjectState)},
    {"S_DEV_SOUND", 17,    typeid(SceneObjectState)},
    {"S_DEV_TEL",   65,    typeid(SceneObjectState)},
    {"D_OBJ",       2,     typeid(GameObjectState)},
    {"D_OB3D",      6,     typeid(Object3DState)},
    {"D_IT",        14,    typeid(ItemState)},
    {"D_WEAP",      30,    typeid(ItemState)},
    {"D_ARM",       46,    typeid(ItemState)},
    {"D_HI",        78,    typeid(ItemState)},
    {"D_TO_D",      134,   typeid(ToDestroyState)},
    {"D_CHE",       390,   typeid(ToDestroyState)},
    {"D_HOL",       65670, typeid(ToDestroyState)},
    {"D_MIN",       646,   typeid(MineState)},
    {"D_MOV",       1158,  typeid(MovingObjectState)},
    {"D_ACT",       3206,  typeid(ActorState)},
    {"D_ENE",       7302,  typeid(ActorState)},
    {"D_NPC",       11398, typeid(NpcState)},
    {"D_HER",       19590, typeid(HeroState)},
    {"D_MIS",       32774, typeid(MissileState)},
};
// clang-format on

TEST(SaveTags, EveryRowConvertsBothWaysAndMakesItsRecordClass)
{
    for (const TagCase& row : kTagTable) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(ObjectStateTag(row.flags), row.tag);
        EXPECT_EQ(ObjectStateFlags(row.tag), row.flags);
        const std::unique_ptr<ObjectState> record = CreateObjectState(row.flags);
        ASSERT_NE(record, nullptr);
        const ObjectState& made = *record;
        EXPECT_EQ(typeid(made), row.record);
        EXPECT_EQ(record->id, -1);
    }
}

TEST(SaveTags, RecordsKeepTheirClassFlagsAndTag)
{
    // clang-format off
    const struct { std::uint32_t madeFor; const char* writtenAs; } cases[] = {
        {1, "S_OBJ"}, {5, "S_MODEL"}, {9, "S_TE_MOV"}, {17, "S_DEV_SOUND"}, {65, "S_DEV_TEL"},
        {2, "D_OBJ"}, {6, "D_OB3D"}, {134, "D_TO_D"}, {390, "D_TO_D"}, {65670, "D_TO_D"},
        {646, "D_MIN"}, {1158, "D_MOV"}, {3206, "D_ACT"}, {7302, "D_ACT"}, {11398, "D_NPC"},
        {19590, "D_HER"}, {32774, "D_MIS"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.madeFor);
        const std::unique_ptr<ObjectState> record = CreateObjectState(c.madeFor);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(ObjectStateTag(record->flags), c.writtenAs);
    }
    // The static records carry the bits their objects give them.
    EXPECT_EQ(CreateObjectState(17)->flags, SceneObjectState::kSoundPoint);
    EXPECT_EQ(CreateObjectState(65)->flags, SceneObjectState::kTeleport);
    EXPECT_EQ(ObjectStateTag(0x15), "S_DEV_SOUND");
    EXPECT_EQ(ObjectStateTag(0x45), "S_DEV_TEL");
}

TEST(SaveTags, BitOrderMaskAndEmptyFlags)
{
    // clang-format off
    const struct { std::uint32_t flags; const char* tag; } cases[] = {
        {3, "S_OBJ"},                   // bit 0 wins over bit 1
        {0, ""}, {0xFC, ""},            // neither bit
        {0x1D, "S_TE_MOV"},             // 8 before 0x10 and 4
        {0x55, "S_DEV_SOUND"},          // 0x10 before 0x40
        {0x18006, "D_HOL"},             // the hologram bit first
        {0x1000002, "D_OBJ"},           // bits above the low 24 do not count
        {0x1000000, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(ObjectStateTag(c.flags), c.tag);
    }
    EXPECT_EQ(CreateObjectState(0), nullptr);
    EXPECT_EQ(CreateObjectState(0xFC), nullptr);
    const std::unique_ptr<ObjectState> both = CreateObjectState(3);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->flags, 1u);
}

TEST(SaveTags, PrefixIsExactAndTheRestIgnoresCase)
{
    // clang-format off
    const struct { const char* tag; std::uint32_t flags; } cases[] = {
        {"S_model", 5}, {"s_MODEL", 0}, {"S_XYZ", 1}, {"D_", 2}, {"OBJ", 0}, {"", 0},
        {"S_", 1}, {"d_ene", 0}, {"D_ene", 7302}, {"D_Dev_Sound", 2}, {"S_dev_sound", 17},
        {"S_OBJ", 1}, {"D_OBJ", 2}, {"D_HOLX", 2}, {"S", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(ObjectStateFlags(c.tag), c.flags);
    }
}

TEST(SaveTags, EveryRecordComesBackUnderItsTag)
{
    // Made from the tag, written under the tag of its flags, read into the record that tag makes:
    // the same lines again.
    for (const TagCase& row : kTagTable) {
        SCOPED_TRACE(row.tag);
        std::unique_ptr<ObjectState> record = CreateObjectState(ObjectStateFlags(row.tag));
        ASSERT_NE(record, nullptr);
        record->id = 1295; // "zz"
        const std::string tag = ObjectStateTag(record->flags);
        const std::string text = statetest::Entry(*record, tag.c_str());
        EXPECT_NE(text.find(" (id zz)\n"), std::string::npos) << text;
        std::unique_ptr<ObjectState> back = CreateObjectState(ObjectStateFlags(tag));
        ASSERT_NE(back, nullptr);
        statetest::ReadEntry(*back, text);
        EXPECT_EQ(back->id, 1295);
        EXPECT_EQ(statetest::Entry(*back, tag.c_str()), text);
    }
}

} // namespace
