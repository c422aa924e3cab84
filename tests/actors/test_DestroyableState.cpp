// Destroyable objects and mines saved and restored through the real objects: a mine hurt half way
// with its damage range, the item it drops on death and a hologram whose maker lies in the
// location; the records written and read back, the objects made again and their links resolved
// by identity keys. A maker whose record is gone leaves the hologram without one.
#include <gtest/gtest.h>

#include "TrapTestUtil.h"

#include <memory>
#include <string>
#include <vector>

#include "actors/Hologram.h"
#include "actors/Item.h"
#include "actors/ItemState.h"
#include "actors/Mine.h"
#include "core/text/Parcon.h"
#include "objects/StateKeys.h"

namespace {

using traptest::CellCentre;

constexpr const char* kSavedMineFile = "data\\objects\\saved.mine";

class DestroyableStateTest : public traptest::TrapFixture {
protected:
    // Each object's record taken with serial keys, written, and read back into a fresh record of
    // its class.
    std::vector<std::unique_ptr<GameObjectState>> Capture(const std::vector<GameObject*>& saved)
    {
        std::vector<std::unique_ptr<GameObjectState>> records;
        StateKeyScope keys;
        for (GameObject* o : saved) {
            std::unique_ptr<GameObjectState> taken = o->CreateStateRecord();
            o->SaveState(*taken);
            taken->id = StateKeyOf(o);
            std::string lines;
            taken->Write(lines, 1);
            written += lines;
            const std::string text = "(obj TAG\n" + lines + ")\n";
            Parcon parser;
            parser.ParseMemory(text.data(), text.size(), "state");
            std::unique_ptr<GameObjectState> read = o->CreateStateRecord();
            read->Read(ParconCursor(parser.Root()->At(1), 1));
            // The file line is the dynamic record's own; the record made from the lines keeps the
            // object's file either way.
            if (read->definitionFile.empty()) read->definitionFile = taken->definitionFile;
            records.push_back(std::move(read));
        }
        return records;
    }
    // Every record's object made again from its file, restored, then the links resolved.
    void Restore(std::vector<std::unique_ptr<GameObjectState>>& records)
    {
        for (auto& record : records) {
            record->object = CreateGameObject(*registry, record->definitionFile.c_str(), nullptr, true);
            if (record->object) record->object->RestoreState(*record);
        }
        for (auto& record : records)
            if (record->object) record->object->ResolveStateLinks(*record, records);
    }
    Mine* AddSavedMine()
    {
        Define(kSavedMineFile, traptest::kTrapModel,
               {{"hp", {"10"}}, {"detectType", {"ACTOR"}}, {"targetType", {"ACTOR"}}, {"damage", {"20", "40"}}});
        return Make<Mine>(kSavedMineFile, CellCentre(3, 3) - Vector3(25, 0, 25));
    }
    std::string written;
};

TEST_F(DestroyableStateTest, MineComesBackHurtWithItsItemAndHologram)
{
    Mine* mine = AddSavedMine();
    ASSERT_NE(mine, nullptr);
    auto* maker = Make<Item>(traptest::kItemFile, CellCentre(1, 1));
    ASSERT_NE(maker, nullptr);
    mine->hp = 5.0f;
    mine->damageMin = 7.0f;
    mine->damageMax = 11.5f;
    std::unique_ptr<GameObject> held;
    CreateGameObject(*registry, traptest::kItemFile, nullptr, false, &held);
    ASSERT_NE(held, nullptr);
    dynamic_cast<Item&>(*held).quantity = 3;
    mine->heldItem = std::move(held);
    HologramBase* hologram = mine->CreateHologram(CellCentre(2, 2));
    ASSERT_NE(hologram, nullptr);
    hologram->lifeTime = 4.0f;
    hologram->SetAlpha(1.0f);
    hologram->FadeAlpha(0.0f, 2.0f);
    hologram->SetMaker(maker);

    // The maker's key is asked first, by the mine's holograms: 1; the mine's own is 2.
    std::vector<std::unique_ptr<GameObjectState>> records = Capture({mine, maker});
    EXPECT_NE(written.find(" (hp 5.0 10.0)\n"), std::string::npos) << written;
    EXPECT_NE(written.find(" (dam 7.0 11.5)\n (chargeVis "), std::string::npos) << written;
    EXPECT_NE(written.find(" (onDieItem ITEM\n  (file "), std::string::npos) << written;
    EXPECT_NE(written.find("   (alphaChange 0.00 2.00)\n   (fromHiTech 1)\n"), std::string::npos) << written;
    mine->DeleteHolograms();
    mine->remove = true;
    maker->remove = true;
    registry->UpdateAll(false);

    Restore(records);
    auto* again = dynamic_cast<Mine*>(records[0]->object);
    auto* makerAgain = dynamic_cast<Item*>(records[1]->object);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(makerAgain, nullptr);
    EXPECT_FLOAT_EQ(again->hp, 5.0f);
    EXPECT_FLOAT_EQ(again->maxHp, 10.0f);
    EXPECT_FLOAT_EQ(again->damageMin, 7.0f);
    EXPECT_FLOAT_EQ(again->damageMax, 11.5f);
    EXPECT_FALSE(again->ScaleDamage(3.0f)); // the restored range is kept
    EXPECT_FLOAT_EQ(again->damageMin, 7.0f);
    auto* item = dynamic_cast<Item*>(again->heldItem.get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->quantity, 3);
    EXPECT_EQ(item->registry, nullptr);
    ASSERT_EQ(again->Holograms().size(), 1u);
    HologramBase* back = again->Holograms()[0];
    EXPECT_FLOAT_EQ(back->position.x, CellCentre(2, 2).x);
    EXPECT_FLOAT_EQ(back->lifeTime, 4.0f);
    EXPECT_FLOAT_EQ(back->alphaFade.time, 2.0f);
    EXPECT_EQ(back->Maker(), makerAgain);
    EXPECT_EQ(back->savedMakerKey, 0);
}

TEST_F(DestroyableStateTest, HologramWhoseMakerHasNoRecordKeepsNone)
{
    Mine* mine = AddSavedMine();
    ASSERT_NE(mine, nullptr);
    auto* maker = Make<Item>(traptest::kItemFile, CellCentre(1, 1));
    ASSERT_NE(maker, nullptr);
    HologramBase* hologram = mine->CreateHologram(CellCentre(2, 2));
    ASSERT_NE(hologram, nullptr);
    hologram->SetMaker(maker);
    std::vector<std::unique_ptr<GameObjectState>> records = Capture({mine});
    mine->DeleteHolograms();
    mine->remove = true;
    registry->UpdateAll(false);

    Restore(records);
    auto* again = dynamic_cast<Mine*>(records[0]->object);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Holograms().size(), 1u);
    EXPECT_EQ(again->Holograms()[0]->Maker(), nullptr);
    EXPECT_EQ(again->Holograms()[0]->savedMakerKey, 0);
}

TEST(MineRecord, LinesAndFlags)
{
    MineState record;
    EXPECT_EQ(record.flags, 0x286u);
    record.damageMin = 4.0f;
    record.damageMax = 9.0f;
    record.chargeShown = false;
    std::string lines;
    record.Write(lines, 1);
    EXPECT_EQ(lines.substr(lines.find(" (dam")), " (dam 4.0 9.0)\n (chargeVis 0)\n");
    const std::string text = "(obj D_MIN\n" + lines + ")\n";
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "state");
    MineState read;
    read.Read(ParconCursor(parser.Root()->At(1), 1));
    EXPECT_FLOAT_EQ(read.damageMin, 4.0f);
    EXPECT_FLOAT_EQ(read.damageMax, 9.0f);
    EXPECT_FALSE(read.chargeShown);
}

} // namespace
