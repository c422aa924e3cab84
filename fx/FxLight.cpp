/*
 * Keeps one dynamic light registered with a location's light manager while the effect is lit and
 * the detail level allows it. Two states are kept apart: lit_ says the light should shine, and the
 * record's own location says whether it is registered now. Start, SetPosition and UpdateEffect
 * bring the second in line with the first, DetailHidden withdraws the record only, and Stop ends
 * both.
 */
#include "fx/FxLight.h"

#include <cstring>

#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "graphics/LightManager.h"
#include "location/Location.h"

namespace {

// The cast is unchecked, so each location handed to a light must really be a SceneLocation.
LightManager* ManagerOf(Location* location)
{
    return location ? static_cast<SceneLocation*>(location)->Lights() : nullptr;
}

} // namespace

FxLight::FxLight() = default;

// Takes the record out of the manager before the light's memory goes. Within a destructor the call
// reaches FxLight's own Stop, even for a derived class.
FxLight::~FxLight() { Stop(); }

void FxLight::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* source = dynamic_cast<const FxLight*>(&other);
    if (!source) return;
    light_.CopyFrom(source->light_); // settings only: the copy is not registered
    position_ = source->position_;
    blink = source->blink;
    // A copy starts unlit, so FollowDetailLevel leaves it alone until Start or SetPosition gives
    // it a place.
    lit_ = false;
}

void FxLight::Load(const std::string& name)
{
    SetFileName(name);
    Parcon parcon;
    if (!parcon.ParseWhole(name.c_str(), false)) return; // a missing file keeps the defaults
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list->IsList() ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor c(list);
        if (std::strcmp(key, "color") == 0) {
            const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat();
            light_.colour = PackColor(r, g, b, 1.0f);
        } else if (std::strcmp(key, "range") == 0) {
            light_.range = c.NextFloat();
        } else if (std::strcmp(key, "attenuation0") == 0) {
            light_.attenuation0 = c.NextFloat();
        } else if (std::strcmp(key, "attenuation1") == 0) {
            light_.attenuation1 = c.NextFloat();
        } else if (std::strcmp(key, "attenuation2") == 0) {
            light_.attenuation2 = c.NextFloat();
        } else if (std::strcmp(key, "blink") == 0) {
            blink = c.NextInt() != 0;
        }
    }
}

void FxLight::Start(const Vector3& position, const Vector3& direction, Location* where)
{
    Fx::Start(position, direction, where);
    position_ = position;
    // Set even while the detail level hides the light, so that a later update knows to register
    // it. Without a light manager the effect doesn't count as running.
    lit_ = ManagerOf(where) != nullptr;
    if (lit_ && DetailEffectsShown())
        light_.Attach(where, position);
    else
        light_.Detach();
}

void FxLight::SetPosition(const Vector3& position)
{
    position_ = position;
    if (!ManagerOf(location)) return;
    // Moving also lights the effect: one that was stopped, or never started, shines again once it
    // is given a position in a location with a light manager.
    lit_ = true;
    if (!DetailEffectsShown())
        light_.Detach(); // withdrawn by the detail level: the position waits for its return
    else if (light_.GetLocation() != static_cast<SceneLocation*>(location))
        light_.Attach(location, position);
    else
        light_.SetPosition(position);
}

void FxLight::FollowDetailLevel()
{
    // Without this test a stopped light would be registered again at its next update.
    if (!lit_) return;
    const bool attached = light_.GetLocation() != nullptr;
    if (DetailEffectsShown() && !attached)
        light_.Attach(location, position_);
    else if (!DetailEffectsShown() && attached)
        light_.Detach();
}

void FxLight::DetailHidden()
{
    // lit_ stays set, which is what lets FollowDetailLevel bring the light back at position_.
    if (light_.GetLocation()) light_.Detach();
}

bool FxLight::UpdateEffect()
{
    // Comes before the blink, so a light registered again in this update is switched at random in
    // the same frame.
    FollowDetailLevel();
    if (blink && light_.GetLocation()) {
        if (RandomInt(0, 100) > 50)
            light_.Enable();
        else
            light_.Disable();
    }
    return false;
}

bool FxLight::Stop()
{
    light_.Detach();
    lit_ = false;
    return true;
}

bool FxLight::Restore(const FxState& state, Location* where)
{
    // The elapsed time in the state is not used, since the light keeps no clock of its own.
    Start(state.position, state.direction, where);
    return true;
}
