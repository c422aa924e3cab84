/*
 * Ties a developer object to the model that owns it: name, position and direction are read from
 * that model, and the base setters do nothing without one. AttachToLocation builds the pair,
 * DestroyDevObject removes it through the model, and the destructor only detaches. CreateDevObject
 * maps class names to objects, and ReadProperties hands each key list of a block to the virtual
 * ReadProperty. Automatic names go through MakeUniqueName, which asks the location for a free
 * number; RenameCopy chooses the base and the first number to try.
 */
#include "scene/BaseObject.h"

#include <cctype>
#include <cstring>

#include "core/base/Keyboard.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "scene/Area.h"
#include "scene/DevModel.h"
#include "scene/FxPoint.h"
#include "scene/LightPoint.h"
#include "scene/MouseAction.h"
#include "scene/PathCleaner.h"
#include "scene/Point.h"
#include "scene/ScriptEventHandler.h"
#include "scene/SoundPoint.h"
#include "scene/Teleport.h"

BASE_OBJECT::BASE_OBJECT() = default;

BASE_OBJECT::~BASE_OBJECT()
{
    // The owner model owns this object: when it is deleted by other means (a class Init that
    // failed, a test), the owner only forgets it.
    if (ownerModel) ownerModel->ReleaseDevObject().release();
}

std::unique_ptr<BASE_OBJECT> BASE_OBJECT::Clone() const
{
    std::unique_ptr<BASE_OBJECT> copy = NewSame();
    // The base CopyFrom takes over the type bits alone, so the copy has no owner, location or id
    // until an override or the caller sets them.
    copy->CopyFrom(*this);
    return copy;
}

void BASE_OBJECT::ReadProperties(const ParconNode& block)
{
    for (std::size_t i = 1; i < block.Count(); ++i) {
        const ParconNode* item = block.At(i);
        if (!item->IsList()) continue;
        ParconCursor record(item, 0);
        ReadProperty(record);
    }
}

void BASE_OBJECT::AttachToLocation(const char* modelFile)
{
    std::unique_ptr<BASE_OBJECT> self;
    if (DEV_MODEL* old = ownerModel) {
        // The object must leave the old model before that model is deleted, or it would be deleted
        // along with it in the middle of this call.
        self = old->ReleaseDevObject();
        SceneLocation* from = old->owner;
        bool removed = from && from->RemoveSceneObject(old->id, true);
        // The old model may be listed in the object's own location rather than in its recorded
        // owner; if neither list holds it, it is deleted directly.
        if (!removed && location && location != from) removed = location->RemoveSceneObject(old->id, true);
        if (!removed) delete old;
    }
    auto model = std::make_unique<DEV_MODEL>();
    model->shown = false;
    model->SetMesh(modelFile);
    DEV_MODEL* raw = model.get();
    if (self)
        raw->SetDevObject(std::move(self));
    else
        raw->SetDevObject(std::unique_ptr<BASE_OBJECT>(this));
    if (location) {
        location->AddSceneObject(raw); // the location owns the model from here on
        model.release();
    } else {
        model.release(); // no location: the caller owns the model (ownerModel)
    }
}

void BASE_OBJECT::RenderOverlay()
{
    const char* name = GetName();
    if (!name || !ownerModel) return;
    const bool selected = ownerModel->owner && ownerModel->owner->SelectedObject() == ownerModel;
    if (!selected && !keyboard.IsDown(Keyboard::kAlt)) return;
    // The name is passed as an argument, not as the format, so a percent sign in it is drawn
    // literally.
    DrawTextf(ports::Graphics().SmallFont(), ownerModel->screenPosition, 0.45f, 0.45f, 0.0f, 0xFFFFFFFFu, "%s", name);
}

void BASE_OBJECT::SetName(const char* name)
{
    if (ownerModel) ownerModel->SetName(name);
}

const char* BASE_OBJECT::GetName() const { return ownerModel ? ownerModel->Name() : nullptr; }

Vector3 BASE_OBJECT::GetPosition() const { return ownerModel ? ownerModel->position : Vector3(); }

void BASE_OBJECT::SetPosition(const Vector3& p)
{
    if (!ownerModel) return;
    ownerModel->position = p;
    ownerModel->InvalidateTransform();
}

Vector3 BASE_OBJECT::GetDirection() const { return ownerModel ? ownerModel->direction : Vector3(0.0f, 0.0f, -1.0f); }

bool BASE_OBJECT::IsVisible() const { return ownerModel && ownerModel->visible; }

void BASE_OBJECT::MakeUniqueName(const char* prefix, int first)
{
    std::string base = prefix ? prefix : "";
    if (base.size() > kMaxPrefix) base.resize(kMaxPrefix);
    if (!location) {
        SetName(base.c_str());
        return;
    }
    // Numbers from first to the top, then from 1: a copy of "lamp_1234567" still gets a name of
    // its own.
    const int start = first >= 1 && first <= kMaxNameNumber ? first : 1;
    const std::string name = location->FirstFreeDevName(base, start);
    // An empty result means no name was found, and the object keeps its current one.
    if (!name.empty()) location->RenameDevObject(this, name.c_str());
}

std::string DevObjectName(const std::string& base, int n)
{
    const std::string number = std::to_string(n);
    // Number 12345 leaves room for 30 characters, so a 31-character base loses its last one. The
    // comparison keeps the unsigned subtraction from wrapping.
    const std::size_t room = BASE_OBJECT::kMaxAutoName > number.size() ? BASE_OBJECT::kMaxAutoName - number.size() : 0;
    return base.substr(0, std::min(base.size(), room)) + number;
}

void BASE_OBJECT::RenameCopy()
{
    const char* name = GetName();
    if (!name || !*name) {
        AutoName();
        return;
    }
    const std::string text = name;
    // What follows the last underscore decides: "lamp" tries "lamp_2" first, "lamp_3" tries
    // "lamp_4", and "lamp_red" tries "lamp_red_1".
    const std::size_t underscore = text.rfind('_');
    if (underscore == std::string::npos) {
        MakeUniqueName((text + "_").c_str(), 2);
        return;
    }
    const std::string tail = text.substr(underscore + 1);
    std::size_t digits = 0;
    while (digits < tail.size() && digits < 7 && std::isdigit(static_cast<unsigned char>(tail[digits]))) ++digits;
    // Seven digits are enough to count as a number even if more text follows, and the limit keeps
    // stoi within int. "lamp_12a" stops at two digits with text left over, so it is not numbered
    // and becomes "lamp_12a_1".
    const bool numbered = digits > 0 && (digits == tail.size() || digits == 7);
    if (numbered) {
        MakeUniqueName(text.substr(0, underscore + 1).c_str(), std::stoi(tail.substr(0, digits)) + 1);
        return;
    }
    MakeUniqueName((text + "_").c_str(), 1);
}

void BASE_OBJECT::EditProperties()
{
    const char* callback = PropertyCallback();
    if (!callback) return;
    CallScriptFunctionNamed(callback, NumberTextArguments(devId, GetName()));
}

void BASE_OBJECT::WriteProperties(Stream& file) { file.WriteText(FormatText("  (id %d)\n", devId).c_str()); }

bool BASE_OBJECT::ReadProperty(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (std::strcmp(key, "id") == 0) {
        devId = record.NextInt();
        return true;
    }
    if (std::strcmp(key, "name") == 0) {
        const char* name = record.NextString();
        // With a location the rename goes through it, as in MakeUniqueName; otherwise the base
        // SetName passes the name to the owner model, and without an owner it is dropped.
        if (location)
            location->RenameDevObject(this, name);
        else
            SetName(name);
        return true;
    }
    return false;
}

SceneObject* BASE_OBJECT::GetSelectionRoot() { return ownerModel; }

// The qualified call bypasses virtual dispatch: the owner forwards most operations to this object,
// so a virtual call could come straight back here.
int BASE_OBJECT::GetSelectionState() const { return ownerModel ? ownerModel->SceneObject::GetSelectionState() : 0; }

// ---------------------------------------------------------------- factory and deletion

std::unique_ptr<BASE_OBJECT> CreateDevObject(const char* className)
{
    if (!className) return nullptr;
    // The null test above must come first, since a std::string cannot be built from null.
    const std::string n = className;
    if (n == "BASE_OBJECT") return std::make_unique<BASE_OBJECT>();
    if (n == "POINT") return std::make_unique<POINT>();
    if (n == "SOUND_POINT") return std::make_unique<SOUND_POINT>();
    if (n == "LIGHT_POINT") return std::make_unique<LIGHT_POINT>();
    if (n == "AREA") return std::make_unique<AREA>();
    if (n == "AREA_POINT") return std::make_unique<AREA_POINT>();
    if (n == "TELEPORT") return std::make_unique<TELEPORT>();
    if (n == "MOUSE_ACTION") return std::make_unique<MOUSE_ACTION>();
    if (n == "FX_POINT") return std::make_unique<FX_POINT>();
    if (n == "PATH_CLEANER") return std::make_unique<PATH_CLEANER>();
    return nullptr;
}

void DestroyDevObject(BASE_OBJECT* object)
{
    if (!object) return;
    DEV_MODEL* model = object->ownerModel;
    // Direct deletion is only for objects without an owner; with one, the destructor would merely
    // detach and leave the model behind.
    if (!model) {
        delete object;
        return;
    }
    SceneLocation* where = model->owner ? model->owner : object->location;
    // After a successful removal both the model and its object are gone, so neither may be touched
    // again.
    if (where && where->RemoveSceneObject(model->id, true)) return;
    delete model; // deletes the object it owns
}
