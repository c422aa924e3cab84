/*
 * Draws a shaft of light as two crossed triangles that share an apex, aimed along the location's
 * light. Load reads the definition, then sets the image, the aim and six template vertices. After
 * that Pulse moves the brightness and the texture scroll on, ShaftColour turns the brightness into
 * a packed colour, and Render writes coloured copies of the template into the shared vertex
 * buffer. The image is a counted reference in the texture registry, given back through
 * ReleaseImage.
 */
#include "terrain_effects/TeLightShaft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "platform/PathResolver.h"
#include "scene/AnimSounds.h"
#include "scene/DefinitionFile.h"

namespace {

constexpr std::uint32_t kTriangleList = 4;
constexpr std::uint32_t kBaseAlpha = 10;

bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

// The light colour in its packed form: a location keeps it beside the float channels.
std::uint32_t PackedLightColour(const SceneLocation& owner)
{
    if (const auto* location = dynamic_cast<const Location*>(&owner)) return location->environment.lightColour;
    const Vector3 c = owner.LightColour();
    return TerrainEffect::PackColour(c.x, c.y, c.z, 1.0f);
}

} // namespace

TeLightShaft::TeLightShaft() : TerrainEffect(kClassShaft, kGateScenery, false, true) {}

TeLightShaft::~TeLightShaft() { ReleaseImage(); }

// The pointer is cleared along with the reference, so a second call does nothing.
void TeLightShaft::ReleaseImage()
{
    if (image_) textureRegistry.Release(image_);
    image_ = nullptr;
}

bool TeLightShaft::Load(const char* path)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    // Keywords go into locals first: a file that cannot be read returns at the check below with
    // the shaft unchanged.
    std::string img;
    float height = 0.0f;
    bool hasHeight = false, telight = false;
    const bool read = ReadDefinitionLists(path, true, "Shaft definition", [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "img")) {
            const char* name = c.NextString();
            img = name ? name : "";
        } else if (Is(list, "height")) {
            height = static_cast<float>(c.NextInt());
            hasHeight = true;
        } else if (Is(list, "telight"))
            telight = c.NextInt() != 0;
    });
    if (!read) return false;
    ReleaseImage();
    fileName_ = path;
    telight_ = telight;
    if (!img.empty()) image_ = textureRegistry.Acquire(0, img.c_str());
    if (image_) LoadPendingTextures();
    if (!hasHeight) console.Printf("SHAFT \"%s\": no height is given, the shaft has no length", path);
    height_ = height;
    SetLocalBox(Vector3(-1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, height_));
    // A shaft loaded before it has an owner takes the light direction of a default SceneLocation;
    // Activate aims it again once there is an owner.
    const Vector3 light = owner ? owner->LightDirection() : SceneLocation().LightDirection();
    SetStartPlacement(Vector3(20.0f, 10.0f, 20.0f), Vector3(), light);
    SetPulse(static_cast<float>(RandomInt(20, 60)), 0.0f, 1.0f, 0.2f);
    // The pulse starts at the top of its range. With range 40 the phase goes 40, 41, then the step
    // turns and it falls 40, 39 and so on to -1, where it turns again.
    phase_ = range_;
    // The first triangle lies in the plane x = 0, the second in y = 0. Entries 0 and 3 must stay
    // the apex, since Render gives those two the shaft colour.
    const Vector3 positions[6] = {{0.0f, 0.0f, height_}, {0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                  {0.0f, 0.0f, height_}, {-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const float uv[6][2] = {{0.0f, 0.0f}, {0.1f, 0.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (int i = 0; i < 6; ++i) {
        const Vector3& p = positions[i];
        vertices_[i] = PrimVertex{p.x, p.y, p.z, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
    }
    AimAlong(light);
    return true;
}

float TeLightShaft::ElevationOf(const Vector3& light)
{
    // Length of the light's horizontal part. Light (1, -1, 0) gives l = 1 and atan(-1), so -45
    // degrees; near-vertical light would divide by almost zero and is answered directly.
    const float l = std::sqrt(light.x * light.x + light.z * light.z);
    if (l < 0.0000001f) return light.y >= 0.0f ? 90.0f : -90.0f;
    if (light.y == 0.0f) return 0.0f;
    return RadToDeg(std::atan(light.y / l));
}

void TeLightShaft::AimAlong(const Vector3& light)
{
    SetDirection(light);
    SetAngUp(ElevationOf(light));
}

void TeLightShaft::SetPulse(float range, float phase, float step, float brightness)
{
    range_ = range, phase_ = phase, step_ = step, brightness_ = brightness;
    scroll_ = 0.0f;
}

void TeLightShaft::Pulse()
{
    // The editor shows a shaft whose detail bit is clear, but it does not pulse.
    if ((effectsDetailMask & kGateScenery) == 0) return;
    if (phase_ < 0.0f || phase_ > range_) step_ = -step_;
    phase_ += step_;
    // Phase 41 gives 0.328. A range of 60 peaks at 61 * 0.008 = 0.488, so the upper clamp matters
    // only for larger ranges; the lower one catches phase -1.
    brightness_ = std::clamp(phase_ * 0.008f, 0.0f, 1.0f);
    // Worked out from the clock and not added up, so skipped pulses do not hold the scroll back.
    // With range 40 and gameTime 1000 it is 40 * 40 / 80 = 20.
    scroll_ = static_cast<float>(gameTime) / 25.0f * range_ / 80.0f;
}

std::uint32_t TeLightShaft::ShaftColour(std::uint32_t tint) const
{
    // A non-zero tint replaces colour, brightness and fade altogether, its own alpha included.
    if (tint) return tint;
    const float a = static_cast<float>(fadeAlpha) / 255.0f * brightness_;
    if (telight_ && owner) {
        const std::uint32_t light = PackedLightColour(*owner);
        const auto alpha = static_cast<std::uint32_t>(static_cast<float>(light >> 24) * a) & 0xFFu;
        return (light & 0x00FFFFFFu) | (alpha << 24);
    }
    return 0x00FFFFFFu | ((static_cast<std::uint32_t>(a * 255.0f) & 0xFFu) << 24);
}

void TeLightShaft::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (!GateOpen() || !d || !primVertexBuffer) return;
    if (IsTransparent() && pass != 1 && pass != 2) return;
    d->SetTexture(0, image_ ? image_->handle : 0);
    const std::uint32_t apex = ShaftColour(tint);
    const std::uint32_t base = (apex & 0x00FFFFFFu) | (kBaseAlpha << 24);
    // renderStateWord mirrors the device, so the bit and the device call must change together or
    // later drawing would go by a wrong state.
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    d->SetWorld(GetWorldTransform());
    std::uint32_t first = 0;
    // The lock reports in first where the six vertices start, and the draw call needs that value.
    auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, 6));
    if (!v) return;
    for (int i = 0; i < 6; ++i) {
        // Scroll and colour go on a copy: added to vertices_ itself, the scroll would pile up with
        // each drawing.
        PrimVertex out = vertices_[i];
        out.v += scroll_;
        out.colour = (i == 0 || i == 3) ? apex : base;
        v[i] = out;
    }
    d->UnlockVertexBuffer(primVertexBuffer);
    d->DrawPrimitiveVB(kTriangleList, primVertexBuffer, first, 6);
}

void TeLightShaft::Activate(int value, int second, bool restoring)
{
    // A restored shaft is not aimed again here; on a fresh start it follows the location's light.
    if (!restoring && owner) AimAlong(owner->LightDirection());
    SceneObject::Activate(value, second, restoring);
}

std::unique_ptr<SceneObject> TeLightShaft::Duplicate() const
{
    auto copy = std::make_unique<TeLightShaft>();
    copy->Assign(*this);
    return copy;
}

void TeLightShaft::Assign(const SceneObject& other)
{
    if (!other.HasClass(kClassShaft) || &other == this) return;
    const auto* source = dynamic_cast<const TeLightShaft*>(&other);
    if (!source) return;
    // One more reference on the shared image before the old one goes.
    TextureEntry* image =
        source->image_ ? textureRegistry.Acquire(source->image_->stageHint, source->image_->name.c_str()) : nullptr;
    ReleaseImage();
    image_ = image;
    CopyFrame(*source);
    height_ = source->height_;
    telight_ = source->telight_;
    std::copy(std::begin(source->vertices_), std::end(source->vertices_), vertices_);
    SetPulse(static_cast<float>(RandomInt(20, 60)), source->range_, 1.0f, 0.2f);
    CopyProperties(*source);
}
