/*
 * Ties a scene model to the developer object it owns through two pointers that must agree:
 * devObject_ here and ownerModel in the object. SetDevObject, ReleaseDevObject and DeleteDevObject
 * keep them in step, and both copying and file reading attach their object through SetDevObject.
 * Where a forwarded call has a model part and an object part, the model part runs first; rendering
 * is the exception and asks the object first. A model without an object is a valid state, so the
 * forwards test for it.
 */
#include "scene/DevModel.h"

#include <cstring>
#include <vector>

#include "core/engine/Display.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"

DEV_MODEL::DEV_MODEL()
{
    // Assign tests this bit before it tries the cast to DEV_MODEL.
    classBits |= kClassDevModel;
    forceAlpha = 255;
    pickable = false;
    placesFreely = true;
    editorScalable = false;
}

DEV_MODEL::~DEV_MODEL() { DEV_MODEL::DeleteDevObject(); }

void DEV_MODEL::SetDevObject(std::unique_ptr<BASE_OBJECT> object)
{
    // The old object goes first, while devObject_ still points at it, so that it also leaves its
    // location's list.
    DeleteDevObject();
    devObject_ = std::move(object);
    if (devObject_) devObject_->ownerModel = this;
}

std::unique_ptr<BASE_OBJECT> DEV_MODEL::ReleaseDevObject()
{
    if (devObject_) devObject_->ownerModel = nullptr;
    // The move leaves devObject_ null. The object is not taken off its location's list here,
    // unlike in DeleteDevObject.
    return std::move(devObject_);
}

void DEV_MODEL::DeleteDevObject()
{
    if (!devObject_) return;
    devObject_->ownerModel = nullptr;
    // The object's own location decides which list it leaves; the model's owner stands in when the
    // object has none.
    SceneLocation* from = devObject_->location ? devObject_->location : owner;
    // The list entry is removed while the object still exists; after the reset the location would
    // hold a dangling pointer.
    if (from) from->RemoveDevObject(devObject_.get(), false);
    devObject_.reset();
}

// ---------------------------------------------------------------- forwards

void DEV_MODEL::Render(int pass, std::uint32_t tint)
{
    if (devObject_) {
        devObject_->BeforeRender(pass, tint);
        // True from the object means it has drawn itself, and the marker mesh is skipped.
        if (devObject_->Render(pass, tint)) return;
    }
    MODEL::Render(pass, tint);
}

void DEV_MODEL::RenderOverlay()
{
    if (devObject_) devObject_->RenderOverlay();
}

void DEV_MODEL::UpdateFrame()
{
    MODEL::UpdateFrame();
    if (!visible || !renderDevice) return;
    Vector3 screen;
    WorldToScreen(GetPosition(), &screen);
    // Flips the vertical axis: with a device height of 600, a projected y of 450 is stored as 150.
    screenPosition.Set(screen.x, static_cast<float>(renderDevice->height) - screen.y, 0.0f);
}

void DEV_MODEL::EditProperties()
{
    if (devObject_) devObject_->EditProperties();
}

void DEV_MODEL::Detach()
{
    SceneObject::Detach();
    if (devObject_) devObject_->Detach();
}

int DEV_MODEL::GetSelectionState() const
{
    return devObject_ ? devObject_->GetSelectionState() : SceneObject::GetSelectionState();
}

std::unique_ptr<SceneObject> DEV_MODEL::Duplicate() const
{
    auto copy = std::make_unique<DEV_MODEL>();
    copy->CopyDevModel(*this);
    return copy;
}

void DEV_MODEL::Assign(const SceneObject& other)
{
    if (other.HasClass(kClassDevModel))
        if (const auto* model = dynamic_cast<const DEV_MODEL*>(&other)) CopyDevModel(*model);
}

void DEV_MODEL::CopyDevModel(const DEV_MODEL& other)
{
    // The model part is copied even when the other model has no object; in that case this model
    // keeps the object it had.
    CopyModel(other);
    if (!other.devObject_) return;
    // The clone is made before SetDevObject deletes the old object, so the source is still intact
    // even if it is this same model.
    SetDevObject(other.devObject_->Clone());
    BASE_OBJECT* d = devObject_.get();
    placesFreely = d->PlacesFreely();
    owner = other.owner;
    // The location is set before RenameCopy and Update run, and the clone joins the location's
    // list last, once it is complete.
    d->location = owner;
    d->RenameCopy();
    d->Update();
    if (owner) owner->AddDevObject(d);
}

void DEV_MODEL::SetPosition(const Vector3& p)
{
    MODEL::SetPosition(p);
    UpdateBounds();
    if (devObject_) devObject_->OnMoved();
}

void DEV_MODEL::SetDirection(const Vector3& d)
{
    direction = d;
    // Set before UpdateBounds, so that the bounds are not taken from a transform of the old
    // direction.
    transformValid = false;
    UpdateMapMarker();
    // UpdateCells is an empty override in this class, so the call has an effect only if a derived
    // class overrides it.
    UpdateCells();
    UpdateBounds();
    if (devObject_) devObject_->OnTurned();
}

bool DEV_MODEL::AcceptGridNode(int x, int z, GridNodeList* list, bool freeFlag, bool fillFlag)
{
    // Without an object the node is accepted, but nothing is added to the list.
    return devObject_ ? devObject_->AcceptGridNode(x, z, list, freeFlag, fillFlag) : true;
}

bool DEV_MODEL::ClearsGroundPath() const { return devObject_ && devObject_->ClearsGroundPath(); }

bool DEV_MODEL::ClearsBridgePath() const { return devObject_ && devObject_->ClearsBridgePath(); }

SceneObject* DEV_MODEL::GetSelectionRoot()
{
    SceneObject* root = devObject_ ? devObject_->GetSelectionRoot() : nullptr;
    return root ? root : this;
}

void DEV_MODEL::CollectLinkedObjects(std::vector<SceneObject*>& list)
{
    if (devObject_) devObject_->CollectLinkedObjects(list);
}

void DEV_MODEL::Activate(int /*value*/, int triggerFlag, bool restoring)
{
    // The incoming value is dropped: the model part gets 0 and the object is not told of it.
    MODEL::Activate(0, triggerFlag, restoring);
    if (devObject_) devObject_->Activate(triggerFlag, restoring);
}

std::unique_ptr<SceneObjectState> DEV_MODEL::CreateStateRecord()
{
    return devObject_ ? devObject_->CreateStateRecord() : nullptr;
}

void DEV_MODEL::SaveState(SceneObjectState& record)
{
    MODEL::SaveState(record);
    if (devObject_) devObject_->SaveState(record);
}

void DEV_MODEL::RestoreState(const SceneObjectState& record)
{
    MODEL::RestoreState(record);
    if (devObject_) devObject_->RestoreState(record);
}

void DEV_MODEL::ResetRuntime()
{
    MODEL::ResetRuntime();
    if (devObject_) devObject_->ResetRuntime();
}

// ---------------------------------------------------------------- file entry

void DEV_MODEL::WriteProperties(Stream& file)
{
    MODEL::WriteProperties(file);
    if (!devObject_) return;
    // The class name written here is the string ReadProperty passes to CreateDevObject, so the two
    // must stay in agreement.
    file.WriteText(FormatText(" (devObj %s\n", devObject_->GetClassName()).c_str());
    devObject_->WriteProperties(file);
    file.WriteText(" )\n");
}

bool DEV_MODEL::ReadProperty(ParconCursor& record, EntryReadContext& context)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key || std::strcmp(key, "devObj") != 0) return MODEL::ReadProperty(record, context);
    // An object block needs a location; without an owner the read reports failure before anything
    // is built.
    if (!owner) return false;
    std::unique_ptr<BASE_OBJECT> object = CreateDevObject(record.NextString());
    if (!object) return true; // an unknown class is consumed and builds nothing
    // A second block replaces the first object, which must not stay in the list of objects read.
    if (devObject_ && context.devObjects) std::erase(*context.devObjects, devObject_.get());
    BASE_OBJECT* d = object.get();
    // The object is linked before its properties are read, so ownerModel is already set during
    // ReadProperties. The raw pointer d stays usable after the move because the model now owns the
    // object.
    SetDevObject(std::move(object));
    placesFreely = d->PlacesFreely();
    d->ReadProperties(*record.List());
    if (context.devObjects) context.devObjects->push_back(d);
    return true;
}
