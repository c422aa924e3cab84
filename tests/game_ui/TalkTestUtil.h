// Shared fixture of the talk window tests: the GUI fixture (real render device, 320 x 240) with
// the game's talk windows registered, localised strings set per test, list controls and talk
// windows described for the window generator, and, for the tests that need characters, a
// generated location made active in the location host with actors spawned into its registry.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actors/Actor.h"
#include "actors/ActorsSubsystem.h"
#include "core/text/Local.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"
#include "game/ui/TalkLists.h"
#include "game/ui/TalkWindows.h"
#include "gui/GuiList.h"
#include "gui/GuiMemo.h"
#include "gui/GuiTestUtil.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "models/Cal3DModelCache.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/objects/LocationTestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace talktest {

using guitest::FullScreenWindow;
using guitest::Solid;

// Row colours of the tag pictures, one per picture name.
struct TagPicture {
    const char* name;
    std::uint32_t colour;
};
inline constexpr TagPicture kTagPictures[] = {
    {"off", 0x203040u},     {"on", 0x306090u},     {"off_red", 0xc02020u},     {"on_red", 0xf04040u},
    {"off_sel", 0x205020u}, {"on_sel", 0x40a040u}, {"off_sel_red", 0xa0a020u}, {"on_sel_red", 0xe0e040u},
};

// A list of the kind at x 20..219, top edge 20, holding `visible` rows of 30 pixels, with a row
// template (a MEMO with a picture image "face" when withPicture) and a left tag of 10 pixels
// whose pictures have the colours above.
inline GeneratedGuiControl TalkList(const std::string& kind, const std::string& name, int visible = 3,
                                    bool withPicture = false)
{
    GeneratedGuiControl list;
    list.kind = kind;
    list.name = name;
    list.x = 20, list.y = static_cast<float>(20 + visible * 30), list.w = 200,
    list.h = static_cast<float>(visible * 30);
    GeneratedGuiControl tag;
    tag.partKey = "tagLeft";
    tag.x = 0, tag.y = 30, tag.w = 10, tag.h = 30;
    int n = 0;
    for (const TagPicture& p : kTagPictures)
        tag.images.push_back(
            Solid("data\\gui\\" + name + "_tag" + std::to_string(n++), p.colour, 0, 30, 10, 30, p.name));
    list.parts.push_back(tag);
    GeneratedGuiControl row;
    row.partKey = "memoTmp";
    row.x = 30, row.y = 50, row.w = 190, row.h = 30;
    if (withPicture) row.images.push_back(Solid("data\\gui\\" + name + "_face", 0x808080u, 30, 50, 30, 30, "face"));
    list.parts.push_back(row);
    return list;
}

inline GeneratedGuiControl Memo(const std::string& name, float x, float y, float w, float h)
{
    GeneratedGuiControl memo;
    memo.kind = "MEMO";
    memo.name = name;
    memo.x = x, memo.y = y, memo.w = w, memo.h = h;
    return memo;
}

inline GeneratedGuiControl SoundButton()
{
    GeneratedGuiControl b;
    b.kind = "BUTTON_SOUND";
    b.name = "bSound";
    b.x = 280, b.y = 230, b.w = 30, b.h = 20;
    return b;
}

class TalkFixture : public guitest::GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        RegisterTalkWindows();
    }
    void TearDown() override
    {
        guiManager.Clear();
        Quests().FreeAll();
        Dialogs().FreeAll();
        localStrings.Clear();
        GuiFixture::TearDown();
    }
    // A localised string for the test (the table is emptied at the end).
    void SetString(const std::string& key, const std::string& text) { localStrings.Set(key.c_str(), text.c_str()); }
    // A window of the controls, loaded (not opened).
    GuiWindow* AddWindow(const std::string& name, std::vector<GeneratedGuiControl> controls)
    {
        GeneratedGuiWindow w = FullScreenWindow(name);
        w.controls = std::move(controls);
        return Add(w, "data\\gui\\" + name + ".gui");
    }
    template <typename T>
    T* ListOf(GuiWindow* window, const char* name, std::uint32_t kind)
    {
        return window ? dynamic_cast<T*>(window->FindControl(name, kind)) : nullptr;
    }
    static std::string TextOf(const GuiControl* control)
    {
        const auto* memo = dynamic_cast<const GuiMemo*>(control);
        std::string text;
        for (const GuiMemoParagraph& p : memo ? memo->Paragraphs() : std::vector<GuiMemoParagraph>{})
            text += (text.empty() ? "" : "|") + p.text;
        return text;
    }
    // A quest of the global list read from a definition written from raw keyword lists.
    Quest& AddQuest(const std::string& name, const std::string& lists)
    {
        testutil::WriteFile(dir.path() / ("data/quests/" + name + ".qst"), lists);
        return Quests().AddFile("data\\quests\\" + name + ".qst");
    }
    Dialog& AddDialog(const std::string& name, const std::string& lists)
    {
        testutil::WriteFile(dir.path() / ("data/dialogs/" + name + ".dlg"), lists);
        return Dialogs().AddFile("data\\dialogs\\" + name + ".dlg");
    }
    static std::vector<std::string> RowTexts(const GuiList& list)
    {
        std::vector<std::string> out;
        for (const auto& row : list.rows) out.push_back(TextOf(row->control));
        return out;
    }
};

// The talk fixture with a small generated location active in the location host, the walker model
// and actors spawned into its registry.
class TalkActorFixture : public TalkFixture {
protected:
    static constexpr const char* kModel = "data\\models\\walker\\walker.mdf";

    void SetUp() override
    {
        TalkFixture::SetUp();
        ports::SetObjectsPort(&objects_);
        ports::SetActorsPort(&actors_);
        std::string error;
        ASSERT_TRUE(WriteGeneratedModelBinary(ActorModel("walker", 0.25f, false), dir.str(), kModel, &error)) << error;
        modelCache = new Cal3DModelCache;
        modelCache->Init();
        ASSERT_TRUE(objtest::WriteSmallLocation(&error)) << error;
        location = GetLocationHost().CreateNewLocation(objtest::kSmallLocation, 0, 0);
        ASSERT_NE(location, nullptr);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
    }
    void TearDown() override
    {
        guiManager.Clear();
        GetLocationHost().FreeAll();
        delete modelCache;
        modelCache = nullptr;
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        TalkFixture::TearDown();
    }
    // An actor of class T named by its file's stem, with the definition's extra keyword rows.
    template <typename T>
    T& Spawn(const std::string& name, const std::vector<std::string>& rows = {})
    {
        std::string text = std::string("(model \"") + kModel + "\")\n";
        for (const std::string& row : rows) text += row + "\n";
        testutil::WriteFile(dir.path() / ("data/actors/" + name + ".actor"), text);
        auto owned = std::make_unique<T>();
        T* actor = owned.get();
        const std::string path = "data\\actors\\" + name + ".actor";
        owned->Load(path.c_str(), false);
        registry->Add(std::move(owned));
        return *actor;
    }

    Location* location = nullptr;
    ObjectRegistry* registry = nullptr;

private:
    ObjectsSubsystem objects_;
    ActorsSubsystem actors_;
};

} // namespace talktest
