/*
 * Turns presses, shortcuts, window changes and cursor-mode changes into a button's on, pressed and
 * suffix state, and that state into one image name. SetOn is the path with effects: it drives the
 * manager's cursor mode and the controlled window, while TurnOn and TurnOff only record a change
 * made elsewhere. News of such changes comes back through FollowCursorMode and OnWindowVisibility.
 * The sound button keeps a sound key beside this state and shows a playing sound through the
 * suffix.
 */
#include "gui/GuiSwitchButton.h"

#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "gui/GuiGamePort.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"
#include "sound/Snd.h"

namespace {

const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

// The item-type bits of the names that follow on the cursor, as places and switches name them.
std::uint32_t ItemTypesOf(ParconCursor& cursor)
{
    std::uint32_t bits = 0;
    while (cursor.HasNext()) bits |= ports::GuiGame().ItemTypeFromName(NextText(cursor), true);
    return bits;
}

// The sound manager's priority of a button's sound: high enough to lower the others while it
// speaks (message boxes read their text aloud with it).
constexpr std::int8_t kButtonSoundPriority = 10;

} // namespace

// ------------------------------------------------------------------ BUTTON_EX

bool GuiButtonEx::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "switch") {
        isSwitch = cursor.NextInt() != 0;
    } else if (key == "cursorMode") {
        const std::string word = NextText(cursor);
        // The word replaces the whole mask, so item bits from an earlier cursorModeItem+ are lost
        // and that key has to come later. An unknown word gives 0, no mode.
        cursorMode = EqualNoCase(word, "repair")     ? kModeRepair
                     : EqualNoCase(word, "charge")   ? kModeCharge
                     : EqualNoCase(word, "identify") ? kModeIdentify
                                                     : 0;
    } else if (key == "cursorModeItem+") {
        cursorMode |= ItemTypesOf(cursor);
    } else if (key == "cursorModeItem-") {
        cursorMode &= ~ItemTypesOf(cursor);
    } else if (key == "controlGUI") {
        controlGUI = NextText(cursor);
        if (window) window->AddWatcher(this);
    } else if (key == "newLevelObject") {
        if (GuiManager* manager = Manager()) manager->AddStatusControl(kStatusNewLevel, this);
    } else {
        return GuiButton::ReadKey(cursor);
    }
    return true;
}

std::unique_ptr<GuiControl> GuiButtonEx::Clone() const
{
    auto control = std::make_unique<GuiButtonEx>();
    control->CopyFrom(*this);
    return control;
}

void GuiButtonEx::CopyFrom(const GuiControl& other)
{
    GuiButton::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiButtonEx*>(&other)) {
        isSwitch = o->isSwitch;
        cursorMode = o->cursorMode;
        controlGUI = o->controlGUI;
        on_ = o->on_;
        suffix_ = o->suffix_;
        // A copy is not held down and watches no window: its window registers watchers as it
        // reads them.
        pressed_ = false;
    }
}

std::string GuiButtonEx::StateImageName() const
{
    // A plain button looks on only while held with the mouse over it; with the mouse dragged off
    // it is pressed_ without over and shows "off_over".
    const bool showOn = isSwitch ? on_ : (pressed_ && over);
    std::string state = showOn ? "on" : "off";
    if (over || pressed_) state += "_over";
    if (!suffix_.empty()) state += "_" + suffix_;
    return state;
}

void GuiButtonEx::UpdateImages() { SetOneImageAlpha(StateImageName().c_str(), 255, 0.0f, false); }

void GuiButtonEx::SetOn(bool flag)
{
    GuiManager* manager = Manager();
    // on_ still holds the old state here: switching off ends the cursor mode only if this switch
    // was on, so a switch that is already off cannot end a mode another one started.
    if (cursorMode && manager) {
        if (flag)
            manager->SetCursorMode(cursorMode, true, true);
        else if (on_)
            manager->SetCursorMode(cursorMode, false, true);
    }
    // Set before the window call: if that call reports back through OnWindowVisibility, on_
    // already equals the window's state and the switch does not act again.
    on_ = flag;
    if (!controlGUI.empty() && manager) manager->ShowWindowByName(controlGUI.c_str(), flag);
}

void GuiButtonEx::SwitchOn()
{
    if (isSwitch) SetOn(true);
    UpdateImages();
}

void GuiButtonEx::SwitchOff()
{
    if (isSwitch) SetOn(false);
    UpdateImages();
}

void GuiButtonEx::TurnOn()
{
    if (!isSwitch) return;
    on_ = true;
    UpdateImages();
}

void GuiButtonEx::TurnOff()
{
    if (!isSwitch) return;
    on_ = false;
    UpdateImages();
}

void GuiButtonEx::SetSuffix(const char* text, bool update)
{
    suffix_ = text ? text : "";
    if (update) UpdateImages();
}

void GuiButtonEx::SetSuffixIfChanged(const char* text, bool update)
{
    // Null and empty text both mean no suffix. Case does not count, so "Play" over "play" leaves
    // the images alone.
    const bool had = !suffix_.empty(), has = text && *text;
    if (!had && !has) return;
    if (had && has && EqualNoCase(suffix_, text)) return;
    SetSuffix(text, update);
}

void GuiButtonEx::FollowCursorMode(std::uint32_t mode)
{
    if (!cursorMode) return;
    // The whole mask must match: a switch for kModeRepair (1) turns off at mode 3. TurnOn is used
    // because SetOn would set the manager's mode again.
    if (mode != 0 && mode == cursorMode)
        TurnOn();
    else
        TurnOff();
}

void GuiButtonEx::OnChangeOver()
{
    UpdateImages();
    GuiButton::OnChangeOver();
}

void GuiButtonEx::OnWindowVisibility(GuiWindow* other)
{
    if (!isSwitch || controlGUI.empty() || !other || other == window) return;
    if (!EqualNoCase(other->name, controlGUI) || other->visible == on_) return;
    if (other->visible)
        SwitchOn();
    else
        SwitchOff();
}

void GuiButtonEx::OnWindowShown(bool fireEvents)
{
    GuiButton::OnWindowShown(fireEvents);
    // Closing the window ends the cursor mode its switch started.
    if (window && !window->visible && isSwitch && on_ && cursorMode) SwitchOff();
}

void GuiButtonEx::OnClick() { GuiButton::OnClick(); }

void GuiButtonEx::OnDown()
{
    pressed_ = true;
    // The switch flips before the base hook, so an onDown handler meets the new state; the images
    // come last and show what the handler left.
    if (isSwitch) SetOn(!on_);
    GuiButton::OnDown();
    UpdateImages();
}

void GuiButtonEx::OnUp()
{
    pressed_ = false;
    GuiButton::OnUp();
    UpdateImages();
}

void GuiButtonEx::OnShortcutKey()
{
    if (isSwitch) {
        SetOn(!on_);
        UpdateImages();
    }
    GuiButton::OnShortcutKey();
}

// ------------------------------------------------------------------ BUTTON_SOUND

GuiButtonSound::~GuiButtonSound()
{
    // Stop() would also change the suffix and images, which a dying button no longer needs.
    if (sound_ != 0) SndStop(sound_);
}

std::unique_ptr<GuiControl> GuiButtonSound::Clone() const
{
    auto control = std::make_unique<GuiButtonSound>();
    control->CopyFrom(*this);
    return control;
}

void GuiButtonSound::CopyFrom(const GuiControl& other)
{
    GuiButtonEx::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiButtonSound*>(&other)) {
        file_ = o->file_;
        hasFile_ = o->hasFile_;
        // The sound playing belongs to the source; the copy starts silent.
        sound_ = 0;
        // The base copy took the suffix too. Kept, it would show play images with no sound to end
        // them, because Update drops it only while the key is not 0.
        if (!o->Suffix().empty() && o->sound_ != 0) SetSuffix(nullptr, false);
    }
}

void GuiButtonSound::SetFile(const char* fileName)
{
    Stop();
    hasFile_ = fileName != nullptr;
    file_ = fileName ? fileName : "";
}

bool GuiButtonSound::SetFileIfExists(const char* fileName)
{
    // Open returns 0 on success. On failure SetFile(nullptr) also stops the present sound and
    // drops the earlier file.
    FileStream stream;
    if (fileName && *fileName && stream.Open(fileName, 'r') == 0) {
        stream.Close();
        SetFile(fileName);
        return true;
    }
    SetFile(nullptr);
    return false;
}

void GuiButtonSound::Play()
{
    // One key is tracked, so the earlier sound must stop before its key is overwritten.
    Stop();
    if (!hasFile_) return;
    const std::int32_t key = SndPlay2D(file_.c_str(), false, kButtonSoundPriority, 0, 0, 0, 0);
    // A failed play (-1) leaves the button silent and showing its plain images.
    if (key <= 0) return;
    sound_ = key;
    SetSuffix("play", true);
}

void GuiButtonSound::Stop()
{
    if (sound_ == 0) return;
    SndStop(sound_);
    sound_ = 0;
    SetSuffix(nullptr, true);
}

void GuiButtonSound::Update(bool takeInput, bool unblocked)
{
    GuiButtonEx::Update(takeInput, unblocked);
    // A sound that ran out is noticed here, so its key lingers until the first Update after its
    // end.
    if (sound_ != 0 && !SndIsPlaying(sound_)) {
        sound_ = 0;
        SetSuffix(nullptr, true);
    }
}

void GuiButtonSound::OnWindowShown(bool fireEvents)
{
    GuiButtonEx::OnWindowShown(fireEvents);
    if (window && !window->visible) Stop();
}

void GuiButtonSound::OnDown()
{
    GuiButtonEx::OnDown();
    // The key alone is not enough: a sound that ended since the last Update still has one, and the
    // press must then play again, not stop.
    if (sound_ != 0 && SndIsPlaying(sound_))
        Stop();
    else
        Play();
}
