/*
 * Keeps a closed outline of corner objects around an area's model and feeds it as a flat polygon
 * to a trigger that tracks the objects inside. Reading a saved area happens in two stages:
 * ReadProperty stores the corner ids, and ResolvePoints turns them into pointers once the objects
 * exist. Edits and moves set cornersChanged, and UpdateFrame rebuilds the trigger's shape from the
 * corners before it runs the trigger. Areas and corners point at each other, so the order in which
 * links are cut matters when either is destroyed.
 */
#include "scene/Area.h"
#include "core/engine/ObjectsPort.h"
#include "scene/DefinitionFile.h"

#include <algorithm>
#include <cstring>

#include "core/base/Keyboard.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "scene/AreaTrigger.h"
#include "scene/DevModel.h"
#include "scene/Object.h"
#include "scene/ObjectGroup.h"

AREA::~AREA() { Cleanup(); }

void AREA::Cleanup()
{
    pointFile_.reset();
    actionFile_.reset();
    DeletePoints();
    // The owner model's triggers list owns the trigger, so it is just forgotten here, after
    // DeletePoints has used it to clear the shape.
    trigger = nullptr;
}

void AREA::Init(const char* modelFile, const char* pointFile, const char* actionFile)
{
    lastPosition = GetPosition();
    if (pointFile)
        pointFile_ = std::string(pointFile);
    else
        pointFile_.reset();
    AttachToLocation(modelFile);
    // LoadAction gives up without an owner model, so it has to follow AttachToLocation.
    LoadAction(actionFile);
    if (actionFile) MakeUniqueName((PathFileName(actionFile, false) + "_").c_str(), 1);
}

void AREA::LoadAction(const char* file)
{
    actionFile_.reset();
    if (!ownerModel || !file) return;
    // The path is kept before it is checked, so a rejected file is still saved by WriteProperties
    // and tried again by Update while there is no trigger.
    actionFile_ = std::string(file);
    if (!CheckDataPath(file, "Area action file")) return;
    Parcon parser;
    parser.ParseWhole(file, true);
    std::unique_ptr<AreaTrigger> fresh = NewAreaTrigger();
    // A file without a root still yields a trigger, with nothing read into it.
    if (parser.Root()) fresh->Read(ParconCursor(parser.Root(), 0));
    // A trigger read before (an action file given again) leaves the model with the new one.
    if (trigger)
        std::erase_if(ownerModel->triggers,
                      [this](const std::unique_ptr<AreaTrigger>& t) { return t.get() == trigger; });
    // The raw pointer is taken before the move, which leaves fresh empty.
    trigger = fresh.get();
    ownerModel->triggers.push_back(std::move(fresh));
}

// ---------------------------------------------------------------- corners

void AREA::CreatePoints(int count, float radius)
{
    if (!pointFile_ || count < 1) return;
    const Vector3 centrePosition = GetPosition();
    Vector3 p = centrePosition + Vector3(0.0f, 0.0f, radius);
    const float step = -360.0f / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        AREA_POINT* corner = AddPoint(CornerCount());
        if (!corner) return;
        if (corner->ownerModel && ownerModel) corner->ownerModel->moveY = ownerModel->moveY;
        corner->SetPosition(p);
        if (location) location->AddDevObject(corner);
        p = RotatePointY(p, step, centrePosition);
    }
}

AREA_POINT* AREA::AddPoint(int index)
{
    if (!pointFile_) return nullptr;
    index = std::clamp(index, 0, CornerCount());
    auto* corner = new AREA_POINT; // the owner model made below takes it
    corner->location = location;
    corner->AttachToLocation(pointFile_->c_str());
    if (corner->ownerModel && ownerModel) corner->ownerModel->SetScale(ownerModel->scale);
    corner->area = this;
    corners.insert(corners.begin() + index, corner);
    if (location) location->MarkChanged();
    cornersChanged = true;
    // Corners from the insertion point on have shifted, so their numbered names are rebuilt. Index
    // 0 passes -1, which RenamePoints raises to 0.
    RenamePoints(index - 1);
    return corner;
}

void AREA::InsertPointAfter(AREA_POINT* corner, const AREA_POINT* reference)
{
    const auto at = std::find(corners.begin(), corners.end(), reference);
    // A reference at index 2 puts the corner at 3; a reference that is not in this outline puts it
    // at the front.
    InsertPoint(corner, at == corners.end() ? 0 : static_cast<int>(at - corners.begin()) + 1);
}

void AREA::InsertPoint(AREA_POINT* corner, int index)
{
    if (!corner) return;
    index = std::clamp(index, 0, CornerCount());
    corner->area = this;
    corners.insert(corners.begin() + index, corner);
    if (location) location->MarkChanged();
    cornersChanged = true;
    RenamePoints(index - 1);
}

// Replaces the pointer in an existing slot; the corner held there before is not destroyed and no
// names change. A null corner is ignored, which ResolvePoints relies on for ids it cannot find.
void AREA::SetPoint(AREA_POINT* corner, int index)
{
    if (index < 0 || index >= CornerCount() || !corner) return;
    corner->area = this;
    corners[static_cast<std::size_t>(index)] = corner;
    if (location) location->MarkChanged();
    cornersChanged = true;
}

bool AREA::RemovePoint(AREA_POINT* corner)
{
    const auto at = std::find(corners.begin(), corners.end(), corner);
    return at != corners.end() && RemovePointAt(static_cast<int>(at - corners.begin()));
}

// Takes the corner out of the outline without destroying it, as the corner's own destructor comes
// through here. Removing index 1 of 4 moves the last two down and renames them to 1 and 2.
bool AREA::RemovePointAt(int index)
{
    if (index < 0 || index >= CornerCount()) return false;
    corners.erase(corners.begin() + index);
    if (location) location->MarkChanged();
    cornersChanged = true;
    RenamePoints(index);
    return true;
}

void AREA::RenamePoints(int first)
{
    const char* base = GetName();
    for (int i = std::max(first, 0); i < CornerCount(); ++i) {
        AREA_POINT* corner = corners[static_cast<std::size_t>(i)];
        if (!corner) continue;
        const std::string name = std::string(base ? base : "") + "_" + std::to_string(i);
        if (location)
            location->RenameDevObject(corner, name.c_str());
        else
            corner->SetName(name.c_str());
    }
}

void AREA::DeletePoints()
{
    if (trigger) trigger->ClearPoints();
    std::vector<AREA_POINT*> doomed;
    // The list is emptied before any corner is destroyed, so the loop does not walk a vector that
    // RemovePoint could change.
    doomed.swap(corners);
    cornerIds.clear();
    for (AREA_POINT* corner : doomed) {
        if (!corner) continue;
        // With the back pointer cleared, the corner's destructor returns early instead of
        // destroying this area along with its last corner.
        corner->area = nullptr;
        DestroyDevObject(corner);
    }
}

void AREA::ResolvePoints(const std::vector<SceneObject*>& objects)
{
    // Makes the first OnMoved measure its delta from the loaded position.
    if (ownerModel) lastPosition = ownerModel->position;
    const std::vector<std::int32_t> ids = cornerIds;
    cornerIds.clear();
    // SetPoint accepts existing slots only, so the list gets its full size first. Slots left null
    // are erased at the end and the order stays: ids 7, 8, 9 with 8 not found give the corners of
    // 7 and 9.
    corners.assign(ids.size(), nullptr);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto* model = dynamic_cast<DEV_MODEL*>(FindObjectById(objects, ids[i]));
        auto* corner = model ? dynamic_cast<AREA_POINT*>(model->DevObject()) : nullptr;
        SetPoint(corner, static_cast<int>(i));
    }
    std::erase(corners, nullptr);
}

bool AREA::HasObjectInside(std::int32_t id) const
{
    return trigger && std::find(trigger->inside.begin(), trigger->inside.end(), id) != trigger->inside.end();
}

int AREA::CountObjectsInside(std::uint32_t typeMask, int limit) const
{
    if (!trigger || !location) return 0;
    int count = 0;
    for (std::int32_t id : trigger->inside) {
        if (count >= limit) break;
        Object* object = location->FindGameObject(id);
        if (!object) continue;
        const std::uint32_t type = object->typeMask;
        // An object counts when it shares a bit with typeMask, has bit 0x20 as well and is living.
        if ((type & typeMask) && (type & 0x20u) && ports::Objects().IsLiving(object)) ++count;
    }
    return count;
}

void AREA::RebuildTriggerShape()
{
    if (!trigger) return;
    trigger->ClearPoints();
    for (AREA_POINT* corner : corners) {
        if (!corner) continue;
        const Vector3 p = corner->GetPosition();
        // The shape lies in the x-z plane; corner heights play no part.
        trigger->AddPoint(p.x, p.z);
    }
    trigger->ComputeBounds();
    cornersChanged = false;
}

// ---------------------------------------------------------------- developer-object operations

void AREA::Update()
{
    if (actionFile_ && !trigger) {
        // LoadAction resets actionFile_ before it reads its argument, so it must get a copy, not a
        // pointer into that string.
        const std::string file = *actionFile_;
        LoadAction(file.c_str());
    }
    CreatePoints(1, 50.0f);
}

void AREA::UpdateFrame()
{
    if (!trigger) return;
    // Rebuilding comes first so that the trigger tests against the current corners.
    if (cornersChanged) RebuildTriggerShape();
    trigger->Update(location, ownerModel, true);
}

void AREA::RenderShape()
{
    if (corners.empty() || !renderDevice) return;
    renderDevice->SetTexture(0, 0);
    // Corner positions are in world space, so the lines are drawn without the model's transform,
    // which is set again at the end.
    renderDevice->SetWorld(Matrix43());
    const int n = CornerCount();
    for (int i = 1; i <= n; ++i) {
        const AREA_POINT* a = corners[static_cast<std::size_t>(i - 1)];
        // The modulo closes the outline: with 4 corners, i = 4 joins corner 3 to corner 0.
        const AREA_POINT* b = corners[static_cast<std::size_t>(i % n)];
        if (!a || !b) continue;
        const Vector3 pa = a->GetPosition(), pb = b->GetPosition();
        for (float raise : {-9.0f, 0.0f, 9.0f, 160.0f})
            DrawPrimLine(pa + Vector3(0.0f, raise, 0.0f), pb + Vector3(0.0f, raise, 0.0f), kOutlineColour);
    }
    if (ownerModel) renderDevice->SetWorld(ownerModel->GetTransform());
}

void AREA::SetName(const char* name)
{
    BASE_OBJECT::SetName(name);
    RenamePoints(0);
}

void AREA::OnMoved()
{
    const Vector3 now = GetPosition();
    const Vector3 delta = now - lastPosition;
    // Updated even when the corners stay behind, so a later move does not add the skipped distance
    // to them.
    lastPosition = now;
    // With Alt held and a selection state of 0, the area moves without its corners.
    if (keyboard.IsDown(Keyboard::kAlt) && GetSelectionState() == 0) return;
    for (AREA_POINT* corner : corners) {
        if (!corner) continue;
        corner->SetPosition(corner->GetPosition() + delta);
        if (corner->ownerModel) corner->ownerModel->moveY += delta.y;
    }
    cornersChanged = true;
}

void AREA::OnTurned()
{
    const Vector3 old = lastDirection;
    lastDirection = GetDirection();
    const float angle = DirectionToAngle(lastDirection) - DirectionToAngle(old);
    // Turns the corners by the change in angle since the last turn, around the position last
    // recorded, so the outline keeps its form.
    for (AREA_POINT* corner : corners)
        if (corner) corner->SetPosition(RotatePointY(corner->GetPosition(), angle, lastPosition));
    cornersChanged = true;
}

void AREA::Detach()
{
    // Forgets the corners without destroying them, unlike DeletePoints.
    corners.clear();
    cornerIds.clear();
    location = nullptr;
}

void AREA::CollectLinkedObjects(std::vector<SceneObject*>& list)
{
    for (AREA_POINT* corner : corners)
        if (corner && corner->ownerModel) list.push_back(corner->ownerModel);
}

void AREA::ResetRuntime()
{
    if (trigger) trigger->ClearInside();
}

void AREA::Activate(int value, bool /*restoring*/)
{
    if (value != 0 && trigger) trigger->Update(location, ownerModel, false);
}

void AREA::CopyFrom(const BASE_OBJECT& other)
{
    BASE_OBJECT::CopyFrom(other);
    const auto* source = dynamic_cast<const AREA*>(&other);
    if (!source || !other.HasType(kArea)) return;
    Cleanup();
    if (source->pointFile_) pointFile_ = *source->pointFile_;
    if (source->actionFile_) actionFile_ = *source->actionFile_;
    // With the action file copied and no trigger, the next Update loads a trigger for this area.
    // Corners are not copied here; a copied corner links itself in AREA_POINT::CopyFrom.
    trigger = nullptr;
    lastPosition = source->GetPosition();
    cornersChanged = true;
}

void AREA::WriteProperties(Stream& file)
{
    BASE_OBJECT::WriteProperties(file);
    if (pointFile_) file.WriteText(FormatText("  (pointFileName %s)\n", ParconQuote(*pointFile_).c_str()).c_str());
    if (actionFile_) file.WriteText(FormatText("  (actionFileName %s)\n", ParconQuote(*actionFile_).c_str()).c_str());
    std::string points = "  (points";
    for (const AREA_POINT* corner : corners)
        if (corner && corner->ownerModel) points += FormatText(" %d", corner->ownerModel->id);
    file.WriteText((points + ")\n").c_str());
}

bool AREA::ReadProperty(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (std::strcmp(key, "pointFileName") == 0) {
        const char* name = record.NextString();
        pointFile_ = std::string(name ? name : "");
        return true;
    }
    if (std::strcmp(key, "actionFileName") == 0) {
        LoadAction(record.NextString());
        return true;
    }
    if (std::strcmp(key, "points") == 0) {
        // A new list replaces the old corners; the ids just wait in cornerIds until ResolvePoints.
        DeletePoints();
        while (record.HasNext()) cornerIds.push_back(record.NextInt());
        return true;
    }
    return BASE_OBJECT::ReadProperty(record);
}

// ---------------------------------------------------------------- AREA_POINT

AREA_POINT::~AREA_POINT()
{
    AREA* outline = area;
    area = nullptr;
    // Corners destroyed by DeletePoints leave here, since their area was cleared beforehand.
    if (!outline) return;
    outline->RemovePoint(this);
    // An outline without corners is gone with its last corner.
    if (outline->corners.empty()) DestroyDevObject(outline);
}

SceneObject* AREA_POINT::GetSelectionRoot()
{
    // Selecting a corner stands for selecting its whole area; a corner without one answers with
    // its own model.
    if (area && area->ownerModel) return area->ownerModel;
    return ownerModel;
}

int AREA_POINT::GetSelectionState() const
{
    const int state = area ? area->GetSelectionState() : 0;
    return state != 0 ? state : BASE_OBJECT::GetSelectionState();
}

void AREA_POINT::CopyFrom(const BASE_OBJECT& other)
{
    BASE_OBJECT::CopyFrom(other);
    const auto* source = dynamic_cast<const AREA_POINT*>(&other);
    // The copy joins the source's area right behind the source: copying corner 1 makes the copy
    // corner 2 and shifts the later ones up.
    if (source && source->area) source->area->InsertPointAfter(this, source);
}
