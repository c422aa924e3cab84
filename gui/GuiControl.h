// The base of every element placed in a GUI window: a name, its own images, an optional inner
// image against one of its edges, a position and size in the window's reference units, the screen
// rectangle computed from them, a hint, child controls, the two hover events and the common
// definition keys.
//
// Coordinates: within a window x grows to the right from its left edge and y downwards from its
// top edge; a control's position is its lower-left corner. Screen rectangles are integer pixel
// rectangles with inclusive bounds, y downwards from the top of the screen.
//
// Ownership: a control belongs to its window's control (or item-icon) array. Child links are not
// ownership; a control that is destroyed leaves its parent's children and its children lose their
// parent, so no link to it survives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GuiImage.h"
#include "gui/ScriptEvent.h"

class GuiWindow;
class GuiManager;
class ParconCursor;

// Class bits of controls: one per class, ORed along the class chain.
enum GuiKind : std::uint32_t {
    kGuiObject = 0,
    kGuiLabel = 0x1,
    kGuiButton = 0x2,
    kGuiButtonEx = 0x4,
    kGuiMemo = 0x8,
    kGuiEdit = 0x10,
    kGuiPlace = 0x20,
    kGuiPlaceMirror = 0x40,
    kGuiMultiPlace = 0x80,
    kGuiHiTechPlace = 0x100,
    kGuiHiTechPlaceRunning = 0x200,
    kGuiDynamic = 0x400,
    kGuiScrollBar = 0x800,
    kGuiScrollBarElement = 0x1000,
    kGuiScrollable = 0x2000,
    kGuiTabButton = 0x4000,
    kGuiTabControl = 0x8000,
    kGuiList = 0x10000,
    kGuiListTag = 0x20000,
    kGuiTaskList = 0x40000,
    kGuiDialogList = 0x80000,
    kGuiDialogFromList = 0x100000,
    kGuiActorList = 0x200000,
    kGuiButtonSound = 0x400000,
};

// Positions and sizes a window file gives (of windows and controls, in reference units) stop at
// this many units either way. A pixel rectangle sums a window's position and size with a
// control's, each scaled by up to the screen's width over a reference width of 1: at 16384 units
// that stays inside the 32-bit range for screens up to 16384 pixels wide, where a coordinate past
// it made a pixel no int can hold. No window of a real screen reaches it.
inline constexpr float kGuiCoordinateLimit = 16384.0f;
// A coordinate read from a file, stopped at the limit (not a number reads as 0).
float ClampGuiCoordinate(double value);

// The mouse edges of the frame that the manager hands to the controls.
enum GuiMouseEdge : std::uint8_t { kEdgeLeftUp = 1, kEdgeRightUp = 2, kEdgeLeftDown = 4, kEdgeRightDown = 8 };

class GuiControl {
public:
    GuiControl() = default;
    virtual ~GuiControl();
    GuiControl(const GuiControl&) = delete;
    GuiControl& operator=(const GuiControl&) = delete;

    virtual void Free();
    virtual void Load(ParconCursor& cursor);
    virtual bool ReadKey(ParconCursor& cursor);
    virtual void OnLoaded();
    virtual std::unique_ptr<GuiControl> Clone() const;
    virtual void CopyFrom(const GuiControl& other);
    virtual void Update(bool takeInput, bool unblocked);
    virtual void Render();
    virtual void RenderChildImages(float x, float y, float alpha);
    virtual void RenderChildren();
    virtual void RenderImages(float x, float y, float alpha);
    virtual void Layout(GuiScreenSize screen, GuiScreenSize reference);
    virtual void UpdateScreenRect();
    virtual bool IsMouseOver() const;
    virtual void MoveTo(float x, float y);
    virtual void OnChangeOver();
    virtual void OnOver();
    virtual void OnWindowChanged() {}
    virtual void Refresh() {}
    virtual void OnLeftDown(bool /*over*/) {}
    virtual void OnLeftUp(bool /*over*/) {}
    virtual void OnRightDown(bool /*over*/) {}
    virtual void OnRightUp(bool /*over*/) {}
    virtual void OnWindowVisibility(GuiWindow* /*window*/) {}
    virtual void OnWindowShown(bool fireEvents);
    // The pressed state handed to the events (buttons: 1 left, 2 right).
    virtual int PressedState() const { return 0; }

    void Replace();
    void AddChild(GuiControl* control);
    void RemoveChild(GuiControl* control);
    void SetVisible(bool flag) { visible = flag; }
    void SetShowChildren(bool flag) { showChildren = flag; }
    void MoveToWindow(GuiWindow* newWindow);
    void PlaceInnerImage();
    void SetOneImageAlpha(const char* imageName, int alpha, float seconds, bool force)
    {
        images.SetOneImageAlpha(imageName, alpha, seconds, force);
    }
    void SetImageFHeight(const char* imageName, float f) { images.SetFHeight(imageName, f); }
    void SetImagesColor(std::uint32_t rgb) { images.SetRGB(rgb); }
    bool Is(std::uint32_t mask) const { return (kind & mask) != 0; }
    GuiManager* Manager() const;
    const std::vector<GuiControl*>& Children() const { return children_; }
    GuiControl* Parent() const { return parent_; }

    // Calls one of the control's events with its event arguments (name, over, pressed state),
    // making it the current event control first.
    void CallEvent(ScriptEvent& event);

    std::uint32_t kind = kGuiObject;
    std::string name;
    GuiImageList images;
    std::unique_ptr<GuiAlignedImage> innerImage;
    float x = 0, y = 0, w = 0, h = 0;
    float screenX = 0, screenY = 0, screenW = 0, screenH = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    GuiWindow* window = nullptr;
    float scaleX = 1, scaleY = 1;
    std::string hint;
    bool wasOver = false, over = false;
    std::int32_t frameStamp = 0;
    ScriptEvent onChangeOver, onOver;
    bool active = true, visible = true, showChildren = true;
    bool mouseInput = true;

protected:
    // The window's rectangles as the images see them.
    GuiOwnerRect OwnerRect() const;

private:
    std::vector<GuiControl*> children_;
    GuiControl* parent_ = nullptr;
};

// The control or window whose script event runs (the ObjEv script functions act on it).
extern GuiControl* currentEventControl;
extern GuiWindow* currentEventWindow;

// The engine's frame time as the images' fades and rotations read it.
double GuiFrameTime();
