// The teleport destination windows: the available locations but the teleport's own, by biome
// behind one button per biome and the rest directly; a biome button opening the biome's window
// above the first; esc closing one window at a time; choosing a location closing both, also
// when the teleport is gone by then.
#include <gtest/gtest.h>

#include "GameUiTestUtil.h"
#include "core/engine/GameFlowPort.h"
#include "game/Game.h"
#include "game/ui/TeleportWindows.h"
#include "scene/Teleport.h"

namespace {

using namespace uitest;

class TeleportWindowTest : public GameUiFixture {
protected:
    void SetUp() override
    {
        GameUiFixture::SetUp();
        GeneratedGuiWindow sizeable;
        sizeable.name = "sizeable";
        sizeable.screenSize = std::array<int, 2>{320, 240};
        WriteWindow(sizeable, "data\\gui\\sizeable.GuiSizeable");
        ASSERT_NE(guiManager.AddGUI("data\\gui\\sizeable.GuiSizeable", nullptr, true), nullptr);
        ports::SetGameFlowPort(&game);
        teleport.devId = 7;
    }
    void TearDown() override
    {
        guiManager.Clear();
        game.Free();
        ports::SetGameFlowPort(nullptr);
        GameUiFixture::TearDown();
    }

    // The texts of the window's lines, joined by "|".
    static std::string LinesOf(const GuiWindow* window)
    {
        const auto* dialog = dynamic_cast<const ItemDialog*>(window);
        if (!dialog) return "(none)";
        std::string all;
        for (std::size_t i = 0; i < dialog->Lines().size(); ++i)
            all += (i ? "|" : "") + dialog->Lines()[i].control->Text();
        return all;
    }
    DialogButton* ButtonOf(GuiWindow* window, const std::string& text)
    {
        auto* dialog = dynamic_cast<ItemDialog*>(window);
        if (!dialog) return nullptr;
        for (const auto& line : dialog->Lines())
            if (line.control->Text() == text) return dynamic_cast<DialogButton*>(line.control);
        return nullptr;
    }
    GuiWindow* First() { return guiManager.FindWindow("teleport"); }
    GuiWindow* BiomeWindow() { return guiManager.FindWindow("teleportLocations"); }

    Game game;
    TELEPORT teleport;
};

TEST_F(TeleportWindowTest, ListsTheAvailableLocationsByBiome)
{
    struct Case {
        std::vector<std::array<const char*, 3>> available; // name, file, biome (null: none)
        std::string lines;
    } const cases[] = {
        {{}, "|c.cancel"}, // nothing to go to: the title and cancel
        {{{{"north", "data\\n.trn", "ice"}},
          {{"south", "data\\s.trn", nullptr}},
          {{"east", "data\\e.trn", "ice"}},
          {{"bay", "data\\b.trn", "coast"}}},
         "|coast|ice|south|c.cancel"},
    };
    for (const Case& c : cases) {
        game.ClearTrnAvailable();
        for (const auto& a : c.available) game.AddTrnAvailable(a[0], a[1], a[2]);
        TeleportWindow* window = TeleportWindow::OpenFor(&teleport, nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Is(kWindowTeleport));
        EXPECT_TRUE(window->visible);
        EXPECT_EQ(LinesOf(window), c.lines);
        guiManager.ShowWindow(window, false);
        EXPECT_EQ(First(), nullptr); // deleted on close
    }
}

TEST_F(TeleportWindowTest, BiomeWindowAndEscapeCloseOneAtATime)
{
    game.AddTrnAvailable("north", "data\\n.trn", "ice");
    game.AddTrnAvailable("east", "data\\e.trn", "ice");
    game.AddTrnAvailable("south", "data\\s.trn", nullptr);
    TeleportWindow* window = TeleportWindow::OpenFor(&teleport, nullptr);
    ASSERT_NE(window, nullptr);
    DialogButton* ice = ButtonOf(window, "ice");
    ASSERT_NE(ice, nullptr);
    ice->OnClick();
    GuiWindow* biome = BiomeWindow();
    ASSERT_NE(biome, nullptr);
    EXPECT_TRUE(biome->Is(kWindowTeleportLocation));
    EXPECT_EQ(LinesOf(biome), "ice|east|north|c.cancel"); // the raw biome name as the title
    EXPECT_GT(biome->renderLevel, window->renderLevel);

    // esc: the biome window's cancel, then the first window's.
    ButtonOf(biome, "c.cancel")->OnClick();
    EXPECT_EQ(BiomeWindow(), nullptr);
    ASSERT_EQ(First(), window);
    EXPECT_TRUE(window->visible);
    ButtonOf(window, "c.cancel")->OnClick();
    EXPECT_EQ(First(), nullptr);
}

TEST_F(TeleportWindowTest, ChoosingALocationClosesBothWindowsEvenWithTheTeleportGone)
{
    game.AddTrnAvailable("north", "data\\n.trn", "ice");
    TeleportWindow* window = TeleportWindow::OpenFor(&teleport, nullptr);
    ASSERT_NE(window, nullptr);
    ButtonOf(window, "ice")->OnClick();
    ASSERT_NE(BiomeWindow(), nullptr);
    // No active location holds the teleport: it is looked up by its id in vain and nothing
    // departs, but the windows close.
    EXPECT_EQ(FindTeleport(teleport.devId), nullptr);
    ButtonOf(BiomeWindow(), "north")->OnClick();
    EXPECT_EQ(BiomeWindow(), nullptr);
    EXPECT_EQ(First(), nullptr);
}

} // namespace
