/*
 * Keeps a D3D light record in step with the object's colour, range and place, and registers it
 * with the location's light manager. The setters and OnMoved change a field and then call
 * UpdateLight, which rebuilds the record and adds or updates it. Reading and copying only set
 * fields, so the record follows at the next UpdateLight; ReadProperties causes one at its end
 * through OnMoved.
 */
#include "scene/LightPoint.h"

#include <cstring>

#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "core/text/TextNumber.h"
#include "graphics/LightManager.h"
#include "scene/DevModel.h"

LIGHT_POINT::~LIGHT_POINT()
{
    // The manager knows this light by the address of the member, so it has to be taken out before
    // the member is gone.
    if (LightManager* lights = location ? location->Lights() : nullptr) lights->RemoveLight(&light);
}

void LIGHT_POINT::UpdateLight()
{
    MakePointLight(&light, position, colour, range, attenuation[0], attenuation[1], attenuation[2], kAmbientFactor);
    LightManager* lights = location ? location->Lights() : nullptr;
    if (dynamicDisabled || !lights) return;
    if (lights->Find(&light))
        lights->UpdateLight(&light);
    else
        lights->AddLight(&light, 0);
}

float LIGHT_POINT::Attenuation(float distance) const
{
    return LightAttenuation(attenuation[0], attenuation[1], attenuation[2], range, distance);
}

void LIGHT_POINT::SetColor(std::uint32_t argb)
{
    colour = argb;
    UpdateLight();
}

void LIGHT_POINT::SetRange(float r)
{
    range = r;
    UpdateLight();
}

void LIGHT_POINT::SetDynamicDisable(bool flag)
{
    // The flag is set first because UpdateLight returns early while it is true and would not add
    // the light again.
    dynamicDisabled = flag;
    LightManager* lights = location ? location->Lights() : nullptr;
    if (!lights) return;
    if (flag)
        lights->RemoveLight(&light);
    else
        UpdateLight();
}

void LIGHT_POINT::ReadProperties(const ParconNode& block)
{
    BASE_OBJECT::ReadProperties(block);
    OnMoved(); // a light read from a file is built and registered once
}

bool LIGHT_POINT::Render(int pass, std::uint32_t tint)
{
    // A tint of 0 means none given, and the light's own colour is used. The qualified call runs
    // MODEL's own Render even if the marker's class overrides it.
    if (ownerModel) ownerModel->MODEL::Render(pass, tint ? tint : colour);
    return true;
}

void LIGHT_POINT::OnMoved()
{
    position = GetPosition();
    UpdateLight();
}

void LIGHT_POINT::CopyFrom(const BASE_OBJECT& other)
{
    BASE_OBJECT::CopyFrom(other);
    const auto* source = dynamic_cast<const LIGHT_POINT*>(&other);
    if (!source || !other.HasType(kLightPoint)) return;
    colour = source->colour;
    range = source->range;
    std::memcpy(attenuation, source->attenuation, sizeof attenuation);
    dynamicDisabled = source->dynamicDisabled;
}

void LIGHT_POINT::WriteProperties(Stream& file)
{
    BASE_OBJECT::WriteProperties(file);
    // The top byte is not written: the default 0x00FFEE99 gives 255 238 153, which reads back as
    // 0xFFFFEE99.
    file.WriteText(
        FormatText("  (color %u %u %u)\n", (colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu).c_str());
    file.WriteText(("  (range " + FormatExactFloat(range, 3) + ")\n").c_str());
    file.WriteText(FormatText("  (dynamicDisable %d)\n", dynamicDisabled ? 1 : 0).c_str());
}

bool LIGHT_POINT::ReadProperty(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (std::strcmp(key, "color") == 0) {
        // Each channel modulo 256, also for negative values (-1 is 255).
        auto channel = [&record] { return static_cast<std::uint32_t>(((record.NextInt() % 256) + 256) % 256); };
        // Declarators in one declaration are evaluated from left to right, so the channels are
        // taken in file order; as arguments of one call their order would be open.
        const std::uint32_t r = channel(), g = channel(), b = channel();
        colour = 0xFF000000u | (r << 16) | (g << 8) | b;
        return true;
    }
    if (std::strcmp(key, "range") == 0) {
        range = record.NextFloat();
        return true;
    }
    if (std::strcmp(key, "dynamicDisable") == 0) {
        dynamicDisabled = record.NextInt() != 0;
        return true;
    }
    return BASE_OBJECT::ReadProperty(record);
}
