#include "game/Cheats.h"

#include <string_view>

#include "actors/ItemPrices.h"
#include "core/io/TextUtil.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/ToDestroy.h"

CheatSwitches cheatSwitches;

namespace {

// The hero of the active location (the object its camera follows) comes back to life; nothing
// without an active location or a followed object that can be destroyed.
void ResurrectHero()
{
    Location* location = ActiveLocation();
    if (!location) return;
    if (auto* hero = dynamic_cast<ToDestroy*>(location->CameraTargetActor())) hero->Resurrect();
}

} // namespace

bool RunCheatCommand(const char* command)
{
    if (!command || !*command) return false;
    const std::string_view text(command);
    CheatSwitches& s = cheatSwitches;
    if (EqualNoCase(text, "ai on"))
        s.aiOff = false;
    else if (EqualNoCase(text, "ai off"))
        s.aiOff = true;
    else if (EqualNoCase(text, "mortal"))
        s.immortal = false;
    else if (EqualNoCase(text, "immortal"))
        s.immortal = true;
    else if (EqualNoCase(text, "super items"))
        s.superItems = true;
    else if (EqualNoCase(text, "normal items"))
        s.superItems = false;
    else if (EqualNoCase(text, "super damage"))
        s.superDamage = true;
    else if (EqualNoCase(text, "normal damage"))
        s.superDamage = false;
    else if (EqualNoCase(text, "resurrect"))
        ResurrectHero();
    else if (EqualNoCase(text, "off"))
        s = CheatSwitches();
    else
        return false;
    // The item prices read the switch of their own floor: without it "super items" left every
    // price as it was.
    superItemsSwitch = s.superItems;
    return true;
}

bool CheatSwitchOn(const char* name)
{
    if (!name) return false;
    const std::string_view n(name);
    if (n == "ai off") return cheatSwitches.aiOff;
    if (n == "immortal") return cheatSwitches.immortal;
    if (n == "super items") return cheatSwitches.superItems;
    if (n == "super damage") return cheatSwitches.superDamage;
    return false;
}
