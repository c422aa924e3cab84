/*
 * Loads a torch definition into a model whose mesh is the body and whose frame textures are the
 * flame, drawn as a camera-facing sprite above it. Load works on locals until the file has been
 * read, then sets the mesh first, because the flame's box is measured from the mesh's bounds.
 * FlameStep advances the picture from one of two update calls, chosen by "alwaysUpdate", and
 * Render draws the flame and then the body. Copies share the frame list, but each has its own
 * place in it. File names from a create argument come in through LoadChecked, which tests them
 * before Load runs.
 */
#include "terrain_effects/TeTorch.h"

#include <cstring>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "platform/PathResolver.h"
#include "scene/DefinitionFile.h"
#include "terrain_effects/TerrainEffect.h"

namespace {

bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

} // namespace

TeTorch::TeTorch()
{
    classBits |= TerrainEffect::kClassTorch;
    pickable = false;
    // Both flags are needed: Render draws the flame only while transparentNow is set.
    alwaysTransparent = true;
    transparentNow = true;
}

TeTorch::~TeTorch() = default;

bool TeTorch::Load(const char* path)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    // Filled aside and moved in only after a successful read, so a refused file leaves the torch
    // unchanged.
    auto frames = std::make_shared<FrameTextures>();
    std::string model;
    bool telight = false, randomAnim = false, alwaysUpdate = false;
    const bool read = ReadDefinitionLists(path, true, "Torch definition", [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "frame")) {
            const char* name = c.NextString();
            // The time is optional: it is read only if the next item is a leaf, and 0 is passed on
            // otherwise. The name must be taken first, as both reads move the same cursor.
            const float seconds = c.NextIsLeaf() ? c.NextFloat() : 0.0f;
            frames->Add(name, seconds);
        } else if (Is(list, "model")) {
            const char* name = c.NextString();
            model = name ? name : "";
        } else if (Is(list, "telight"))
            telight = c.NextInt() != 0;
        else if (Is(list, "randomanim"))
            randomAnim = c.NextInt() != 0;
        else if (Is(list, "alwaysUpdate"))
            alwaysUpdate = c.NextInt() != 0;
        else if (Is(list, "fileNameMask"))
            frames->AddMaskRecord(c, path, "Torch definition");
        else if (Is(list, "frameTime"))
            frames->SetTimeRecord(c);
    });
    if (!read) return false;
    // The body through the mesh instance itself: the torch stays transparent whatever the mesh.
    if (!model.empty() && CheckDataPath(model.c_str(), "Torch model"))
        MdlMeshInstance::SetMesh(model.c_str());
    else
        MdlMeshInstance::ShareMesh(nullptr);
    fileName_ = path;
    telight_ = telight, randomAnim_ = randomAnim, alwaysUpdate_ = alwaysUpdate;
    frameClock_ = 0.0f;
    // FlameStep adds this same amount on each call, so a frame that lasts the default time changes
    // on every step.
    defaultFrameTime_ = logicTickTime;
    frames_ = std::move(frames);
    frames_->FillDurations(defaultFrameTime_);
    LoadPendingTextures();
    // The scale is written directly, not through SetScale, so the flame keeps the 4 by 8 given
    // below until SetScale is next called.
    scale.Set(12.0f, 12.0f, 12.0f);
    // A random start keeps torches loaded together from flickering in step. The count is tested
    // first because an empty list would ask for a number from 0 to -1.
    current_ = frames_->Count() > 0 ? RandomInt(0, frames_->Count() - 1) : 0;
    flameWidth_ = 4.0f;
    flameHeight_ = 8.0f;
    // The box is the body's, widened to take in the flame. A mesh from -1 to 1 in x has dx = 1.3
    // and a box from -2.3 to 2.3; one from 0 to 4 in z gets a top of 6.2, while the bottom stays
    // at 0.
    const float dx = 0.65f * (meshMax.x - meshMin.x), dy = 0.65f * (meshMax.y - meshMin.y);
    const float dz = 0.55f * (meshMax.z - meshMin.z);
    flameMin_ = Vector3(meshMin.x - dx, meshMin.y - dy, meshMin.z);
    flameMax_ = Vector3(meshMax.x + dx, meshMax.y + dy, meshMax.z + dz);
    flameOffset_ = 0.7f * scale.y;
    // The scale was changed without the setter, so a matrix worked out earlier no longer holds.
    transformValid = false;
    return true;
}

void TeTorch::FlameStep()
{
    const int n = FrameCount();
    if (n == 0) return; // no flame, nothing to step
    frameClock_ += logicTickTime;
    // The excess is dropped when a frame changes: a frame lasting 2.5 ticks changes on the third
    // step, and the next one starts from 0.
    if (frameClock_ < frames_->Duration(current_)) return;
    frameClock_ = 0.0f;
    current_ = randomAnim_ ? RandomInt(0, n - 1) : (current_ + 1) % n;
}

// UpdateTick comes here too. UpdateTickVisible steps the flame in the opposite case, so the two
// never both advance it.
void TeTorch::Update()
{
    if (alwaysUpdate_) FlameStep();
}

void TeTorch::UpdateTickVisible()
{
    if (!alwaysUpdate_) FlameStep();
}

// A tint is returned as it is, without the fade. Otherwise the fade scales the alpha: a light of
// 0x80FFC040 with a fadeAlpha of 128 gives 128 * 128 / 255 = 64, so the result is 0x40FFC040.
// Without "telight" or an owner the flame is white, with the fade as its alpha.
std::uint32_t TeTorch::FlameColour(std::uint32_t tint) const
{
    if (tint) return tint;
    const float a = static_cast<float>(fadeAlpha) / 255.0f;
    if (telight_ && owner) {
        std::uint32_t light = 0xFFFFFFFFu;
        // A Location has its light colour ready packed; any other owner gives it as three floats,
        // packed here with full alpha.
        if (const auto* location = dynamic_cast<const Location*>(owner))
            light = location->environment.lightColour;
        else {
            const Vector3 c = owner->LightColour();
            light = TerrainEffect::PackColour(c.x, c.y, c.z, 1.0f);
        }
        const auto alpha = static_cast<std::uint32_t>(static_cast<float>(light >> 24) * a) & 0xFFu;
        return (light & 0x00FFFFFFu) | (alpha << 24);
    }
    return 0x00FFFFFFu | ((static_cast<std::uint32_t>(a * 255.0f) & 0xFFu) << 24);
}

void TeTorch::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (d && FrameCount() > 0 && transparentNow && (pass == 1 || pass == 2)) {
        // Culling is turned off for the flame, and the bit is set with it so that later draws know
        // the device's state.
        if ((renderStateWord & kStateTwoSided) == 0) {
            d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            renderStateWord |= kStateTwoSided;
        }
        frames_->Bind(current_);
        DrawSpriteBillboard(GetPosition() + Vector3(0.0f, flameOffset_, 0.0f), flameWidth_, flameHeight_, 0.0f,
                            FlameColour(tint));
    }
    // Outside the condition above, so the body is drawn in every pass, with or without a flame.
    MdlMeshInstance::Render(pass, tint, fadeAlpha, 0, false, nullptr, nullptr, nullptr, false, nullptr, nullptr);
}

void TeTorch::RenderBounds()
{
    if (!renderDevice) return;
    renderDevice->SetWorld(GetTransform());
    // With no texture bound the box shows in its plain colour.
    renderDevice->SetTexture(0, 0);
    DrawPrimBox(flameMin_, flameMax_, 0xFFFFFFFFu);
}

bool TeTorch::GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& m)
{
    outMin = flameMin_;
    outMax = flameMax_;
    m = GetTransform();
    return true;
}

// A scale of 12 on all axes puts the flame's centre 8.4 up and makes it 3 wide and 6 high.
void TeTorch::SetScale(const Vector3& s)
{
    MODEL::SetScale(s);
    flameOffset_ = 0.7f * s.y;
    flameHeight_ = s.y / 2.0f;
    flameWidth_ = s.x / 4.0f;
}

std::unique_ptr<SceneObject> TeTorch::Duplicate() const
{
    auto copy = std::make_unique<TeTorch>();
    copy->Assign(*this);
    return copy;
}

void TeTorch::Assign(const SceneObject& other)
{
    if (!other.HasClass(TerrainEffect::kClassTorch) || &other == this) return;
    const auto* source = dynamic_cast<const TeTorch*>(&other);
    // The class bit alone is not enough: the object must also be a TeTorch, or nothing is copied.
    if (!source) return;
    MdlMeshInstance::CopyFrom(*source);
    frames_ = source->frames_;
    // Counted after frames_ has been replaced, so the random start fits the new list.
    const int n = FrameCount();
    current_ = n > 0 ? RandomInt(0, n - 1) : 0;
    flameWidth_ = source->flameWidth_, flameHeight_ = source->flameHeight_, flameOffset_ = source->flameOffset_;
    flameMin_ = source->flameMin_, flameMax_ = source->flameMax_;
    telight_ = source->telight_;
    fileName_ = source->fileName_;
    defaultFrameTime_ = source->defaultFrameTime_;
    frameClock_ = source->frameClock_;
    randomAnim_ = source->randomAnim_, alwaysUpdate_ = source->alwaysUpdate_;
    transformValid = false;
    CopyProperties(*source);
}

// The quotes let ReadCreateArgument take the name back as one string.
std::string TeTorch::GetCreateArgument() const { return "\"" + fileName_ + "\""; }

bool TeTorch::ReadCreateArgument(ParconCursor& init) { return LoadChecked(init.NextString()); }

bool TeTorch::LoadChecked(const char* path)
{
    // The load and the parser's second try of a file that did not open look up the same directories.
    platform::LookupBatch batch;
    std::string why;
    // The name is tested before any file is opened; a refusal is logged with its reason, and a
    // null path is logged as an empty name.
    if (!TerrainEffect::CheckFileName(path, &why)) {
        traceLog->Printf("TORCH \"%s\" refused: %s\n", path ? path : "", why.c_str());
        return false;
    }
    return LoadDefinitionOrRefuse("TORCH", path, [&] { return Load(path); });
}
