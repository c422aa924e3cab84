/*
 * Runs a window that owns its controls and images. Loading sends each key of a parsed list through
 * ReadKey, which creates controls as it meets them, and OnLoaded then completes the outline.
 * Layout turns reference units into screen pixels, and Update and Render pass input, time and
 * drawing to the images and to the controls without a parent. Controls lie in two arrays sorted by
 * name, so insertion and lookup depend on the same ordering. Links, watchers, focus and default
 * control are plain pointers that have to be cleared when their target leaves.
 */
#include "gui/GuiWindow.h"

#include <algorithm>
#include <cstdlib>

#include <lua.hpp>

#include "core/base/Exception.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "gui/GuiControl.h"
#include "gui/GuiControlFactory.h"
#include "gui/GuiManager.h"
#include "gui/GuiSwitchButton.h"

namespace {

const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

// The ordering of both control arrays. InsertControl and FindControl must share it, or the binary
// search misses entries; for the same reason a control's name must not change while it is in an
// array. Two unnamed controls count as equal.
bool ControlNameLess(const std::string& a, const std::string& b)
{
    // A control without a name sorts before every named one.
    if (a.empty() || b.empty()) return a.empty() && !b.empty();
    return CompareNoCase(a, b) < 0;
}

// Pushes the script's arguments: name, visibility, modal result. A hidden window gives nil and not
// 0, because 0 counts as true in Lua.
int PushWindowArgs(lua_State* L, const void* argument)
{
    const auto* window = static_cast<const GuiWindow*>(argument);
    lua_pushstring(L, window->name.c_str());
    if (window->visible)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    if (window->modal && window->modalResult == 1)
        lua_pushstring(L, "ok");
    else if (window->modal && window->modalResult == 2)
        lua_pushstring(L, "cancel");
    else
        lua_pushnil(L);
    // Must equal the number of values pushed above; each branch pushes exactly one.
    return 3;
}
} // namespace

GuiWindow::~GuiWindow()
{
    Free();
    // Owned data is deleted without the callback being run.
    if (callbackOwned_) delete static_cast<GuiOwnedData*>(callbackData_);
    if (currentEventWindow == this) currentEventWindow = nullptr;
}

// Empties the window but leaves its close callback in place; the destructor deals with that
// separately.
void GuiWindow::Free()
{
    name.clear();
    watchers_.clear();
    // Links are made both ways: the windows linked with this one must not keep pointing at it.
    for (GuiWindow* other : std::vector<GuiWindow*>(linked)) other->Unlink(this);
    linked.clear();
    // Cleared before the controls are destroyed, so nothing that runs during their destruction
    // finds a pointer to one already gone.
    focusControl = defaultControl = nullptr;
    // Children unlink themselves from their parents as they go.
    controls_.clear();
    icons_.clear();
    images.Clear();
    points_.clear();
    screenPoints_.clear();
}

void GuiWindow::Load(ParconCursor& cursor)
{
    const ParconNode* list = cursor.List();
    // Starts behind the element the cursor stands on: at index 0, the list's name, the first key
    // is element 1. A null list reads no keys but still reaches OnLoaded.
    for (std::size_t i = cursor.Index() + 1; list && i < list->Count(); ++i) {
        const ParconNode* node = list->At(i);
        if (!node->IsList()) continue;
        ParconCursor key(node, 0);
        // The result is ignored, so an unknown key is skipped and loading goes on.
        ReadKey(key);
    }
    OnLoaded();
}

void GuiWindow::LoadFile(const char* path)
{
    // Window and cursor files are named by scripts: only the game and save directories, and only
    // a whole file (a window cut in its control list would open with half its fields).
    Parcon parser;
    parser.ParseWhole(path, true);
    // The reference size must be known before the controls read their keys (their defaults and
    // layout depend on it), so it is checked once the whole file is in.
    ParconCursor root(parser.Root(), 0);
    Load(root);
    if (refW <= 0 || refH <= 0)
        ThrowError(0, "GUI window file \"%s\": no usable screenSize (%d x %d)", path ? path : "", refW, refH);
}

bool GuiWindow::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "name") {
        name = NextText(cursor);
    } else if (key == "screenSize") {
        refW = cursor.NextInt();
        refH = cursor.NextInt();
    } else if (key == "screenPos") {
        x = ClampGuiCoordinate(cursor.NextInt());
        y = ClampGuiCoordinate(cursor.NextInt());
    } else if (key == "size") {
        w = ClampGuiCoordinate(cursor.NextInt());
        h = ClampGuiCoordinate(cursor.NextInt());
    } else if (key == "field") {
        CreateControl(cursor, nullptr);
    } else if (key == "img") {
        images.CreateImage(cursor);
    } else if (key == "renderLevel") {
        renderLevel = cursor.NextInt();
    } else if (key == "onChangeVis") {
        onChangeVis.SetFunction(NextText(cursor));
    } else if (key == "margin") {
        const std::string side = NextText(cursor);
        // The letters are case-sensitive; another word means no margin, and its size is then left
        // unread.
        marginSide = side == "L"   ? kMarginLeft
                     : side == "T" ? kMarginTop
                     : side == "R" ? kMarginRight
                     : side == "B" ? kMarginBottom
                                   : kMarginNone;
        if (marginSide != kMarginNone) marginSize = cursor.NextInt();
    } else if (key == "fontOffset") {
        fontOffset = cursor.NextFloat();
    } else if (key == "fontSize") {
        fontSize = cursor.NextFloat();
    } else if (key == "fontColor") {
        const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
        fontColor = PackColor(r, g, b, a);
    } else if (key == "renderOnSaving") {
        renderOnSaving = cursor.NextInt() != 0;
    } else if (key == "alwaysUpdate") {
        alwaysUpdate = cursor.NextInt() != 0;
    } else if (key == "points") {
        const ParconNode* list = cursor.List();
        for (std::size_t i = 1; i < list->Count(); ++i) {
            const ParconNode* p = list->At(i);
            if (!p->IsList()) continue;
            // A point list holds its two values without a key: element 0 is the x.
            ParconCursor c(p, 0);
            // A point of 10 and 20 has "10" as its name, which atof turns into x; the cursor at
            // element 0 then yields 20 as y.
            const float px = p->Name() ? static_cast<float>(std::atof(p->Name())) : 0.0f;
            const float py = c.NextFloat();
            points_.push_back({px, py});
        }
        // The loop read the list directly, so the cursor is moved to its last element to mark the
        // points as consumed.
        cursor.SetIndex(list->Count() - 1);
    } else if (key == "alwaysVisible") {
        alwaysVisible = cursor.NextInt() != 0;
    } else if (key == "activeHiTech") {
        activeHiTech = cursor.NextInt() != 0;
    } else if (key == "clearImgsOnClose") {
        clearImgsOnClose = cursor.NextInt() != 0;
    } else if (key == "closeOnEsc") {
        closeOnEsc = cursor.NextInt() != 0;
    } else {
        return false;
    }
    return true;
}

void GuiWindow::OnLoaded()
{
    LoadPendingRegistryTextures();
    // Fewer than three points enclose no area, so the full rectangle is used. This waits until the
    // keys are read, because "size" may follow "points".
    if (points_.size() < 3) points_ = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    MakeScreenPoints();
}

void GuiWindow::MakeRectOutline()
{
    points_ = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    MakeScreenPoints();
}

void GuiWindow::InsertControl(std::unique_ptr<GuiControl> control)
{
    auto& array = control->Is(kGuiDynamic) ? icons_ : controls_;
    // upper_bound puts a new control behind those of the same name, so FindControl, which uses
    // lower_bound, returns the one added first.
    const auto at = std::upper_bound(array.begin(), array.end(), control->name,
                                     [](const std::string& n, const auto& c) { return ControlNameLess(n, c->name); });
    array.insert(at, std::move(control));
}

// Takes ownership of the pointer. A control already in an array must be turned away before a
// second unique_ptr is made for it, or it would be deleted twice.
void GuiWindow::AddControl(GuiControl* control)
{
    if (!control) return;
    for (const auto* array : {&controls_, &icons_})
        for (const auto& c : *array)
            if (c.get() == control) return; // already here: one entry
    control->window = this;
    control->frameStamp = manager ? manager->FrameStamp() : 0;
    InsertControl(std::unique_ptr<GuiControl>(control));
}

GuiControl* GuiWindow::CreateControl(ParconCursor& cursor, const char* kindName)
{
    std::unique_ptr<GuiControl> control = CreateGuiControl(cursor, this, kindName);
    if (!control) return nullptr;
    // Ownership passes to the window through AddControl; the caller gets a pointer to use, not to
    // delete.
    GuiControl* raw = control.release();
    AddControl(raw);
    return raw;
}

bool GuiWindow::IsMouseOver() const
{
    const float mx = static_cast<float>(mouse.X()), my = static_cast<float>(mouse.Y());
    // Tests the outline and not the bounding rectangle, so in a window with a shaped outline the
    // corners outside it do not count.
    return PointInPolygonWith(mx, my, static_cast<int>(screenPoints_.size()), [this](int i) {
        const auto& p = screenPoints_[static_cast<std::size_t>(i)];
        return PolygonPoint{p[0], p[1]};
    });
}

void GuiWindow::MakeScreenPoints()
{
    const float height = static_cast<float>(GetScreenHeight());
    screenPoints_.clear();
    // Window y grows downward and mouse y upward, hence the flip. With height 600, scaleY 2, y 50
    // and a point at 10 the result is 600 - 120 - 1 = 479.
    for (const auto& p : points_) screenPoints_.push_back({(x + p[0]) * scaleX, (height - (y + p[1]) * scaleY) - 1.0f});
}

GuiOwnerRect GuiWindow::OwnerRect() const { return GuiOwnerRect{screenX, screenY, screenW, screenH, x, y, w, h}; }

void GuiWindow::Layout(GuiScreenSize screen, bool relayoutContent)
{
    curW = screen.w;
    curH = screen.h;
    // A window without a reference size (made in code, never loaded) lays out 1:1.
    scaleX = refW > 0 ? static_cast<float>(screen.w) / static_cast<float>(refW) : 1.0f;
    scaleY = refH > 0 ? static_cast<float>(screen.h) / static_cast<float>(refH) : 1.0f;
    // From reference units to pixels: with refW 800 on a screen 1600 wide scaleX is 2, and x 10
    // lands at 20.
    screenX = x * scaleX;
    screenY = y * scaleY;
    screenW = w * scaleX;
    screenH = h * scaleY;
    MakeScreenPoints();
    if (!relayoutContent) return;
    const GuiOwnerRect owner = OwnerRect();
    // A closed window that clears its images is passed over; OnShow lays them out on opening, from
    // the curW and curH stored above.
    if (visible || !clearImgsOnClose) images.LayoutAll(screen, &owner);
    const GuiScreenSize reference{refW, refH};
    for (const auto* array : {&controls_, &icons_})
        for (const auto& c : *array) c->Layout(screen, reference);
}

bool GuiWindow::Update(bool takeInput, bool unblocked)
{
    mouseOver = false;
    if (takeInput) {
        mouseOver = IsMouseOver();
        // Controls get input only while the mouse is inside the outline, though unblocked is still
        // passed on as it came.
        if (!mouseOver) takeInput = false;
    }
    images.UpdateAll(GuiFrameTime());
    for (const auto* array : {&controls_, &icons_}) {
        // Handlers may add or remove controls: walk a copy and skip those that left.
        std::vector<GuiControl*> copy;
        for (const auto& c : *array) copy.push_back(c.get());
        for (GuiControl* c : copy) {
            // A handler may have taken the window itself away, which ends the walk.
            if (removed) break;
            const bool stillHere =
                std::any_of(array->begin(), array->end(), [c](const auto& p) { return p.get() == c; });
            // stillHere has to be tested first: c may already be destroyed, and the short circuit
            // keeps it from being followed.
            if (!stillHere || !c->visible || c->Parent()) continue;
            // An inactive control is still updated, but without input.
            if (c->active)
                c->Update(takeInput, unblocked);
            else
                c->Update(false, false);
        }
    }
    if (modal) {
        // A handler ends a modal window by setting modalResult; the window is closed here, after
        // the controls have been walked.
        if (modalResult != 0 && manager && !removed) manager->ShowWindow(this, false);
        // A modal window answers true even with the mouse outside it.
        return true;
    }
    return mouseOver;
}

void GuiWindow::Render()
{
    // Images lie beneath the controls, and the icons_ array is drawn last, on top.
    images.RenderAll(0, 0, 1.0f);
    for (const auto* array : {&controls_, &icons_})
        for (const auto& c : *array)
            if (c->visible && !c->Parent()) c->Render();
}

void GuiWindow::OnShow(bool fireEvents)
{
    // The controls' hooks may change currentEventControl, so it is saved and put back before the
    // window's own script runs.
    GuiControl* before = currentEventControl;
    for (const auto* array : {&controls_, &icons_})
        for (const auto& c : *array) c->OnWindowShown(fireEvents);
    if (fireEvents) {
        currentEventWindow = this;
        currentEventControl = before;
        onChangeVis.Call(PushWindowArgs, this);
    }
    // visible is read after the script has run, so a change made there is respected.
    if (clearImgsOnClose) {
        if (!visible) {
            images.ReleaseTextures();
        } else {
            const GuiOwnerRect owner = OwnerRect();
            images.LayoutAll(GuiScreenSize{curW, curH}, &owner);
        }
    }
}

void GuiWindow::SetCursorMode(std::uint32_t mode)
{
    // The switches of a cursor mode show whether theirs is the one on.
    for (const auto& c : controls_)
        if (auto* button = dynamic_cast<GuiButtonEx*>(c.get())) button->FollowCursorMode(mode);
}

std::unique_ptr<GuiWindow> GuiWindow::Clone() const
{
    auto window = std::make_unique<GuiWindow>();
    window->CopyFrom(*this);
    return window;
}

// Copies placement, scale, font and a set of flags. Controls, images, outline, links, watchers and
// the close callback stay with the source, so a clone starts without content.
void GuiWindow::CopyFrom(const GuiWindow& other)
{
    if (&other == this) return;
    name = other.name;
    visible = other.visible;
    renderLevel = other.renderLevel;
    scaleX = other.scaleX, scaleY = other.scaleY;
    fontColor = other.fontColor, fontSize = other.fontSize, fontOffset = other.fontOffset;
    modal = other.modal, modalResult = other.modalResult;
    drawn = other.drawn, renderOnSaving = other.renderOnSaving, alwaysUpdate = other.alwaysUpdate;
    closeOnEsc = other.closeOnEsc;
    mouseOver = other.mouseOver;
    refW = other.refW, refH = other.refH;
    x = other.x, y = other.y, w = other.w, h = other.h;
    screenX = other.screenX, screenY = other.screenY, screenW = other.screenW, screenH = other.screenH;
}

GuiControl* GuiWindow::FindControl(const char* controlName, std::uint32_t kindMask) const
{
    if (!controlName) return nullptr;
    const std::string key(controlName);
    // Searches controls_ alone, so dynamic controls in icons_ are not found by name. lower_bound
    // gives the nearest place even when the name is absent, hence the comparison after it.
    const auto it = std::lower_bound(controls_.begin(), controls_.end(), key,
                                     [](const auto& c, const std::string& n) { return ControlNameLess(c->name, n); });
    if (it == controls_.end() || !EqualNoCase((*it)->name, key)) return nullptr;
    // A mask of 0 accepts any kind.
    if (kindMask && !(*it)->Is(kindMask)) return nullptr;
    return it->get();
}

bool GuiWindow::RemoveControl(GuiControl* control)
{
    for (auto* array : {&icons_, &controls_}) {
        const auto it =
            std::find_if(array->begin(), array->end(), [control](const auto& c) { return c.get() == control; });
        if (it == array->end()) continue;
        // Released, not deleted: the caller owns the control from here on. Erasing the entry
        // without this would destroy it.
        it->release();
        array->erase(it);
        control->window = nullptr;
        // The window must drop its other pointers to the control too, as it no longer controls how
        // long it lives.
        if (focusControl == control) focusControl = nullptr;
        if (defaultControl == control) defaultControl = nullptr;
        RemoveWatcher(control);
        return true;
    }
    return false;
}

void GuiWindow::SetScreenPos(float sx, float sy)
{
    screenX = sx;
    screenY = sy;
    // Stored back in reference units so that the next Layout gives the same place: at scaleX 2, sx
    // 200 becomes x 100. A scale of 0 is not divided by.
    x = scaleX != 0.0f ? sx / scaleX : sx;
    y = scaleY != 0.0f ? sy / scaleY : sy;
    images.ReplaceAll(OwnerRect(), false);
    for (const auto* array : {&controls_, &icons_})
        for (const auto& c : *array) c->Replace();
}

void GuiWindow::Link(GuiWindow* other, bool both)
{
    if (!other || other == this) return;
    if (std::find(linked.begin(), linked.end(), other) == linked.end()) linked.push_back(other);
    // Passing false ends the recursion after one step. Free reaches the other windows through its
    // own list, so a one-way link has to be completed from the other side.
    if (both) other->Link(this, false);
}

void GuiWindow::Unlink(GuiWindow* other)
{
    linked.erase(std::remove(linked.begin(), linked.end(), other), linked.end());
}

void GuiWindow::CloseLinked()
{
    const std::vector<GuiWindow*> list = linked;
    // The list is emptied and each link cut before the other window closes; if closing it leads to
    // its own CloseLinked, it no longer finds this window.
    linked.clear();
    for (GuiWindow* other : list) {
        other->Unlink(this);
        if (manager) manager->ShowWindow(other, false);
    }
}

// With owned set, data must have been a GuiOwnedData pointer when it became void*, since it is
// deleted as one. It must not be the data already owned here, which is deleted first.
void GuiWindow::SetCloseCallback(CloseCallback callback, void* data, bool owned)
{
    ClearCloseCallback();
    callback_ = callback;
    callbackData_ = data;
    callbackOwned_ = owned;
}

void GuiWindow::ClearCloseCallback()
{
    if (callbackOwned_) delete static_cast<GuiOwnedData*>(callbackData_);
    callback_ = nullptr;
    callbackData_ = nullptr;
    callbackOwned_ = false;
}

// The flag travels with the data, so the duty to delete it changes hands and nothing is deleted
// here. A caller who receives true must see to the deletion.
void GuiWindow::SwapCloseCallback(CloseCallback* callback, void** data, bool* owned)
{
    std::swap(callback_, *callback);
    std::swap(callbackData_, *data);
    std::swap(callbackOwned_, *owned);
}

void GuiWindow::AddWatcher(GuiControl* control)
{
    // Entered once however often it is added, so a control that reads its key twice is not listed
    // twice.
    if (control && std::find(watchers_.begin(), watchers_.end(), control) == watchers_.end())
        watchers_.push_back(control);
}

void GuiWindow::RemoveWatcher(GuiControl* control)
{
    // Does nothing for a control that never watched, so RemoveControl can call it without asking.
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), control), watchers_.end());
}
