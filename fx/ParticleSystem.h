// Particle systems: a chain of particle generators read from one particle-system text file.
//
// Each generator (`ParticleSystem`) owns a fixed pool of 500 particles used as a ring. It emits
// them at a rate and in a cone given by time-keyed tracks (`ParticleTrack`), ages and moves them
// every update, and turns them into camera-facing quads whose size, colour and opacity follow
// further tracks over the particle's age. The first generator of a file is the handle of the
// whole chain and owns the rest (`next`).
//
// The text file, read line by line with GetToken: the first token is the keyword (compared
// case-sensitively), and every value after it is preceded by a label token that is ignored:
//   generator                                   starts a generator section
//   genblend  src 302 dst 303                   blend factors (GL codes in hex, see below)
//   genaccel  a 1 b 2 c 3                       acceleration (1, 3, 2): the 2nd value is z
//   alpha     t 0 f 0 v 255                     alpha node (time in ms, ignored flags, alpha)
//   color     t 0 f 0 c FF8000                  colour node (RRGGBB in hex)
//   radius    t 0 f 0 v 1.5                     radius node
//   flow      t 0 f 0 v 20                      particles per second (emission track)
//   angle     t 0 f 0 lo 0 hi 30                cone half-angle range in degrees (emission)
//   initvel   t 0 f 0 lo 1 hi 2                 initial speed range per second (emission)
// Lines without tokens or starting with "#" are skipped, as are unknown keywords; values that do
// not parse count as 0. Key lines before the first "generator" line go to the first generator (a
// file without any "generator" line is one generator). The "genblend" codes are the GL blend
// factor constants 0, 1, 300-308; a code outside that set keeps the additive default for that
// factor. A file that cannot be opened or lies outside the game and save directories is a fatal
// error ("err.CantOpenFile"), and so is a track given more than 16 times (a damaged file).
//
// Safety limits: a file makes at most 64 generators (the lines from a 65th "generator" line on are
// not read, with a line in the trace log); a flow of 0, below 0 or not a number emits nothing,
// and one update emits at most 500 particles (a pool's worth), so a huge flow or a huge time step
// cannot loop for long. Random draws are uniform in [0, 1) scaled to their range. A zero emission
// direction means straight up (+y); an up vector parallel to the direction is replaced by another
// axis, so the emission frame is always defined. Corners behind or on the camera plane are left
// out of the screen rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/math/Matrix.h"

// A list of at most 16 (time in ms, value) nodes kept sorted by time.
class ParticleTrack {
public:
    static constexpr int kMaxNodes = 16;

    struct Node {
        std::int32_t time = 0;
        Vector3 value;
    };

    // Inserts the node in time order; a node with the same time gets the new value. A
    // seventeenth time is a failed assertion ("numNodes < maxNodes").
    void AddNode(std::int32_t time, const Vector3& value);
    // Linear interpolation between the nodes around t; before the first node the first value,
    // after the last the last value; (0, 0, 0) without nodes.
    Vector3 Evaluate(std::int32_t t) const;
    void Clear() { count = 0; }
    // Time of the last node, 0 without nodes.
    std::int32_t LastTime() const { return count > 0 ? nodes[count - 1].time : 0; }

    std::int32_t count = 0;
    Node nodes[kMaxNodes];
};

struct Particle {
    double age = 0.0; // seconds since emission
    bool alive = false;
    Vector3 position;
    Vector3 velocity; // displacement per update once emitted
};

// One camera-facing quad: four corners and a packed ARGB colour.
struct ParticleQuad {
    Vector3 c0, c1, c2, c3;
    std::uint32_t colour = 0;
};

class ParticleSystem {
public:
    static constexpr int kPoolSize = 500;
    // Generators a file makes at most: each holds its pool and quads (about 48 KB), so ten bytes
    // of "generator" line must not stand for that without end.
    static constexpr int kMaxGenerators = 64;
    // The additive default of a generator without "genblend": blend on, two-sided, source alpha
    // (5), destination one (2).
    static constexpr std::uint32_t kDefaultMaterialFlags = 0x80000002u | (5u << 20) | (2u << 16);

    ParticleSystem();
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Clear, then reads the file (a data path); withBuffers gives every generator a quad buffer.
    // A file that cannot be opened or read throws the engine's fatal error, and so does one in
    // which no generator has a "flow" line: it would never emit a particle (an empty file, or
    // one of nothing the reader knows, such as random bytes). Lines the reader does not know are
    // skipped and a value that is no number counts as 0, so a file cut short after its first
    // "flow" line is taken with the lines before the cut.
    void Load(const std::string& fileName, bool withBuffers);
    // Reads the file's text (what Load does after opening it); source names it in errors.
    void LoadText(const std::string& text, bool withBuffers, const std::string& source = std::string());
    // Deletes the following generators and the quad buffer, empties the tracks and resets the
    // run settings (see the .cpp); telight, smoke colour, speed scale, blend and spans stay.
    void Clear();
    // A new chain with the same settings and tracks, no live particles.
    std::unique_ptr<ParticleSystem> Clone() const;

    // ---------------------------------------------------------------- chain operations
    void Start(int n);
    void Enable(bool on);
    void SetGravity(float g);
    void SetMinLevel(float level);
    void SetTeLight(bool on);
    void SetUseSmokeColor(bool on);
    void SetKeepOnMinLevel(bool on);
    // Every generator: the colour's red, green and blue become its single colour and its alpha
    // nodes are scaled by the colour's alpha.
    void SetColor(std::uint32_t argb);
    void Translate(const Vector3& offset);
    // Advances the chain by dt seconds, emitting at position about direction (up completes the
    // frame). Returns the live count over the chain as it was before this update.
    int Update(const Vector3& position, const Vector3& direction, const Vector3& up, float dt);
    // Builds the quads of the live particles into the quad buffers (with the device's view).
    void FillBuffer();
    // Draws the chain with the texture the caller bound. A non-zero colourOverride replaces every
    // particle's colour; alpha (0-255) scales the particles' alpha otherwise.
    void Render(std::uint32_t colourOverride, std::uint8_t alpha);

    // ---------------------------------------------------------------- this generator
    void SetBaseColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void SetAlphaScale(std::uint8_t alpha);

    // Generators in the chain, this one included.
    int ChainLength() const;
    // Live particles over the chain.
    int ChainLiveCount() const;
    const Particle& ParticleAt(int slot) const { return particles[slot]; }
    bool HasQuadBuffer() const { return quadBuffer != nullptr; }
    const ParticleQuad* Quads() const { return quadBuffer.get(); }

    std::unique_ptr<ParticleSystem> next;
    std::uint32_t materialFlags = 0;
    double emitClock = 0.0;
    double time = 0.0;
    std::int32_t emissionSpan = 1000;
    std::int32_t lifeSpan = 1000;
    std::int32_t started = 0;
    float gravity = 0.0f;
    float minLevel = -10000000.0f;
    bool keepOnMinLevel = false;
    bool bounce = false;
    bool telight = false;
    bool useSmokeColor = false;
    std::int32_t liveCount = 0;
    std::int32_t nextSlot = 0;
    std::int32_t quadCount = 0;
    ParticleTrack alphaTrack;
    ParticleTrack colorTrack;
    ParticleTrack radiusTrack;
    ParticleTrack flowTrack;
    ParticleTrack angleTrack;
    ParticleTrack speedTrack;
    float speedScale = 1.0f;
    float opacity = 1.0f;
    bool enabled = true;
    Vector3 acceleration;
    bool hasAcceleration = false;

private:
    template <typename Fn>
    void ForEachLive(Fn fn);
    template <typename Fn>
    void ForEachLive(Fn fn) const;
    void UpdateOne(const Vector3& position, const Vector3& direction, const Vector3& up, float dt);
    void Emit(const Vector3& position, const Vector3& d, const Vector3& s, const Vector3& t, float dt);
    void Finish();
    void ApplyLine(const std::string& keyword, const std::string* values, int count, const std::string& fileName);
    void MakeQuad(const Particle& p, const Matrix33& view, ParticleQuad& quad) const;
    void RenderOne(std::uint32_t colourOverride, float alphaFactor);

    Particle particles[kPoolSize];
    std::unique_ptr<ParticleQuad[]> quadBuffer;
};

// lo + u x (hi - lo), u uniform in [0, 1), in [lo, hi) also after rounding to float; the draws
// of the particle systems and of the rain and snow.
float RandomBetween(float lo, float hi);
// Seeds the draws of RandomBetween (the same seed gives the same particles).
void SeedParticleRandom(std::uint32_t seed);
// The Direct3D blend number of a GL blend factor code (0, 1, 0x300-0x308); 0 for any other code.
std::uint32_t TranslateGlBlendFactor(std::uint32_t code);
