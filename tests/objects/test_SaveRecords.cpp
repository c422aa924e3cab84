// The saved states of destroyable objects and missiles: their key lines written and read back,
// the lines left out at their defaults, and the identity keys a missile refers to other objects
// by, resolved against the records of the objects made again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text/Parcon.h"
#include "objects/Missile.h"
#include "objects/StateKeys.h"
#include "objects/ToDestroy.h"
#include "tests/objects/StateRecordTestUtil.h"

namespace {

using staterecordtest::ReadRecordLines;

// The lines a record writes after its base's.
template <class Record, class Base>
std::string OwnLines(const Record& record)
{
    std::string all, base;
    record.Write(all, 1);
    static_cast<const Base&>(record).Base::Write(base, 1);
    return all.substr(base.size());
}

TEST(DestroyableRecord, EveryKeyRoundTrips)
{
    ToDestroyState record;
    EXPECT_EQ(record.flags, 0x86u);
    record.state = 0x104;
    record.hp = 12.5f;
    record.maxHp = 40.0f;
    HologramState first;
    first.position = Vector3(1.0f, 2.0f, 3.0f);
    first.lifeTime = 4.5f;
    first.alpha = 0.75f;
    first.alphaTarget = 0.0f;
    first.alphaFadeTime = 2.0f;
    first.removeTime = 3.0f;
    first.removeElapsed = 1.5f;
    first.madeBy = 36;
    HologramState second;
    second.position = Vector3(-5.0f, 0.0f, 7.25f);
    second.lifeTime = 1.0f;
    second.alpha = 1.0f;
    record.holograms = {first, second};
    DelayedDamage damage;
    damage.Set(5.0f, 0.5f, 1.0f, 2.0f, 4.0f, 0);
    record.delayedDamage = damage;

    const std::string lines = OwnLines<ToDestroyState, Object3DState>(record);
    EXPECT_NE(lines.find(" (state 260)\n (hp 12.5 40.0)\n (holograms\n  (hol\n   (pos 1.00 2.00 3.00)\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("   (timeRemove 3.00 1.50)\n   (alphaChange 0.00 2.00)\n   (fromHiTech 10)\n"),
              std::string::npos)
        << lines;
    // The second hologram has no removal timer, fade or maker: none of their lines.
    const std::string secondEntry = lines.substr(lines.rfind("(hol\n"));
    EXPECT_EQ(secondEntry.find("timeRemove"), std::string::npos);
    EXPECT_EQ(secondEntry.find("alphaChange"), std::string::npos);
    EXPECT_EQ(secondEntry.find("fromHiTech"), std::string::npos);

    std::string all;
    record.Write(all, 1);
    ToDestroyState read;
    ReadRecordLines(all, read);
    EXPECT_EQ(read.state, 0x104);
    EXPECT_FALSE(read.IsLiving());
    EXPECT_FLOAT_EQ(read.hp, 12.5f);
    EXPECT_FLOAT_EQ(read.maxHp, 40.0f);
    ASSERT_EQ(read.holograms.size(), 2u);
    EXPECT_FLOAT_EQ(read.holograms[0].position.y, 2.0f);
    EXPECT_FLOAT_EQ(read.holograms[0].alphaFadeTime, 2.0f);
    EXPECT_FLOAT_EQ(read.holograms[0].removeElapsed, 1.5f);
    EXPECT_EQ(read.holograms[0].madeBy, 36);
    EXPECT_FLOAT_EQ(read.holograms[1].position.z, 7.25f);
    EXPECT_EQ(read.holograms[1].madeBy, 0);
    ASSERT_TRUE(read.delayedDamage);
    EXPECT_FLOAT_EQ(read.delayedDamage->duration, 5.0f);
    EXPECT_FLOAT_EQ(read.delayedDamage->highestDamage, 4.0f);
    EXPECT_EQ(read.delayedDamage->energyKind, 0u);
}

// Values finer than their keys' forms (a life of 0.04 under a key of one decimal, a damage of
// 0.125 under two) are written with the digits they hold: read back, the record holds the very
// values, and the load's checks judge what the game had.
TEST(DestroyableRecord, ValuesFinerThanTheirKeysFormsReadBackExactly)
{
    ToDestroyState record;
    record.hp = 0.04f;
    record.maxHp = 250.25f;
    record.position = Vector3(0.0004f, -1.0f / 3.0f, 1.0e-7f);
    HologramState hologram;
    hologram.position = Vector3(1.2345f, -0.001f, 7.0f);
    hologram.lifeTime = 0.125f;
    record.holograms = {hologram};
    DelayedDamage damage;
    damage.Set(5.0f, 0.5f, 1.0f, 0.125f, 4.0f, 0);
    record.delayedDamage = damage;

    std::string all;
    record.Write(all, 1);
    ToDestroyState read;
    ReadRecordLines(all, read);
    EXPECT_EQ(read.hp, 0.04f) << all;
    EXPECT_EQ(read.maxHp, 250.25f);
    EXPECT_EQ(read.position.x, record.position.x);
    EXPECT_EQ(read.position.y, record.position.y);
    EXPECT_EQ(read.position.z, record.position.z);
    ASSERT_EQ(read.holograms.size(), 1u);
    EXPECT_EQ(read.holograms[0].position.x, 1.2345f);
    EXPECT_EQ(read.holograms[0].position.y, -0.001f);
    EXPECT_EQ(read.holograms[0].lifeTime, 0.125f);
    ASSERT_TRUE(read.delayedDamage);
    EXPECT_EQ(read.delayedDamage->lowestDamage, 0.125f);
    // Written a second time, the record keeps its text: nothing drifts from save to save.
    std::string again;
    read.Write(again, 1);
    EXPECT_EQ(again, all);
}

TEST(DestroyableRecord, DefaultsWriteOnlyTheStateLine)
{
    ToDestroyState record;
    EXPECT_EQ((OwnLines<ToDestroyState, Object3DState>(record)), " (state 0)\n");
    EXPECT_TRUE(record.IsLiving());
    // A hol entry's unknown lists are skipped; only hol entries make holograms.
    ToDestroyState read;
    ReadRecordLines("(holograms (hol (pos 1 2 3) (colour 1)) (other (pos 4 5 6)))\n(hp 3 0)\n", read);
    ASSERT_EQ(read.holograms.size(), 1u);
    EXPECT_FLOAT_EQ(read.holograms[0].position.z, 3.0f);
    EXPECT_FLOAT_EQ(read.hp, 3.0f);
}

TEST(DestroyableRecord, MissingValuesAndBadKeysAreErrors)
{
    ToDestroyState record;
    EXPECT_ANY_THROW(ReadRecordLines("(state)\n", record));
    EXPECT_THROW(ReadRecordLines("(holograms (hol (fromHiTech 1zzzzzzzzzzzzzzzzzzzz)))\n", record), StateFormatError);
}

TEST(MissileRecord, EveryKeyRoundTripsAndDefaultsAreLeftOut)
{
    MissileState record;
    EXPECT_EQ(record.flags, 0x8006u);
    record.targetType = 0x200;
    record.targetId = 2;
    record.damage = 25.0f;
    record.damageCount = 1;
    record.owner = 1;
    record.fightSkill = 35.8f;
    record.except = {3, 40};
    record.energy = 0x00336E65u;
    record.lifeTime = 4.5f;
    MissileState::FlyFx fx;
    fx.adr = 7;
    fx.file = "data\\fx\\trail \"hot\".fx";
    fx.position = Vector3(1.0f, 2.0f, 3.0f);
    fx.direction = Vector3(0.0f, 0.0f, 1.0f);
    fx.elapsed = 0.125f;
    record.flyFx = {fx, MissileState::FlyFx{}};

    const std::string lines = OwnLines<MissileState, Object3DState>(record);
    EXPECT_EQ(lines.substr(0, lines.find(" (fxFlyGr")),
              " (targetType 512)\n (targetId 2)\n (damage 25.0)\n (damageCount 1)\n (owner 1)\n (fightSkill 35)\n"
              " (energy en3)\n (lifeTime 4.5)\n (except 3 14)\n");

    std::string all;
    record.Write(all, 1);
    MissileState read;
    ReadRecordLines(all, read);
    EXPECT_EQ(read.targetType, 0x200u);
    EXPECT_EQ(read.targetId, 2);
    EXPECT_FLOAT_EQ(read.damage, 25.0f);
    EXPECT_EQ(read.damageCount, 1);
    EXPECT_EQ(read.owner, 1);
    EXPECT_FLOAT_EQ(read.fightSkill, 35.0f);
    EXPECT_EQ(read.except, (std::vector<std::int64_t>{3, 40}));
    EXPECT_EQ(read.energy, 0x00336E65u);
    EXPECT_FLOAT_EQ(read.lifeTime, 4.5f);
    // The part without a file writes nothing and so does not come back.
    ASSERT_EQ(read.flyFx.size(), 1u);
    EXPECT_EQ(read.flyFx[0].adr, 7);
    EXPECT_EQ(read.flyFx[0].file, fx.file);
    EXPECT_FLOAT_EQ(read.flyFx[0].position.z, 3.0f);
    EXPECT_FLOAT_EQ(read.flyFx[0].elapsed, 0.125f);

    // Without target, energy, damaged objects or effects: no such lines, owner 0.
    MissileState plain;
    EXPECT_EQ((OwnLines<MissileState, Object3DState>(plain)),
              " (targetType 0)\n (damage 0.0)\n (damageCount 0)\n (owner 0)\n (fightSkill 0)\n (lifeTime 0.0)\n");
}

TEST(StateKeys, SerialWithinAScopeAndRegistryIdsOutside)
{
    GameObject a, b;
    a.scriptId = 17;
    b.scriptId = -1;
    EXPECT_EQ(StateKeyOf(&a), 17);
    EXPECT_EQ(StateKeyOf(&b), 0);
    EXPECT_EQ(StateKeyOf(nullptr), 0);
    {
        StateKeyScope scope;
        EXPECT_EQ(StateKeyOf(&b), 1);
        {
            StateKeyScope inner;
            EXPECT_EQ(StateKeyOf(&a), 2);
        }
        EXPECT_EQ(StateKeyOf(&b), 1);
        EXPECT_EQ(StateKeyOf(&a), 2);
    }
    StateKeyScope again;
    EXPECT_EQ(StateKeyOf(&a), 1);
}

} // namespace
