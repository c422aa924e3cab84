// The least of the game flow that a location needs: the game object's active location, the
// request to restart the frame timer after long work, the game's light manager and the portal's
// group file; and the loaded locations themselves, so that scripts can load, switch and free
// locations before the game flow exists.
//
// The game object derives from LocationHost and hands itself out through the game-flow port
// (GameFlowPort::Host); until then a default host does this least work: it owns the locations it
// loads, keeps one active, enters and leaves them, and restarts the frame timer at the next frame
// when asked. Loading, reloading and freeing locations are what the scripts and the floors below
// ask of the host: the default host does them at once, the game takes them as requests that run
// at once or wait in its queue (game/RequestQueue.h holds the rule). It keeps what the game object
// keeps: a location left behind stays loaded for one further load and is unloaded by the second,
// unless it is persistent (scripts that load locations in a loop kept every one of them, about
// 1 MB a load).
//
// Main thread only.
#pragma once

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

    Location* ActiveLocation() const { return active_; }
    // Makes a loaded location the active one (leaving the previous one, entering the new one);
    // null leaves the current one and keeps none.
    virtual void Activate(Location* location);
    // Creates a location, loads it from the file (forced size a x b when not 0) and activates it,
    // then ages the others (AgeLocations). A file that cannot be read throws (the parser's fatal
    // error) and keeps nothing of it. The game's host gives null for a request that waits (its
    // file checked now: one that cannot be read throws now).
    virtual Location* CreateNewLocation(const char* path, int a, int b);
    // Whether the checked text of the location file at path (root) reads whole, also what only
    // its objects' own readers take: it is read into a location of its own that never joins the
    // game (Location::ReadAside), the current location while it reads, as a location loading is.
    // False with the reader's message in *why; other engine errors go on.
    bool ReadsWhole(const ParconNode* root, const char* path, int forcedW, int forcedH, std::string* why);
    // Loads the file again in place of the active location (null from the game's host for a
    // request that waits, as CreateNewLocation).
    virtual Location* ReloadLocation(const char* path, int a, int b);
    // Leaves and destroys every loaded location (the game's host: frees the game, as a request).
    virtual void FreeAll();
    const std::vector<std::unique_ptr<Location>>& Loaded() const { return loaded_; }

    // The next frame restarts the frame timer.
    virtual void RequestTimerReset() { timerResetRequested_ = true; }
    // The per-frame work: a requested timer reset, then the active location's update.
    virtual void Update();
    // The light manager the active location registers its lights with.
    virtual LightManager* Lights();
    // The object-group file of the portal (the rules' "portalGroup"); empty: no portal.
    virtual std::string PortalGroupFile() { return std::string(); }

    // The location arrived at gets kKeepCount; every other loaded location that is not
    // persistent counts one down and is unloaded at 0.
    virtual void AgeLocations();
    static constexpr int kKeepCount = 2;

protected:
    Location* active_ = nullptr;
    std::vector<std::unique_ptr<Location>> loaded_;
    std::unordered_map<const Location*, int> keep_; // keep counters of the loaded locations
    bool timerResetRequested_ = false;
    LightManager lights_;
    bool lightsReady_ = false;
};

// The game's host (GameFlowPort::Host), or the default one above.
LocationHost& GetLocationHost();
// The active location (null when none).
inline Location* ActiveLocation() { return GetLocationHost().ActiveLocation(); }
