// The location editor's frame: the input snapshot, the step table, the reset, autosave,
// walking-path mode, the model list, the walk-area rebuild, the terrain pick and the view keys.
// The object steps are in LocationEditorObjects.cpp, the terrain steps in
// LocationEditorTerrain.cpp.
#include "location/LocationEditor.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/Engine.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GuiPort.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/Background.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "location/Location.h"
#include "location/LocationEditorSteps.h"
#include "location/LocationHost.h"
#include "location/ScriptCallbacks.h"
#include "location/SolidEditor.h"
#include "location/WalkingPath.h"
#include "platform/Events.h"
#include "platform/PathResolver.h"
#include "rendev/RDevice.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"

// ------------------------------------------------------------------ input

namespace editor {

const Keys& KeyCodes()
{
    static const Keys keys = [] {
        Keys k{};
        k.enter = Keyboard::KeyCode("enter");
        k.escape = Keyboard::KeyCode("esc");
        k.backspace = Keyboard::KeyCode("backspace");
        k.tab = Keyboard::KeyCode("tab");
        k.n = Keyboard::KeyCode("n");
        k.f9 = Keyboard::KeyCode("f9");
        k.k = Keyboard::KeyCode("k");
        k.j = Keyboard::KeyCode("j");
        k.lbracket = Keyboard::KeyCode("lbracket");
        k.semicolon = Keyboard::KeyCode("semicolon");
        k.f = Keyboard::KeyCode("f");
        k.g = Keyboard::KeyCode("g");
        k.h = Keyboard::KeyCode("h");
        k.up = Keyboard::KeyCode("up");
        k.down = Keyboard::KeyCode("down");
        k.left = Keyboard::KeyCode("left");
        k.right = Keyboard::KeyCode("right");
        k.home = Keyboard::KeyCode("home");
        k.end = Keyboard::KeyCode("end");
        k.pageup = Keyboard::KeyCode("pageup");
        k.pagedn = Keyboard::KeyCode("pagedn");
        k.l = Keyboard::KeyCode("l");
        k.p = Keyboard::KeyCode("p");
        k.s = Keyboard::KeyCode("s");
        k.backapostrophe = Keyboard::KeyCode("backapostrophe");
        k.b = Keyboard::KeyCode("b");
        k.nmiddle = Keyboard::KeyCode("nmiddle");
        k.q = Keyboard::KeyCode("q");
        k.w = Keyboard::KeyCode("w");
        k.e = Keyboard::KeyCode("e");
        k.d = Keyboard::KeyCode("d");
        k.x = Keyboard::KeyCode("x");
        k.r = Keyboard::KeyCode("r");
        k.t = Keyboard::KeyCode("t");
        k.y = Keyboard::KeyCode("y");
        k.u = Keyboard::KeyCode("u");
        k.capslock = Keyboard::KeyCode("capslock");
        k.scrolllock = Keyboard::KeyCode("scrolllock");
        static const char* const kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
        for (int i = 0; i < 10; ++i) k.digit[i] = Keyboard::KeyCode(kDigits[i]);
        return k;
    }();
    return keys;
}

Input Input::Take()
{
    const Keys& k = KeyCodes();
    Input in;
    in.shift = keyboard.IsDown(Keyboard::kShift);
    in.ctrl = keyboard.IsDown(Keyboard::kCtrl);
    in.alt = keyboard.IsDown(Keyboard::kAlt);
    in.caps = platform::IsCapsLockOn() || keyboard.IsDown(k.capslock);
    in.scroll = platform::IsScrollLockOn() || keyboard.IsDown(k.scrolllock);
    in.dt = static_cast<float>(RealFrameTime());
    return in;
}

bool Input::Held(int code) { return keyboard.IsDown(code); }
int Input::HeldSteps(int code) { return HeldKeySteps(code); }
bool Input::Pressed(int code) { return keyboard.WasPressed(code); }
bool Input::Clicked(std::uint32_t button) { return mouse.WentDown(button); }
bool Input::ButtonHeld(std::uint32_t button) { return mouse.IsDown(button); }

int Input::FirstDigitPressed()
{
    for (int i = 0; i < 10; ++i)
        if (Pressed(KeyCodes().digit[i])) return i;
    return -1;
}

} // namespace editor

// ------------------------------------------------------------------ the model list

void EditorModelList::Open()
{
    files_.clear();
    current_ = 0;
    open_ = true;
    std::string data;
    if (!platform::ResolveExisting("data", data)) return;
    std::error_code ec;
    const std::filesystem::path root(data);
    // Folder links are not followed: the list stays inside the game's own data tree.
    std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied,
                                                     ec);
    bool tooMany = false;
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        std::string ext = p.extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".mdl" || !it->is_regular_file(ec)) continue;
        if (files_.size() >= kMaxFiles) {
            tooMany = true;
            break;
        }
        std::string rel = "data\\" + p.lexically_relative(root).string();
        std::replace(rel.begin(), rel.end(), '/', '\\');
        files_.push_back(rel);
    }
    if (tooMany) console.Printf("Model list: more than %zu model files, the rest are left out", kMaxFiles);
    auto folded = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    };
    std::sort(files_.begin(), files_.end(), folded);
}

std::optional<std::string> EditorModelList::HandleKeys()
{
    if (!open_) return std::nullopt;
    const editor::Keys& k = editor::KeyCodes();
    const int count = static_cast<int>(files_.size());
    if (keyboard.WasPressed(k.escape) || keyboard.WasPressed(k.n)) {
        Close();
        return std::nullopt;
    }
    // The navigation keys are taken from the frame's key queue, one step per press and
    // repeat: several quick presses in one frame are all counted.
    for (int i = 0; i < keyboard.CharCount(); ++i) {
        if (!keyboard.IsNavigationKey(i)) continue;
        switch (keyboard.GetChar(i) >> 8) {
        case platform::kVkDown: ++current_; break;
        case platform::kVkUp: --current_; break;
        case platform::kVkPageDown: current_ += 10; break;
        case platform::kVkPageUp: current_ -= 10; break;
        case platform::kVkHome: current_ = 0; break;
        case platform::kVkEnd: current_ = count - 1; break;
        default: break;
        }
    }
    current_ = std::clamp(current_, 0, std::max(0, count - 1));
    if (keyboard.WasPressed(k.enter) && current_ < count) {
        Close();
        return files_[static_cast<std::size_t>(current_)];
    }
    return std::nullopt;
}

namespace {

// A data path as the font can show it: a backslash the font has no glyph for is drawn as "/",
// or as a blank when the font has neither.
std::string ShownPath(const BitmapFont& font, const std::string& path)
{
    std::string shown = path;
    bool own = false;
    font.FindGlyph('\\', &own);
    if (!own) {
        font.FindGlyph('/', &own);
        std::replace(shown.begin(), shown.end(), '\\', own ? '/' : ' ');
    }
    // An underscore the font has no glyph for keeps its room as a blank, and DrawUnderscores
    // draws it there: "dev_marker" must not read "devmarker".
    font.FindGlyph('_', &own);
    if (!own) std::replace(shown.begin(), shown.end(), '_', ' ');
    return shown;
}

// The underscores of the path that ShownPath made blanks, drawn as a line under their blanks;
// the text starts at (x, y) at the scale given.
void DrawUnderscores(const BitmapFont& font, const std::string& path, const std::string& shown, float x, float y,
                     float scale, std::uint32_t colour)
{
    if (path.size() != shown.size()) return;
    const float thick = std::max(1.0f, font.Height() * scale * 0.08f);
    const float under = y - font.Height() * scale * 0.85f;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '_' || shown[i] != ' ') continue;
        const float from = font.TextWidth(0.0f, shown.substr(0, i).c_str()) * scale;
        const float wide = font.TextWidth(0.0f, " ") * scale;
        if (renderDevice) renderDevice->SetTexture(0, 0);
        DrawPrimRect(Vector3(x + from, under, 0.0f), std::max(wide, 2.0f), thick, colour);
    }
}

} // namespace

int EditorModelList::FirstShown(int rows) const
{
    const int count = static_cast<int>(files_.size());
    if (rows <= 0 || count <= rows) return 0;
    return std::clamp(current_ - rows / 2, 0, count - rows);
}

void EditorModelList::Draw() const
{
    BitmapFont* font = engineSmallFont ? engineSmallFont : engineMainFont;
    if (!open_ || !font) return;
    const float sw = static_cast<float>(GetScreenWidth()), sh = static_cast<float>(GetScreenHeight());
    const float row = std::max(6.0f, font->Height() * kTextScale) + 2.0f;
    // At the left, above the log's band at the bottom (where the console answers the keys) and
    // clear of the strips games keep along the top edge.
    const float bottom = sh * Console::kBandShare + 4.0f;
    const int rows = std::clamp(static_cast<int>((sh * 0.92f - bottom) / row) - 1, 1, kMaxRows);
    const int count = static_cast<int>(files_.size());
    const int shown = std::min(rows, std::max(count, 1));
    const float left = 8.0f, width = sw - 16.0f;
    const float top = bottom + row * static_cast<float>(shown + 1) + 4.0f;
    if (renderDevice) renderDevice->SetTexture(0, 0);
    DrawPrimRect(Vector3(left, bottom, 0.0f), width, top - bottom, kPanelColour);
    auto rowBase = [&](int i) { return top - row * static_cast<float>(i + 1); };
    char title[96];
    if (count == 0)
        std::snprintf(title, sizeof title, "No model files under data (n closes)");
    else
        std::snprintf(title, sizeof title, "Model %d of %d: up, down, enter; n closes", current_ + 1, count);
    DrawTextf(font, Vector3(left + 4.0f, rowBase(0), 0.0f), kTextScale, kTextScale, 0.0f, kTitleColour, "%s", title);
    const int first = FirstShown(rows);
    for (int i = first; i < count && i < first + rows; ++i) {
        const float base = rowBase(i - first + 1);
        const bool chosen = i == current_;
        if (chosen) {
            if (renderDevice) renderDevice->SetTexture(0, 0);
            DrawPrimRect(Vector3(left + 2.0f, base - 1.0f, 0.0f), width - 4.0f, row, kChoiceBarColour);
        }
        const std::string& path = files_[static_cast<std::size_t>(i)];
        const std::string text = ShownPath(*font, path);
        const std::uint32_t colour = chosen ? kChoiceColour : kRowColour;
        DrawTextf(font, Vector3(left + 12.0f, base, 0.0f), kTextScale, kTextScale, 0.0f, colour, "%s", text.c_str());
        DrawUnderscores(*font, path, text, left + 12.0f, base, kTextScale, colour);
    }
}

// ------------------------------------------------------------------ autosave

std::string Location::AutosavePath() const
{
    std::string stem = "autosave";
    const char* own = GetName();
    if (own && *own) {
        // The name is the file's, not a path: separators would send the save elsewhere.
        stem = own;
        for (char& c : stem)
            if (c == '\\' || c == '/' || c == ':') c = '_';
        stem += "_autosave";
    }
    return "data\\locations\\autosave\\" + stem + ".trn";
}

// ------------------------------------------------------------------ edits and the walk area

void editor::ReportEdit(Location& l, const char* format, ...)
{
    char text[Console::kMaxLine + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    console.Print(text);
    l.editorState.walkAreaStale = true;
}

void Location::BringWalkAreaUpToDate()
{
    if (!editorState.walkAreaStale) return;
    const bool linked = editorState.walkAreaLinked;
    BuildWalkArea(linked);
    console.Printf("Walk area rebuilt for the edits%s", linked ? "" : " (objects not linked)");
}

// ------------------------------------------------------------------ keys the camera does not get

void Location::WithholdEditorKeys(CameraInput& in) const
{
    if (CDOEditor::Enabled()) in.zoomIn = in.zoomOut = false;
    if (!editorEnabled || ports::Gui().GuiTakesKeyboard()) return;
    if (editorState.modelList.IsOpen()) in.up = in.down = in.pitchUp = in.pitchDown = false;
    const WorldObject* carried = editorState.cursor.cursorObject;
    if (in.ctrl && carried && (carried->familyBits & WorldObject::kFamilyScene))
        in.left = in.right = in.up = in.down = in.pitchUp = in.pitchDown = false;
}

// ------------------------------------------------------------------ keys the game does not get

std::bitset<256> EditorKeysOf(const EditorKeyContext& c, const std::bitset<256>& pressed)
{
    const editor::Keys& k = editor::KeyCodes();
    std::bitset<256> mine;
    auto take = [&mine](std::initializer_list<int> codes) {
        for (int code : codes)
            if (code >= 0 && code < 256) mine.set(static_cast<std::size_t>(code));
    };
    if (c.modelListOpen) return pressed;
    if (c.walkingPathEdited) {
        take({k.enter});
        return mine & pressed;
    }
    take({k.f9, k.n, k.r, k.t, k.y, k.f, k.u});
    if (c.shift || c.ctrl || c.alt) {
        take({k.enter,     k.backspace, k.tab,    k.n,      k.f9, k.k,    k.j,    k.lbracket,
              k.semicolon, k.f,         k.g,      k.h,      k.up, k.down, k.left, k.right,
              k.home,      k.end,       k.pageup, k.pagedn, k.l,  k.p,    k.s,    k.backapostrophe,
              k.b,         k.nmiddle,   k.q,      k.w,      k.e,  k.d,    k.x,    k.r,
              k.t,         k.y,         k.u});
        for (int digit : k.digit) take({digit});
    }
    if (c.carrying) take({k.k, k.j, k.lbracket, k.semicolon, k.f, k.g, k.h, k.enter, k.backspace});
    if (c.brushCodeKeyHeld)
        for (int digit : k.digit) take({digit});
    return mine & pressed;
}

std::bitset<256> Location::EditorKeysPressed() const
{
    // The editor runs inside the location's update: a location standing still (the main menu
    // open) takes no keys.
    if (!editorEnabled || !locationUpdateEnabled || ports::Gui().GuiTakesKeyboard()) return {};
    const editor::Keys& k = editor::KeyCodes();
    EditorKeyContext c;
    c.shift = keyboard.IsDown(Keyboard::kShift);
    c.ctrl = keyboard.IsDown(Keyboard::kCtrl);
    c.alt = keyboard.IsDown(Keyboard::kAlt);
    c.modelListOpen = editorState.modelList.IsOpen();
    c.walkingPathEdited = EditedWalkingPath() != nullptr;
    c.carrying = editorState.cursor.cursorObject != nullptr;
    c.brushCodeKeyHeld = keyboard.IsDown(k.g) || keyboard.IsDown(k.h) || keyboard.IsDown(k.j) || keyboard.IsDown(k.b);
    std::bitset<256> pressed;
    for (int code = 0; code < 256; ++code)
        if (keyboard.WasPressed(code)) pressed.set(static_cast<std::size_t>(code));
    return EditorKeysOf(c, pressed);
}

// ------------------------------------------------------------------ steps of the frame

namespace editor {
namespace {

using In = Input;

// Every frame, editor on or off: nothing of last frame's picks stays.
bool ResetStep(Location& l, Frame& f)
{
    l.lists.pickedObject3D = nullptr;
    f.previousVertex = l.editorState.selectedVertex;
    f.previousLocked[0] = l.editorState.lockedVertex;
    f.previousLocked[1] = l.editorState.lockedNode;
    f.previousLocked[2] = l.editorState.lockedCell;
    l.editorState.selectedVertex = l.editorState.selectedNode = l.editorState.selectedCell = -1;
    l.editorState.lockedVertex = l.editorState.lockedNode = l.editorState.lockedCell = -1;
    l.editorState.heldWalkTriangle = nullptr;
    l.editorState.cursor.heldObject = nullptr;
    l.editorState.cursor.heldGameObject = nullptr;
    l.editorState.cursor.selectedGameObject = nullptr;
    l.editorState.cursor.pointedGameObject = nullptr;
    l.editorState.cursor.pointedObject = nullptr;
    return true;
}

bool EnabledStep(Location&, Frame& f)
{
    if (!editorEnabled || ports::Gui().GuiTakesKeyboard()) return false;
    f.in = Input::Take();
    return true;
}

// The countdown runs only while the editor does; the save's result is not waited for: a failed
// save (reported on the console) is tried again a full period later.
bool AutosaveStep(Location& l, Frame& f)
{
    if (l.editorState.autosaveInterval > 0.0f) {
        l.editorState.autosaveInterval -= f.in.dt;
        if (l.editorState.autosaveInterval <= 0.0f) {
            l.editorState.autosaveInterval = static_cast<float>(editorAutosaveInterval);
            const std::string path = l.AutosavePath();
            std::string folder;
            std::string why;
            if (platform::CheckWritePath("data\\locations\\autosave", platform::WriteAccess::Write, folder, &why)) {
                std::error_code ec;
                std::filesystem::create_directories(folder, ec);
                platform::InvalidateAllDirectoryCaches();
            }
            l.Save(path.c_str(), false, 267, 200);
        }
    }
    return true;
}

bool WalkingPathStep(Location&, Frame&)
{
    WalkingPath* path = EditedWalkingPath();
    if (!path) return true;
    path->Edit();
    if (In::Pressed(KeyCodes().enter)) {
        path->EndEditing();
        SetEditedWalkingPath(nullptr);
        const char* why = path->ai ? path->ai->WhyPathNotWalked() : nullptr;
        console.Printf("Walking path done: %d points %s (ctrl + Tab shows the paths)%s%s", path->PointCount(),
                       path->randomPoints ? "visited at random" : "walked in order", why ? "; not walked: " : "",
                       why ? why : "");
    }
    return false;
}

bool TakeHeldStep(Location& l, Frame& f)
{
    f.previousCursor = l.editorState.cursorPoint;
    f.carried = l.editorState.cursor.cursorObject != nullptr;
    if (WorldObject* o = l.editorState.cursor.cursorObject) {
        if (o->familyBits & WorldObject::kFamilyScene) l.editorState.cursor.heldObject = static_cast<SceneObject*>(o);
        if (o->familyBits & WorldObject::kFamilyObject) l.editorState.cursor.heldGameObject = o;
    }
    return true;
}

// "n" opens the list of model files; while it is open it has the keyboard to itself.
bool ModelListStep(Location& l, Frame&)
{
    if (!l.editorState.modelList.IsOpen()) {
        if (!In::Pressed(KeyCodes().n)) return true;
        l.editorState.modelList.Open();
        return false;
    }
    std::optional<std::string> chosen = l.editorState.modelList.HandleKeys();
    if (chosen) {
        l.CancelPlacement();
        auto model = std::make_unique<MODEL>();
        model->SetMesh(chosen->c_str());
        model->SetScale(Vector3(12.0f, 12.0f, 12.0f));
        model->InvalidateTransform();
        MODEL* placed = model.release();
        l.AddSceneObject(placed);
        l.editorState.cursor.cursorObject = placed;
        l.editorState.cursor.heldObject = placed;
        console.Printf("On the cursor: %s (semicolon shrinks it, the left button drops a copy)", chosen->c_str());
    }
    return false;
}

bool WalkAreaStep(Location& l, Frame& f)
{
    if (!In::Pressed(KeyCodes().f9)) return true;
    if (f.in.shift) l.RestackExtendedModels();
    l.BuildWalkArea(!f.in.ctrl);
    GetLocationHost().RequestTimerReset();
    console.Printf("Walk area rebuilt%s", f.in.ctrl ? " (objects not linked)" : "");
    return true;
}

// Shift selects the terrain under the cursor (the held object's drop node always); shift with
// alt, or shift while holding an object, keeps last frame's selection so the mouse may move.
bool TerrainPickStep(Location& l, Frame& f)
{
    background.ScreenToView(mouse.X(), mouse.Y(), &f.viewX, &f.viewY);
    const bool held = l.editorState.cursor.heldObject != nullptr;
    const bool lock = f.in.shift && (held || f.in.alt);
    const bool pick = !lock && (held || f.in.shift);
    if (lock) {
        f.pickLocked = true;
        l.editorState.lockedVertex = l.editorState.selectedVertex = f.previousLocked[0];
        l.editorState.lockedNode = l.editorState.selectedNode = f.previousLocked[1];
        l.editorState.lockedCell = l.editorState.selectedCell = f.previousLocked[2];
    } else if (pick) {
        TerrainHit hit;
        hit.distance = 1.0e9f;
        if (l.PickTerrain(static_cast<float>(f.viewX), static_cast<float>(f.viewY), hit)) {
            l.editorState.selectedNode = hit.node;
            l.editorState.selectedCell = hit.cell;
            if (f.in.shift) l.editorState.selectedVertex = hit.vertex;
            l.editorState.lockedVertex = hit.vertex;
            l.editorState.lockedNode = hit.node;
            l.editorState.lockedCell = hit.cell;
        }
    }
    return true;
}

bool FlattenHeightStep(Location& l, Frame& f)
{
    if (const LocationVertex* v = l.grid.Vertex(l.editorState.selectedVertex); v && !f.in.ctrl)
        l.editorState.brushFlattenHeight = v->basePosition.y;
    return true;
}

bool CursorPointStep(Location& l, Frame& f)
{
    if (l.editorState.cursor.heldGameObject) l.editorState.heldWalkTriangle = l.editorState.cursorTriangle;
    ScreenToPlane(&l.editorState.cursorPoint, static_cast<float>(f.viewX), static_cast<float>(f.viewY), 0.0f);
    l.editorState.highlight = false;
    return true;
}

// What the cursor holds picks the run: a scene object, else a game object, else (with ctrl)
// what lies under the cursor.
bool ObjectsStep(Location& l, Frame& f)
{
    f.sceneObjectTookInput = l.editorState.cursor.heldObject != nullptr;
    if (l.editorState.cursor.heldObject) return HeldSceneObjectStep(l, f);
    if (l.editorState.cursor.heldGameObject) return HeldGameObjectStep(l, f);
    if (f.in.ctrl) return PointedObjectStep(l, f);
    return true;
}

// The brush after r, t or y, on the console (the screen shows only its code).
void ReportBrush(const Location& l)
{
    const char* shape = "circle";
    switch (l.editorState.brushShape) {
    case 1: shape = "square"; break;
    case 4: shape = "line along x"; break;
    case 8: shape = "line along z"; break;
    default: break;
    }
    console.Printf("Brush: radius %d, %s, %s edge", l.editorState.brushSize, shape,
                   l.editorState.brushSmooth == 2 ? "soft" : "hard");
}

int NextDisplayBits(int bits)
{
    if (bits & 1) return (bits & 2) ? 2 : (bits | 2);
    return 1;
}

bool BrushAndViewKeysStep(Location& l, Frame& f)
{
    const Keys& k = KeyCodes();
    if (In::Pressed(k.r)) {
        // The radius runs round 0..5 either way.
        if (!f.in.alt)
            l.editorState.brushSize = l.editorState.brushSize >= 5 ? 0 : std::max(0, l.editorState.brushSize) + 1;
        else
            l.editorState.brushSize = l.editorState.brushSize <= 0 ? 5 : std::min(5, l.editorState.brushSize) - 1;
    }
    if (In::Pressed(k.t)) l.editorState.brushSmooth = l.editorState.brushSmooth == 2 ? 1 : 2;
    if (In::Pressed(k.y)) {
        switch (l.editorState.brushShape) {
        case 1: l.editorState.brushShape = 2; break;
        case 2: l.editorState.brushShape = 4; break;
        case 4: l.editorState.brushShape = 8; break;
        default: l.editorState.brushShape = 1; break;
        }
    }
    if (In::Pressed(k.r) || In::Pressed(k.t) || In::Pressed(k.y)) ReportBrush(l);
    if (In::Pressed(k.f)) {
        if (f.in.ctrl) {
            const int views = l.debugBits & 12;
            const int next = views == 0 ? 4 : views == 4 ? 8 : 0;
            l.debugBits = (l.debugBits & ~12) | next;
        } else {
            l.debugBits = l.debugBits == 0 ? 1 : l.debugBits == 1 ? 2 : 0;
        }
    }
    if (In::Pressed(k.f)) console.Printf("Debug view %d", l.debugBits);
    if (In::Pressed(k.u)) {
        l.SetAllVertexValues(-1, f.in.ctrl);
        console.Printf("Cell textures derived again%s", f.in.ctrl ? " (new base variants)" : "");
    }
    if (f.in.ctrl && In::Pressed(k.s) && (!l.editorState.cursor.heldObject || !l.editorState.cursor.heldObject->group))
        l.editorState.editorDisplayBits = static_cast<std::uint8_t>(NextDisplayBits(l.editorState.editorDisplayBits));
    if (f.in.ctrl && In::Pressed(k.tab)) {
        l.editorState.showWalkArea = !l.editorState.showWalkArea;
        console.Printf("Walk area %s", l.editorState.showWalkArea ? "shown" : "hidden");
    }
    if (l.editorState.cursor.heldObject) l.viewChanged = true;
    return true;
}

// A plain click with nothing carried and no key held is no editor action: the console says what
// a click does, so that it is never taken for one that failed (a drag without alt selects nothing).
bool PlainClickStep(Location& l, Frame& f)
{
    if (!In::Clicked(Mouse::kLeft) || f.in.shift || f.in.ctrl || f.in.alt || f.carried ||
        l.editorState.cursor.cursorObject || CDOEditor::Enabled() || ports::Gui().GuiTookMouse())
        return true;
    console.Printf("A click alone does nothing in the editor: ctrl + click takes up an object, shift + click "
                   "edits the ground, alt + drag selects a box");
    return true;
}

// The frame, in order; a step that returns false ends it.
// clang-format off
const Step kEditorSteps[] = {
    ResetStep,               // per-frame references and selections cleared
    EnabledStep,             // editor off or a GUI window has the keys: nothing more
    AutosaveStep,            // "-autosave" countdown
    WalkingPathStep,         // an edited walking path takes the frame ("enter" ends it)
    TakeHeldStep,            // what the cursor carries
    ModelListStep,           // "n": the model files
    WalkAreaStep,            // f9: walk area rebuilt
    TerrainPickStep,         // shift: vertex, node and cell under the cursor
    FlattenHeightStep,       // the selected vertex's height is the flatten target
    CursorPointStep,         // the cursor on the ground plane
    ObjectsStep,             // held scene object, held game object, or what ctrl points at
    GameObjectKeysStep,      // follow, properties
    BrushCodeFromDigitsStep, // g, h, j or b + digit
    CameraAndBrushCodeStep,  // ctrl: nmiddle, brush code dropped
    VertexEditingStep,       // shift: ramps, levels, codes, heights
    CellEditingStep,         // mouse on cells: levels, textures, water
    BrushAndViewKeysStep,    // brush settings, debug views, display bits
    PlainClickStep,          // a click that is no action says so
};
// clang-format on

} // namespace
} // namespace editor

void Location::UpdateEditor()
{
    editor::Frame frame;
    for (editor::Step step : editor::kEditorSteps)
        if (!step(*this, frame)) break;
}

// ------------------------------------------------------------------ box selection

void Location::UpdateBoxSelection()
{
    const bool alt = keyboard.IsDown(Keyboard::kAlt);
    const bool ctrl = keyboard.IsDown(Keyboard::kCtrl);
    const bool shift = keyboard.IsDown(Keyboard::kShift);
    if (alt && !ctrl && !shift && mouse.WentDown(Mouse::kLeft)) editorState.boxSelection.Begin(editorState.cursorPoint);
    if (editorEnabled && mouse.IsDown(Mouse::kLeft)) {
        editorState.boxSelection.Drag(editorState.cursorPoint);
        if (editorState.boxSelection.Active()) {
            char text[32];
            std::snprintf(text, sizeof text, "#BBCCFFCC%d", editorState.boxSelection.Count());
            CallMouseText(text);
        }
    } else if (editorState.boxSelection.Active()) {
        if (editorEnabled)
            console.Printf("Box selection let go: %d objects in it (a right click while dragging groups them)",
                           editorState.boxSelection.Count());
        editorState.boxSelection.Clear();
    }
    if (editorState.boxSelection.Active() && mouse.WentDown(Mouse::kRight)) editorState.boxSelection.MakeGroup();
}
