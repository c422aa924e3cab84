/*
 * Makes, ages and deletes particle effects, and keeps the list of registered ones with a running
 * total of counted generators. A registered effect goes through Register, which counts its
 * generators, then gives it an id and hands it to the list. Each update runs the emission timer,
 * then the life timer, and then the particle system; a finished effect is erased from the list,
 * and its destructor lowers the total. The functions taking an id search the list for it and do
 * nothing, or return a default, when it is absent.
 */
#include "fx/ParticleEffect.h"

#include <algorithm>
#include <vector>

#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/TextureRegistry.h"

namespace {

// The listed effects. Never destroyed: effects still listed at exit would release textures of a
// registry that may already be gone.
std::vector<std::unique_ptr<ParticleEffect>>& List()
{
    static auto* list = new std::vector<std::unique_ptr<ParticleEffect>>;
    return *list;
}

std::int32_t& LastId()
{
    static std::int32_t last = 0;
    return last;
}

int& CountedTotal()
{
    static int counted = 0;
    return counted;
}

// Lists the effect, unless that would take the counted generators past their bound: then the
// effect is deleted, null returned and a console line says why.
ParticleEffect* Register(std::unique_ptr<ParticleEffect> effect, const std::string& what)
{
    // Counted before the id is taken, so a refused effect uses up no number; it is deleted when
    // this function returns.
    if (!effect->CountGenerators()) {
        console.Printf("Particle effect %s not made: effects hold %d particle generators of at most %d\n", what.c_str(),
                       CountedTotal(), kMaxCountedParticleGenerators);
        return nullptr;
    }
    effect->id = ++LastId();
    List().push_back(std::move(effect));
    // The address stays valid when the list grows, because only the unique_ptrs move; it dangles
    // once the effect is erased.
    return List().back().get();
}

} // namespace

ParticleEffect::ParticleEffect(std::unique_ptr<ParticleSystem> chain, const Vector3& where, float life, float emission,
                               const Vector3& axis, const std::string& textureName)
    : system(std::move(chain)), position(where), direction(axis), lifeTime(life), emissionTime(emission)
{
    texture = textureRegistry.Acquire(0, textureName.c_str());
    LoadPendingTextures();
}

ParticleEffect::~ParticleEffect()
{
    if (system) system->Clear();
    if (texture) textureRegistry.Release(texture);
    // counted_ is 0 for an effect that was never counted, so the total drops only by what this one
    // added.
    CountedTotal() -= counted_;
}

bool ParticleEffect::CountGenerators()
{
    if (counted_ > 0) return true;
    const int more = system ? system->ChainLength() : 0;
    // An effect without generators is accepted even when the bound is reached, and stays unmarked.
    if (more == 0) return true;
    if (!ParticleGeneratorsFit(more)) return false;
    CountedTotal() += more;
    counted_ = more;
    return true;
}

int CountedParticleGenerators() { return CountedTotal(); }

// Written as a subtraction so that a huge count cannot overflow a sum. With 4090 counted, 6 more
// fit and 7 do not.
bool ParticleGeneratorsFit(int more) { return more <= kMaxCountedParticleGenerators - CountedTotal(); }

std::unique_ptr<ParticleEffect> ParticleEffect::Clone() const
{
    std::unique_ptr<ParticleEffect> copy(new ParticleEffect);
    copy->system = system ? system->Clone() : nullptr;
    // The copy needs a reference of its own, since each destructor releases one. Its id, held,
    // finished and counted_ stay at their defaults, so it starts unlisted and uncounted.
    if (texture) copy->texture = textureRegistry.Acquire(texture->stageHint, texture->name.c_str());
    copy->position = position;
    copy->direction = direction;
    copy->lifeTime = lifeTime;
    copy->emissionTime = emissionTime;
    return copy;
}

int ParticleEffect::UpdateCount(float dt)
{
    if (dt == 0.0f) dt = static_cast<float>(actFrameTime);
    // A negative time means no emission timer is running. Setting it to -1 on expiry makes the
    // switch-off happen once, while the live particles are still updated below.
    if (emissionTime >= 0.0) {
        emissionTime -= dt;
        if (emissionTime <= 0.0) {
            emissionTime = -1.0;
            if (system) system->Enable(false);
        }
    }
    // With 0.1 seconds left and a dt of 0.25, lifeTime becomes -0.15: the chain is disabled and
    // not updated, and finished tells the list to delete the effect.
    if (lifeTime >= 0.0) {
        lifeTime -= dt;
        if (lifeTime <= 0.0) {
            if (system) system->Enable(false);
            finished = true;
            return 0;
        }
    }
    // The emission cone's frame: up (1, 0, 0); the chain replaces it for directions along x.
    return system ? system->Update(position, direction, Vector3(1, 0, 0), dt) : 0;
}

bool ParticleEffect::Update(float dt)
{
    UpdateCount(dt);
    return !finished;
}

void ParticleEffect::MoveTo(const Vector3& newPosition)
{
    // The shift is measured from the old position, so it has to come before the assignment. Moving
    // from (1, 0, 0) to (4, 0, 0) shifts the particles by (3, 0, 0).
    if (system) system->Translate(newPosition - position);
    position = newPosition;
}

void ParticleEffect::Render(std::uint32_t colourOverride, std::uint8_t alpha)
{
    if (renderDevice) renderDevice->SetTexture(0, texture ? texture->handle : 0);
    if (system) system->Render(colourOverride, alpha);
}

void ParticleEffect::Start(double duration)
{
    if (system) system->Enable(true);
    // Replaces whatever was left of an earlier emission time; lifeTime runs on and can end the
    // effect sooner.
    emissionTime = duration;
}

void ParticleEffect::Stop()
{
    if (system) system->Enable(false);
    emissionTime = -1.0;
}

std::unique_ptr<ParticleEffect> MakeParticleEffect(const std::string& systemFile, const Vector3& position,
                                                   float lifeTime, float emissionTime, const Vector3& direction,
                                                   const std::string& textureName, float gravity, bool bounce)
{
    auto system = std::make_unique<ParticleSystem>();
    system->Load(systemFile, true);
    system->SetGravity(gravity);
    system->Start(-1);
    system->bounce = bounce;
    return std::make_unique<ParticleEffect>(std::move(system), position, lifeTime, emissionTime, direction,
                                            textureName);
}

ParticleEffect* CreateParticleEffect(const std::string& systemFile, const Vector3& position, float lifeTime,
                                     float emissionTime, const Vector3& direction, const std::string& textureName,
                                     bool registerIt, float gravity, bool bounce)
{
    std::unique_ptr<ParticleEffect> effect =
        MakeParticleEffect(systemFile, position, lifeTime, emissionTime, direction, textureName, gravity, bounce);
    return registerIt ? Register(std::move(effect), systemFile) : effect.release();
}

ParticleEffect* CreateParticleEffectNamed(const std::string& /*systemFile*/, const std::string& /*placeName*/,
                                          bool /*flag*/, float /*lifeTime*/, float /*emissionTime*/,
                                          const Vector3& /*direction*/, const std::string& /*textureName*/,
                                          bool /*registerIt*/, float /*gravity*/)
{
    return nullptr;
}

ParticleEffect* CloneParticleEffect(const ParticleEffect& effect, bool registerIt)
{
    std::unique_ptr<ParticleEffect> copy = effect.Clone();
    return registerIt ? Register(std::move(copy), "(a copy)") : copy.release();
}

void UpdateParticleEffects()
{
    auto& list = List();
    // After an erase the next effect has slid into slot i, so the index advances only when nothing
    // was removed; otherwise that effect would miss its update.
    for (std::size_t i = 0; i < list.size();) {
        list[i]->Update(0.0f);
        if (list[i]->finished)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

void FillParticleEffectBuffers()
{
    for (const auto& effect : List())
        if (effect->system) effect->system->FillBuffer();
}

void RemoveParticleEffects(int id, bool held)
{
    std::erase_if(List(),
                  [&](const std::unique_ptr<ParticleEffect>& e) { return e->held == held && (id < 0 || e->id == id); });
}

int FindParticleEffectIndex(int id)
{
    if (id < 0) return -1;
    const auto& list = List();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->id == id) return static_cast<int>(i);
    return -1;
}

ParticleEffect* FindParticleEffect(int id)
{
    // An index is good only until the list next changes, so it is turned into a pointer at once.
    const int i = FindParticleEffectIndex(id);
    return i < 0 ? nullptr : List()[static_cast<std::size_t>(i)].get();
}

int ParticleEffectCount() { return static_cast<int>(List().size()); }

void StartParticleEffect(int id, float duration)
{
    if (ParticleEffect* e = FindParticleEffect(id)) e->Start(duration);
}

void StopParticleEffect(int id)
{
    if (ParticleEffect* e = FindParticleEffect(id)) e->Stop();
}

void SetParticleEffectPos(int id, const Vector3& position)
{
    if (ParticleEffect* e = FindParticleEffect(id)) e->position = position;
}

Vector3 GetParticleEffectPos(int id)
{
    const ParticleEffect* e = FindParticleEffect(id);
    return e ? e->position : Vector3();
}

bool IsParticleEffectEnabled(int id)
{
    const ParticleEffect* e = FindParticleEffect(id);
    // True also for a listed effect without a particle system; only an existing system that is
    // switched off gives false.
    return !e || !e->system || e->system->enabled;
}

void SetParticleEffectSpeedScale(int id, float scale)
{
    if (ParticleEffect* e = FindParticleEffect(id))
        if (e->system) e->system->speedScale = scale;
}
