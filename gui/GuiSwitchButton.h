// BUTTON_EX: a button whose look is one of its named state images ("on" or "off", then "_over"
// while hovered or held, then "_" and a suffix when it has one), and which can work as an on/off
// switch. A switch can drive the manager's item cursor mode, open and close a named window (and
// follow that window whoever opens or closes it) or serve as a new-level indicator.
//
// BUTTON_SOUND: a BUTTON_EX that plays its sound file through the 2D sound manager on a press and
// stops it on the next one, showing its "_play" images meanwhile. It fires no onClick and sets no
// modal result. Its sound key is 0 whenever nothing of its own plays: a failed play keeps 0,
// because the manager's -1 means "every sound" to a stop.
#pragma once

#include <cstdint>
#include <string>

#include "gui/GuiLabel.h"

class GuiButtonEx : public GuiButton {
public:
    // Cursor modes of the item operations; item-type bits lie above the lowest 16.
    static constexpr std::uint32_t kModeRepair = 1, kModeCharge = 2, kModeIdentify = 4;

    GuiButtonEx() { kind |= kGuiButtonEx; }

    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void OnChangeOver() override;
    void OnWindowVisibility(GuiWindow* other) override;
    void OnWindowShown(bool fireEvents) override;
    void OnClick() override;
    void OnDown() override;
    void OnUp() override;
    void OnShortcutKey() override;

    // The image name of the present state ("off_over", "on_over_play", ...).
    std::string StateImageName() const;
    void UpdateImages();
    void SetOn(bool flag);
    void SwitchOn();
    void SwitchOff();
    // A switch changes state without SetOn's effects (the window's cursor mode changed).
    void TurnOn();
    void TurnOff();
    // null removes the suffix.
    void SetSuffix(const char* text, bool update);
    void SetSuffixIfChanged(const char* text, bool update);
    // The window's cursor mode changed: a switch with a cursor mode follows it.
    void FollowCursorMode(std::uint32_t mode);

    bool IsOn() const { return on_; }
    bool IsPressed() const { return pressed_; }
    const std::string& Suffix() const { return suffix_; }

    bool isSwitch = false;
    std::uint32_t cursorMode = 0;
    std::string controlGUI; // empty: none

private:
    bool on_ = false;
    bool pressed_ = false;
    std::string suffix_; // empty: none
};

class GuiButtonSound : public GuiButtonEx {
public:
    GuiButtonSound() { kind |= kGuiButtonSound; }
    ~GuiButtonSound() override;

    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void Update(bool takeInput, bool unblocked) override;
    void OnWindowShown(bool fireEvents) override;
    void OnClick() override {}
    void OnDown() override;

    // Stops, then takes the file (null: none).
    void SetFile(const char* fileName);
    // Takes the file when it opens for reading as a plain file (not from an archive); otherwise
    // none. True when taken.
    bool SetFileIfExists(const char* fileName);
    void Play();
    void Stop();

    const std::string& File() const { return file_; }
    bool HasFile() const { return hasFile_; }
    // The sound manager's key of the sound this button started; 0 when none.
    std::int32_t Sound() const { return sound_; }

private:
    std::string file_;
    bool hasFile_ = false;
    std::int32_t sound_ = 0;
};
