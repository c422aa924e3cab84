/*
 * Owns the GUI windows, tracks which are open and passes input and drawing to them. live_ and
 * templates_ own windows sorted by name; open_ holds bare pointers sorted by render level, and the
 * modal windows among them are chained from modalHead_ through prevModal. Opening and closing run
 * through ShowWindow, which calls events and callbacks that may change these same lists, so such
 * passes walk a copy of open_. Removal takes a window out of its list, forgets the pointers to it,
 * marks it removed and queues it for deletion, which waits until no EngineBusy guard is alive.
 * Update visits open windows from the topmost down and Render from the lowest up.
 */
#include "gui/GuiManager.h"

#include <algorithm>
#include <cstring>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/io/TextUtil.h"
#include "core/script/EngineBusy.h"
#include "graphics/Background.h"
#include "gui/GuiControl.h"
#include "gui/GuiFramedWindow.h"
#include "gui/GuiGamePort.h"
#include "gui/GuiMemo.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "rendev/RDevice.h"

GuiManager guiManager;
// Bare pointers that Purge clears when the window they refer to goes; ForgetControl also clears
// activeMemo.
GuiWindow* scriptCurrentWindow = nullptr;
GuiControl* activeMemo = nullptr;

namespace {

struct WindowClassRow {
    const char* name;
    GuiWindowCreator create;
};

template <typename T>
std::unique_ptr<GuiWindow> MakeWindow()
{
    return std::make_unique<T>();
}

// A null creator reserves a name for RegisterGuiWindowClass to fill, which is why the table is not
// const. Until then such a name yields a plain GuiWindow, as an unknown name does.
WindowClassRow windowClasses[] = {
    {"GuiTextView", MakeWindow<GuiTextView>},
    {"GuiSizeable", MakeWindow<GuiSizeable>},
    {"HiTechRunning", nullptr},
    {"DefectiveItems", nullptr},
    {"TalkAlert", nullptr},
};

std::unique_ptr<GuiWindow> NewWindowOfClass(const std::string& className)
{
    for (const WindowClassRow& row : windowClasses)
        if (row.create && EqualNoCase(className, row.name)) return row.create();
    return std::make_unique<GuiWindow>();
}

// The one order for both lists, ignoring case. Insertion and search must both use it, and a
// window's name must not change while it is in a list, or the binary search can miss it.
bool WindowNameLess(const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; }

// A sizeable window that follows the pointer (GuiSizeable::followCursor).
bool IsTooltip(const GuiWindow& window)
{
    const auto* sizeable = dynamic_cast<const GuiSizeable*>(&window);
    return sizeable && sizeable->followCursor;
}

void InsertByName(std::vector<std::unique_ptr<GuiWindow>>& list, std::unique_ptr<GuiWindow> window)
{
    // A window goes after those with an equal name, so FindByName keeps returning the one
    // registered first.
    const auto at = std::upper_bound(list.begin(), list.end(), window->name,
                                     [](const std::string& n, const auto& w) { return WindowNameLess(n, w->name); });
    list.insert(at, std::move(window));
}

GuiWindow* FindByName(const std::vector<std::unique_ptr<GuiWindow>>& list, const char* name)
{
    if (!name) return nullptr;
    const std::string key(name);
    const auto it = std::lower_bound(list.begin(), list.end(), key,
                                     [](const auto& w, const std::string& n) { return WindowNameLess(w->name, n); });
    // lower_bound gives the first name not less than the key, which may be a different name, hence
    // the equality test.
    return it != list.end() && EqualNoCase((*it)->name, key) ? it->get() : nullptr;
}

// Passes ownership to the caller, or returns null when the window is not in this list. The other
// windows keep their order.
std::unique_ptr<GuiWindow> TakeOut(std::vector<std::unique_ptr<GuiWindow>>& list, GuiWindow* window)
{
    const auto it = std::find_if(list.begin(), list.end(), [window](const auto& w) { return w.get() == window; });
    if (it == list.end()) return nullptr;
    std::unique_ptr<GuiWindow> out = std::move(*it);
    list.erase(it);
    return out;
}

// The file name without its directory and its last extension.
std::string WindowNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

bool InWindow(const GuiControl* control, const GuiWindow* window) { return control && control->window == window; }

} // namespace

// Only names already in the table are accepted; any other, or null, returns false.
bool RegisterGuiWindowClass(const char* className, GuiWindowCreator creator)
{
    for (WindowClassRow& row : windowClasses)
        if (className && EqualNoCase(className, row.name)) {
            row.create = creator;
            return true;
        }
    return false;
}

GuiManager::GuiManager() = default;

GuiManager::~GuiManager()
{
    Clear();
    // Deletes at once whatever Clear left waiting, as there is no later idle moment to rely on.
    DeletePending();
}

void GuiManager::Setup()
{
    for (GuiWindow* w : {&hand_, &iconStore_}) {
        w->refW = 1024;
        w->refH = 768;
        w->x = w->y = 0;
        w->w = 1024;
        w->h = 768;
    }
    for (GuiWindow* w : {&hand_, &iconStore_, &cursor_}) w->manager = this;
    // Comes last because it lays out the windows sized above.
    Relayout();
}

GuiWindow* GuiManager::AddGUI(const char* file, const char* className, bool asTemplate)
{
    const std::string path = file ? file : "";
    std::string cls = className ? className : "";
    if (!className) {
        // Without a class name, the text after the first dot of the path is the class:
        // "shop.GuiTextView" makes a GuiTextView, and WindowNameOf then calls it "shop" unless the
        // file gave a name.
        const std::size_t dot = path.find('.');
        if (dot != std::string::npos) cls = path.substr(dot + 1);
    }
    std::unique_ptr<GuiWindow> window = NewWindowOfClass(cls);
    // Set before loading, so that controls can reach the manager while the file is read.
    window->manager = this;
    try {
        window->LoadFile(path.c_str());
    } catch (...) {
        // A refused file leaves nothing behind: no status entry or memo points into it.
        Purge(window.get());
        throw;
    }
    // Must precede RegisterWindow, which sorts by the name.
    if (window->name.empty()) window->name = WindowNameOf(path);
    GuiWindow* raw = window.get();
    RegisterWindow(std::move(window), asTemplate);
    return raw;
}

void GuiManager::RegisterWindow(std::unique_ptr<GuiWindow> window, bool asTemplate)
{
    if (!window) return;
    window->manager = this;
    // Taken before the move, which leaves window null.
    GuiWindow* raw = window.get();
    InsertByName(asTemplate ? templates_ : live_, std::move(window));
    raw->Layout(screen_, true);
}

GuiWindow* GuiManager::FindWindow(const char* windowName, bool templates)
{
    if (!windowName) return nullptr;
    if (templates) return FindByName(templates_, windowName);
    // The last hit is tried first and compared with case; a name in other case takes the search
    // below. Templates never use this shortcut, so it cannot confuse a template with a live window
    // of the same name.
    if (found_ && found_->name == windowName) return found_;
    GuiWindow* hit = FindByName(live_, windowName);
    if (hit) found_ = hit;
    return hit;
}

GuiControl* GuiManager::FindControl(const char* windowName, const char* controlName, std::uint32_t kindMask)
{
    GuiWindow* window = FindWindow(windowName);
    return window ? window->FindControl(controlName, kindMask) : nullptr;
}

// Takes ownership of target once the template is found. If there is no such template it returns
// null and target stays with the caller.
GuiWindow* GuiManager::CloneWindow(const char* templateName, const char* newName, GuiWindow* target)
{
    GuiWindow* source = FindWindow(templateName, true);
    if (!source) return nullptr;
    std::unique_ptr<GuiWindow> copy;
    if (target) {
        // The target is the caller's window; it becomes a live window of the manager.
        copy.reset(target);
        copy->CopyFrom(*source);
    } else {
        copy = source->Clone();
    }
    // The new name must be in place before RegisterWindow sorts the window in.
    if (newName) copy->name = newName;
    GuiWindow* raw = copy.get();
    RegisterWindow(std::move(copy), false);
    return raw;
}

void GuiManager::RemoveWindow(GuiWindow* window)
{
    // Only the manager's live and template windows can leave it (not its own embedded ones).
    const auto owns = [window](const auto& list) {
        return std::any_of(list.begin(), list.end(), [window](const auto& w) { return w.get() == window; });
    };
    if (!window || window->removed || !(owns(live_) || owns(templates_))) return;
    // Holds off the deletion queued below until this function has finished with the window.
    const EngineBusy busy;
    if (window->visible) ShowWindow(window, false);
    // Closing a window with removeOnClose has already come through here once. Neither list holds
    // it then, owned stays null and it is not disposed of twice.
    std::unique_ptr<GuiWindow> owned = TakeOut(live_, window);
    if (!owned) owned = TakeOut(templates_, window);
    Forget(window);
    if (owned && owned->keptByOwner)
        HandBack(std::move(owned));
    else if (owned)
        Dispose(std::move(owned));
}

void GuiManager::HandBack(std::unique_ptr<GuiWindow> window)
{
    // Forgotten already: closed and out of every list. Its owner holds the pointer.
    window->visible = false;
    // ShowWindow refuses windows marked removed, so the mark set by Forget is lifted for the
    // owner's later use.
    window->removed = false;
    (void)window.release();
}

// Moves a live window out to the caller after closing it. Templates are not given out, and null is
// returned too when closing has already removed the window.
std::unique_ptr<GuiWindow> GuiManager::TakeWindow(GuiWindow* window)
{
    const bool held = std::any_of(live_.begin(), live_.end(), [window](const auto& w) { return w.get() == window; });
    if (!window || window->removed || !held) return nullptr;
    const EngineBusy busy;
    if (window->visible) ShowWindow(window, false);
    std::unique_ptr<GuiWindow> owned = TakeOut(live_, window);
    if (!owned) return nullptr;
    Forget(window);
    owned->removed = false; // it lives on outside the manager
    return owned;
}

// Cuts every tie between the manager and the window but does not delete it. The caller has to take
// it out of its owning list.
void GuiManager::Forget(GuiWindow* window)
{
    open_.erase(std::remove(open_.begin(), open_.end(), window), open_.end());
    if (found_ == window) found_ = nullptr;
    // Closes the gap in the modal chain. With A, B and C opened in that order, removing C makes B
    // the head, while removing B links C directly to A. A window that is not modal has null links
    // and changes nothing.
    if (modalHead_ == window) {
        modalHead_ = window->prevModal;
        if (modalHead_) modalHead_->nextModal = nullptr;
    } else {
        if (window->nextModal) window->nextModal->prevModal = window->prevModal;
        if (window->prevModal) window->prevModal->nextModal = window->nextModal;
    }
    window->prevModal = window->nextModal = nullptr;
    // Depends on open_ no longer holding the window.
    RecomputeModalOpen();
    Purge(window);
    // Passes that walk a copy of open_ test this mark to skip the window.
    window->removed = true;
}

// Clears pointers to the window and to controls inside it. It needs no registration, so AddGUI can
// also use it for a window whose loading failed.
void GuiManager::Purge(GuiWindow* window)
{
    for (auto& list : status_)
        list.erase(std::remove_if(list.begin(), list.end(), [window](GuiControl* c) { return InWindow(c, window); }),
                   list.end());
    if (InWindow(infoMemo, window)) infoMemo = nullptr;
    if (InWindow(activeMemo, window)) activeMemo = nullptr;
    if (InWindow(currentEventControl, window)) currentEventControl = nullptr;
    if (currentEventWindow == window) currentEventWindow = nullptr;
    if (scriptCurrentWindow == window) scriptCurrentWindow = nullptr;
    if (found_ == window) found_ = nullptr;
    for (auto* list : {&live_, &templates_})
        for (const auto& other : *list)
            if (other.get() != window) other->Unlink(window);
    for (GuiWindow* other : {&hand_, &iconStore_, &cursor_}) other->Unlink(window);
}

void GuiManager::Dispose(std::unique_ptr<GuiWindow> window)
{
    if (std::find_if(deletion_.begin(), deletion_.end(), [&](const auto& w) { return w.get() == window.get(); }) !=
        deletion_.end()) {
        (void)window.release(); // already waiting
        return;
    }
    deletion_.push_back(std::move(window));
    WaitUntilIdle();
}

void GuiManager::OnBusyEnd() { DeletePending(); }

void GuiManager::DeletePending()
{
    // Deleting may run no scripts, but take the list first all the same.
    std::vector<std::unique_ptr<GuiWindow>> list = std::move(deletion_);
    deletion_.clear();
    // Purged once more just before deletion, because scripts may have run since Forget and set
    // such a pointer again.
    for (auto& w : list) Purge(w.get());
    list.clear();
}

void GuiManager::RecomputeModalOpen()
{
    // Computed from open_ instead of counted, so each change of open_ or of a modal flag has to be
    // followed by this call.
    modalOpen_ = std::any_of(open_.begin(), open_.end(), [](const GuiWindow* w) { return w->modal; });
}

void GuiManager::InsertOpen(GuiWindow* window)
{
    // Among equal render levels a newly opened window goes above the open ones.
    const auto at = std::upper_bound(open_.begin(), open_.end(), window->renderLevel,
                                     [](std::int32_t level, const GuiWindow* w) { return level < w->renderLevel; });
    // With open levels 0, 1, 1, 3 a new window of level 1 goes just before the 3. As Render walks
    // forward, it is drawn over its equals.
    open_.insert(at, window);
}

// Reserves screen space beside the view for a docked window and gives it back on closing. The size
// is scaled to pixels: 200 at a scaleX of 1.25 makes a margin of 250. Other values of marginSide
// change no margin.
void GuiManager::SetMarginFor(const GuiWindow& window, bool open)
{
    const float size = static_cast<float>(window.marginSize);
    switch (window.marginSide) {
    case kMarginLeft: background.SetMarginLeft(open ? static_cast<int>(size * window.scaleX) : 0); break;
    case kMarginTop: background.SetMarginTop(open ? static_cast<int>(size * window.scaleY) : 0); break;
    case kMarginRight: background.SetMarginRight(open ? static_cast<int>(size * window.scaleX) : 0); break;
    case kMarginBottom: background.SetMarginBottom(open ? static_cast<int>(size * window.scaleY) : 0); break;
    default: break;
    }
}

std::int32_t GuiManager::Margin(GuiMarginSide side) const
{
    switch (side) {
    case kMarginLeft: return background.marginLeft;
    case kMarginTop: return background.marginTop;
    case kMarginRight: return background.marginRight;
    case kMarginBottom: return background.marginBottom;
    default: return 0;
    }
}

bool GuiManager::ShowWindow(GuiWindow* window, bool show, bool modal, bool drawn, GuiWindow::CloseCallback callback,
                            void* data, bool ownsData)
{
    // A window already in the wanted state is refused, so its events and callbacks do not run
    // twice. Only opening asks IsUsable; closing must work regardless.
    if (!window || window->removed || window->visible == show || (show && !window->IsUsable())) return false;
    // The press that closed the window may not open it again, for instance through a button that
    // reacts to the release.
    if (show && PressLasts(window->closedByPress)) return false;
    const EngineBusy busy;
    return ShowWindowSteps(window, show, modal, drawn, callback, data, ownsData);
}

bool GuiManager::ShowWindowSteps(GuiWindow* window, bool show, bool modal, bool drawn,
                                 GuiWindow::CloseCallback callback, void* data, bool ownsData)
{
    window->focusControl = nullptr;
    // Set before any event runs, so scripts and watchers see the new state, and a nested request
    // for the same state returns at once.
    window->visible = show;
    window->drawn = drawn;
    // Must come before the margin is set: closing a docked window on the same side resets that
    // margin to 0. The window being opened is not yet in open_, so it cannot close itself.
    if (show) CloseDocked(window->marginSide, false);
    SetMarginFor(*window, show);
    window->OnShow(true);
    // The window's own event may have removed it (a script clearing the GUI).
    if (window->removed) return false;
    // Both lists are copied, since a watcher may open or close windows or change the watchers.
    for (GuiWindow* other : std::vector<GuiWindow*>(open_)) {
        if (other == window || other->removed) continue;
        for (GuiControl* watcher : std::vector<GuiControl*>(other->Watchers())) watcher->OnWindowVisibility(window);
    }
    if (window->removed) return false;
    if (!show) {
        window->CloseLinked();
        const auto it = std::find(open_.begin(), open_.end(), window);
        // An event above may have emptied open_, as CloseAll does. The close is then already done
        // and the callback below is not run.
        if (it == open_.end()) return false;
        open_.erase(it);
        if (window->modal) {
            if (modalHead_ == window) {
                modalHead_ = window->prevModal;
                if (modalHead_) modalHead_->nextModal = nullptr;
            } else {
                if (window->nextModal) window->nextModal->prevModal = window->prevModal;
                if (window->prevModal) window->prevModal->nextModal = window->nextModal;
            }
            window->prevModal = window->nextModal = nullptr;
        }
    } else {
        window->modal = modal;
        InsertOpen(window);
        window->modalResult = 0;
        window->focusControl = window->defaultControl;
        if (modal) {
            // The new window becomes the head. Update and Render skip the other modal windows
            // until it closes and hands the head back to prevModal.
            window->prevModal = modalHead_;
            if (modalHead_) modalHead_->nextModal = window;
            modalHead_ = window;
        }
        window->SetCursorMode(cursorMode_);
    }
    RecomputeModalOpen();
    GuiWindow::CloseCallback previous = callback;
    void* previousData = data;
    bool previousOwned = ownsData;
    // Stores the new callback and takes out the previous one, so a callback given on opening runs
    // on closing. Swapping before the call means a callback that shows the window again does not
    // find itself still stored.
    window->SwapCloseCallback(&previous, &previousData, &previousOwned);
    if (previous) previous(previousData);
    // Deleted only after the callback has used it.
    if (previousOwned) delete static_cast<GuiOwnedData*>(previousData);
    // Last, because it may queue the window for deletion; the busy guard in ShowWindow keeps it
    // alive until then.
    if (!show && window->removeOnClose) RemoveWindow(window);
    return true;
}

bool GuiManager::CloseForPress(GuiWindow* window)
{
    if (!window || !window->visible || window->removed) return false;
    // Set before closing: a window removed on close may be gone after it.
    window->closedByPress = (edges_ & kEdgeLeftDown) ? leftPress_ : (edges_ & kEdgeRightDown) ? rightPress_ : 0;
    return ShowWindow(window, false);
}

// A press lasts through the frame of its release. If press 7 closed a window, it cannot open while
// the button is held or in the release frame; in the next frame edges_ is empty and it can.
bool GuiManager::PressLasts(std::uint32_t press) const
{
    if (press == 0) return false;
    return (press == leftPress_ && (leftHeld_ || (edges_ & kEdgeLeftUp))) ||
           (press == rightPress_ && (rightHeld_ || (edges_ & kEdgeRightUp)));
}

bool GuiManager::ShowWindowByName(const char* windowName, bool show, bool modal, bool drawn,
                                  GuiWindow::CloseCallback callback, void* data, bool ownsData)
{
    return ShowWindow(FindWindow(windowName), show, modal, drawn, callback, data, ownsData);
}

// With exact, closes the windows whose marginSide equals sides, where 0 means undocked ones;
// otherwise any shared side bit is enough. Windows marked alwaysVisible stay.
void GuiManager::CloseDocked(std::int32_t sides, bool exact)
{
    if (sides == 0 && !exact) return;
    for (GuiWindow* w : std::vector<GuiWindow*>(open_)) {
        if (w->alwaysVisible || w->removed) continue;
        const bool match = exact ? w->marginSide == sides : (w->marginSide & sides) != 0;
        if (!match) continue;
        ShowWindow(w, false);
        if (ports::GuiGame().HasActiveLocation() && sides != 0) ports::GuiGame().MarkViewChanged();
        // Closing a docked window has changed a margin, so the camera is fitted to the new view
        // area each time.
        background.UpdateCameraAspect();
        if (renderDevice) background.cs.Apply(renderDevice);
    }
}

// Closes everything without ShowWindow: watchers are not told and close callbacks are not run.
// Windows with removeOnClose are still removed.
void GuiManager::CloseAll()
{
    const EngineBusy busy;
    const std::vector<GuiWindow*> closing = open_;
    for (GuiWindow* w : closing) {
        w->prevModal = w->nextModal = nullptr;
        GuiWindow::CloseCallback callback = nullptr;
        void* data = nullptr;
        bool owned = false;
        // Swapping in nulls takes the callback and its data out, so owned data can be deleted here
        // without running the callback.
        w->SwapCloseCallback(&callback, &data, &owned);
        if (owned) delete static_cast<GuiOwnedData*>(data);
        // The callback stays set, without data; it runs at the window's next open or close.
        w->SetCloseCallback(callback, nullptr, false);
        w->visible = false;
        w->OnShow(false);
    }
    open_.clear();
    talkAlertRefresh = true;
    modalOpen_ = false;
    found_ = nullptr;
    modalHead_ = nullptr;
    scriptCurrentWindow = nullptr;
    cursorMode_ = 0;
    // A button still held down now counts as a new press in the next Update.
    leftHeld_ = rightHeld_ = false;
    edges_ = 0;
    for (GuiWindow* w : closing) {
        // Repeated because a script run by OnShow above may have shown the window again.
        w->visible = false;
        if (w->removeOnClose && !w->removed) {
            std::unique_ptr<GuiWindow> owned = TakeOut(live_, w);
            Forget(w);
            if (owned) Dispose(std::move(owned));
        }
    }
    background.SetMarginLeft(0);
    background.SetMarginTop(0);
    background.SetMarginRight(0);
    background.SetMarginBottom(0);
}

void GuiManager::Clear(bool keepHand)
{
    const EngineBusy busy;
    // Both lists are emptied before any window is forgotten, so lookups find nothing and Purge
    // walks no half-cleared list.
    std::vector<std::unique_ptr<GuiWindow>> windows = std::move(live_);
    live_.clear();
    for (auto& w : templates_) windows.push_back(std::move(w));
    templates_.clear();
    open_.clear();
    modalHead_ = nullptr;
    modalOpen_ = false;
    found_ = nullptr;
    for (auto& w : windows) {
        // Windows are dropped without being closed first: neither OnShow nor the close callback
        // runs here.
        Forget(w.get());
        if (w->keptByOwner) {
            HandBack(std::move(w));
            continue;
        }
        Dispose(std::move(w));
    }
    for (GuiWindow* w : {&hand_, &iconStore_, &cursor_}) {
        // With keepHand the carried items survive the clearing.
        if (keepHand && w == &hand_) continue;
        Purge(w);
        // The embedded windows are members and cannot be disposed of, so only their contents go.
        w->Free();
    }
    for (auto& list : status_) list.clear();
    infoMemo = nullptr;
    activeMemo = nullptr;
    currentEventControl = nullptr;
    currentEventWindow = nullptr;
    scriptCurrentWindow = nullptr;
    // Windows cleared from inside the pass (a button's own script) are deleted at its end.
}

void GuiManager::RefreshOpenWindows()
{
    const EngineBusy busy;
    const std::vector<GuiWindow*> list = open_;
    // Topmost first. An OnShow may remove windows further down the copy, hence the test on each.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!(*it)->removed) (*it)->OnShow(true);
}

// Does nothing unless the screen size changed, so Update can call it each frame. Templates are
// left out, as RegisterWindow lays out each clone for the current screen.
void GuiManager::Relayout()
{
    const GuiScreenSize now = CurrentGuiScreen();
    if (now.w == screen_.w && now.h == screen_.h) return;
    const EngineBusy busy;
    screen_ = now;
    std::vector<GuiWindow*> list;
    for (const auto& w : live_) list.push_back(w.get());
    for (GuiWindow* w : list) {
        if (w->removed) continue;
        w->Layout(screen_, true);
        // The margin depends on the window's scale, which the new layout may have changed.
        if (w->visible) SetMarginFor(*w, true);
        w->OnShow(true);
    }
    for (GuiWindow* w : {&hand_, &iconStore_, &cursor_}) w->Layout(screen_, true);
}

void GuiManager::Update()
{
    const EngineBusy busy;
    ++frame_;
    edges_ = 0;
    const bool leftDown = mouse.IsDown(Mouse::kLeft), rightDown = mouse.IsDown(Mouse::kRight);
    // Numbers each new press for PressLasts; both buttons going down in one frame share a number.
    // On overflow 0 is skipped, because it stands for no press.
    if ((!leftHeld_ && leftDown) || (!rightHeld_ && rightDown))
        if (++presses_ == 0) presses_ = 1;
    if (!leftHeld_ && leftDown) {
        leftHeld_ = true;
        leftPress_ = presses_;
        edges_ |= kEdgeLeftDown;
    } else if (leftHeld_ && !leftDown) {
        leftHeld_ = false;
        edges_ |= kEdgeLeftUp;
    }
    if (!rightHeld_ && rightDown) {
        rightHeld_ = true;
        rightPress_ = presses_;
        edges_ |= kEdgeRightDown;
    } else if (rightHeld_ && !rightDown) {
        rightHeld_ = false;
        edges_ |= kEdgeRightUp;
    }
    const std::uint32_t modeBefore = cursorMode_;
    // Done before the windows update, so they test the mouse against their places on the current
    // screen.
    Relayout();
    cursor_.Update(false, false);
    cursor_.SetScreenPos(static_cast<float>(mouse.X()), static_cast<float>(mouse.Y()));

    // A window opened during the pass is not in the copy and gets its first update in the next
    // frame.
    const std::vector<GuiWindow*> list = open_;
    hiTechClick_ = false;
    inputFree_ = true;
    // The location editor's keys are its own: shift + h raises a level without opening the
    // hi-tech bar, f9 rebuilds the walk area without loading a save.
    takenKeys_.reset();
    if (const Location* location = ActiveLocation()) takenKeys_ = location->EditorKeysPressed();
    const bool updating = ports::GuiGame().IsUpdating();
    // A modal window that closes in this pass (its cancel key) still blocks the windows below
    // it until the pass ends: the key that closed it reaches none of them too.
    const GuiWindow* const headAtStart = modalHead_;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        GuiWindow* w = *it;
        if (w->removed) continue;
        // While updateEnabled is off, only windows with renderOnSaving off or alwaysUpdate on are
        // updated.
        if (!(updateEnabled || !w->renderOnSaving || w->alwaysUpdate)) continue;
        if (w->modal && w != modalHead_) continue;
        // A tooltip lies under the pointer: it never takes the mouse or the keys.
        if (IsTooltip(*w)) {
            w->Update(false, false);
            continue;
        }
        // Both heads must agree. If modal M closes in this pass, modalHead_ may be null but
        // headAtStart is still M, so lower windows stay blocked. If M opens in the pass,
        // modalHead_ already blocks them.
        const bool unblocked = (!modalHead_ || w == modalHead_) && (!headAtStart || w == headAtStart);
        // The mouse follows inputFree_, which the first window to take input uses up for all below
        // it. The unblocked flag is passed separately and does not depend on that.
        const bool took = w->Update(inputFree_, unblocked);
        if (took) {
            if (updating && inputFree_ && !w->modal && w->PassesClicks()) hiTechClick_ = true;
            inputFree_ = false;
        }
        // After the window's own update, which may take the key for itself first.
        if (unblocked) CloseOnEsc(w);
    }
    if (cursorMode_ != modeBefore) mouse.Reset();
    // Runs after the windows, when inputFree_ and hiTechClick_ are settled for this frame.
    if (updateEnabled) ports::GuiGame().UpdateGameInput(*this);
}

void GuiManager::CloseOnEsc(GuiWindow* window)
{
    if (!window->closeOnEsc || !window->visible || window->removed || takenKeys_.test(Keyboard::kEsc) ||
        !keyboard.WasPressed(Keyboard::kEsc))
        return;
    // Taking the key makes one press close one window: those below find it taken.
    TakeKey(Keyboard::kEsc);
    ShowWindow(window, false);
}

void GuiManager::Render()
{
    ResetGuiFilter();
    SetGuiFilter(false);
    for (GuiWindow* w : std::vector<GuiWindow*>(open_)) {
        if (!(renderEnabled || !w->renderOnSaving)) continue;
        if (w->modal && w != modalHead_) continue;
        if (!w->drawn) continue;
        // A thumbnail leaves out the windows that are also drawn while saving, those with
        // renderOnSaving off.
        if (thumbnail && !w->renderOnSaving) continue;
        // Moves a tooltip to the pointer just before drawing it; a false result skips it for this
        // frame. IsTooltip has already checked the type, so the static_cast is valid.
        if (IsTooltip(*w) && !static_cast<GuiSizeable*>(w)->FollowCursor(mouse.X(), mouse.Y())) continue;
        w->Render();
    }
    // Drawn after the windows, so carried items lie on top of them.
    if (renderEnabled) hand_.Render();
}

void GuiManager::RenderCursorWindow()
{
    ResetGuiFilter();
    SetGuiFilter(false);
    cursor_.Render();
}

void GuiManager::SetCursorMode(std::uint32_t mode, bool set, bool notify)
{
    if (mode == 0) return;
    // Mode 0 is ignored above, so clearing takes a nonzero mode with set false. While mode 16 is
    // on, any set call clears it instead: from 16, setting 2 gives 0, and setting 2 again gives 2.
    cursorMode_ = (set && cursorMode_ != 16) ? mode : 0;
    if (notify)
        for (GuiWindow* w : std::vector<GuiWindow*>(open_)) w->SetCursorMode(cursorMode_);
}

void GuiManager::SetCursorImage(const char* imageName)
{
    const GuiImage* found = cursor_.images.Find(imageName);
    // An unknown name leaves the present cursor image as it is.
    if (!found) return;
    for (int i = 0; i < cursor_.images.Count(); ++i) {
        GuiImage* image = cursor_.images.At(i);
        image->FadeTo(image == found ? 255 : 0, 0.0f);
    }
}

void GuiManager::ClearCursorImage()
{
    for (int i = 0; i < cursor_.images.Count(); ++i) cursor_.images.At(i)->FadeTo(0, 0.0f);
}

void GuiManager::SetInfoText(const char* text, std::uint32_t colour, bool wrap)
{
    // The info memo (a MEMO control) shows it; without one the text is dropped.
    if (auto* memo = dynamic_cast<GuiMemo*>(infoMemo)) memo->SetText(text, colour, wrap);
}

void GuiManager::AddInfoText(const char* text, std::uint32_t colour, bool wrap)
{
    if (auto* memo = dynamic_cast<GuiMemo*>(infoMemo))
        if (text) memo->AddText(text, colour, wrap);
}

// Returns the first item icon in hand_, or null when it holds none. The icon stays owned by hand_.
GuiControl* GuiManager::GetCarriedItem() const
{
    return hand_.ItemIcons().empty() ? nullptr : hand_.ItemIcons().front().get();
}

// For a single control that leaves its window, as in GuiList::RemoveRow. It only compares
// addresses and never reads the control.
void GuiManager::ForgetControl(const GuiControl* control)
{
    for (auto& list : status_) list.erase(std::remove(list.begin(), list.end(), control), list.end());
    if (infoMemo == control) infoMemo = nullptr;
    if (activeMemo == control) activeMemo = nullptr;
}

void GuiManager::AddStatusControl(GuiStatusList list, GuiControl* control)
{
    // Null controls and lists out of range are ignored. Adding a control twice lists it twice, and
    // ForgetControl removes both entries.
    if (list >= 0 && list < kStatusListCount && control) status_[list].push_back(control);
}
