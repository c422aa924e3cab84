/*
 * Translates between a record's flags word and its text tag, and creates the record object that
 * fits a flags word. Two ordered tables drive both directions of the translation, while the
 * factory tests bits in its own fixed order. Reading a save chains two of the functions:
 * ObjectStateFlags turns the tag into flags, and CreateObjectState turns these into an empty
 * record.
 */
#include "game/save/ObjectStateTags.h"

#include <array>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/Mine.h"
#include "actors/Npc.h"
#include "core/io/TextUtil.h"
#include "objects/GameObject.h"
#include "objects/Missile.h"
#include "objects/MovingObject.h"
#include "objects/Object3DLayers.h"
#include "objects/ToDestroy.h"
#include "scene/SceneObjectState.h"

namespace {

struct TagRow {
    std::uint32_t bit;      // the bit ObjectStateTag tests
    const char* tag;        // the full tag
    std::uint32_t tagFlags; // what ObjectStateFlags gives for it
};

// The first row whose bit is set wins, in this order.
// clang-format off
constexpr std::array<TagRow, 4> kStaticRows{{
    {0x8,  "S_TE_MOV",    0x9},
    {0x10, "S_DEV_SOUND", 0x11},
    {0x40, "S_DEV_TEL",   0x41},
    {0x4,  "S_MODEL",     0x5},
}};
// The flags of specific kinds include the bits of more general ones, so the specific rows must
// come first. D_HER's 0x4C86 also holds 0x800, 0x400 and 0x80; with D_TO_D on top, a hero would be
// written as that.
constexpr std::array<TagRow, 15> kDynamicRows{{
    {0x10000, "D_HOL",  0x10086},
    {0x8000,  "D_MIS",  0x8006},
    {0x4000,  "D_HER",  0x4C86},
    {0x2000,  "D_NPC",  0x2C86},
    {0x1000,  "D_ENE",  0x1C86},
    {0x800,   "D_ACT",  0xC86},
    {0x400,   "D_MOV",  0x486},
    {0x200,   "D_MIN",  0x286},
    {0x100,   "D_CHE",  0x186},
    {0x80,    "D_TO_D", 0x86},
    {0x40,    "D_HI",   0x4E},
    {0x20,    "D_ARM",  0x2E},
    {0x10,    "D_WEAP", 0x1E},
    {0x8,     "D_IT",   0xE},
    {0x4,     "D_OB3D", 0x6},
}};
// clang-format on

constexpr std::uint32_t kTagMask = 0xFFFFFF;

// Compares without the two-character prefix, which the caller has already matched: "ene" finds
// D_ENE and gives 0x1C86.
template <std::size_t N>
std::uint32_t FlagsOfRest(const std::array<TagRow, N>& rows, std::string_view rest, std::uint32_t plain)
{
    for (const TagRow& row : rows) {
        if (EqualNoCase(std::string_view(row.tag).substr(2), rest)) return row.tagFlags;
    }
    // S_OBJ and D_OBJ have no row, so they too end here, and plain is their right value.
    return plain;
}

// Tests the bits in the order of kStaticRows, so tag and record kind agree. The class is the same
// throughout; only the kind handed to it differs.
std::unique_ptr<ObjectState> CreateStaticState(std::uint32_t flags)
{
    if (flags & 0x8) return std::make_unique<SceneObjectState>(SceneObjectState::kMovingEffect);
    if (flags & 0x10) return std::make_unique<SceneObjectState>(SceneObjectState::kSoundPoint);
    if (flags & 0x40) return std::make_unique<SceneObjectState>(SceneObjectState::kTeleport);
    if (flags & 0x4) return std::make_unique<SceneObjectState>(SceneObjectState::kModel);
    return std::make_unique<SceneObjectState>(SceneObjectState::kStatic);
}

// Kinds without a line here fall through to a more general bit they also carry: D_ENE's 0x1C86
// stops at 0x800 as ActorState, D_CHE's 0x186 at 0x80 as ToDestroyState, D_WEAP's 0x1E at 0x8 as
// ItemState.
std::unique_ptr<ObjectState> CreateDynamicState(std::uint32_t flags)
{
    if (flags & 0x8000) return std::make_unique<MissileState>();
    if (flags & 0x4000) return std::make_unique<HeroState>();
    if (flags & 0x2000) return std::make_unique<NpcState>();
    if (flags & 0x800) return std::make_unique<ActorState>();
    if (flags & 0x400) return std::make_unique<MovingObjectState>();
    if (flags & 0x200) return std::make_unique<MineState>();
    if (flags & 0x80) return std::make_unique<ToDestroyState>();
    if (flags & 0x8) return std::make_unique<ItemState>();
    if (flags & 0x4) return std::make_unique<Object3DState>();
    return std::make_unique<GameObjectState>();
}

} // namespace

std::string ObjectStateTag(std::uint32_t flags)
{
    flags &= kTagMask;
    // The static bit has to be settled before a table is searched, since the same bit means
    // different things in each: 0x8 is S_TE_MOV here but D_IT below.
    if (flags & ObjectState::kStaticFlag) {
        for (const TagRow& row : kStaticRows)
            if (flags & row.bit) return row.tag;
        return "S_OBJ";
    }
    if (flags & ObjectState::kDynamicFlag) {
        for (const TagRow& row : kDynamicRows)
            if (flags & row.bit) return row.tag;
        return "D_OBJ";
    }
    return "";
}

std::uint32_t ObjectStateFlags(std::string_view tag)
{
    // Taking the first two characters of a shorter tag is harmless: it yields what there is,
    // matches neither prefix and ends in 0.
    if (tag.substr(0, 2) == "S_") return FlagsOfRest(kStaticRows, tag.substr(2), ObjectState::kStaticFlag);
    if (tag.substr(0, 2) == "D_") return FlagsOfRest(kDynamicRows, tag.substr(2), ObjectState::kDynamicFlag);
    return 0;
}

std::unique_ptr<ObjectState> CreateObjectState(std::uint32_t flags)
{
    if (flags & ObjectState::kStaticFlag) return CreateStaticState(flags);
    if (flags & ObjectState::kDynamicFlag) return CreateDynamicState(flags);
    return nullptr;
}
