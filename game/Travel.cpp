// Travel between locations and the portal home.
//
// A travel is only asked for where it starts (a script, a teleport that finished its departure,
// the portal): it is a request of the game's queue (game/RequestQueue.h), carried out in the
// game's turn, outside whatever object or script asked, since the location change destroys and
// moves objects. A destination whose file cannot be read is refused with a console line before
// anything is left: the travellers stay.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/io/TextUtil.h"
#include "core/script/EngineBusy.h"
#include "game/Game.h"
#include "game/Portal.h"
#include "location/Location.h"
#include "location/LocationPath.h"
#include "objects/GameObject.h"
#include "scene/DevModel.h"
#include "scene/Teleport.h"

namespace {

const char* FileKey(const Location* location)
{
    return location && location->filePath ? location->filePath->c_str() : nullptr;
}

// The location a teleport stands in: its own, else its owner model's.
Location* TeleportLocation(const TELEPORT& teleport)
{
    SceneLocation* where = teleport.location;
    if (!where && teleport.ownerModel) where = teleport.ownerModel->owner;
    return dynamic_cast<Location*>(where);
}

} // namespace

// ================================================================ travel

void Game::RequestTravel(const char* fileKey, const char* positionName, bool quick)
{
    if (!fileKey || SameLocation(fileKey, FileKey(active_))) return;
    auto travel = std::make_shared<TravelRequest>();
    travel->destination = fileKey;
    if (positionName) travel->positionName = positionName;
    travel->quick = quick;
    requests_.AskTravel(travel, [this, travel] { RunTravel(*travel); });
}

void Game::RequestTravelFromTeleport(TELEPORT* teleport)
{
    if (!teleport || !teleport->TravelDest()) return;
    auto travel = std::make_shared<TravelRequest>();
    travel->destination = teleport->TravelDest();
    // A teleport aimed at a fixed destination arrives at the teleport there that is aimed back.
    if (const char* from = teleport->Dest() ? FileKey(TeleportLocation(*teleport)) : nullptr) travel->departure = from;
    travel->quick = teleport->quick;
    requests_.AskTravel(travel, [this, travel] { RunTravel(*travel); });
}

void Game::RunTravel(const TravelRequest& travel)
{
    // Asked elsewhere, the hero may be there by now: no travel.
    if (SameLocation(travel.destination.c_str(), FileKey(active_))) return;
    Travel(travel);
    AgeLocations();
}

std::optional<std::string> Game::TravelDestination() const
{
    const TravelRequest* travel = requests_.WaitingTravel();
    return travel ? std::optional<std::string>(travel->destination) : std::nullopt;
}

std::optional<std::string> Game::ArrivalPositionName() const
{
    const TravelRequest* travel = requests_.WaitingTravel();
    return travel ? travel->positionName : std::nullopt;
}

std::optional<std::string> Game::DepartureLocation() const
{
    const TravelRequest* travel = requests_.WaitingTravel();
    return travel ? travel->departure : std::nullopt;
}

bool Game::TravelQuick() const
{
    const TravelRequest* travel = requests_.WaitingTravel();
    return travel && travel->quick;
}

Location* Game::Travel(const TravelRequest& travel)
{
    // The arrival calls the scripts (its phases, the enter hooks, the HUD) while the hero and the
    // travellers are held here: what they remove is deleted after the travel, and what they ask
    // of the game waits in the queue.
    const EngineBusy busy;
    const char* fileKey = travel.destination.c_str();
    LocationChange change;
    change.arrivalPositionName = travel.positionName;
    change.travel = travel;
    Location* left = active_;
    const int followed = left ? left->camera.targetId : -1;
    if (active_) {
        if (auto* hero = dynamic_cast<GameObject*>(active_->camera.GetTargetActor())) {
            change.travellers.push_back(hero);
            // The camera stops following it here; the arrival gives the hero to the new camera.
            active_->camera.targetId = -1;
        }
    }
    nextChange_ = std::move(change);
    // A location visited before comes back as it was left; the one left is stored on the way.
    Location* location = nullptr;
    try {
        location = GoToLocation(fileKey, savedGame.FindLocation(fileKey), true);
    } catch (const Exception& e) {
        if (!IsFileFault(e)) throw; // the quit unwind, fatal errors
        // The destination cannot be read: nothing was left, the travellers stay where they are.
        console.Printf("No travel to %s: %s", fileKey, e.Message());
        nextChange_ = LocationChange{};
        if (left && active_ == left) left->camera.targetId = followed;
        return nullptr;
    }
    if (location) SetKeepCount(location, kKeepCount);
    return location;
}

// ================================================================ the portal

namespace {

// The portal needs all three rules values: without the group nothing can be placed, and
// without the point the village end would stand nowhere.
bool PortalInRules(const RulesValues& rules)
{
    return !rules.village.empty() && !rules.portalPoint.empty() && !rules.portalGroup.empty();
}

} // namespace

bool Game::IsPortalElsewhere()
{
    const RulesValues& rules = rules_.Values();
    return active_ && PortalInRules(rules) && !SameLocation(FileKey(active_), rules.village.c_str());
}

TELEPORT* Game::OpenPortal(const Vector3& position)
{
    if (!IsPortalElsewhere()) return nullptr;
    ClosePortal();
    const RulesValues& rules = rules_.Values();
    const char* here = FileKey(active_);
    portalVillage_ = std::make_shared<PortalRecord>();
    portalVillage_->SetNamed(rules.village.c_str(), here, rules.portalPoint.c_str());
    portalHere_ = std::make_shared<PortalRecord>();
    portalHere_->SetAt(here, rules.village.c_str(), position);
    return active_->PlacePortal(rules.portalGroup.c_str(), position, rules.village.c_str());
}

bool Game::UsePortalAt(const Vector3& position)
{
    TELEPORT* teleport = OpenPortal(position);
    if (!teleport || !active_) return false;
    auto* hero = dynamic_cast<Object*>(active_->camera.GetTargetActor());
    return hero && teleport->TeleportActor(hero);
}

void Game::ClosePortal()
{
    // Taking a portal away ends its teleport, whose end hook runs a script: the walk holds the
    // engine busy, so what the hook asks of the game (a location created or freed) waits in the
    // queue and the list walked stays as it is.
    const EngineBusy closing;
    for (const auto& location : loaded_) location->RemovePortal();
    portalHere_.reset();
    portalVillage_.reset();
    portalClosing_ = false;
}

bool Game::CanUsePortal() const
{
    if (!portalHere_ || !portalVillage_ || !portalHere_->Location() || !portalVillage_->Location() || portalClosing_)
        return false;
    Location* here = FindLoadedLocation(portalHere_->Location(), nullptr);
    // Not loaded, or waiting for its saved state: the portal is placed again when it is entered.
    if (!here || here->needsStateRestore) return true;
    if (!here->portalGroup) return false;
    // Its teleport carries the return callback only after the hero went through to the village.
    TELEPORT* teleport = here->PortalTeleport();
    return teleport && !teleport->HasCallback();
}

PortalRecord* Game::FindPortalRecord(const char* fileKey) const
{
    if (!fileKey) return nullptr;
    if (portalHere_ && SameLocation(portalHere_->Location(), fileKey)) return portalHere_.get();
    if (portalVillage_ && SameLocation(portalVillage_->Location(), fileKey)) return portalVillage_.get();
    return nullptr;
}

void Game::OnPortalReturn(TELEPORT& /*teleport*/) { portalClosing_ = true; }

void Game::PlacePortalOnArrival(Location& location)
{
    PortalRecord* end = FindPortalRecord(FileKey(&location));
    if (!end) return;
    TELEPORT* teleport = location.PlacePortalAt(rules_.Values().portalGroup.c_str(), end->Position(),
                                                end->PositionName(), end->Destination());
    if (teleport && end == portalHere_.get()) teleport->SetCallback([this](TELEPORT& t) { OnPortalReturn(t); });
}
