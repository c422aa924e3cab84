#include "fx/DynamicLight.h"

#include <cstdlib>
#include <cstring>

#include "core/engine/ScriptDraw.h"
#include "core/text/Parcon.h"
#include "graphics/LightManager.h"
#include "scene/SceneLocation.h"

namespace {

// The ambient part of the record, as a share of the diffuse colour.
constexpr float kAmbientFactor = 0.7f;

// Positive ranges below this reach nothing, as 0 does: the falloff factors grow with the inverse
// square of the range, and a range of 1e-39 (or a fuzzer's 1e-20) overflowed them to infinity,
// times an attenuation of 0 a factor that is not a number and a light that shades with NaN.
constexpr float kMinRange = 1e-6f;

LightManager* ManagerOf(SceneLocation* location) { return location ? location->Lights() : nullptr; }

// The colour of a "color" list: three values or more are opaque r, g, b; fewer, the first is
// hexadecimal text.
std::uint32_t ReadColour(const ParconNode& list)
{
    ParconCursor c(&list, 0);
    if (list.Count() >= 4) {
        const float r = c.NextFloat();
        const float g = c.NextFloat();
        const float b = c.NextFloat();
        return PackColor(r, g, b, 1.0f);
    }
    const char* text = c.NextString();
    return text ? static_cast<std::uint32_t>(std::strtoull(text, nullptr, 16)) : 0u;
}

} // namespace

DynamicLight::DynamicLight() = default;

DynamicLight::~DynamicLight() { Detach(); }

bool DynamicLight::ReadKeyword(const ParconCursor& list)
{
    const ParconNode* node = list.List();
    const char* key = node ? node->Name() : nullptr;
    if (!key) return false;
    ParconCursor c(node, 0);
    if (std::strcmp(key, "color") == 0)
        colour = ReadColour(*node);
    else if (std::strcmp(key, "range") == 0)
        range = c.NextFloat();
    else if (std::strcmp(key, "attenuation0") == 0)
        attenuation0 = c.NextFloat();
    else if (std::strcmp(key, "attenuation1") == 0)
        attenuation1 = c.NextFloat();
    else if (std::strcmp(key, "attenuation2") == 0)
        attenuation2 = c.NextFloat();
    else
        return false;
    return true;
}

bool DynamicLight::ReadBlock(const ParconCursor& block)
{
    const ParconNode* list = block.List();
    for (std::size_t i = block.Index() + 1; list && i < list->Count(); ++i) {
        const ParconNode* element = list->At(i);
        if (element && element->IsList()) ReadKeyword(ParconCursor(element));
    }
    return true;
}

void DynamicLight::CopyFrom(const DynamicLight& other)
{
    if (&other == this) return;
    Detach();
    colour = other.colour;
    range = other.range;
    attenuation0 = other.attenuation0;
    attenuation1 = other.attenuation1;
    attenuation2 = other.attenuation2;
    record_ = D3DLIGHT7{};
    SetPosition(other.position_);
}

void DynamicLight::Attach(SceneLocation* location, const Vector3& position)
{
    if (location != location_) Detach();
    location_ = location;
    position_ = position;
    const float reach = range > 0.0f && range < kMinRange ? 0.0f : range;
    MakePointLight(&record_, position, colour, reach, attenuation0, attenuation1, attenuation2, kAmbientFactor);
    SetPosition(position);
}

void DynamicLight::SetPosition(const Vector3& position)
{
    position_ = position;
    record_.dvPosition = D3DVECTOR{position.x, position.y, position.z};
    Register();
}

void DynamicLight::Refresh() { Register(); }

void DynamicLight::Register()
{
    LightManager* lights = ManagerOf(location_);
    if (!lights) return;
    if (!lights->AddLight(&record_, kLightDynamic)) lights->UpdateLight(&record_);
}

void DynamicLight::Enable()
{
    if (LightManager* lights = ManagerOf(location_)) lights->EnableLight(&record_, true);
}

void DynamicLight::Disable()
{
    if (LightManager* lights = ManagerOf(location_)) lights->EnableLight(&record_, false);
}

void DynamicLight::Detach()
{
    if (LightManager* lights = ManagerOf(location_)) lights->RemoveLight(&record_);
    location_ = nullptr;
}
