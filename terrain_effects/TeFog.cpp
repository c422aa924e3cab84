/*
 * Shows a patch of fog as a stack of flat square layers whose opacity pulses and whose texture
 * drifts sideways. Load reads and checks the definition, then builds layers, indices and vertices,
 * all sized from layers_. Colours pass through stages: OnTerrainLightChanged makes lit from base,
 * Step writes the pulse into the alpha of lit, Render copies lit or the tint into draw, and
 * FillVertices puts draw into the vertices. A colour change therefore reaches the screen only
 * after a later Step.
 */
#include "terrain_effects/TeFog.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "graphics/TextureSet.h"
#include "platform/PathResolver.h"
#include "scene/AnimSounds.h"
#include "scene/DefinitionFile.h"

namespace {

// Serves both the layer heights and the bounding box, so the top layer lies on the top of the box.
constexpr float kLayerStep = 20.0f;
constexpr float kPhaseWrap = 10000000.0f;
constexpr std::uint32_t kTriangleList = 4;

bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

} // namespace

TeFog::TeFog() : TerrainEffect(kClassFog, kGateScenery, true, false) {}

TeFog::~TeFog() { ReleaseTextures(); }

void TeFog::ReleaseTextures()
{
    if (textures_) textures_->Release();
    // Cleared so that a second call does nothing; each fog gives up only its own reference to a
    // set it may share.
    textures_ = nullptr;
}

bool TeFog::Load(const char* path)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    // Everything is read into locals, so a refused definition leaves this fog as it was. A file
    // without "width" keeps 0 and is refused.
    float width = 0.0f;
    int layers = 1;
    bool telight = true, alwaysUpdate = false, transparent = false;
    std::uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::string bitmaps;
    auto readColour = [](ParconCursor& c) {
        // One declarator per channel keeps the reads in file order: red, green, blue, alpha.
        const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
        return PackColour(r, g, b, a);
    };
    const bool read = ReadDefinitionLists(path, true, "Fog definition", [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "width"))
            width = static_cast<float>(c.NextInt());
        else if (Is(list, "bitmap")) {
            const char* name = c.NextString();
            // Repeated "bitmap" lists add up: "a" and then "b" give "a;b".
            if (name && *name) bitmaps += std::string(bitmaps.empty() ? "" : ";") + name;
        } else if (Is(list, "transparent"))
            transparent = c.NextInt() != 0;
        else if (Is(list, "telight"))
            telight = c.NextInt() != 0;
        else if (Is(list, "alwaysUpdate"))
            alwaysUpdate = c.NextInt() != 0;
        else if (Is(list, "divisions"))
            layers = c.NextInt();
        else if (Is(list, "colorLeftTop"))
            colours[1] = readColour(c);
        else if (Is(list, "colorRightTop"))
            colours[0] = readColour(c);
        else if (Is(list, "colorRightBottom"))
            colours[3] = readColour(c);
        else if (Is(list, "colorLeftBottom"))
            colours[2] = readColour(c);
    });
    if (!read) return false;
    // The layers' sideways drift divides by the width, and a square of no width shows nothing.
    if (!(width > 0.0f)) {
        Refuse(path, "its width must be above 0");
        return false;
    }
    // Four vertices a layer must fit the shared vertex buffer and 16-bit indices.
    if (layers < 1 || layers > kMaxLayers) {
        Refuse(path, "its divisions must be 1 to 8192");
        return false;
    }

    ReleaseTextures();
    fileName_ = path;
    width_ = width;
    layers_ = layers;
    telight_ = telight;
    alwaysUpdate_ = alwaysUpdate;
    alwaysTransparent = transparent;
    transparentNow = transparent;
    std::memcpy(colours_, colours, sizeof colours_);
    if (!bitmaps.empty()) {
        textures_ = new TextureSet();
        textures_->Load(bitmaps.c_str());
        LoadPendingTextures();
    }

    // width_ is half the side: a width of 100 spans -100 to 100.
    SetLocalBox(Vector3(-width_, -width_, 0.0f), Vector3(width_, width_, kLayerStep * layers_));
    // No extent until a "scale" property or the editor's scale steps give one.
    SetStartPlacement(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 10.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));

    // For each layer there is one Layer, six indices and four vertices; FillVertices and Render
    // rely on these sizes matching layers_.
    layerData_.assign(static_cast<std::size_t>(layers_), Layer{});
    indices_.resize(static_cast<std::size_t>(layers_) * 6);
    vertices_.assign(static_cast<std::size_t>(layers_) * 4, PrimVertex{});
    const float w = width_;
    for (int j = 0; j < layers_; ++j) {
        Layer& l = layerData_[static_cast<std::size_t>(j)];
        const float h = kLayerStep * static_cast<float>(j + 1);
        // Every other layer turns its texture a quarter turn.
        if (j % 2 == 0) {
            l.corner[0] = Vector3(-w, w, h), l.corner[1] = Vector3(w, w, h);
            l.corner[2] = Vector3(w, -w, h), l.corner[3] = Vector3(-w, -w, h);
        } else {
            l.corner[0] = Vector3(w, w, h), l.corner[1] = Vector3(w, -w, h);
            l.corner[2] = Vector3(-w, -w, h), l.corner[3] = Vector3(-w, w, h);
        }
        // Two triangles share a diagonal: layer 2 starts at vertex 8 and uses 8, 9, 10 and 10, 11,
        // 8. With 8192 layers the last index is 32767, which fits 16 bits.
        const auto v = static_cast<std::uint16_t>(4 * j);
        const std::uint16_t idx[6] = {v,
                                      static_cast<std::uint16_t>(v + 1),
                                      static_cast<std::uint16_t>(v + 2),
                                      static_cast<std::uint16_t>(v + 2),
                                      static_cast<std::uint16_t>(v + 3),
                                      v};
        std::memcpy(&indices_[static_cast<std::size_t>(j) * 6], idx, sizeof idx);
        std::memcpy(l.base, colours_, sizeof l.base);
        // Random starting values for pulse and phase keep the layers from moving in step.
        l.pulse = static_cast<float>(RandomInt(0, 6)) * 0.1f;
        l.pulseCopy = l.pulse;
        l.phase = static_cast<float>(RandomInt(0, 10));
        // Dividing by the width makes the drift about equal on the ground for any size: at width
        // 100 the shift is at most 0.01 of the texture, roughly 2 units on a side of 200.
        l.offsetU = std::sin(l.phase) / width_;
    }
    // The order matters: this fills lit, the next line copies lit to draw, and FillVertices reads
    // draw. Otherwise the first vertices would lack their colours.
    OnTerrainLightChanged();
    for (Layer& l : layerData_) std::memcpy(l.draw, l.lit, sizeof l.draw);
    FillVertices();
    return true;
}

void TeFog::FillVertices()
{
    const float t = static_cast<float>(gameTime);
    const float wobble = 0.03f * std::sin(t);
    for (int i = 0; i < layers_; ++i) {
        const Layer& l = layerData_[static_cast<std::size_t>(i)];
        // The whole layer takes a single colour, that of corner i % 4: layer 5 uses corner 1.
        // Since the corners pulse separately, neighbouring layers differ in opacity.
        const std::uint32_t c = l.draw[i % 4];
        // The corners sit 0.01 inside the texture edge. Over time the second corner's v swings by
        // 0.1 either way and that of the last two by 0.03, which warps the image.
        const float uv[4][2] = {{l.offsetU + 0.01f, 0.01f},
                                {l.offsetU + 0.99f, 0.01f - 0.1f * std::cos(t)},
                                {l.offsetU + 0.99f, 0.99f + wobble},
                                {l.offsetU + 0.01f, 0.99f + wobble}};
        for (int k = 0; k < 4; ++k) {
            PrimVertex& v = vertices_[static_cast<std::size_t>(i) * 4 + k];
            v = PrimVertex{l.corner[k].x, l.corner[k].y, l.corner[k].z, 0.0f, 0.0f, 1.0f, c, uv[k][0], uv[k][1]};
        }
    }
}

void TeFog::Step()
{
    // With scenery effects switched off nothing advances, and the motion later resumes where it
    // stopped.
    if ((effectsDetailMask & kGateScenery) == 0 || layerData_.empty()) return;
    // Runs before the values advance, so the vertices show the state left by the previous step and
    // the draw colours of the last Render.
    FillVertices();
    for (Layer& l : layerData_) {
        l.pulse += l.pulseStep;
        // The pulse runs back and forth between 0.3 and 1. It is set onto the limit before the
        // step turns round: 0.98 with a step of 0.05 reaches 1.03, becomes 1 and then falls by
        // 0.05.
        if (l.pulse > 1.0f) {
            l.pulse = 1.0f;
            l.pulseStep = -l.pulseStep;
        } else if (l.pulse <= 0.3f) {
            l.pulse = 0.3f;
            l.pulseStep = -l.pulseStep;
        }
        l.pulseCopy = l.pulse;
    }
    // Corner c of every layer pulses in the rhythm of layer c.
    for (Layer& l : layerData_)
        for (int c = 0; c < 4 && c < layers_; ++c) {
            // Reads layers 0 to 3, so the loop above must have finished for all of them. A pulse
            // of 0.3 gives alpha 76, a pulse of 1 gives 255. With fewer than four layers the
            // remaining corners keep their alpha.
            const auto alpha = static_cast<std::uint32_t>(255.0f * layerData_[static_cast<std::size_t>(c)].pulseCopy);
            // Replaces the top byte only; the lit red, green and blue stay.
            l.lit[c] = (l.lit[c] & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24);
        }
    for (Layer& l : layerData_) {
        l.phase += l.phaseStep;
        if (l.phase > kPhaseWrap) l.phase -= kPhaseWrap;
        l.offsetU = std::sin(l.phase) / width_;
    }
}

void TeFog::UpdateTick()
{
    // Step runs from exactly one of the two tick methods, chosen by the flag, so a visible fog
    // does not advance twice.
    if (alwaysUpdate_) Step();
}

void TeFog::UpdateTickVisible()
{
    if (!alwaysUpdate_) Step();
}

void TeFog::Render(int pass, std::uint32_t tint)
{
    if (!GateOpen() || layerData_.empty()) return;
    // Done before the pass test, so a call for any pass sets the colours. A tint of 0 means no
    // tint.
    for (Layer& l : layerData_)
        for (int k = 0; k < 4; ++k) l.draw[k] = tint ? tint : l.lit[k];
    RDevice* d = renderDevice;
    if (pass != 1 || !d || !primVertexBuffer) return;
    // An empty set (no "bitmap") draws untextured.
    if (textures_)
        textures_->Bind(0);
    else
        d->SetTexture(0, 0);
    // renderStateWord mirrors the device state, so the call is skipped when culling is already
    // off. The bit has to change together with the device, or later drawing would trust a wrong
    // state.
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    d->SetWorld(GetWorldTransform());
    const auto count = static_cast<std::uint32_t>(vertices_.size());
    std::uint32_t first = 0;
    // The lock reports in first where this fog's vertices begin in the shared buffer. indices_
    // counts from 0, so first must go to the draw call as well. Without a lock nothing is drawn.
    auto* out = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, count));
    if (!out) return;
    std::memcpy(out, vertices_.data(), vertices_.size() * sizeof(PrimVertex));
    d->UnlockVertexBuffer(primVertexBuffer);
    d->DrawIndexedPrimitiveVB(kTriangleList, primVertexBuffer, first, count, indices_.data(),
                              static_cast<std::uint32_t>(indices_.size()));
}

void TeFog::OnTerrainLightChanged()
{
    // Starts from base and not from the last result, so repeated light changes do not build up.
    for (Layer& l : layerData_)
        for (int k = 0; k < 4; ++k) l.lit[k] = LitColour(l.base[k], telight_);
}

std::unique_ptr<SceneObject> TeFog::Duplicate() const
{
    auto copy = std::make_unique<TeFog>();
    copy->Assign(*this);
    return copy;
}

void TeFog::Assign(const SceneObject& other)
{
    // The class bit is what justifies the static_cast below, so only a TeFog may carry it.
    if (!other.HasClass(kClassFog) || &other == this) return;
    const auto& source = static_cast<const TeFog&>(other);
    // Whatever this fog held is released before the copy replaces it.
    if (source.textures_) source.textures_->AddRef();
    ReleaseTextures();
    textures_ = source.textures_;
    CopyFrame(source);
    width_ = source.width_;
    layers_ = source.layers_;
    telight_ = source.telight_;
    alwaysUpdate_ = source.alwaysUpdate_;
    std::memcpy(colours_, source.colours_, sizeof colours_);
    // Layers and vertices are copied by value, so the copy starts at the same point of the motion
    // and then advances on its own.
    layerData_ = source.layerData_;
    vertices_ = source.vertices_;
    indices_ = source.indices_;
    CopyProperties(source);
}
