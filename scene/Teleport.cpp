/*
 * Runs a trip from one teleport to another as steps that scripts drive through hooks. Start or
 * TeleportActor notes the traveller's id and the destination and runs phase 2; Do then asks the
 * game flow for the travel and ends the departure. Phase 4 places the traveller at the receiving
 * pad. End clears the trip through Reset and then calls onEnd. The busy bits in state refuse a new
 * start while a phase is under way, and hooks may run inside most of these steps, so members are
 * set before the hook that depends on them.
 */
#include "scene/Teleport.h"

#include <cstring>

#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "core/engine/ObjectsPort.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "scene/ActorsPort.h"
#include "scene/DefinitionFile.h"
#include "scene/DevModel.h"
#include "scene/Object.h"

namespace {

bool IsKey(const ParconNode* list, const char* key) { return list->Name() && std::strcmp(list->Name(), key) == 0; }

} // namespace

void TELEPORT::Init(const char* modelFile, const char* definitionFile)
{
    AttachToLocation(modelFile);
    LoadDefinition(definitionFile, true);
}

void TELEPORT::LoadDefinition(const char* file, bool rename)
{
    if (!file) return;
    definition_ = std::string(file);
    if (rename) MakeUniqueName(("tel_" + PathFileName(file, false) + "_").c_str(), 1);
    // Entries take effect in file order. The active entry calls onUpdateActive at once, so that
    // hook is reached only if its own entry came earlier; it goes through SetActiveFlag, which
    // does not report the location as available.
    ReadDefinitionLists(file, true, "Teleport definition", [this](const ParconNode& item) {
        ParconCursor c(&item, 0);
        if (IsKey(&item, "onIn"))
            onIn.SetFunction(c.NextString());
        else if (IsKey(&item, "onOut"))
            onOut.SetFunction(c.NextString());
        else if (IsKey(&item, "onEnd"))
            onEnd.SetFunction(c.NextString());
        else if (IsKey(&item, "onUpdateActive"))
            onUpdateActive.SetFunction(c.NextString());
        else if (IsKey(&item, "onStart"))
            onStart.SetFunction(c.NextString());
        else if (IsKey(&item, "active"))
            SetActiveFlag(c.NextInt() != 0);
        else if (IsKey(&item, "quick"))
            quick = c.NextInt() != 0;
    });
}

void TELEPORT::SetDest(const char* name)
{
    if (name && *name)
        dest_ = std::string(name);
    else
        dest_.reset();
}

void TELEPORT::SetTravelDest(const char* name)
{
    if (name)
        travelDest_ = std::string(name);
    else
        travelDest_.reset();
}

SceneLocation* TELEPORT::Where() const
{
    if (location) return location;
    return ownerModel ? ownerModel->owner : nullptr;
}

void TELEPORT::ReportAvailable() { ports::GameFlow().AddAvailableFromLocation(Where()); }

Object* TELEPORT::Traveller() const
{
    SceneLocation* where = Where();
    // Looked up anew on each call, so an actor removed meanwhile gives null and not a stale
    // pointer.
    return actorId != 0 && where ? where->FindGameObject(actorId) : nullptr;
}

bool TELEPORT::CallActorHook(ScriptEventHandler& hook)
{
    // With owner model 12 and actor 7 the script gets (12, 7); without a model the first number is
    // -1, and without an actor the second is nil.
    return hook.Call(NumberArguments(ownerModel ? ownerModel->id : -1,
                                     actorId != 0 ? std::optional<double>(actorId) : std::nullopt));
}

bool TELEPORT::CallStateHook(ScriptEventHandler& hook)
{
    return hook.Call(NumberArguments(devId, IsActive() ? std::optional<double>(1) : std::nullopt));
}

void TELEPORT::SetActiveFlag(bool flag)
{
    if (flag)
        state |= kActive;
    else
        state &= ~kActive;
    // Called even when the flag did not change; the busy bits are left as they were.
    CallStateHook(onUpdateActive);
}

void TELEPORT::SetActive(bool flag)
{
    SetActiveFlag(flag);
    if (flag && !dest_) ReportAvailable();
}

bool TELEPORT::Start(Object* who)
{
    if (IsBusy()) return false;
    const std::int32_t id = who ? who->scriptId : 0;
    const std::int32_t previous = actorId;
    // Set just for the onStart hook, which reads the id from actorId, and put back after it. If
    // that function runs, it replaces the whole built-in start below.
    actorId = id;
    const bool scripted = CallActorHook(onStart);
    actorId = previous;
    if (scripted) return true;
    if (!IsActive()) SetActive(true);
    // A hook may have removed the actor: it is held until this step is over, and then gone.
    ports::Actors().WalkTo(who, GetPosition(), 0.2f, false);
    actorId = id;
    if (dest_) {
        // A copy, because RunPhase can run hooks while it still needs the text, and dest_ might
        // change under the pointer.
        const std::string destination = *dest_;
        SetTravelDest(destination.c_str());
        RunPhase(2, destination.c_str());
        return true;
    }
    // Without a fixed destination no phase runs yet; the traveller's id is already noted when the
    // window opens.
    ports::Gui().OpenTeleportWindow(this, who);
    return true;
}

bool TELEPORT::TeleportActor(Object* who)
{
    // Unlike Start, this skips onStart and the walk to the pad, and it refuses a pad without a
    // fixed destination.
    if (IsBusy() || !dest_) return false;
    if (!IsActive()) SetActive(true);
    actorId = who ? who->scriptId : 0;
    const std::string destination = *dest_;
    SetTravelDest(destination.c_str());
    RunPhase(2, destination.c_str());
    return true;
}

bool TELEPORT::RunPhase(int phase, const char* destination)
{
    if (!IsActive()) SetActive(true);
    Vector3 alert = GetPosition();
    float size = 120.0f;
    if (destination) {
        Vector3 d = GetDirection();
        // Flattened so that the alert point moves only horizontally. A pad at the origin facing
        // (0, 0, 1) alerts around (0, 0, -80) with size 200; without a destination the centre is
        // the pad itself and the size 120.
        d.y = 0.0f;
        d.NormalizeSafe();
        alert -= d * 80.0f;
        size = 200.0f;
    }
    SceneLocation* where = Where();
    if (where) where->AlertActorsNear(alert, size, 0x400u, 0.3f, 0.0f);
    if (phase == 2) {
        if (!destination) return false;
        SetTravelDest(destination);
        if (!CallActorHook(onIn)) {
            // No script carries out the phase, so the busy bits are dropped; otherwise the pad
            // would refuse later starts.
            state = kActive;
            return false;
        }
    } else if (phase == 4) {
        // A traveller removed on the way is skipped, and the camera turn and onOut still follow.
        if (Object* traveller = Traveller()) {
            ObjectsPort& objects = ports::Objects();
            objects.SetPosition(traveller, GetPosition());
            objects.SetDirection(traveller, GetDirection());
            objects.SetAlpha(traveller, 1.0f);
        }
        if (location) location->TurnCamera(-GetDirection(), GetPosition() + Vector3(0.0f, 50.0f, 0.0f));
        if (!CallActorHook(onOut)) {
            state = kActive;
            return false;
        }
    } else {
        return false;
    }
    // The phase number is also its state bit: an active pad goes from 0x1 to 0x3 in phase 2 and to
    // 0x5 in phase 4.
    state |= static_cast<std::uint32_t>(phase);
    return true;
}

void TELEPORT::Do()
{
    // A traveller found but no longer living calls off the trip and is faded to alpha 1. One that
    // is gone gives null and does not stop the travel.
    if (Object* traveller = Traveller(); traveller && !ports::Objects().IsLiving(traveller)) {
        ports::Objects().FadeAlpha(traveller, 1.0f, 0.4f);
        End();
        return;
    }
    // Requested before End, because Reset sets actorId to 0.
    if (travelDest_) ports::GameFlow().RequestTravelFromTeleport(this);
    End();
}

void TELEPORT::Reset()
{
    // Runs only after an arrival, and before the state is cleared, so the callback still sees a
    // busy pad. After a departure it stays installed.
    if (state & kArriving) RunCallback();
    state = kActive;
    actorId = 0;
}

void TELEPORT::End()
{
    Reset();
    // After Reset the script finds a pad that is free and active, so its second argument is 1.
    CallStateHook(onEnd);
}

void TELEPORT::EndIfRunning()
{
    if (IsBusy()) End();
}

void TELEPORT::RunCallback()
{
    Callback callback = std::move(callback_);
    // A moved-from function has no specified content. Emptying the member before the call makes
    // the callback run once and lets it install a new one.
    callback_ = nullptr;
    if (callback) callback(*this);
}

void TELEPORT::UpdateFrame()
{
    if (!endPending) return;
    endPending = false;
    End();
}

std::unique_ptr<SceneObjectState> TELEPORT::CreateStateRecord()
{
    return std::make_unique<SceneObjectState>(SceneObjectState::kTeleport);
}

void TELEPORT::SaveState(SceneObjectState& record)
{
    record.active = IsActive();
    record.running = IsBusy();
}

void TELEPORT::RestoreState(const SceneObjectState& record)
{
    SetActive(record.active);
    // The phase itself is not restored: a trip that was running when saved is ended on the next
    // UpdateFrame, which also calls onEnd.
    endPending = record.running;
}

void TELEPORT::Activate(int /*value*/, bool restoring)
{
    // The flag is not changed here; an active pad is only announced again, and not during a
    // restore.
    if (restoring) return;
    if (IsActive() && !dest_) ReportAvailable();
    CallStateHook(onUpdateActive);
}

void TELEPORT::CopyFrom(const BASE_OBJECT& other)
{
    BASE_OBJECT::CopyFrom(other);
    const auto* source = dynamic_cast<const TELEPORT*>(&other);
    if (!source || !other.HasType(kTeleport)) return;
    definition_ = source->definition_;
    dest_ = source->dest_;
    onIn.SetFunction(source->onIn.Function());
    onOut.SetFunction(source->onOut.Function());
    onEnd.SetFunction(source->onEnd.Function());
    onUpdateActive.SetFunction(source->onUpdateActive.Function());
    // Takes just the active bit and keeps its own busy bits, without calling a hook: own 0x2 and
    // source 0x5 give 0x3.
    state = (state & ~kActive) | (source->state & kActive);
}

void TELEPORT::WriteProperties(Stream& file)
{
    BASE_OBJECT::WriteProperties(file);
    // The order matters when read back: fileName loads the definition, whose active and quick
    // values the later keys override, and destName must precede active, or SetActive would report
    // a pad with a fixed destination as available.
    if (definition_) file.WriteText(FormatText("  (fileName %s)\n", ParconQuote(*definition_).c_str()).c_str());
    if (dest_) file.WriteText(FormatText("  (destName %s)\n", ParconQuote(*dest_).c_str()).c_str());
    file.WriteText(FormatText("  (active %d)\n", IsActive() ? 1 : 0).c_str());
    file.WriteText(FormatText("  (quick %d)\n", quick ? 1 : 0).c_str());
}

bool TELEPORT::ReadProperty(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (std::strcmp(key, "fileName") == 0) {
        LoadDefinition(record.NextString(), true);
        return true;
    }
    if (std::strcmp(key, "destName") == 0) {
        SetDest(record.NextString());
        return true;
    }
    if (std::strcmp(key, "active") == 0) {
        SetActive(record.NextInt() != 0);
        return true;
    }
    if (std::strcmp(key, "quick") == 0) {
        quick = record.NextInt() != 0;
        return true;
    }
    return BASE_OBJECT::ReadProperty(record);
}
