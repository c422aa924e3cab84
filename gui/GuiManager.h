// The one GUI manager: owns every GUI window (live windows opened by name, templates that are only
// copied, the hand, icon-store and cursor windows, and windows waiting for deletion), keeps the
// open windows ordered by render level with the chain of modal windows, offers the mouse to them
// once per frame from the top down and draws them. A tooltip (a sizeable window that follows the
// pointer) is never offered the mouse, and is placed beside the pointer and sized to its lines
// just before it is drawn, or not drawn while its memo is empty.
//
// Deletion: a window removed or cleared is taken out of every list at once and deleted when the
// engine lets go of what was removed (core/script/EngineBusy.h: the manager waits as a
// BusyEndListener), or at once when nothing holds it. The manager's passes and its calls that run
// scripts hold an EngineBusy, and every callback of the scripts holds the engine busy: a button's
// script calling GUIClear, a window removing itself from its own event, an object's handler
// clearing the windows while the engine holds one never leave a freed pointer to a window on the
// stack. Deleting a window purges every
// reference to it and its controls: the status lists, the info and active memos, the current
// event control and window, the links and watchers of the other windows.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/script/EngineBusy.h"
#include "graphics/GuiImage.h"
#include "gui/GuiWindow.h"

class GuiControl;

using GuiWindowCreator = std::unique_ptr<GuiWindow> (*)();

// The window classes that AddGUI makes by name (compared without regard to case): GuiTextView,
// GuiSizeable, HiTechRunning, DefectiveItems and TalkAlert. Their floors fill their rows when they
// start; a name no row holds, or a row not filled yet, makes a plain GuiWindow. False when the
// table has no row of that name.
bool RegisterGuiWindowClass(const char* className, GuiWindowCreator creator);

enum GuiStatusList : int {
    kStatusLife,
    kStatusEnergy,
    kStatusCondition,
    kStatusLevel,
    kStatusEnemyCount,
    kStatusBattery,
    kStatusNewLevel,
    kStatusListCount
};

class GuiManager : public BusyEndListener {
public:
    GuiManager();
    ~GuiManager() override;
    GuiManager(const GuiManager&) = delete;
    GuiManager& operator=(const GuiManager&) = delete;

    void Setup();
    // Loads a window file as a window of the class (className, or the text after the first "."
    // of the path) and registers it. A file that cannot be read raises the parser's fatal error;
    // a refused file raises an Exception naming it; the manager's windows stay as they were.
    GuiWindow* AddGUI(const char* file, const char* className, bool asTemplate);
    void RegisterWindow(std::unique_ptr<GuiWindow> window, bool asTemplate);
    GuiWindow* FindWindow(const char* windowName, bool templates = false);
    GuiControl* FindControl(const char* windowName, const char* controlName, std::uint32_t kindMask);
    GuiWindow* CloneWindow(const char* templateName, const char* newName, GuiWindow* target);
    void RemoveWindow(GuiWindow* window);
    // Closes a live window and takes it out of the manager without deleting it: the caller owns
    // it (and may register it again); null when the manager does not hold it.
    std::unique_ptr<GuiWindow> TakeWindow(GuiWindow* window);
    bool ShowWindow(GuiWindow* window, bool show, bool modal = false, bool drawn = true,
                    GuiWindow::CloseCallback callback = nullptr, void* data = nullptr, bool ownsData = false);
    // Closes the window for the mouse press that began in this frame (its down edge) and
    // refuses to show it again while that press lasts: while its button is held and in the
    // frame that sees it released, where a button's click runs. A window that closes on any
    // press (the hero's hi-tech bar) is thus not opened again by the click of the press that
    // closed it, when that click lands on a key that toggles the window.
    bool CloseForPress(GuiWindow* window);
    // Whether the numbered press (a window's closedByPress; 0: none) still lasts in this frame.
    bool PressLasts(std::uint32_t press) const;
    bool ShowWindowByName(const char* windowName, bool show, bool modal = false, bool drawn = true,
                          GuiWindow::CloseCallback callback = nullptr, void* data = nullptr, bool ownsData = false);
    void CloseDocked(std::int32_t sides, bool exact);
    void CloseAll();
    // Deletes every window but the ones game objects own (GuiWindow::keptByOwner), which go back
    // to their owners closed; the manager's own hand, icon-store and cursor windows are emptied.
    // keepHand: the hand keeps what the mouse carries (an item lifted out of a window is owned by
    // its icon there: closing the windows must not destroy it).
    void Clear(bool keepHand = false);
    void RefreshOpenWindows();
    void Relayout();
    void Update();
    void Render();
    void RenderCursorWindow();
    void SetCursorMode(std::uint32_t mode, bool set, bool notify);
    void SetCursorImage(const char* imageName);
    void ClearCursorImage();
    // The info memo's text replaced (null: emptied) or extended; wrap: word-wrapped to the memo.
    void SetInfoText(const char* text, std::uint32_t colour = 0xffffffffu, bool wrap = true);
    void AddInfoText(const char* text, std::uint32_t colour = 0xffffffffu, bool wrap = true);
    GuiControl* GetCarriedItem() const;
    void AddStatusControl(GuiStatusList list, GuiControl* control);
    // A control about to be destroyed leaves the status lists and the memos.
    void ForgetControl(const GuiControl* control);
    const std::vector<GuiControl*>& StatusControls(GuiStatusList list) const { return status_[list]; }

    // The screen margins of the 3D view that docked windows take (pixels).
    std::int32_t Margin(GuiMarginSide side) const;

    const std::vector<GuiWindow*>& OpenWindows() const { return open_; }
    const std::vector<std::unique_ptr<GuiWindow>>& LiveWindows() const { return live_; }
    GuiWindow* ModalHead() const { return modalHead_; }
    bool ModalOpen() const { return modalOpen_; }
    bool InputFree() const { return inputFree_; }
    // The game's item handling takes the mouse after the windows' pass (an item is carried).
    void TakeInput() { inputFree_ = false; }
    // The window that took the mouse this frame lets right clicks through to the selected hi-tech.
    bool HiTechClick() const { return hiTechClick_; }
    std::uint8_t MouseEdges() const { return edges_; }
    std::uint32_t CursorMode() const { return cursorMode_; }
    // The keys of this frame that a control or a window has answered in the pass. The pass runs
    // from the topmost window down, so a key goes to the topmost window that answers it and to
    // none below it: Esc closes the window on top, not that window and the main menu under it.
    // Emptied at the start of every Update.
    const std::bitset<256>& TakenKeys() const { return takenKeys_; }
    void TakeKey(int code)
    {
        if (code >= 0 && code < 256) takenKeys_.set(static_cast<std::size_t>(code));
    }
    std::int32_t FrameStamp() const { return frame_; }
    GuiScreenSize ScreenSize() const { return screen_; }
    GuiWindow& CursorWindow() { return cursor_; }
    GuiWindow& HandWindow() { return hand_; }
    // The info memo (a MEMO control marked as default), set by the memo kind when it loads.
    GuiControl* infoMemo = nullptr;

    bool updateEnabled = true, renderEnabled = true;
    // Set when the talk alert's lines may be stale (an actor's new quests or dialogs were
    // cleared, all windows closed); an open talk alert refreshes at its next update and clears it.
    bool talkAlertRefresh = true;
    bool thumbnail = false;

private:
    void InsertOpen(GuiWindow* window);
    // Closes an open window with closeOnEsc when Esc was pressed and no window above took it.
    void CloseOnEsc(GuiWindow* window);
    void SetMarginFor(const GuiWindow& window, bool open);
    // Takes the window out of every list and purges every reference to it and its controls; the
    // caller deletes it (now, or at the end of the pass).
    void Forget(GuiWindow* window);
    void Purge(GuiWindow* window);
    bool ShowWindowSteps(GuiWindow* window, bool show, bool modal, bool drawn, GuiWindow::CloseCallback callback,
                         void* data, bool ownsData);
    void Dispose(std::unique_ptr<GuiWindow> window);
    // Lets go of a forgotten window its game object owns (GuiWindow::keptByOwner).
    void HandBack(std::unique_ptr<GuiWindow> window);
    void OnBusyEnd() override;
    void DeletePending();
    void RecomputeModalOpen();

    std::vector<std::unique_ptr<GuiWindow>> live_;      // sorted by name, case-insensitive
    std::vector<std::unique_ptr<GuiWindow>> templates_; // sorted by name, case-insensitive
    std::vector<GuiWindow*> open_;                      // render level ascending; last is the top
    std::vector<std::unique_ptr<GuiWindow>> deletion_;
    GuiWindow* found_ = nullptr;
    GuiScreenSize screen_{};
    bool modalOpen_ = false;
    bool inputFree_ = true;
    std::vector<GuiControl*> status_[kStatusListCount];
    GuiWindow hand_, iconStore_, cursor_;
    GuiWindow* modalHead_ = nullptr;
    std::uint32_t cursorMode_ = 0;
    bool leftHeld_ = false, rightHeld_ = false;
    // Presses are numbered from 1 by frame: the buttons that go down in the same frame share one
    // number. leftPress_ and rightPress_ hold the numbers of each button's last press.
    std::uint32_t presses_ = 0, leftPress_ = 0, rightPress_ = 0;
    std::uint8_t edges_ = 0;
    bool hiTechClick_ = false;
    std::bitset<256> takenKeys_;
    std::int32_t frame_ = 0;
};

// The program's GUI manager.
extern GuiManager guiManager;
// The window the GUI script functions act on (cleared when it is deleted).
extern GuiWindow* scriptCurrentWindow;
// The memo the GUIActMemo script functions write to (cleared when its window is deleted).
extern GuiControl* activeMemo;
