// Particle effects: one running use of a particle system (fx/ParticleSystem.h) with its texture,
// place, direction and two optional timers, and the program-wide list of registered effects.
//
// An effect owns its generator chain and holds one reference on its texture in the texture
// registry. It can be registered: it then gets a new id (1, 2, ...; ids are never reused) and
// belongs to the list, which advances it once per frame (UpdateParticleEffects), builds its quads
// in the background's first pass (FillParticleEffectBuffers) and deletes it once its life time
// has run out. The list never draws: whoever shows an effect calls ParticleEffect::Render. An
// unregistered effect belongs to whoever made it, who advances and draws it.
//
// `held` marks an effect an object keeps on one of its bones; RemoveParticleEffects removes only
// the listed effects whose `held` equals its flag, so the objects' effects survive a script's
// "remove all static particles" and the scripts' effects survive an object letting go of its own.
//
// The effects that data and scripts can multiply without bound count their generators against
// one bound (kMaxCountedParticleGenerators): every listed effect, and the particle members that
// effect groups make (fx/FxNesting.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/math/Matrix.h"
#include "fx/ParticleSystem.h"

struct TextureEntry;

class ParticleEffect {
public:
    // Takes the chain; acquires the texture (stage hint 0) and loads pending textures at once.
    // Times in seconds; negative means unlimited.
    ParticleEffect(std::unique_ptr<ParticleSystem> system, const Vector3& position, float lifeTime, float emissionTime,
                   const Vector3& direction, const std::string& textureName);
    ~ParticleEffect();
    ParticleEffect(const ParticleEffect&) = delete;
    ParticleEffect& operator=(const ParticleEffect&) = delete;

    // A new, unregistered effect with a clone of the chain, the same texture (one more reference),
    // place, direction and timers.
    std::unique_ptr<ParticleEffect> Clone() const;
    // Advances by dt seconds (0: the engine's frame time); false once the life time has run out
    // (the chain is then disabled and `finished` set, and it is not advanced in that call).
    bool Update(float dt);
    // The same; the number of particles alive at the start of the step, 0 when the life time
    // runs out in this call.
    int UpdateCount(float dt);
    // Moves the emission point and the live particles with it.
    void MoveTo(const Vector3& newPosition);
    // Binds the texture on stage 0 and draws the chain (ParticleSystem::Render).
    void Render(std::uint32_t colourOverride, std::uint8_t alpha);
    // Emission on again (the chain's clocks restart) for duration seconds (negative: for ever).
    void Start(double duration);
    // Emission off; the live particles age out.
    void Stop();

    ParticleSystem* System() const { return system.get(); }
    const TextureEntry* Texture() const { return texture; }
    // Counts the chain's generators against kMaxCountedParticleGenerators (once; a counted effect
    // answers true again): false, and nothing counted, when they would take the counted
    // generators past the bound. The count is given back when the effect is deleted.
    bool CountGenerators();
    bool Counted() const { return counted_ > 0; }

    std::unique_ptr<ParticleSystem> system;
    Vector3 position;
    std::int32_t id = 0;
    bool held = false;
    Vector3 direction;
    double lifeTime = -1.0;
    double emissionTime = -1.0;
    bool finished = false;

private:
    ParticleEffect() = default;
    TextureEntry* texture = nullptr;
    int counted_ = 0; // generators counted by CountGenerators
};

// The particle generators the counted effects may hold together. Every listed effect is one a
// script made (CreatePartEffect, AddStaticParticle), and a generator holds its pool and quads
// (about 48 KB): at this bound they hold about 200 MB, where scripts looping over those functions
// once took 2 GB, twice their own memory limit, and one 64-line group file of particle members,
// nested in itself, 7 GB in 12 s.
inline constexpr int kMaxCountedParticleGenerators = 4096;

// The generators counted now, and whether more would still fit under the bound.
int CountedParticleGenerators();
bool ParticleGeneratorsFit(int more);

// Loads the chain (with quad buffers), sets its gravity, starts it and sets the first generator's
// bounce. Registered: the effect gets the next id, is appended to the list and belongs to it;
// an effect whose generators would take the counted ones past kMaxCountedParticleGenerators is not
// made (null, a console line naming the file). Not registered: the caller owns the result (wrap
// it in a unique_ptr). A particle-system file that cannot be opened throws the engine's fatal
// error; nothing is made or listed then.
ParticleEffect* CreateParticleEffect(const std::string& systemFile, const Vector3& position, float lifeTime,
                                     float emissionTime, const Vector3& direction, const std::string& textureName,
                                     bool registerIt, float gravity, bool bounce);
// The same, owned by the caller (never registered).
std::unique_ptr<ParticleEffect> MakeParticleEffect(const std::string& systemFile, const Vector3& position,
                                                   float lifeTime, float emissionTime, const Vector3& direction,
                                                   const std::string& textureName, float gravity, bool bounce);
// Effects at a named place are not made: always null, the list unchanged.
ParticleEffect* CreateParticleEffectNamed(const std::string& systemFile, const std::string& placeName, bool flag,
                                          float lifeTime, float emissionTime, const Vector3& direction,
                                          const std::string& textureName, bool registerIt, float gravity);
// A clone of the effect; registered with the next id when asked (then owned by the list, or null
// past the bound as above), otherwise owned by the caller.
ParticleEffect* CloneParticleEffect(const ParticleEffect& effect, bool registerIt);

// Per frame: advances every listed effect by the frame time and deletes those that finished.
void UpdateParticleEffects();
// Builds the quads of every listed effect, in list order.
void FillParticleEffectBuffers();
// Deletes every listed effect whose `held` equals held and whose id is id (any id when negative).
void RemoveParticleEffects(int id, bool held);
// Index in the list of the effect with the id; -1 for none or a negative id.
int FindParticleEffectIndex(int id);
// The listed effect with the id, or null.
ParticleEffect* FindParticleEffect(int id);
int ParticleEffectCount();
void StartParticleEffect(int id, float duration);
void StopParticleEffect(int id);
// Moves the emission point only: the live particles stay where they are.
void SetParticleEffectPos(int id, const Vector3& position);
// (0, 0, 0) when no listed effect has the id.
Vector3 GetParticleEffectPos(int id);
// The first generator's emission switch; true when no listed effect has the id.
bool IsParticleEffectEnabled(int id);
void SetParticleEffectSpeedScale(int id, float scale);
