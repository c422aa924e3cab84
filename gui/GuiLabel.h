// LABEL shows one line of text in the engine's main font, aligned inside the control and beside
// its inner image; BUTTON is a LABEL that calls script functions on mouse presses, releases and
// clicks, on the wheel and on its shortcut key, and can close a modal window with "ok" or
// "cancel". Texts are data: they are drawn and measured as written, never as formats.
#pragma once

#include <cstdint>
#include <string>

#include "gui/GuiControl.h"
#include "gui/ShortcutKey.h"

class GuiLabel : public GuiControl {
public:
    enum : std::int32_t { kCentre = 1, kLeft = 2, kRight = 4 };

    GuiLabel() { kind |= kGuiLabel; }

    void Free() override;
    void Load(ParconCursor& cursor) override;
    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void Render() override;
    void RenderImages(float x, float y, float alpha) override;
    void Layout(GuiScreenSize screen, GuiScreenSize reference) override;
    void MoveTo(float x, float y) override;
    virtual void DrawText(float offsetX, float offsetY);

    void SetText(const char* newText);
    void AlignText();
    void ReplaceLabel();
    bool HasText() const { return hasText_; }
    const std::string& Text() const { return text_; }

    bool linearFilter = false;
    std::uint32_t fontColor = 0xffffffffu;
    float fontSize = 1.0f;
    float fontOffset = 0.0f;
    float textX = 0, textY = 0, textZ = 0;
    std::int32_t align = kLeft;
    bool fontShadow = true;

private:
    std::string text_;
    bool hasText_ = false;
};

class GuiButton : public GuiLabel {
public:
    enum : std::int32_t { kModalNone = 0, kModalOk = 1, kModalCancel = 2 };

    GuiButton() { kind |= kGuiButton; }

    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void Update(bool takeInput, bool unblocked) override;
    int PressedState() const override { return (leftPressed ? 1 : 0) + (rightPressed ? 2 : 0); }

    virtual void OnClick();
    virtual void OnDown();
    virtual void OnUp();
    virtual void OnRClick();
    virtual void OnRDown();
    virtual void OnRUp();
    virtual void OnShortcutKey();
    virtual void OnWheelUp() {}
    virtual void OnWheelDown() {}

    bool leftPressed = false, rightPressed = false;
    ScriptEvent onDown, onUp, onClick, onRDown, onRUp, onRClick, onShortcutKey;
    ShortcutKey shortcut;
    bool anyKey = false;
    std::int32_t kindModal = kModalNone;
    bool inactiveOnMoving = false;
};
