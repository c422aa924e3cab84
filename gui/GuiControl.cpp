/*
 * Turns a parsed definition into a window element, its reference-unit position into a screen
 * rectangle, and the mouse state into handler calls and script events. Loading runs through Load,
 * ReadKey and OnLoaded; Layout has to follow before the rectangle and scales that hit testing,
 * MoveTo and Replace rely on are filled in. Update tests the mouse against that rectangle and then
 * descends into the children, as Render does. Child links are plain pointers, so both ends of a
 * link have to be changed together.
 */
#include "gui/GuiControl.h"

#include <algorithm>
#include <cmath>

#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"

// CallEvent sets this before an event and leaves it set afterwards; the control's destructor
// clears it so that it does not dangle.
GuiControl* currentEventControl = nullptr;
GuiWindow* currentEventWindow = nullptr;

double GuiFrameTime() { return actFrameTime; }

namespace {

// Pushes the three event arguments and returns their count. False states go out as nil because Lua
// counts the number 0 as true.
int PushControlArgs(lua_State* L, const void* argument)
{
    const auto* control = static_cast<const GuiControl*>(argument);
    lua_pushstring(L, control->name.c_str());
    if (control->over)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    const int pressed = control->Is(kGuiButton) ? control->PressedState() : 0;
    if (pressed)
        lua_pushnumber(L, pressed);
    else
        lua_pushnil(L);
    return 3;
}

// Turns a missing value into an empty string, since a std::string must not be assigned from a null
// pointer.
const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

} // namespace

GuiControl::~GuiControl()
{
    // A control dies with its window, or alone while its window loads (a refused file): either
    // way no list of the manager may keep it.
    if (GuiManager* manager = Manager()) manager->ForgetControl(this);
    // Inside the destructor this runs GuiControl's own Free, not an override: the derived part is
    // already gone.
    Free();
    if (parent_) parent_->RemoveChild(this);
    for (GuiControl* child : children_)
        if (child->parent_ == this) child->parent_ = nullptr;
    if (currentEventControl == this) currentEventControl = nullptr;
}

void GuiControl::Free()
{
    name.clear();
    hint.clear();
    images.Clear();
    for (GuiControl* child : children_)
        if (child->parent_ == this) child->parent_ = nullptr;
    children_.clear();
    innerImage.reset();
}

GuiManager* GuiControl::Manager() const { return window ? window->manager : nullptr; }

GuiOwnerRect GuiControl::OwnerRect() const { return window ? window->OwnerRect() : GuiOwnerRect{}; }

// Infinities stop at the limit too: 20000 gives 16384 and -20000 gives -16384. Not-a-number needs
// its own test because std::clamp would let it through, and converting it to an integer pixel
// later is undefined.
float ClampGuiCoordinate(double value)
{
    if (value != value) return 0.0f;
    return static_cast<float>(
        std::clamp(value, -static_cast<double>(kGuiCoordinateLimit), static_cast<double>(kGuiCoordinateLimit)));
}

// Hands each sub-list after the cursor's index to the virtual ReadKey and skips bare values.
// Unknown keys are ignored, as ReadKey's result is not looked at. OnLoaded runs last, so its
// defaults do not depend on the order of the keys.
void GuiControl::Load(ParconCursor& cursor)
{
    const ParconNode* list = cursor.List();
    for (std::size_t i = cursor.Index() + 1; list && i < list->Count(); ++i) {
        const ParconNode* node = list->At(i);
        if (!node->IsList()) continue;
        ParconCursor key(node, 0);
        ReadKey(key);
    }
    OnLoaded();
}

// True means the key was recognised, even if it had no effect for lack of a window or manager;
// false means a nameless list or an unknown key.
bool GuiControl::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    GuiManager* manager = Manager();
    if (key == "name") {
        name = NextText(cursor);
    } else if (key == "img") {
        images.CreateImage(cursor);
    } else if (key == "imgIn") {
        innerImage = std::make_unique<GuiAlignedImage>();
        innerImage->ReadDefinition(cursor);
    } else if (key == "pos") {
        x = ClampGuiCoordinate(cursor.NextFloat());
        y = ClampGuiCoordinate(cursor.NextFloat());
    } else if (key == "size") {
        w = ClampGuiCoordinate(cursor.NextFloat());
        h = ClampGuiCoordinate(cursor.NextFloat());
    } else if (key == "onChangeOver") {
        onChangeOver.SetFunction(NextText(cursor));
    } else if (key == "onOver") {
        onOver.SetFunction(NextText(cursor));
    } else if (key == "default") {
        if (cursor.NextInt() != 0 && window) window->defaultControl = this;
    } else if (key == "hint") {
        if (const char* text = localStrings.Get(NextText(cursor), true)) hint = text;
    } else if (key == "lifeObject" || key == "energyObject" || key == "conditionObject" || key == "levelObject" ||
               key == "enemyComputeObject" || key == "bateryObject") {
        if (manager) {
            // The last branch needs no test: the condition above leaves only bateryObject for it.
            const GuiStatusList list = key == "lifeObject"           ? kStatusLife
                                       : key == "energyObject"       ? kStatusEnergy
                                       : key == "conditionObject"    ? kStatusCondition
                                       : key == "levelObject"        ? kStatusLevel
                                       : key == "enemyComputeObject" ? kStatusEnemyCount
                                                                     : kStatusBattery;
            manager->AddStatusControl(list, this);
        }
    } else if (key == "parent") {
        // The parent is looked up at this moment; if the window does not find the name, the
        // control stays without one.
        const char* parentName = NextText(cursor);
        if (window)
            if (GuiControl* parent = window->FindControl(parentName, 0)) parent->AddChild(this);
    } else if (key == "field") {
        if (window)
            if (GuiControl* child = window->CreateControl(cursor, nullptr)) AddChild(child);
    } else {
        return false;
    }
    return true;
}

// Without a hint of its own, a control named "map" takes the local string "guiHint.map", if there
// is one. The inner image is placed here because it needs the final position and size.
void GuiControl::OnLoaded()
{
    if (hint.empty() && !name.empty()) {
        const std::string key = "guiHint." + name;
        if (const char* text = localStrings.Get(key.c_str(), true)) hint = text;
    }
    PlaceInnerImage();
}

std::unique_ptr<GuiControl> GuiControl::Clone() const
{
    auto control = std::make_unique<GuiControl>();
    control->CopyFrom(*this);
    return control;
}

// Copies definition and geometry but not the links to parent and children. The inner image is
// duplicated, so each control has its own.
void GuiControl::CopyFrom(const GuiControl& other)
{
    kind = other.kind;
    name = other.name;
    images.CopyFrom(other.images);
    innerImage.reset();
    if (other.innerImage) {
        innerImage = std::make_unique<GuiAlignedImage>();
        innerImage->CopyFrom(*other.innerImage);
    }
    x = other.x, y = other.y, w = other.w, h = other.h;
    screenX = other.screenX, screenY = other.screenY, screenW = other.screenW, screenH = other.screenH;
    left = other.left, top = other.top, right = other.right, bottom = other.bottom;
    scaleX = other.scaleX, scaleY = other.scaleY;
    onChangeOver.SetFunction(other.onChangeOver.HasFunction() ? other.onChangeOver.Function().c_str() : nullptr);
    onOver.SetFunction(other.onOver.HasFunction() ? other.onOver.Function().c_str() : nullptr);
    mouseInput = other.mouseInput;
    // Hover starts as false, so a copy created under the mouse reports a change on its first
    // update that takes input.
    wasOver = over = false;
    frameStamp = 0;
    window = nullptr;
    if (other.window) other.window->AddControl(this);
}

void GuiControl::CallEvent(ScriptEvent& event)
{
    currentEventControl = this;
    event.Call(PushControlArgs, this);
}

// takeInput gates only the hover test. Mouse edges still reach the handlers with over false, so a
// control can notice a release outside itself. An inactive child is updated without input, which
// also ends its hover and fires the change event.
void GuiControl::Update(bool takeInput, bool unblocked)
{
    images.UpdateAll(GuiFrameTime());
    if (innerImage) innerImage->Update(GuiFrameTime());
    wasOver = over;
    over = takeInput && IsMouseOver();
    if (over != wasOver) OnChangeOver();
    if (over) OnOver();
    GuiManager* manager = Manager();
    const std::uint8_t edges = manager ? manager->MouseEdges() : 0;
    if (mouseInput && edges) {
        // An up edge wins over a down edge of the same button in one frame: edges 5 (1 + 4) calls
        // OnLeftUp only. The right button is decided separately.
        if (edges & kEdgeLeftUp)
            OnLeftUp(over);
        else if (edges & kEdgeLeftDown)
            OnLeftDown(over);
        if (edges & kEdgeRightUp)
            OnRightUp(over);
        else if (edges & kEdgeRightDown)
            OnRightDown(over);
    }
    if (!showChildren) return;
    // A child's handler may add or remove children: walk a copy, skipping those that left.
    const std::vector<GuiControl*> children = children_;
    for (GuiControl* child : children) {
        // Only pointer values are compared here, so a child destroyed by an earlier handler is not
        // dereferenced.
        if (std::find(children_.begin(), children_.end(), child) == children_.end()) continue;
        if (!child->visible) continue;
        if (child->active)
            child->Update(takeInput, unblocked);
        else
            child->Update(false, false);
    }
}

void GuiControl::Render()
{
    RenderImages(0, 0, 1.0f);
    if (showChildren) RenderChildren();
}

// Goes one level deep and draws the children's images only, unlike RenderChildren, which runs each
// child's full Render.
void GuiControl::RenderChildImages(float px, float py, float alpha)
{
    for (GuiControl* child : children_)
        if (child->visible) child->RenderImages(px, py, alpha);
}

void GuiControl::RenderChildren()
{
    for (GuiControl* child : children_)
        if (child->visible) child->Render();
}

void GuiControl::RenderImages(float px, float py, float alpha)
{
    images.RenderAll(px, py, alpha);
    if (innerImage) innerImage->Render(px, py, alpha);
}

void GuiControl::Layout(GuiScreenSize screen, GuiScreenSize reference)
{
    const GuiOwnerRect owner = OwnerRect();
    images.LayoutAll(screen, window ? &owner : nullptr);
    if (innerImage) innerImage->Layout(screen, window ? &owner : nullptr);
    // A window refuses a zero reference size when it loads; a control laid out on its own keeps
    // scale 1 rather than dividing by zero.
    scaleX = reference.w > 0 ? static_cast<float>(screen.w) / static_cast<float>(reference.w) : 1.0f;
    scaleY = reference.h > 0 ? static_cast<float>(screen.h) / static_cast<float>(reference.h) : 1.0f;
    if (window) {
        screenX = x * scaleX + window->screenX;
        // The window's screenY counts up from the bottom of the screen, while y counts down from
        // the window's top edge. With screen height 1200, window screenY 200 and screenH 600, y 50
        // and scale 2, this gives 1200 - (200 + 600 - 100) = 500 from the top.
        screenY = static_cast<float>(screen.h) - (window->screenY + window->screenH - y * scaleY);
    }
    screenW = w * scaleX;
    screenH = h * scaleY;
    UpdateScreenRect();
}

// Bounds are inclusive, hence the ones: screenX 10.7 with width 20 gives left 10, right 29. The
// far edges start from the truncated near ones, so the fraction of the position does not change
// the size. With zero width, right falls below left and no pixel hits.
void GuiControl::UpdateScreenRect()
{
    left = static_cast<std::int32_t>(screenX);
    right = static_cast<std::int32_t>(static_cast<float>(left) + screenW - 1.0f);
    bottom = static_cast<std::int32_t>(screenY);
    top = static_cast<std::int32_t>(static_cast<float>(bottom) - screenH + 1.0f);
}

bool GuiControl::IsMouseOver() const
{
    const int mx = mouse.X(), my = mouse.Y();
    return mx >= left && mx <= right && my >= top && my <= bottom;
}

// Takes a screen position and carries the shift back into reference units, so a later Replace or
// Layout keeps it: 30 pixels at scale 2 add 15 to x. A zero scale, left by a layout for a
// zero-sized screen, would divide by zero.
void GuiControl::MoveTo(float sx, float sy)
{
    if (scaleX == 0.0f || scaleY == 0.0f) return;
    const float dx = sx - screenX, dy = sy - screenY;
    screenX += dx;
    screenY += dy;
    x += dx / scaleX;
    y += dy / scaleY;
    UpdateScreenRect();
    const GuiOwnerRect owner = OwnerRect();
    images.MoveToAll(sx, sy, window ? &owner : nullptr);
    if (innerImage) {
        innerImage->MoveTo(sx, sy, window ? &owner : nullptr);
        PlaceInnerImage();
    }
}

void GuiControl::OnChangeOver() { CallEvent(onChangeOver); }

// Runs on every update while the mouse is over, unlike OnChangeOver, which Update calls on
// entering and leaving.
void GuiControl::OnOver()
{
    CallEvent(onOver);
    if (!hint.empty())
        if (GuiManager* manager = Manager()) manager->SetInfoText(hint.c_str(), 0xff90e6f5u);
}

void GuiControl::OnWindowShown(bool /*fireEvents*/) { OnChangeOver(); }

// Recomputes the screen position after the window has moved, with the scales and pixel size of the
// last Layout.
void GuiControl::Replace()
{
    if (!window) return;
    const GuiOwnerRect owner = OwnerRect();
    images.ReplaceAll(owner, false);
    if (innerImage) innerImage->Replace(owner, false);
    screenX = x * scaleX + window->screenX;
    screenY = static_cast<float>(GetScreenHeight()) - (window->screenY + window->screenH - y * scaleY);
    UpdateScreenRect();
    PlaceInnerImage();
}

void GuiControl::AddChild(GuiControl* control)
{
    if (!control || control == this) return;
    children_.push_back(control);
    if (control->parent_ && control->parent_ != this) control->parent_->RemoveChild(control);
    // Has to come after the old parent's RemoveChild, which resets parent_ to null.
    control->parent_ = this;
}

void GuiControl::RemoveChild(GuiControl* control)
{
    children_.erase(std::remove(children_.begin(), children_.end(), control), children_.end());
    if (control && control->parent_ == this) control->parent_ = nullptr;
}

void GuiControl::MoveToWindow(GuiWindow* newWindow)
{
    // The control always belongs to a window: moving it nowhere would leave it without an owner.
    if (newWindow == window || !newWindow) return;
    GuiWindow* old = window;
    if (old) {
        const GuiOwnerRect from = old->OwnerRect(), to = newWindow->OwnerRect();
        images.RebaseAll(from, to);
        if (innerImage) innerImage->Rebase(from, to);
        // Keeps the control where it is on screen. x 10 in a window at 100 becomes 70 in one at
        // 40. Vertically the top edges (y + h) count: from 500 to 600, y 20 becomes 120.
        x += old->x - newWindow->x;
        y += (newWindow->y + newWindow->h) - (old->y + old->h);
        old->RemoveControl(this); // gives up its ownership; the new window takes it
    }
    newWindow->AddControl(this);
    OnWindowChanged();
}

// Works in reference units from lower-left corners. For a control at 100,200 sized 80 by 40, an
// image 20 by 10 and margin 5: bottom gives 130,195, top 130,175, right 155,185, and any other
// alignment 105,185.
void GuiControl::PlaceInnerImage()
{
    if (!innerImage) return;
    GuiAlignedImage& image = *innerImage;
    const float iw = image.sizeW, ih = image.sizeH, e = image.marginEdge;
    float ix, iy;
    if (image.align == GuiAlignedImage::kTop || image.align == GuiAlignedImage::kBottom) {
        ix = x + (w - iw) / 2;
        iy = image.align == GuiAlignedImage::kBottom ? y - e : (y - h) + e + ih;
    } else {
        iy = y - (h - ih) / 2;
        ix = image.align == GuiAlignedImage::kRight ? x + w - iw - e : x + e;
    }
    image.SetPos(ix, iy);
    if (window) image.Replace(OwnerRect(), true);
}
