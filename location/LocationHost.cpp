/*
 * Loads locations, keeps them in one list sorted by path key, and decides which is active and when
 * the others go. A load runs in a fixed order: read the file, join the list, activate, age the
 * rest, ask for a timer reset. Except while a location is being read or a replaced copy waits to
 * be left, active_ points at an object that loaded_ owns, so steps that move ownership keep the
 * object alive until active_ has let go of it.
 */
#include "location/LocationHost.h"

#include <algorithm>

#include "core/base/Exception.h"
#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/GameFlowPort.h"
#include "core/script/EngineBusy.h"
#include "graphics/Background.h"
#include "location/Location.h"
#include "location/LocationPath.h"
#include "scene/Teleport.h"

namespace {

LocationHost& DefaultHost()
{
    static LocationHost host;
    return host;
}

// The key a location is listed by: its path's, empty for one made in memory.
std::string KeyOf(const Location& location)
{
    return location.filePath ? LocationKey(*location.filePath) : std::string();
}

} // namespace

LocationHost::LocationHost() = default;

LocationHost::~LocationHost() { UnloadEveryLocation(); }

// ================================================================ the scripts' requests

Location* LocationHost::CreateNewLocation(const char* path, int a, int b)
{
    auto location = std::make_unique<Location>();
    Location* previous = active_;
    active_ = location.get(); // the location is the current one while it loads
    try {
        location->Load(path, a, b);
    } catch (...) {
        active_ = previous;
        throw;
    }
    // Puts the previous location back before the new one is activated: with active_ already equal
    // to result, Activate would return at once, and neither Leave nor Enter would run.
    active_ = previous;
    Location* result = location.get();
    // A copy of the same key goes once the new one is entered (left first when it was active).
    const std::unique_ptr<Location> replaced = InsertLoadedLocation(std::move(location));
    Activate(result);
    AgeLocations();
    RequestTimerReset();
    return result;
}

Location* LocationHost::ReloadLocation(const char* path, int a, int b)
{
    return LoadInPlaceOfActive(path, [this, path, a, b] { return CreateNewLocation(path, a, b); });
}

void LocationHost::FreeAll()
{
    Activate(nullptr);
    UnloadEveryLocation();
}

bool LocationHost::ReadsWhole(const ParconNode* root, const char* path, int forcedW, int forcedH, std::string* why)
{
    auto location = std::make_unique<Location>();
    Location* previous = active_;
    active_ = location.get();
    try {
        location->ReadAside(root, path, forcedW, forcedH);
    } catch (const Exception& e) {
        active_ = previous;
        if (!IsFileFault(e)) throw;
        if (why) *why = "Location file \"" + std::string(path ? path : "") + "\" refused: " + e.Message();
        return false;
    } catch (...) {
        active_ = previous;
        throw;
    }
    active_ = previous;
    return true;
}

void LocationHost::Activate(Location* location)
{
    if (location == active_) return;
    if (active_) LeaveActiveLocation();
    active_ = location;
    RecomputeActiveIndex();
    if (!active_) return;
    // Set only after the old location is left, as leaving resets the colour to 0.
    background.clearColor = active_->environment.bkgColor;
    active_->Enter();
}

// ================================================================ the loaded locations

Location* LocationHost::LoadedAt(int index) const
{
    if (index < 0 || index >= LoadedCount()) return nullptr;
    return loaded_[static_cast<std::size_t>(index)].get();
}

Location* LocationHost::FindLoadedLocation(const char* fileKey, int* index) const
{
    const std::string key = LocationKey(fileKey ? fileKey : "");
    // With keys "", "a" and "c" listed, "b" gives index 2, the place where inserting it keeps the
    // order.
    const auto at = std::lower_bound(loaded_.begin(), loaded_.end(), key,
                                     [](const auto& l, const std::string& k) { return KeyOf(*l) < k; });
    if (index) *index = static_cast<int>(at - loaded_.begin());
    // The null test matters because a null path was searched as the empty key, which a location
    // without a file would match.
    if (!fileKey || at == loaded_.end() || KeyOf(**at) != key) return nullptr;
    return at->get();
}

std::unique_ptr<Location> LocationHost::InsertLoadedLocation(std::unique_ptr<Location> location)
{
    std::unique_ptr<Location> replaced;
    int index = 0;
    const bool keyed = location->filePath.has_value();
    // A location without a file searches with "" and may find another such one; testing keyed
    // keeps both, and the new one goes in at index 0.
    if (Location* copy = FindLoadedLocation(keyed ? location->filePath->c_str() : "", &index); copy && keyed) {
        replaced = std::move(loaded_[static_cast<std::size_t>(index)]);
        // Counters are filed by address, so the copy's must go, or a later location allocated
        // there could inherit it.
        keep_.erase(copy);
        loaded_[static_cast<std::size_t>(index)] = std::move(location);
    } else {
        loaded_.insert(loaded_.begin() + index, std::move(location));
    }
    keep_[loaded_[static_cast<std::size_t>(index)].get()] = kKeepCount;
    RecomputeActiveIndex();
    return replaced;
}

int LocationHost::IndexOf(const Location* location) const
{
    for (std::size_t i = 0; i < loaded_.size(); ++i)
        if (loaded_[i].get() == location) return static_cast<int>(i);
    return -1;
}

void LocationHost::RecomputeActiveIndex() { activeIndex_ = active_ ? IndexOf(active_) : -1; }

void LocationHost::RemoveLocation(int index)
{
    if (index < 0 || index >= LoadedCount()) return;
    // Out of the list but still owned here, so the location lives through its Leave while
    // FindLoadedLocation no longer returns it.
    std::unique_ptr<Location> location = std::move(loaded_[static_cast<std::size_t>(index)]);
    loaded_.erase(loaded_.begin() + index);
    keep_.erase(location.get());
    if (location.get() == active_) LeaveActiveLocation();
    // The index follows the active location (also when one before it went).
    RecomputeActiveIndex();
    location.reset();
}

void LocationHost::RemoveLocationObject(Location* location) { RemoveLocation(IndexOf(location)); }

void LocationHost::LeaveActiveLocation()
{
    if (!active_) return;
    {
        // Leaving ends its teleports and tells its objects (the scripts run).
        const EngineBusy leaving;
        EndBusyTeleports(*active_);
        active_->Leave();
    }
    active_ = nullptr;
    activeIndex_ = -1;
    background.clearColor = 0;
}

void LocationHost::EndBusyTeleports(Location& location)
{
    std::vector<BASE_OBJECT*> teleports;
    location.CollectDevObjects(BASE_OBJECT::kTeleport, teleports);
    for (BASE_OBJECT* object : teleports) {
        auto* teleport = dynamic_cast<TELEPORT*>(object);
        if (teleport && teleport->IsBusy()) teleport->End();
    }
}

void LocationHost::AgeLocations()
{
    for (int i = 0; i < LoadedCount();) {
        Location* location = LoadedAt(i);
        if (location == active_ || location->persistent) {
            ++i;
            continue;
        }
        // The load that leaves a location takes its counter from 2 to 1 and it stays; the next
        // load reaches 0 and unloads it. A missing counter starts at kKeepCount.
        int& keep = keep_.try_emplace(location, kKeepCount).first->second;
        if (--keep > 0) {
            ++i;
            continue;
        }
        // The index stays put, since the next location has moved into this place.
        RemoveLocation(i);
    }
}

void LocationHost::SetKeepCount(const Location* location, int count)
{
    if (location) keep_[location] = count;
}

Location* LocationHost::LoadInPlaceOfActive(const char* path, const std::function<Location*()>& load)
{
    Location* old = active_;
    if (!old) return load();
    // Of the same key, the new location replaces the old one as it joins the list.
    const bool replaced = old->filePath && SameLocation(old->filePath->c_str(), path);
    const bool persistent = old->persistent;
    // Persistence shields the old location from the AgeLocations call inside load. Only a failed
    // load puts the flag back, as after a good one the old location is replaced or removed.
    old->persistent = true;
    Location* made = nullptr;
    try {
        made = load();
    } catch (...) {
        old->persistent = persistent;
        throw;
    }
    // A replaced location was already destroyed inside load, so old must not be used then; that is
    // why the keys were compared before loading.
    if (!replaced) RemoveLocationObject(old);
    return made;
}

void LocationHost::UnloadEveryLocation()
{
    active_ = nullptr;
    activeIndex_ = -1;
    loaded_.clear();
    keep_.clear();
}

// ================================================================ the frame

void LocationHost::Update()
{
    if (timerResetRequested_) {
        timerResetRequested_ = false;
        ResetFrameTimer();
    }
    if (active_) active_->Update();
}

LightManager* LocationHost::Lights()
{
    // Init waits for a render device; until one exists callers get null, and once done it is not
    // repeated.
    if (!lightsReady_ && renderDevice) {
        lights_.Init();
        lightsReady_ = true;
    }
    return lightsReady_ ? &lights_ : nullptr;
}

LocationHost& GetLocationHost()
{
    // Asked anew at every call, so callers move to the game's host once the port gives one;
    // locations in the default host's list do not move with them.
    LocationHost* game = ports::GameFlow().Host();
    return game ? *game : DefaultHost();
}
