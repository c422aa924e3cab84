// The least of the game flow that a location needs: the game object's active location, the
// request to restart the frame timer after long work, the game's light manager and the portal's
// group file; and the loaded locations themselves, so that scripts can load, switch and free
// locations before the game flow exists.
//
// The loaded locations are kept here, by one set of rules for both hosts: the list sorted by
// location key (LocationKey, location/LocationPath.h), one location per key (a location loaded
// under a key already loaded replaces that copy), the active one and its index, the keep
// counters and their ageing, removing (the active one is left first) and freeing. The host owns
// the locations in the list.
//
// The game object derives from LocationHost and hands itself out through the game-flow port
// (GameFlowPort::Host); until then a default host does the least work: it loads a location,
// makes it the active one (leaving the previous one, entering the new one), ages the others and
// restarts the frame timer at the next frame. The game makes a location active in its own named
// steps (Game::ActivateLocation) and takes the scripts' loads as requests that run at once or
// wait in its queue (game/RequestQueue.h holds the rule). A location left behind stays loaded
// for one further travel (the default host: one further load) and is unloaded by the second,
// unless it is persistent (scripts that load locations in a loop kept every one of them, about
// 1 MB a load).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/LightManager.h"

class Location;
class LocationSavedState;
class ParconNode;

class LocationHost {
public:
    LocationHost();
    virtual ~LocationHost();
    LocationHost(const LocationHost&) = delete;
    LocationHost& operator=(const LocationHost&) = delete;

    // ---------------------------------------------------------------- the scripts' requests
    // Creates a location, loads it from the file (forced size a x b when not 0), puts it in the
    // list (replacing the copy of its key) and activates it, then ages the others (AgeLocations).
    // A file that cannot be read throws (the parser's fatal error) and keeps nothing of it. The
    // game's host gives null for a request that waits (its file checked now: one that cannot be
    // read throws now), and ages only on a travel.
    virtual Location* CreateNewLocation(const char* path, int a, int b);
    // Loads the file again in place of the active location (null from the game's host for a
    // request that waits, as CreateNewLocation).
    virtual Location* ReloadLocation(const char* path, int a, int b);
    // Leaves and destroys every loaded location (the game's host: frees the game, as a request).
    virtual void FreeAll();
    // Whether the checked text of the location file at path (root) reads whole, also what only
    // its objects' own readers take: it is read into a location of its own that never joins the
    // game (Location::ReadAside), the current location while it reads, as a location loading is.
    // False with the reader's message in *why; other engine errors go on.
    bool ReadsWhole(const ParconNode* root, const char* path, int forcedW, int forcedH, std::string* why);

    // ---------------------------------------------------------------- the loaded locations
    Location* ActiveLocation() const { return active_; }
    const std::vector<std::unique_ptr<Location>>& Loaded() const { return loaded_; }
    int LoadedCount() const { return static_cast<int>(loaded_.size()); }
    // The location at the index; null outside the list.
    Location* LoadedAt(int index) const;
    // The loaded location of that path's key (binary search); *index (when given) is the index
    // found, or where the key would go. Null for a null path or a key not loaded.
    Location* FindLoadedLocation(const char* fileKey, int* index) const;
    // Unloads the location at the index; the active one is left first (its teleports under way
    // end and its objects are told, the engine held busy meanwhile) and none is active after it.
    // An index outside the list does nothing. The active index follows the active location.
    void RemoveLocation(int index);
    // RemoveLocation of that location; one not loaded does nothing.
    void RemoveLocationObject(Location* location);
    // Every loaded location that is neither active nor persistent counts its keep counter down
    // and is unloaded at 0: one left behind stays for one further travel.
    void AgeLocations();
    static constexpr int kKeepCount = 2;
    // A location arrived at is given kKeepCount again.
    void SetKeepCount(const Location* location, int count);

    // ---------------------------------------------------------------- the frame
    // The next frame restarts the frame timer.
    virtual void RequestTimerReset() { timerResetRequested_ = true; }
    // The per-frame work: a requested timer reset, then the active location's update.
    virtual void Update();
    // The light manager the active location registers its lights with.
    virtual LightManager* Lights();
    // The object-group file of the portal (the rules' "portalGroup"); empty: no portal.
    virtual std::string PortalGroupFile() { return std::string(); }

protected:
    // Puts a loaded location in the list at the sorted place of its key, with a fresh keep
    // counter. The copy of the same key already loaded (a location made without a file has no
    // key and replaces none) leaves the list and comes back: the caller activates the new one,
    // which leaves the copy properly when it was the active one, and then lets it go. The active
    // index follows the active location (-1 while that is the copy taken out).
    std::unique_ptr<Location> InsertLoadedLocation(std::unique_ptr<Location> location);
    // The index of that location in the list; -1 when it is not loaded.
    int IndexOf(const Location* location) const;
    // The active index from the active location (-1 without one, or one not in the list).
    void RecomputeActiveIndex();
    // Leaves the active location (below) and keeps none.
    void LeaveActiveLocation();
    // Ends every teleport of the location that is under way.
    static void EndBusyTeleports(Location& location);
    // Loads a location in place of the active one: load makes the new one active; the one active
    // before is then unloaded, unless the new one replaced it (the same key) or none was active.
    // The old location neither ages away nor is lost while the new one loads (a file that cannot
    // be read throws and leaves it as it was).
    Location* LoadInPlaceOfActive(const char* path, const std::function<Location*()>& load);
    // Forgets every loaded location without leaving it (the locations go by their destructors
    // alone).
    void UnloadEveryLocation();

    Location* active_ = nullptr;
    int activeIndex_ = -1;
    std::vector<std::unique_ptr<Location>> loaded_; // sorted by location key, one per key
    std::unordered_map<const Location*, int> keep_; // keep counters of the loaded locations
    bool timerResetRequested_ = false;
    LightManager lights_;
    bool lightsReady_ = false;

private:
    // The default host's activation: the active location is left, the new one takes the clear
    // colour and is entered; null keeps none.
    void Activate(Location* location);
};

// The game's host (GameFlowPort::Host), or the default one above.
LocationHost& GetLocationHost();
// The active location (null when none).
inline Location* ActiveLocation() { return GetLocationHost().ActiveLocation(); }
