/*
 * Runs a particle effect at a moving object's place and keeps the two in step. Load parses the
 * definition once, walks it for the emitter's keywords, makes the effect and then hands the same
 * lists to the moving part. Step moves the object and advances the effect; MoveStep goes through
 * the virtual SetPosition, which passes each new place on to the effect. Enable and SetEditorMode
 * start and stop it, and Render draws it. effect_ is null until a load or copy supplies one, so
 * code outside Load tests it before use.
 */
#include "terrain_effects/TeParticle.h"

#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "fx/ParticleEffect.h"
#include "platform/PathResolver.h"
#include "scene/AnimSounds.h"
#include "scene/DefinitionFile.h"

namespace {

// A value that is a list (no text) names nothing.
const char* TextOrEmpty(const char* text) { return text ? text : ""; }

bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

} // namespace

TeParticle::TeParticle()
{
    classBits |= kClassParticle;
    pickable = false;
    alwaysTransparent = true;
    transparentNow = true;
}

TeParticle::~TeParticle() = default;

bool TeParticle::DetailGateOpen() const
{
    // An emitter the game depends on, or one in the editor, runs whatever the detail setting.
    // Step, IsInView and Render all ask here, so they agree.
    return importantForGame_ || (owner && owner->EditorOn()) || (effectsDetailMask & kGateAnimated) != 0;
}

bool TeParticle::Load(const char* path)
{
    std::string systemFile, texture = "data\\bitmap\\fx\\particle";
    int width = 0, height = 0;
    bool telight = false, smoke = false, alwaysUpdate = false, important = false, named = false;
    float speed = 1.0f, gravity = 0.0f, bounce = 0.0f, minLevel = -10000000.0f;
    std::uint32_t tint = 0;
    std::uint8_t force = forceAlpha;
    // One read for both parts: this effect's keywords now, the moving part's at the end.
    platform::LookupBatch batch;
    Parcon parser;
    const ParconNode* root = ParseDefinition(parser, path, "Particle emitter definition");
    if (!root) return false;
    ForEachList(*root, [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "name")) {
            systemFile = TextOrEmpty(c.NextString());
            named = true;
        } else if (Is(list, "width"))
            width = c.NextInt();
        else if (Is(list, "height"))
            height = c.NextInt();
        else if (Is(list, "texture"))
            texture = TextOrEmpty(c.NextString());
        else if (Is(list, "telight"))
            telight = c.NextInt() != 0;
        else if (Is(list, "useSmokeColor"))
            smoke = c.NextInt() != 0;
        else if (Is(list, "alwaysUpdate"))
            alwaysUpdate = c.NextInt() != 0;
        else if (Is(list, "speed"))
            speed = c.NextFloat();
        else if (Is(list, "color")) {
            // Separate declarations fix the reading order as red, green, blue, alpha; as four
            // arguments of one call the reads could run in any order.
            const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
            tint = PackColour(r, g, b, a);
        } else if (Is(list, "gravity"))
            gravity = c.NextFloat();
        else if (Is(list, "bounce"))
            bounce = static_cast<float>(c.NextInt());
        else if (Is(list, "minLevel"))
            minLevel = c.NextFloat();
        else if (Is(list, "_maxForceAlpha")) {
            // Leaves this list only, not Load: with no owner there are no levels to ask for, and
            // force keeps its value.
            if (!owner) return;
            const char* level = c.NextString();
            if (std::strcmp(level, "vhi") == 0)
                force = owner->ForceAlpha(SceneLocation::kForceAlphaVhi);
            else if (std::strcmp(level, "hi") == 0)
                force = owner->ForceAlpha(SceneLocation::kForceAlphaHi);
            else if (std::strcmp(level, "lo") == 0)
                force = owner->ForceAlpha(SceneLocation::kForceAlphaLo);
            else
                force = 255;
        } else if (Is(list, "importantForGame"))
            important = c.NextInt() != 0;
    });
    // Without a particle system there is nothing to show: no effect is made.
    if (!named || systemFile.empty()) {
        Refuse(path, "it names no particle-system file (\"name\")");
        return false;
    }
    // This path comes from inside the definition, so it needs its own check beside the one
    // ParseDefinition made for the definition file.
    if (!CheckDataPath(systemFile.c_str(), "Particle system")) {
        Refuse(path, "its particle-system file lies outside the game and save directories");
        return false;
    }

    // The effect first: a particle-system file that cannot be read is the loader's fatal error,
    // and the emitter is then left as it was.
    const Vector3 up(0.0f, 0.0f, 1.0f);
    std::unique_ptr<ParticleEffect> effect =
        MakeParticleEffect(systemFile, Vector3(), -1.0f, -1.0f, up, texture, gravity, bounce != 0.0f);
    if (!effect) {
        Refuse(path, "its particle system cannot be made");
        return false;
    }
    effect_ = std::move(effect);
    fileName_ = path;
    width_ = width, height_ = height;
    telight_ = telight, useSmokeColour_ = smoke, alwaysUpdate_ = alwaysUpdate, importantForGame_ = important;
    speed_ = speed, colour_ = tint, minLevel_ = minLevel;
    forceAlpha = force;

    LoadPendingTextures();
    const float w = static_cast<float>(width_);
    // Width 10 and height 5 give a box from -10 to 10 across and from 0 to 15 upwards.
    SetLocalBox(Vector3(-w, -w, 0.0f), Vector3(w, w, 3.0f * static_cast<float>(height_)));
    SetStartPlacement(Vector3(1.0f, 1.0f, 1.0f), Vector3(), up);
    effect_->position = position_;
    effect_->direction = direction_;
    if (ParticleSystem* s = effect_->System()) {
        s->SetTeLight(telight_);
        s->SetUseSmokeColor(useSmokeColour_);
        // A colour of 0 means none was given, so a "color" that packs to 0 has no effect either.
        if (colour_ != 0) s->SetColor(colour_);
    }
    // A fresh emitter points (nearly) straight up.
    SetAngUp(90.0f);
    UpdateDirection();

    LoadMovingFrom(*root, path);
    // The moving part may have read "disable" into enabled_ without touching the effect. Calling
    // Enable with that value starts or stops the effect to match, so it has to follow
    // LoadMovingFrom.
    Enable(Enabled());
    return true;
}

void TeParticle::Enable(bool on)
{
    TeMovingObject::Enable(on);
    if (!effect_) return;
    if (on)
        effect_->Start(-1.0);
    else
        effect_->Stop();
}

// The editor shows a switched-off emitter running. enabled_ itself is not changed, so leaving
// editor mode brings back the state the switch asks for.
void TeParticle::SetEditorMode(bool on)
{
    if (!effect_) return;
    if (on || Enabled())
        effect_->Start(-1.0);
    else
        effect_->Stop();
}

// ---------------------------------------------------------------- placement

void TeParticle::ApplyMinLevel()
{
    // Written as a negated comparison so that NaN counts as no level too. A surface height of 12
    // and minLevel_ 0.5 give 12.5; SetPosition has it worked out again, since the surface height
    // depends on x and z.
    if (!(minLevel_ > kNoLevel) || !owner || !effect_ || !effect_->System()) return;
    effect_->System()->SetMinLevel(owner->SurfaceHeightAt(position_.x, position_.z) + minLevel_);
}

void TeParticle::SetPosition(const Vector3& position)
{
    TerrainEffect::SetPosition(position);
    if (effect_) effect_->position = position;
    ApplyMinLevel();
}

void TeParticle::SetDirection(const Vector3& direction)
{
    TerrainEffect::SetDirection(direction);
    if (effect_) effect_->direction = direction;
}

void TeParticle::Rotate(float angle)
{
    SetDirection(RotatePointY(direction_, angle, Vector3()));
    UpdateDirection();
}

// ---------------------------------------------------------------- update and drawing

void TeParticle::Step()
{
    // A closed gate holds back both the travel and the particles.
    if (!DetailGateOpen()) return;
    MoveStep();
    // A time step of 0 ("speed" 0) advances the effect by the frame time.
    if (effect_) effect_->Update(speed_ * static_cast<float>(actFrameTime));
}

void TeParticle::UpdateFrame()
{
    // The flag picks one of the two update calls, this one or UpdateFrameVisible, so a frame that
    // makes both still steps once.
    if (alwaysUpdate_) Step();
}

void TeParticle::UpdateFrameVisible()
{
    if (!alwaysUpdate_) Step();
}

bool TeParticle::IsInView()
{
    if (!DetailGateOpen()) return false;
    return TeMovingObject::IsInView();
}

void TeParticle::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (!d || !effect_ || !DetailGateOpen()) return;
    if (pass == 1) {
        d->SetWorld(Matrix43());
        // Drawing the effect may change the state word, so its earlier value is kept for
        // ApplyMaterialFlags.
        const std::uint32_t remembered = renderStateWord;
        effect_->Render(tint, fadeAlpha);
        ApplyMaterialFlags(static_cast<const MaterialStateSource*>(nullptr), remembered, false, nullptr);
    } else if (pass == 2) {
        // The box, fully transparent, in the sorted pass: it keeps the emitter's place in the
        // depth order of the transparent objects.
        d->SetTexture(0, 0);
        // Blending has to be on for alpha 0 to make the box invisible; the bit is set with the
        // device call so the two stay matched.
        if ((renderStateWord & kStateBlendOn) == 0) {
            d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            renderStateWord |= kStateBlendOn;
        }
        d->SetWorld(GetWorldTransform());
        DrawPrimSolidBox8(corners_, 0);
    }
}

// ---------------------------------------------------------------- copies

std::unique_ptr<SceneObject> TeParticle::Duplicate() const
{
    auto copy = std::make_unique<TeParticle>();
    copy->Assign(*this);
    return copy;
}

void TeParticle::Assign(const SceneObject& other)
{
    // The class bit is what makes the static_cast below valid, and the self check keeps effect_
    // from being replaced by a clone of itself.
    if (!other.HasClass(kClassParticle) || &other == this) return;
    const auto& source = static_cast<const TeParticle&>(other);
    CopyMovingFrom(source);
    CopyFrame(source);
    alwaysUpdate_ = source.alwaysUpdate_;
    // The effect held is replaced (and so destroyed) by a clone of the other's.
    effect_ = source.effect_ ? source.effect_->Clone() : nullptr;
    colour_ = source.colour_, minLevel_ = source.minLevel_;
    telight_ = source.telight_, useSmokeColour_ = source.useSmokeColour_;
    CopyProperties(source);
}
