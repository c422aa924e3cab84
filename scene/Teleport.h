// `TELEPORT`: a teleporter pad that sends an actor (the hero) to another location and receives
// actors arriving from one, in two phases whose visible part is written in scripts hooked to its
// events; the game travels between the phases. An active teleport without a fixed destination
// makes its location a travel destination that the teleport window offers.
//
// States (bits): 0x1 active, 0x2 departing (phase 2 ran), 0x4 arriving (phase 4 ran); busy is 0x2
// or 0x4. A phase whose hook the scripts do not define does not start: the teleport falls back
// to active.
//
// The traveller is kept by its id in the teleport's location, as the camera keeps its target:
// an actor removed between the phases (a script's RemoveObject, a cleared object list) is simply
// no longer there, and the trip goes on without it. The hooks are callbacks of the scripts
// (core/script/EngineBusy.h): a hook that asks to free the location, the teleport or the
// traveller has that wait until the teleport's step and its callers are done with them.
//
// Definition file (Parcon): (onIn f) (onOut f) (onEnd f) (onUpdateActive f) (onStart f)
// (active 0|1) (quick 0|1). Keys in location files: (fileName "file") (destName "name")
// (active 0|1) (quick 0|1).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "scene/BaseObject.h"
#include "scene/ScriptEventHandler.h"

class Object;

class TELEPORT : public BASE_OBJECT {
public:
    enum : std::uint32_t { kActive = 0x1, kDeparting = 0x2, kArriving = 0x4 };
    using Callback = std::function<void(TELEPORT&)>;

    TELEPORT() { typeBits = kTeleport; }
    ~TELEPORT() override = default;

    void Init(const char* modelFile, const char* definitionFile);
    // Reads the definition (a missing file is the definition parser's fatal error); with rename
    // the teleport is named "tel_<stem>_<n>" (the bare prefix without a location).
    void LoadDefinition(const char* file, bool rename);
    // A null or empty name leaves no destination.
    void SetDest(const char* name);
    void SetTravelDest(const char* name);
    bool IsActive() const { return (state & kActive) != 0; }
    bool IsBusy() const { return (state & (kDeparting | kArriving)) != 0; }
    void SetActiveFlag(bool flag);
    // SetActiveFlag; activating one without destination reports its location as available.
    void SetActive(bool flag);
    bool Start(Object* actor);
    bool TeleportActor(Object* actor);
    bool RunPhase(int phase, const char* destination);
    void Do();
    void End();
    void Reset();
    void EndIfRunning();
    void SetCallback(Callback callback) { callback_ = std::move(callback); }
    bool HasCallback() const { return static_cast<bool>(callback_); }
    void RunCallback();

    void UpdateFrame() override;
    std::unique_ptr<SceneObjectState> CreateStateRecord() override;
    void SaveState(SceneObjectState& record) override;
    void RestoreState(const SceneObjectState& record) override;
    void Activate(int value, bool restoring) override;
    void CopyFrom(const BASE_OBJECT& other) override;
    void WriteProperties(Stream& file) override;
    bool ReadProperty(ParconCursor& record) override;
    const char* GetClassName() const override { return "TELEPORT"; }
    const char* NamePrefix() const override { return "teleport_"; }
    const char* PropertyCallback() const override { return "C_DevTeleportProperties"; }

    const char* DefinitionFile() const { return definition_ ? definition_->c_str() : nullptr; }
    const char* Dest() const { return dest_ ? dest_->c_str() : nullptr; }
    const char* TravelDest() const { return travelDest_ ? travelDest_->c_str() : nullptr; }

    // The traveller: the game object of actorId in the teleport's location; null when none is
    // set or it is gone.
    Object* Traveller() const;

    std::uint32_t state = 0;
    bool quick = false;
    ScriptEventHandler onIn, onOut, onEnd, onUpdateActive, onStart;
    std::int32_t actorId = 0; // the traveller's id (0: none); the phases' hooks get it
    bool endPending = false;

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<TELEPORT>(); }

private:
    // The location the teleport stands in (its own, else its owner model's).
    SceneLocation* Where() const;
    void ReportAvailable();
    // Hooks of the phases: the owner model's id and the actor's id (nil without actor).
    bool CallActorHook(ScriptEventHandler& hook);
    // Hooks of the state: the developer id and 1 while active (nil otherwise).
    bool CallStateHook(ScriptEventHandler& hook);

    std::optional<std::string> definition_;
    std::optional<std::string> dest_;
    std::optional<std::string> travelDest_;
    Callback callback_;
};
