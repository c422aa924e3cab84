/*
 * Wraps a particle system as a timed effect with sounds and a bounding box. Load reads the
 * definition, sizes the box and makes the particles if the generator budget allows; without them
 * the effect still runs its life and sounds. lifeTime_ is a countdown: UpdateEffect stops the
 * particles when it drops below zero and reports the end once none are left. Position and
 * direction are kept here and passed on to the particles, while the box is placed by a cached
 * matrix that the setters mark stale and GetTransform rebuilds.
 */
#include "fx/FxParticle.h"

#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "fx/FxNesting.h"
#include "location/Location.h"

namespace {

// A minLevel_ at or below this counts as not set; Load and ApplyGroundLevel both test for greater.
constexpr float kNoLevel = -1000000.0f;

} // namespace

std::unique_ptr<Fx> MakeFxParticle() { return std::make_unique<FxParticle>(); }

FxParticle::FxParticle() = default;

FxParticle::~FxParticle() = default;

void FxParticle::Load(const std::string& file)
{
    SetFileName(file);
    Parcon parcon;
    parcon.ParseWhole(file.c_str(), true);
    const ParconNode* root = parcon.Root();
    float r = 0, g = 0, b = 0, a = 0;
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list->Name();
        if (!key) continue;
        ParconCursor c(list);
        if (sounds_.ReadKeyword(c)) continue;
        const std::string k = key;
        if (k == "name") {
            const char* n = c.NextString();
            systemFile_ = n ? n : "";
        } else if (k == "width") {
            width_ = c.NextInt();
        } else if (k == "height") {
            height_ = c.NextInt();
        } else if (k == "texture") {
            const char* t = c.NextString();
            texture_ = t ? t : "";
            // A leading backslash would make the name absolute: the game's names are relative.
            while (!texture_.empty() && (texture_[0] == '\\' || texture_[0] == '/')) texture_.erase(0, 1);
        } else if (k == "lifeTime") {
            lifeTime_ = c.NextFloat();
        } else if (k == "telight") {
            telight_ = (c.NextInt() & 0xFF) != 0;
        } else if (k == "color") {
            r = c.NextFloat();
            g = c.NextFloat();
            b = c.NextFloat();
            a = c.NextFloat();
            colour_ = PackColor(r, g, b, a);
        } else if (k == "gravity") {
            gravity_ = c.NextFloat();
        } else if (k == "bounce") {
            bounce_ = c.NextInt() != 0;
        } else if (k == "minLevel") {
            minLevel_ = c.NextFloat();
        } else if (k == "keepOnMinLevel") {
            keepOnMinLevel_ = c.NextInt() != 0;
        } else if (k == "alwaysVertical") {
            alwaysVertical_ = (c.NextInt() & 0xFF) != 0;
        } else if (k == "moveWithModel") {
            moveWithModel = (c.NextInt() & 0xFF) != 0;
        } else if (k == "immortal") {
            MakeImmortal();
        }
    }
    if (texture_.empty()) texture_ = kDefaultTexture;

    if (alwaysVertical_) {
        const int w = width_ >> 1;
        boxMin_ = Vector3(static_cast<float>(-w), static_cast<float>(-w), static_cast<float>(height_));
        boxMax_ = Vector3(static_cast<float>(w), static_cast<float>(w), static_cast<float>(-height_));
    } else {
        // Local z is the effect's direction (column 2 in GetTransform), so width 40 and height 100
        // give a box 80 wide both ways that reaches from the position 100 units along the
        // direction.
        boxMin_ = Vector3(static_cast<float>(-width_), static_cast<float>(-width_), 0.0f);
        boxMax_ = Vector3(static_cast<float>(width_), static_cast<float>(width_), static_cast<float>(height_));
    }
    BoxCornersFromMinMax(boxMin_, boxMax_, corners_, false);
    if (renderDevice) ProjectBoxToScreenRect(boxMin_, boxMax_, &screenRect, corners_, false);
    scale_ = Vector3(1, 1, 1);
    position_ = Vector3();
    direction_ = Vector3(0, 1, 0);
    sideAxis_ = Vector3(0, 0, 1);
    transformValid_ = false;

    particles_.reset();
    // A member of a group counts its generators against the bound: past it, it keeps none.
    if (!systemFile_.empty() && FxNesting::MayMakeParticles(file)) {
        particles_ = MakeParticleEffect(systemFile_, position_, -1, -1, Vector3(), texture_, gravity_, bounce_);
        if (!FxNesting::TakeGenerators(*particles_, file)) {
            particles_.reset();
            return;
        }
        ParticleSystem* s = particles_->System();
        // An absolute height for now; once the effect starts in a location, ApplyGroundLevel
        // replaces it with one measured from the surface.
        if (minLevel_ > kNoLevel) s->SetMinLevel(minLevel_);
        s->SetTeLight(telight_);
        s->SetKeepOnMinLevel(keepOnMinLevel_);
        if (colour_ != 0) s->SetColor(colour_);
    }
}

void FxParticle::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* s = dynamic_cast<const FxParticle*>(&other);
    if (!s) return;
    scale_ = s->scale_;
    lifeTime_ = s->lifeTime_;
    width_ = s->width_;
    height_ = s->height_;
    direction_ = s->direction_;
    position_ = s->position_;
    sideAxis_ = s->sideAxis_;
    boxMin_ = s->boxMin_;
    boxMax_ = s->boxMax_;
    sounds_.CopyFrom(s->sounds_);
    // A copy of a counted member counts as well, so copies of a group do not multiply past the
    // bound: past it the copy has no particles (and none are made to be dropped).
    const bool counted = s->particles_ && s->particles_->Counted();
    const int generators = s->particles_ && s->particles_->System() ? s->particles_->System()->ChainLength() : 0;
    if (!s->particles_ || (counted && !ParticleGeneratorsFit(generators)))
        particles_.reset();
    else
        particles_ = s->particles_->Clone();
    if (particles_ && counted) particles_->CountGenerators();
    colour_ = s->colour_;
    telight_ = s->telight_;
    for (int i = 0; i < 8; ++i) corners_[i] = s->corners_[i];
    minLevel_ = s->minLevel_;
    alwaysVertical_ = s->alwaysVertical_;
    systemFile_ = s->systemFile_;
    texture_ = s->texture_;
    gravity_ = s->gravity_;
    bounce_ = s->bounce_;
    keepOnMinLevel_ = s->keepOnMinLevel_;
    // Restarts the countdown from the full value, even if the source was already stopped and the
    // lifeTime_ copied above is -1.
    if (s->immortal) MakeImmortal();
    running_ = false;
    transformValid_ = false;
}

// Just the particles are turned upright: direction_ keeps the given vector, so the box still
// follows it.
Vector3 FxParticle::EmissionDirection(const Vector3& d) const { return alwaysVertical_ ? Vector3(0, 1, 0) : d; }

void FxParticle::ApplyGroundLevel(const Vector3& p)
{
    // With a surface at 12.5 and minLevel_ 0.5 the level is 13. The surface height depends on x
    // and z, so the functions that move the effect call this again.
    if (minLevel_ > kNoLevel && location && particles_)
        particles_->System()->SetMinLevel(location->SurfaceHeightAt(p.x, p.z) + minLevel_);
}

void FxParticle::Start(const Vector3& p, const Vector3& d, Location* where)
{
    Fx::Start(p, d, where);
    running_ = true;
    position_ = p;
    direction_ = d;
    if (particles_) {
        particles_->position = p;
        particles_->direction = EmissionDirection(d);
    }
    transformValid_ = false;
    ApplyGroundLevel(p);
    sounds_.Start(p);
}

bool FxParticle::Restore(const FxState& state, Location* where)
{
    Fx::Start(state.position, state.direction, where);
    running_ = true;
    position_ = state.position;
    direction_ = state.direction;
    if (particles_) {
        particles_->position = state.position;
        particles_->direction = EmissionDirection(state.direction);
    }
    transformValid_ = false;
    ApplyGroundLevel(state.position);
    sounds_.StartLoop(state.position);
    // The countdown goes on from the stored value, which is read here as the seconds still left.
    // It replaces the life from the file.
    lifeTime_ = state.elapsed;
    return true;
}

void FxParticle::SetPosition(const Vector3& p)
{
    position_ = p;
    if (particles_) particles_->position = p;
    ApplyGroundLevel(p);
    transformValid_ = false;
    sounds_.UpdatePosition(p);
}

void FxParticle::SetDirection(const Vector3& d)
{
    direction_ = d;
    if (particles_) particles_->direction = EmissionDirection(d);
    transformValid_ = false;
}

void FxParticle::MoveTo(const Vector3& p)
{
    position_ = p;
    if (particles_) particles_->MoveTo(p);
    ApplyGroundLevel(p);
    transformValid_ = false;
    sounds_.UpdatePosition(p);
}

// A float near 1000000000 has steps of 64, so subtracting a frame time below 32 rounds back to the
// same number: the countdown stands still rather than running for a very long time.
void FxParticle::MakeImmortal()
{
    lifeTime_ = 1000000000.0f;
    immortal = true;
}

// Goes straight to the draining phase of UpdateEffect. The end sound belongs to the update in
// which the countdown crosses zero, so it is not played on this way.
bool FxParticle::Stop()
{
    lifeTime_ = -1.0f;
    if (particles_) particles_->Stop();
    return true;
}

bool FxParticle::UpdateEffect()
{
    const auto dt = static_cast<float>(actFrameTime);
    if (lifeTime_ >= 0.0f) {
        lifeTime_ -= dt;
        if (particles_) particles_->UpdateCount(dt);
        // With 0.05 left and frames of 0.02 the countdown reads 0.03, 0.01 and -0.01. The third
        // update stops the particles and plays the end sound, and still returns true; the end is
        // reported from the next update on, once UpdateCount gives 0.
        if (lifeTime_ < 0.0f) {
            if (particles_) particles_->Stop();
            sounds_.PlayEnd(GetPosition());
        }
        return true;
    }
    const int n = particles_ ? particles_->UpdateCount(dt) : 0;
    if (n > 0) return true;
    running_ = false;
    return false;
}

const Matrix43& FxParticle::GetTransform()
{
    // Code that changes position_, direction_ or scale_ must clear transformValid_, or the old
    // matrix stays in use.
    if (transformValid_) return transform_;
    Vector3 d = direction_;
    if (!d.NormalizeSafe()) d = Vector3(0, 1, 0);
    // A helper axis tilted off the direction, to cross with it. For (0, 1, 0) it is (0.1, 1.05,
    // 0), which gives s = (0, 0, 1) and t = (1, 0, 0). The cross product vanishes when the
    // direction is parallel to (0.1, 0.05, 0), as (2, 1, 0) is; the x axis then takes over.
    sideAxis_ = Vector3(direction_.x + 0.1f, direction_.y + 0.05f, direction_.z);
    Vector3 s = Vector3::Cross(sideAxis_, d);
    if (!s.NormalizeSafe()) {
        s = Vector3::Cross(Vector3(1, 0, 0), d);
        if (!s.NormalizeSafe()) s = Vector3(0, 0, 1);
    }
    const Vector3 t = Vector3::Cross(d, s);
    Matrix43 rotation;
    rotation.R.SetColumn(0, s);
    rotation.R.SetColumn(1, t);
    rotation.R.SetColumn(2, d);
    rotation.t = position_;
    Matrix43 scale;
    scale.R.m[0][0] = scale_.x;
    scale.R.m[1][1] = scale_.y;
    scale.R.m[2][2] = scale_.z;
    Matrix43::Multiply(transform_, rotation, scale);
    transformValid_ = true;
    return transform_;
}

bool FxParticle::TestVisible()
{
    RDevice* d = renderDevice;
    if (!d) return false;
    // The box is in local coordinates, so the world matrix must be set before the test. When the
    // box is out of view, screenRect keeps its last value.
    d->SetWorld(GetTransform());
    const float lo[3] = {boxMin_.x, boxMin_.y, boxMin_.z};
    const float hi[3] = {boxMax_.x, boxMax_.y, boxMax_.z};
    std::uint32_t clip = 0;
    if (d->TestBox(lo, hi, &clip) == 0) return false;
    GetBoxScreenRect(boxMin_, boxMax_, &screenRect);
    return true;
}

void FxParticle::Render(int pass, std::uint32_t tint)
{
    RDevice* d = renderDevice;
    if (!d) return;
    if (pass == 1) {
        d->SetWorld(Matrix43());
        const std::uint32_t remembered = renderStateWord;
        if (particles_) particles_->Render(tint, 255);
        ApplyMaterialFlags(static_cast<const MaterialStateSource*>(nullptr), remembered, false, nullptr);
    } else if (pass == 2) {
        d->SetTexture(0, 0);
        // renderStateWord mirrors the device, so the bit and the device state change together; a
        // mismatch would make a later test like this one skip a switch it needs.
        if ((renderStateWord & kStateBlendOn) == 0) {
            d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            renderStateWord |= kStateBlendOn;
        }
        d->SetWorld(GetTransform());
        DrawPrimSolidBox8(corners_, 0);
    }
}

void FxParticle::RenderBounds()
{
    RDevice* d = renderDevice;
    if (!d) return;
    // The outline is drawn with the same matrix and corners that TestVisible uses, so it shows the
    // box that decides visibility.
    d->SetWorld(GetTransform());
    d->SetTexture(0, 0);
    DrawPrimBox(boxMin_, boxMax_, 0xFFFFFFFFu);
}
