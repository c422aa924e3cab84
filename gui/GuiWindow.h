// One GUI window: images and controls read from a window definition file, placed on the screen by
// a reference screen size, opened and closed by the GUI manager and hit-tested against an outline
// polygon.
//
// Window definition file: a Parcon file whose root holds one list per key (name, screenSize,
// screenPos, size, field, img, renderLevel, onChangeVis, margin, fontOffset, fontSize,
// fontColor, renderOnSaving, alwaysUpdate, points, alwaysVisible, activeHiTech,
// clearImgsOnClose, closeOnEsc); unknown keys are ignored. A window's position is its lower-left corner
// measured from the bottom-left of the screen, y upwards.
//
// A file without a usable reference screen size (no screenSize key, or a zero or negative one)
// is refused with an error naming the file: every position in it would scale by a division by
// zero.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GuiImage.h"
#include "gui/ScriptEvent.h"

class GuiControl;
class GuiManager;
class ParconCursor;

// Class bits of windows (a type of their own: the numbers repeat those of the control kinds).
enum GuiWindowKind : std::uint32_t {
    kWindowBase = 0x1,
    kWindowItem = 0x2,
    kWindowHeroInventory = 0x4,
    kWindowHeroCharacteristics = 0x8,
    kWindowHeroHiTech = 0x10,
    kWindowHiTechRunning = 0x20,
    kWindowSizeable = 0x40,
    kWindowItemDialog = 0x80,
    kWindowBuyDialog = 0x100,
    kWindowTeleport = 0x200,
    kWindowTeleportLocation = 0x400,
    kWindowDefectiveItems = 0x800,
    kWindowRepairDialog = 0x1000,
    kWindowChargeDialog = 0x2000,
    kWindowIdentifyDialog = 0x4000,
    kWindowImage = 0x8000,
    kWindowTalkAlert = 0x10000,
};

enum GuiMarginSide : std::int32_t {
    kMarginNone = 0,
    kMarginLeft = 1,
    kMarginTop = 2,
    kMarginRight = 4,
    kMarginBottom = 8
};

class GuiWindow {
public:
    using CloseCallback = void (*)(void* data);

    GuiWindow() = default;
    virtual ~GuiWindow();
    GuiWindow(const GuiWindow&) = delete;
    GuiWindow& operator=(const GuiWindow&) = delete;

    virtual void Free();
    virtual void Load(ParconCursor& cursor);
    // Parses the file (a missing file is the parser's fatal error) and loads it; a path outside the
    // game and save directories, a file that cannot be read whole (Parcon::ParseWhole: cut short,
    // ended early by a stray bracket) and a file without a usable screenSize raise an Exception
    // naming it, before any control is made.
    virtual void LoadFile(const char* path);
    virtual bool ReadKey(ParconCursor& cursor);
    virtual void OnLoaded();
    virtual void AddControl(GuiControl* control);
    virtual GuiControl* CreateControl(ParconCursor& cursor, const char* kindName);
    virtual bool IsMouseOver() const;
    virtual void Layout(GuiScreenSize screen, bool relayoutContent);
    virtual bool Update(bool takeInput, bool unblocked);
    virtual void Render();
    virtual void OnShow(bool fireEvents);
    virtual void SetCursorMode(std::uint32_t mode);
    virtual bool IsUsable() const { return true; }
    virtual bool PassesClicks() const { return false; }
    virtual std::unique_ptr<GuiWindow> Clone() const;
    virtual void CopyFrom(const GuiWindow& other);

    GuiControl* FindControl(const char* controlName, std::uint32_t kindMask) const;
    // Takes the control out of the window (the caller owns it then); false when it is not here.
    bool RemoveControl(GuiControl* control);
    void SetScreenPos(float sx, float sy);
    // Replaces the outline by the rectangle of the window's size (a window given a new size).
    void MakeRectOutline();
    void Link(GuiWindow* other, bool both);
    void Unlink(GuiWindow* other);
    void CloseLinked();
    void SetCloseCallback(CloseCallback callback, void* data, bool owned);
    void ClearCloseCallback();
    // Takes the previous callback out (for the manager, which calls it after the swap).
    void SwapCloseCallback(CloseCallback* callback, void** data, bool* owned);
    void AddWatcher(GuiControl* control);
    void RemoveWatcher(GuiControl* control);
    const std::vector<GuiControl*>& Watchers() const { return watchers_; }

    GuiOwnerRect OwnerRect() const;
    const std::vector<std::unique_ptr<GuiControl>>& Controls() const { return controls_; }
    const std::vector<std::unique_ptr<GuiControl>>& ItemIcons() const { return icons_; }
    const std::vector<std::array<float, 2>>& ScreenPoints() const { return screenPoints_; }
    const std::vector<std::array<float, 2>>& Points() const { return points_; }
    bool Is(std::uint32_t mask) const { return (kind & mask) != 0; }

    std::uint32_t kind = kWindowBase;
    std::string name;
    std::int32_t refW = 0, refH = 0;
    std::int32_t curW = 0, curH = 0;
    float x = 0, y = 0, w = 0, h = 0;
    float screenX = 0, screenY = 0, screenW = 0, screenH = 0;
    GuiImageList images;
    bool visible = false;
    GuiManager* manager = nullptr;
    std::int32_t renderLevel = 0;
    std::int32_t marginSide = kMarginNone;
    std::int32_t marginSize = 0;
    float scaleX = 1, scaleY = 1;
    std::uint32_t fontColor = 0xffffffffu;
    float fontSize = 1.0f, fontOffset = 0.0f;
    ScriptEvent onChangeVis;
    GuiControl* focusControl = nullptr;
    GuiControl* defaultControl = nullptr;
    bool modal = false;
    std::int32_t modalResult = 0;
    bool mouseOver = false;
    bool drawn = true;
    bool renderOnSaving = true, alwaysUpdate = false;
    GuiWindow* prevModal = nullptr;
    GuiWindow* nextModal = nullptr;
    std::vector<GuiWindow*> linked;
    bool removeOnClose = false;
    bool clearImgsOnClose = false;
    bool alwaysVisible = false;
    bool activeHiTech = false;
    // Esc closes the window while it is open and no window above it takes the key (GuiManager).
    bool closeOnEsc = false;
    // Set when the window has left the manager and waits for its deletion at the end of the
    // manager's pass: its update stops offering its controls anything.
    bool removed = false;
    // A window a game object owns (the hero's inventory, characteristics and hi-tech windows, a
    // trader's shop): the manager holds it only while its owner lends it (the owner is in the
    // active location). Clearing the GUI or removing the window by name hands it back to the
    // owner, closed, instead of deleting it: the owner keeps its pointer, and the items the
    // window's places hold stay the owner's.
    bool keptByOwner = false;
    // The mouse press that closed the window (GuiManager::CloseForPress; 0: none): while it lasts
    // the manager refuses to show the window again.
    std::uint32_t closedByPress = 0;

private:
    void InsertControl(std::unique_ptr<GuiControl> control);
    void MakeScreenPoints();

    std::vector<std::unique_ptr<GuiControl>> controls_; // sorted by name, case-insensitive
    std::vector<std::unique_ptr<GuiControl>> icons_;    // controls of kind DYNAMIC
    std::vector<std::array<float, 2>> points_;          // reference units, y upwards
    std::vector<std::array<float, 2>> screenPoints_;    // pixels, y downwards
    std::vector<GuiControl*> watchers_;
    CloseCallback callback_ = nullptr;
    void* callbackData_ = nullptr;
    bool callbackOwned_ = false;
};

// Close-callback data that a window owns derives from this and is deleted through it.
struct GuiOwnedData {
    virtual ~GuiOwnedData() = default;
};
