// EDIT: a one-line text entry field. It holds up to 1023 16-bit characters, takes the keyboard
// while it is its window's focus control (a click on it, or the window's default control when
// the window opens), draws a blinking "_" caret and refuses characters that would make the text
// wider than its share of the field (maxWidthFactor) or that the font has no glyph for.
//
// Text crosses the 8-bit boundary (SetText, GetText) as UTF-8 while typed characters arrive as
// Unicode (the keyboard's multibyte setting, or the program's UTF-8 text mode), so a text read
// back is the text set or typed; otherwise as bytes of the game's code page, one character each.
// The font is the engine's main font at the time of use (a font that goes away is never drawn
// with).
#pragma once

#include <cstdint>
#include <string>

#include "gui/GuiControl.h"

class BitmapFont;

class GuiEdit : public GuiControl {
public:
    static constexpr int kMaxLength = 1023;

    GuiEdit() { kind |= kGuiEdit; }

    void Load(ParconCursor& cursor) override;
    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiControl> Clone() const override;
    void Update(bool takeInput, bool unblocked) override;
    void Render() override;
    void Layout(GuiScreenSize screen, GuiScreenSize reference) override;
    virtual void Focus();

    // At most the first 1023 characters; the caret goes to the end. Scripts call UpdateLayout
    // after it.
    void SetText(const char* text);
    std::string GetText() const;
    const std::u16string& Text() const { return text_; }
    float SetMaxWidthFactor(float f);
    bool HasFocus() const;
    void UpdateLayout();
    void UpdateCaret();
    void InsertChar(char16_t c);
    void DeleteBefore();
    void DeleteAt();
    void Left();
    void Right();
    void Home();
    void End();

    std::int32_t caret = 0;
    float textX = 0, textY = 0, textZ = 0;
    float caretX = 0, caretY = 0, caretZ = 0;
    float fontSize = 1.0f, fontOffset = 0.0f;
    std::uint32_t fontColor = 0xffccccccu, fontColorActive = 0xffffffffu;
    bool linearFilter = false;
    float blinkTime = 0;
    float textWidth = 0;
    float caretWidth = 0;
    bool fontShadow = false;
    float maxWidthFactor = 1.0f;

private:
    // Reads the keyboard of this frame: true when a key was handled (typed text is then ignored).
    bool HandleKey();
    void TypeCharacters();
    float Width(const std::u16string& part) const;
    void ClampCaret(); // the caret is public: keep it on the text before editing

    std::u16string text_;
};
