// The game's travels between locations and its portal home.
//
// A travel is only asked for where it starts (a script's _Teleport, a teleport that finished its
// departure, the portal): it is a request of the game's queue (game/RequestQueue.h holds the
// rule), carried out in the game's turn, outside whatever object or script asked, since the
// location change destroys and moves objects. In its turn it goes nowhere when the hero is already
// where it leads; a destination whose file cannot be read is refused with a console line before
// anything is left, and the travellers stay.
//
// The portal: the rules name the village, the developer object of the village where the portal
// stands and the portal's group file (without all three there is no portal). While it is open the
// travel keeps its two ends (game/Portal.h): where it was opened, and the village; they are
// placed in a location whenever it is activated, saved with the game, and the portal closes in the
// game's turn after the hero came back through it.
//
// Part of the game object (game/Game.h), which owns it and carries out the location change.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/math/Matrix.h"

class Game;
class GameState;
class Location;
class PortalRecord;
class RequestQueue;
class TELEPORT;

// A travel the hero is sent on: the location of that file key, arriving at the named developer
// object (none: at the teleport there that leads back, or the origin).
struct TravelRequest {
    std::string destination;
    std::optional<std::string> positionName;
    // A teleport trip: the location it leaves from (the arrival is the teleport aimed back there;
    // none: a teleport without a destination name).
    std::optional<std::string> departure;
    bool quick = false;
};

class GameTravel {
public:
    GameTravel(Game& game, RequestQueue& requests);
    GameTravel(const GameTravel&) = delete;
    GameTravel& operator=(const GameTravel&) = delete;
    ~GameTravel();

    // ---- the requests
    // A travel to the location of that file key, arriving at the named developer object (null:
    // at the matching teleport, or the origin); nothing when the key is null. It waits for the
    // game's turn; one asked right behind another takes its place.
    void Request(const char* fileKey, const char* positionName, bool quick);
    // The travel a teleport has chosen: its destination, leaving from its own location.
    void RequestFromTeleport(TELEPORT* teleport);

    // ---- the portal
    // Whether a location is active and it is not the village (with a portal in the rules).
    bool IsPortalElsewhere() const;
    // Opens the portal at the position of the active location (closing an open one); its
    // teleport, or null in the village, without a portal in the rules, or when nothing was
    // placed.
    TELEPORT* OpenPortal(const Vector3& position);
    // Opens the portal and sends the hero through it at once; false when that did not happen.
    bool UsePortalAt(const Vector3& position);
    // Takes the portal out of every loaded location and forgets both ends.
    void ClosePortal();
    // The game's turn: a portal the hero came back through closes.
    void ClosePortalIfReturned();
    // Places the portal in a location being activated when one of its ends lies there.
    void PlacePortalOnArrival(Location& location);
    // Whether an open portal is kept in a saved game.
    bool CanUsePortal() const;
    // The ends into a game state being saved (none unless CanUsePortal), and back from a game
    // state being loaded (the portal open before is closed first).
    void StoreEnds(GameState& state) const;
    void RestoreEnds(const GameState& state);

private:
    void Ask(TravelRequest travel);
    // The travel's work in its turn: the hero carried to the destination (unless he is there),
    // then the locations left behind age.
    void Run(const TravelRequest& travel);
    // Carries the hero (the only traveller) to the location, loaded or read from its file; the
    // location arrived at, or null (a destination that cannot be read is told on the console
    // and nobody moves).
    Location* Carry(const TravelRequest& travel);
    // The end standing in that location (the end where it was opened first); null when none.
    PortalRecord* FindPortalRecord(const char* fileKey) const;
    // The callback of the teleport of the end where the portal was opened: the hero came back,
    // the next turn closes the portal.
    void OnPortalReturn(TELEPORT& teleport);

    Game& game_;
    RequestQueue& requests_;
    std::shared_ptr<PortalRecord> portalHere_;
    std::shared_ptr<PortalRecord> portalVillage_;
    bool portalClosing_ = false;
};
