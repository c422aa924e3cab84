// The hero's status displays of the head-up display: life, energy, condition and experience bars,
// the counts of medkits, batteries and living enemies, the new-level buttons and the hi-tech
// mirror, refreshed once per frame after the in-game input.
#include <chrono>
#include <cmath>
#include <string>

#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/ItemVocabulary.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/HiTechPlaces.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/PlaceMirror.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiSwitchButton.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/ObjectRegistry.h"

namespace {

constexpr std::uint32_t kEnemyClass = 0x400;
constexpr std::uint32_t kConditionGood = 0xff4c8cccu, kConditionLow = 0xffccbb99u, kConditionBad = 0xffcc0000u;

// value / maximum, 0 when the quotient is negative or not a number (0 over 0 included).
float Fraction(float value, float maximum)
{
    // There is no upper cap: 120 over 100 gives 1.2.
    const float f = value / maximum;
    return std::isnan(f) || f < 0.0f ? 0.0f : f;
}

// Controls of one status group can be bars or numbers; having images is what tells them apart, and
// most groups below handle the two differently.
bool IsBar(const GuiControl& control) { return control.images.Count() > 0; }

void SetNumber(GuiControl& control, long long value)
{
    if (control.kind == 0) return;
    if (auto* label = dynamic_cast<GuiLabel*>(&control)) {
        // The text is aligned again after each change, because a new number can have a different
        // width.
        label->SetText(std::to_string(value).c_str());
        label->AlignText();
    }
}

void SetHeightFraction(GuiControl& control, float f)
{
    for (int i = 0; i < control.images.Count(); ++i) control.images.At(i)->SetFHeight(f);
}

double WallSeconds()
{
    using namespace std::chrono;
    // Fractions of a second are kept. The value follows the system clock, so it jumps when that
    // clock is set.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

void GameGuiHooks::UpdateStatusControlsFor(GuiManager& manager, Actor* actor)
{
    // All values are gathered first, from defaults of zero, and written to the controls
    // afterwards. Without an actor the displays therefore fall to zero instead of keeping old
    // values; an actor that is not a Hero only lacks experience, free points and a selected
    // hi-tech place.
    auto* hero = dynamic_cast<Hero*>(actor);
    float life = 0, energy = 0, condition = 0, experience = 0, divisor = 1.0f;
    std::int32_t medkits = 0, batteries = 0, freePoints = 0;
    ItemPlace* selectedPlace = nullptr;
    if (actor) {
        life = Fraction(actor->hp, actor->lifeMax);
        energy = Fraction(actor->energy, actor->energyMax);
        condition = Fraction(actor->stamina, actor->staminaMax);
        // The medkit figure is the return value of FindItems, while the battery figure is the
        // quantity it writes through the pointer.
        medkits = actor->FindItems(itemtype::kMedkit, 3, nullptr, nullptr);
        actor->FindItems(itemtype::kBattery, 2, nullptr, &batteries);
        // A divisor of 0 or less (or not a number) would give an infinite count: 1 instead.
        divisor = actor->batteryScale > 0.0f ? actor->batteryScale : 1.0f;
    }
    if (hero) {
        // With a level starting at 1000, the next at 3000 and 1500 gained, the span is 2000 and
        // the bar shows 500 / 2000 = 0.25.
        const float span =
            static_cast<float>(hero->nextLevelExperience) - static_cast<float>(hero->levelStartExperience);
        // Equal thresholds have no fraction to show: 0.
        experience =
            span > 0.0f ? Fraction(static_cast<float>(hero->experience - hero->levelStartExperience), span) : 0.0f;
        freePoints = hero->freePoints;
        // Only an icon lying in a hi-tech place counts; otherwise the place stays null, and null
        // is what the mirror gets below.
        if (const ItemIcon* icon = IconOfItem(hero->selectedHiTech))
            if (icon->place && icon->place->Is(kGuiHiTechPlace)) selectedPlace = icon->place;
    }

    for (GuiControl* c : manager.StatusControls(kStatusLife)) {
        if (IsBar(*c))
            SetHeightFraction(*c, life);
        else
            SetNumber(*c, medkits);
    }
    for (GuiControl* c : manager.StatusControls(kStatusEnergy)) {
        // Rounded up, so a started unit counts as a whole one: 101 batteries at a scale of 50 give
        // 2.02 and show 3. Zero appears only when no batteries are left.
        if (IsBar(*c))
            SetHeightFraction(*c, energy);
        else
            SetNumber(*c, static_cast<long long>(std::ceil(static_cast<double>(batteries) / divisor)));
    }
    for (GuiControl* c : manager.StatusControls(kStatusCondition)) {
        if (!IsBar(*c)) continue;
        for (int i = 0; i < c->images.Count(); ++i) c->images.At(i)->SetFWidth(condition);
        // The limits are exclusive: exactly 0.3 already has the low colour and exactly 0.1 the bad
        // one.
        c->SetImagesColor(condition > 0.3f ? kConditionGood : condition > 0.1f ? kConditionLow : kConditionBad);
    }
    for (GuiControl* c : manager.StatusControls(kStatusLevel))
        if (IsBar(*c)) SetHeightFraction(*c, experience);
    const auto& enemyDisplays = manager.StatusControls(kStatusEnemyCount);
    // The registry is searched only when some control shows the count, and once for all of them.
    // Without an active location the count is 0.
    if (!enemyDisplays.empty()) {
        int enemies = 0;
        if (Location* location = ::ActiveLocation())
            if (auto* registry = dynamic_cast<ObjectRegistry*>(location->objects.get()))
                enemies = registry->CountAlive(kEnemyClass, 0x7fffffff);
        for (GuiControl* c : enemyDisplays)
            if (!IsBar(*c)) SetNumber(*c, enemies);
    }
    for (GuiControl* c : manager.StatusControls(kStatusBattery))
        if (!IsBar(*c)) SetNumber(*c, batteries);
    // The suffix marks unspent points and is set back to null once none remain.
    for (GuiControl* c : manager.StatusControls(kStatusNewLevel))
        if (auto* button = dynamic_cast<GuiButtonEx*>(c))
            button->SetSuffixIfChanged(freePoints > 0 ? "red" : nullptr, true);
    if (hiTechMirror) hiTechMirror->SetSource(selectedPlace);
    if (defectiveItems) defectiveItems->UpdateFor(actor, WallSeconds());
}
