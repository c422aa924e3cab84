#include "game/GameTravel.h"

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
#include "game/save/GameState.h"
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

void GameTravel::Request(const char* fileKey, const char* positionName, bool quick)
{
    if (!fileKey) return;
    TravelRequest travel;
    travel.destination = fileKey;
    if (positionName) travel.positionName = positionName;
    travel.quick = quick;
    Ask(std::move(travel));
}

void GameTravel::RequestFromTeleport(TELEPORT* teleport)
{
    if (!teleport || !teleport->TravelDest()) return;
    TravelRequest travel;
    travel.destination = teleport->TravelDest();
    // A teleport aimed at a fixed destination arrives at the teleport there that is aimed back.
    if (const char* from = teleport->Dest() ? FileKey(TeleportLocation(*teleport)) : nullptr) travel.departure = from;
    travel.quick = teleport->quick;
    Ask(std::move(travel));
}

void GameTravel::Ask(TravelRequest travel)
{
    const std::string destination = travel.destination;
    requests_.Ask(
        RequestQueue::Kind::kTravel, [this, travel = std::move(travel)] { Run(travel); },
        [destination] { console.Printf("No travel to %s: the program ended before its turn", destination.c_str()); });
}

void GameTravel::Run(const TravelRequest& travel)
{
    // Decided in its turn: the hero may be there by now (a travel to the active location does
    // nothing).
    if (SameLocation(travel.destination.c_str(), FileKey(game_.Active()))) return;
    Carry(travel);
    game_.AgeLocations();
}

Location* GameTravel::Carry(const TravelRequest& travel)
{
    // The arrival calls the scripts (its phases, the enter hooks, the HUD) while the hero and the
    // travellers are held here: what they remove is deleted after the travel, and what they ask
    // of the game waits in the queue.
    const EngineBusy busy;
    const char* fileKey = travel.destination.c_str();
    Game::LocationChange change;
    change.arrivalPositionName = travel.positionName;
    change.travel = travel;
    Location* left = game_.Active();
    const int followed = left ? left->camera.targetId : -1;
    if (left) {
        if (auto* hero = dynamic_cast<GameObject*>(left->camera.GetTargetActor())) {
            change.travellers.push_back(hero);
            // The camera stops following it here; the arrival gives the hero to the new camera.
            left->camera.targetId = -1;
        }
    }
    game_.nextChange_ = std::move(change);
    // A location visited before comes back as it was left; the one left is stored on the way.
    Location* location = nullptr;
    try {
        location = game_.GoToLocation(fileKey, game_.savedGame.FindLocation(fileKey), true);
    } catch (const Exception& e) {
        if (!IsFileFault(e)) throw; // the quit unwind, fatal errors
        // The destination cannot be read: nothing was left, the travellers stay where they are.
        console.Printf("No travel to %s: %s", fileKey, e.Message());
        game_.nextChange_ = Game::LocationChange{};
        if (left && game_.Active() == left) left->camera.targetId = followed;
        return nullptr;
    }
    if (location) game_.SetKeepCount(location, Game::kKeepCount);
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

GameTravel::GameTravel(Game& game, RequestQueue& requests) : game_(game), requests_(requests) {}

GameTravel::~GameTravel() = default;

bool GameTravel::IsPortalElsewhere() const
{
    const RulesValues& rules = game_.GetRules().Values();
    return game_.Active() && PortalInRules(rules) && !SameLocation(FileKey(game_.Active()), rules.village.c_str());
}

TELEPORT* GameTravel::OpenPortal(const Vector3& position)
{
    if (!IsPortalElsewhere()) return nullptr;
    ClosePortal();
    const RulesValues& rules = game_.GetRules().Values();
    Location* active = game_.Active();
    const char* here = FileKey(active);
    portalVillage_ = std::make_shared<PortalRecord>();
    portalVillage_->SetNamed(rules.village.c_str(), here, rules.portalPoint.c_str());
    portalHere_ = std::make_shared<PortalRecord>();
    portalHere_->SetAt(here, rules.village.c_str(), position);
    return active->PlacePortal(rules.portalGroup.c_str(), position, rules.village.c_str());
}

bool GameTravel::UsePortalAt(const Vector3& position)
{
    TELEPORT* teleport = OpenPortal(position);
    Location* active = game_.Active();
    if (!teleport || !active) return false;
    auto* hero = dynamic_cast<Object*>(active->camera.GetTargetActor());
    return hero && teleport->TeleportActor(hero);
}

void GameTravel::ClosePortal()
{
    // Taking a portal away ends its teleport, whose end hook runs a script: the walk holds the
    // engine busy, so what the hook asks of the game (a location created or freed) waits in the
    // queue and the list walked stays as it is.
    const EngineBusy closing;
    for (int i = 0; i < game_.LoadedCount(); ++i) game_.LoadedAt(i)->RemovePortal();
    portalHere_.reset();
    portalVillage_.reset();
    portalClosing_ = false;
}

void GameTravel::ClosePortalIfReturned()
{
    if (portalClosing_) ClosePortal();
}

bool GameTravel::CanUsePortal() const
{
    if (!portalHere_ || !portalVillage_ || !portalHere_->Location() || !portalVillage_->Location() || portalClosing_)
        return false;
    Location* here = game_.FindLoadedLocation(portalHere_->Location(), nullptr);
    // Not loaded, or waiting for its saved state: the portal is placed again when it is entered.
    if (!here || here->needsStateRestore) return true;
    if (!here->portalGroup) return false;
    // Its teleport carries the return callback only after the hero went through to the village.
    TELEPORT* teleport = here->PortalTeleport();
    return teleport && !teleport->HasCallback();
}

PortalRecord* GameTravel::FindPortalRecord(const char* fileKey) const
{
    if (!fileKey) return nullptr;
    if (portalHere_ && SameLocation(portalHere_->Location(), fileKey)) return portalHere_.get();
    if (portalVillage_ && SameLocation(portalVillage_->Location(), fileKey)) return portalVillage_.get();
    return nullptr;
}

void GameTravel::OnPortalReturn(TELEPORT& /*teleport*/) { portalClosing_ = true; }

void GameTravel::PlacePortalOnArrival(Location& location)
{
    PortalRecord* end = FindPortalRecord(FileKey(&location));
    if (!end) return;
    TELEPORT* teleport = location.PlacePortalAt(game_.GetRules().Values().portalGroup.c_str(), end->Position(),
                                                end->PositionName(), end->Destination());
    if (teleport && end == portalHere_.get()) teleport->SetCallback([this](TELEPORT& t) { OnPortalReturn(t); });
}

void GameTravel::StoreEnds(GameState& state) const
{
    state.portal0.reset();
    state.portal1.reset();
    if (!CanUsePortal()) return;
    if (portalHere_) state.portal0 = portalHere_->Clone();
    if (portalVillage_) state.portal1 = portalVillage_->Clone();
}

void GameTravel::RestoreEnds(const GameState& state)
{
    ClosePortal();
    if (state.portal0) portalHere_ = std::make_shared<PortalRecord>(state.portal0->Clone());
    if (state.portal1) portalVillage_ = std::make_shared<PortalRecord>(state.portal1->Clone());
}
