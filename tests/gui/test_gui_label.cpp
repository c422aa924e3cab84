// LABEL and BUTTON: text placement, texts drawn as data, shortcut keys, the state a copy keeps.
#include <SDL_scancode.h>

#include <cmath>
#include <cstdint>

#include "GuiTestUtil.h"
#include "core/text/Local.h"
#include "graphics/BitmapFont.h"
#include "graphics/FontFixtures.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiLabel.h"
#include "gui/ShortcutKey.h"

namespace guitest {
namespace {

// The key "m" going down and up, as the window reports it.
Event KeyM(bool down)
{
    const auto scan = platform::EngineScanCode(SDL_SCANCODE_M);
    return down ? Event::KeyDown(scan) : Event::KeyUp(scan);
}

class GuiLabelTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        // "b" is 6 pixels wide ("bbbbbbbbbb" is 60), "%" and "s" too; the glyphs are 16 high.
        testutil::WriteFile(dir.path() / "font.tga", fontfix::FontTga(128, 20, 16, {{7, 6, 6, 6}}));
        font.Load("font.tga", "a%sb");
        SetEngineMainFont(&font, false);
        Lua(R"(
            log = ""
            function Rec(s) log = log .. s .. ";" end
            function OnClick(n) Rec("click " .. n) end
            function OnKey(n) Rec("key " .. n) end
        )");
    }
    void TearDown() override
    {
        ForgetEngineFont(&font);
        GuiFixture::TearDown();
    }
    BitmapFont font;
};

TEST_F(GuiLabelTest, TextIsPlacedByAlignmentAndInnerImage)
{
    ASSERT_EQ(font.TextWidth(0, "bbbbbbbbbb"), 60.0f) << "the font the rows are written for";
    ASSERT_EQ(font.Height(), 16.0f);
    struct Row {
        std::int32_t align;
        std::int32_t imageAlign; // 0: no inner image
        float x, y;
    };
    // Rectangle L 100, T 51, R 299, B 80 on the 240-pixel screen; the inner image is 20 x 10
    // pixels with the margins 3 (edge) and 5 (text).
    const Row rows[] = {
        {GuiLabel::kCentre, 0, 169.5f, 166}, // ((100 - 299) - 60) / 2 + 299; 240 - (80 - 13 / 2)
        {GuiLabel::kLeft, 0, 100, 166},
        {GuiLabel::kRight, 0, 239, 166},
        {GuiLabel::kRight, GuiAlignedImage::kRight, 211, 166}, // moved left by 3 + 20 + 5
        {GuiLabel::kLeft, GuiAlignedImage::kLeft, 128, 166},
        {GuiLabel::kLeft, GuiAlignedImage::kRight, 100, 166},  // an image on the other side: no move
        {GuiLabel::kLeft, GuiAlignedImage::kTop, 100, 158},    // k 18, m (29 - 16 - 18) / 2 = -2
        {GuiLabel::kLeft, GuiAlignedImage::kBottom, 100, 176}, // 240 - (80 + 2 - 18)
    };
    for (const Row& r : rows) {
        GuiLabel label;
        label.left = 100, label.top = 51, label.right = 299, label.bottom = 80;
        label.align = r.align;
        if (r.imageAlign) {
            label.innerImage = std::make_unique<GuiAlignedImage>();
            label.innerImage->align = r.imageAlign;
            label.innerImage->screenW = 20;
            label.innerImage->screenH = 10;
            label.innerImage->marginEdgeScaled = 3;
            label.innerImage->marginScaled = 5;
        }
        label.SetText("bbbbbbbbbb");
        EXPECT_EQ(label.textX, r.x) << "align " << r.align << " image " << r.imageAlign;
        EXPECT_EQ(label.textY, r.y) << "align " << r.align << " image " << r.imageAlign;
    }
}

// A window file may put a control anywhere in the 32-bit range: placing the text there must
// not overflow (the sanitizer build checks), and the text lands where the same sums give it.
TEST_F(GuiLabelTest, TextAtExtremePositionsIsPlacedWithoutOverflow)
{
    GuiLabel label;
    label.left = INT32_MIN + 1, label.top = INT32_MIN + 1, label.right = INT32_MAX, label.bottom = INT32_MAX;
    label.align = GuiLabel::kCentre;
    label.SetText("bbbbbbbbbb");
    EXPECT_TRUE(std::isfinite(label.textX));
    EXPECT_TRUE(std::isfinite(label.textY));
    EXPECT_NEAR(label.textX, -30.0f, 256.0f); // the middle of the whole range, less half the text
    label.align = GuiLabel::kRight;
    label.SetText("bbbbbbbbbb");
    EXPECT_FLOAT_EQ(label.textX, static_cast<float>(static_cast<double>(INT32_MAX) - 60.0));
}

TEST_F(GuiLabelTest, TextsAreDrawnAsDataWithTheirShadow)
{
    localStrings.Set("t.pct", "%s%s");
    GeneratedGuiWindow w = FullScreenWindow("txt");
    GeneratedGuiControl label;
    label.kind = "LABEL";
    label.name = "l";
    label.x = 100, label.y = 80, label.w = 200, label.h = 30;
    label.text = "t.pct";
    label.keys = {"(fontColor 0 1 0 1)"};
    w.controls = {label};
    GuiWindow* window = Add(w, "data\\gui\\txt.gui");
    auto* l = dynamic_cast<GuiLabel*>(window->FindControl("l", kGuiLabel));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Text(), "%s%s") << "the text as the table has it";
    ASSERT_TRUE(guiManager.ShowWindow(window, true));
    const auto img = Draw();
    // The first glyph's ink starts at the text position; rows from the top of the screen.
    const int x = static_cast<int>(l->textX) + 2;
    const int row = H - 1 - static_cast<int>(l->textY) - 8;
    EXPECT_EQ(Pixel(img, x, row), 0x00ff00u) << "the '%' glyph in the font colour";
    // Four glyphs of 6 pixels: nothing drawn past them (a formatted text would be shorter).
    EXPECT_EQ(Pixel(img, static_cast<int>(l->textX) + 4 * 6 + 4, row), 0u);
    EXPECT_EQ(Pixel(img, static_cast<int>(l->textX) + 3 * 6 + 2, row), 0x00ff00u) << "the fourth glyph is drawn";
}

TEST_F(GuiLabelTest, ShortcutKeysFireTheirEventAndNotClick)
{
    auto entry = std::make_unique<ShortcutKey>();
    entry->name = "menuKeys";
    entry->keys = {Keyboard::KeyCode("m"), Keyboard::KeyCode("tab")};
    shortcutKeys.Add(std::move(entry));

    struct Row {
        const char* value;
        std::vector<int> codes;
        bool active;
    };
    const Row rows[] = {
        {"\"m\"", {Keyboard::KeyCode("m")}, true},
        {"\"INACTIVE\" \"f1\"", {Keyboard::KeyCode("f1")}, false},
        {"\"LOCAL_KEY\" \"menuKeys\"", {Keyboard::KeyCode("m"), Keyboard::KeyCode("tab")}, true},
        {"\"local_key\" \"noSuchEntry\"", {}, true},
        {"\"m\" \"nosuchkeyname\"", {Keyboard::KeyCode("m"), Keyboard::kNoKey}, true},
    };
    int n = 0;
    for (const Row& r : rows) {
        GeneratedGuiWindow w = FullScreenWindow("k" + std::to_string(n));
        GeneratedGuiControl b;
        b.kind = "BUTTON";
        b.name = "b";
        b.x = 0, b.y = 10, b.w = 10, b.h = 10;
        b.keys = {std::string("(shortcutKey ") + r.value + ")", "(onClick \"OnClick\")", "(onShortcutKey \"OnKey\")"};
        w.controls = {b};
        GuiWindow* window = Add(w, "data\\gui\\k" + std::to_string(n++) + ".gui");
        auto* button = dynamic_cast<GuiButton*>(window->FindControl("b", kGuiButton));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->shortcut.keys, r.codes) << r.value;
        EXPECT_EQ(button->shortcut.active, r.active) << r.value;
        EXPECT_TRUE(button->shortcut.name.empty()) << "the table entry's name is not taken";
        ASSERT_TRUE(guiManager.ShowWindow(window, true));
        Lua("log = ''");
        Frame({KeyM(true)});
        Frame({KeyM(false)});
        const bool fires = r.active && !r.codes.empty() && r.codes.front() == Keyboard::KeyCode("m");
        EXPECT_EQ(LuaString("log"), fires ? "key b;" : "") << r.value;
        ASSERT_TRUE(guiManager.ShowWindow(window, false));
    }
    shortcutKeys.Clear();
}

TEST_F(GuiLabelTest, ShortcutWaitsWhileAnotherWindowIsModal)
{
    GeneratedGuiWindow w = FullScreenWindow("under");
    GeneratedGuiControl b;
    b.kind = "BUTTON";
    b.name = "b";
    b.x = 0, b.y = 10, b.w = 10, b.h = 10;
    b.keys = {"(shortcutKey \"m\")", "(onShortcutKey \"OnKey\")"};
    w.controls = {b};
    GuiWindow* under = Add(w, "data\\gui\\under.gui");
    GeneratedGuiWindow m = FullScreenWindow("modal");
    m.size = std::array<int, 2>{10, 10};
    GuiWindow* modal = Add(m, "data\\gui\\modal.gui");
    ASSERT_TRUE(guiManager.ShowWindow(under, true));
    ASSERT_TRUE(guiManager.ShowWindow(modal, true, true));
    Frame({KeyM(true)});
    EXPECT_EQ(LuaString("log"), "");
    Frame({KeyM(false)});
    ASSERT_TRUE(guiManager.ShowWindow(modal, false));
    Frame({KeyM(true)});
    EXPECT_EQ(LuaString("log"), "key b;") << "with the modal window closed it fires";
}

TEST_F(GuiLabelTest, TheKeyThatClosesAModalWindowReachesNoWindowBelowIt)
{
    // A cancel button of the modal window and a button of the window below it answer the same
    // key: one press closes the modal window only; the next press reaches the window below.
    GuiWindow* windows[2] = {};
    const char* const names[2] = {"under", "modal"};
    for (int i = 0; i < 2; ++i) {
        GeneratedGuiWindow w = FullScreenWindow(names[i]);
        GeneratedGuiControl b;
        b.kind = "BUTTON";
        b.name = std::string(names[i]) + "_b";
        b.x = 0, b.y = 10, b.w = 10, b.h = 10;
        b.keys = {"(shortcutKey \"m\")", "(onShortcutKey \"OnKey\")"};
        if (i == 1) b.keys.push_back("(kindModal \"cancel\")");
        w.controls = {b};
        windows[i] = Add(w, std::string("data\\gui\\") + names[i] + ".gui");
    }
    ASSERT_TRUE(guiManager.ShowWindow(windows[0], true));
    ASSERT_TRUE(guiManager.ShowWindow(windows[1], true, true));
    Frame({KeyM(false)}); // the key may still be down from before
    Frame({KeyM(true)});
    EXPECT_EQ(LuaString("log"), "key modal_b;");
    EXPECT_FALSE(windows[1]->visible);
    Frame({KeyM(false)});
    EXPECT_EQ(LuaString("log"), "key modal_b;");
    Frame({KeyM(true)});
    EXPECT_EQ(LuaString("log"), "key modal_b;key under_b;");
}

TEST_F(GuiLabelTest, CopiesKeepTextFontAndShortcut)
{
    GeneratedGuiWindow w = FullScreenWindow("src");
    w.keys = {"(fontSize 1.5)"};
    GeneratedGuiControl b;
    b.kind = "BUTTON";
    b.name = "b";
    b.x = 5, b.y = 30, b.w = 40, b.h = 20;
    b.keys = {"(shortcutKey \"m\" \"tab\")", "(onClick \"OnClick\")", "(kindModal \"ok\")", "(align \"CENTER\")",
              "(inactiveOnMoving 1)"};
    w.controls = {b};
    GuiWindow* window = Add(w, "data\\gui\\src.gui");
    auto* button = dynamic_cast<GuiButton*>(window->FindControl("b", kGuiButton));
    ASSERT_NE(button, nullptr);
    button->SetText("ab");
    auto copy = button->Clone();
    auto* c = dynamic_cast<GuiButton*>(copy.get());
    ASSERT_NE(c, nullptr);
    copy.release(); // the window the source lives in owns the copy
    EXPECT_EQ(c->window, window);
    EXPECT_EQ(c->Text(), "ab");
    EXPECT_EQ(c->fontSize, 1.5f);
    EXPECT_EQ(c->align, GuiLabel::kCentre);
    EXPECT_EQ(c->kindModal, GuiButton::kModalOk);
    EXPECT_EQ(c->shortcut.keys, (std::vector<int>{Keyboard::KeyCode("m"), Keyboard::KeyCode("tab")}));
    EXPECT_EQ(c->onClick.Function(), "OnClick");
    EXPECT_FALSE(c->inactiveOnMoving) << "not copied";
    EXPECT_EQ(c->left, button->left);
    EXPECT_EQ(window->Controls().size(), 2u);
}

} // namespace
} // namespace guitest
