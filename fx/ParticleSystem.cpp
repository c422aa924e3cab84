/*
 * Turns a text description into a linked chain of generators and simulates and draws their
 * particles. Load gathers the lines, LoadText hands them to ApplyLine, and Finish derives the time
 * spans that Update later relies on. A caller then uses Start with a non-zero value, Update per
 * time step, FillBuffer if quad buffers were requested, and Render. Particles live in a ring: Emit
 * writes at nextSlot, ForEachLive walks back from it, and liveCount has to agree with the alive
 * flags. Random draws come from one generator shared by the whole program, so the order of
 * emission affects the result.
 */
#include "fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "core/io/Stream.h"
#include "core/text/GetToken.h"
#include "core/text/Local.h"
#include "graphics/Background.h"
#include "graphics/ScreenGrid.h"
#include "location/Location.h"
#include "location/LocationHost.h"

namespace {

// Bounds both the read buffer in Load and the part of a line that LoadText looks at.
constexpr int kMaxLine = 1023;
// LoadText sizes its token array from this: one keyword plus 16 label and value pairs, 33 tokens.
constexpr int kMaxValues = 16;
// One update emits at most a pool's worth: anything more would only overwrite itself.
constexpr int kMaxEmitPerUpdate = ParticleSystem::kPoolSize;
// 2 to the power 30 converts to float exactly, and its negative still fits an int, so ScreenCoord
// can compare and clamp without rounding trouble. FillBuffer also uses it as the starting edge of
// an empty rectangle.
constexpr int kFarScreen = 0x40000000;

// The engine is built on first use with a fixed seed, so a run that draws in the same order
// repeats the same particles until SeedParticleRandom reseeds it.
std::mt19937& Random()
{
    static std::mt19937 generator(12345u);
    return generator;
}

int ParseInt(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }
std::uint32_t ParseHex(const std::string& s)
{
    return static_cast<std::uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
}
float ParseFloat(const std::string& s)
{
    // strtof accepts words such as "inf" and "nan" and overflows to infinity; turning these into 0
    // keeps them out of the tracks, where they would spread through interpolation into positions.
    const float v = std::strtof(s.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0f;
}

std::int32_t WholeMs(double seconds)
{
    const double ms = seconds * 1000.0;
    // Converting an out-of-range double to an integer is undefined, so large values are clamped
    // first. The negated test also catches NaN, which ends up as 0. In range, the fraction is
    // dropped: 1.2345 s gives 1234.
    if (!(ms > -2.0e9 && ms < 2.0e9)) return ms > 0 ? 2000000000 : 0;
    return static_cast<std::int32_t>(ms);
}

std::uint32_t Byte(float v)
{
    if (!(v > -2.0e9f && v < 2.0e9f)) return 0;
    // Keeps the low eight bits rather than saturating: 127.5 gives 127, while 300 gives 44. The
    // step through a signed integer matters because converting a negative float straight to
    // unsigned is undefined.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) & 0xFFu;
}

int ScreenCoord(float v)
{
    // The same negated form as in WholeMs, so NaN fails the range test too and lands on the
    // negative limit.
    if (!(v > -kFarScreen && v < kFarScreen)) return v > 0 ? kFarScreen : -kFarScreen;
    return static_cast<int>(v);
}

// The emission frame: d the direction, s and t across it. A zero direction means +y; an up
// vector along the direction is replaced by an axis that is not.
void EmissionFrame(const Vector3& direction, const Vector3& up, Vector3& d, Vector3& s, Vector3& t)
{
    d = direction;
    // Written as a negated comparison so that NaN takes the fallback as well; an infinite length
    // is caught by the second test.
    if (!(d.LengthSquared() > 1e-12f) || !std::isfinite(d.LengthSquared())) d = Vector3(0, 1, 0);
    d.Normalize();
    s = Vector3::Cross(up, d);
    if (!(s.LengthSquared() > 1e-8f) || !std::isfinite(s.LengthSquared())) {
        // With up and d both +y the first cross product vanishes, and z crossed with y gives an s
        // along the x axis. If d itself lies along z this product vanishes too, and the y axis
        // serves instead.
        s = Vector3::Cross(Vector3(0, 0, 1), d);
        if (!(s.LengthSquared() > 1e-8f)) s = Vector3::Cross(Vector3(0, 1, 0), d);
    }
    s.Normalize();
    // d and s are unit length and perpendicular here, so t has unit length without normalizing.
    t = Vector3::Cross(d, s);
}

} // namespace

float RandomBetween(float lo, float hi)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // One draw is taken even when lo equals hi, so a fixed angle or speed in a file does not shift
    // the random sequence for the particles after it.
    float u = unit(Random());
    if (u >= 1.0f) u = 0.0f; // some library versions can round up to 1
    const float value = lo + u * (hi - lo);
    // Rounding to float can land on hi itself; keep the half-open range.
    return (hi > lo && value >= hi) ? std::nextafter(hi, lo) : value;
}

void SeedParticleRandom(std::uint32_t seed) { Random().seed(seed); }

// Codes 0x300 to 0x308 run in the same order as Direct3D blend numbers 3 to 11, so an offset is
// enough: 0x302 (source alpha) gives 5. Direct3D numbers start at 1, which leaves 0 free to mean
// an unknown code.
std::uint32_t TranslateGlBlendFactor(std::uint32_t code)
{
    if (code == 0) return 1;
    if (code == 1) return 2;
    if (code >= 0x300 && code <= 0x308) return code - 0x300 + 3;
    return 0;
}

// ------------------------------------------------------------------ ParticleTrack

void ParticleTrack::AddNode(std::int32_t t, const Vector3& value)
{
    // Binary search for the insertion index. With nodes at 0, 100 and 300, a new time 200 first
    // compares with 100 (lo becomes 2), then with 300 (hi becomes 2), and goes in at index 2.
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // Widened to 64 bits because the difference of two extreme 32-bit times would overflow.
        const std::int64_t diff = static_cast<std::int64_t>(t) - nodes[mid].time;
        if (diff == 0) {
            nodes[mid].value = value;
            return;
        }
        if (diff < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int numNodes = count;
    const int maxNodes = kMaxNodes;
    // A known time has already returned above, so a full track still accepts new values for its
    // existing times.
    ENGINE_ASSERT(numNodes < maxNodes);
    // Shifts from the end downwards so that each node is copied before its slot is overwritten.
    for (int i = count; i > lo; --i) nodes[i] = nodes[i - 1];
    nodes[lo].time = t;
    nodes[lo].value = value;
    ++count;
}

Vector3 ParticleTrack::Evaluate(std::int32_t t) const
{
    if (count == 0) return Vector3();
    if (t <= nodes[0].time) return nodes[0].value;
    if (t >= nodes[count - 1].time) return nodes[count - 1].value;
    // The two returns above guarantee that t lies strictly between the first and last times, so
    // this search stops inside the array with a predecessor at n - 1.
    int n = 1;
    while (nodes[n].time < t) ++n;
    if (nodes[n].time == t) return nodes[n].value;
    const Node& p = nodes[n - 1];
    const Node& q = nodes[n];
    // With nodes 0 -> 10 and 200 -> 30, t = 50 gives f = 0.25 and a value of 15.
    const float f = static_cast<float>(static_cast<double>(t - p.time) / static_cast<double>(q.time - p.time));
    return Vector3(p.value.x + (q.value.x - p.value.x) * f, p.value.y + (q.value.y - p.value.y) * f,
                   p.value.z + (q.value.z - p.value.z) * f);
}

// ------------------------------------------------------------------ ParticleSystem

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem()
{
    // Unlink iteratively so a long chain cannot exhaust the stack.
    std::unique_ptr<ParticleSystem> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

// The particle pool, liveCount, nextSlot and both clocks are left as they are; Start is what
// rewinds them.
void ParticleSystem::Clear()
{
    // The move assignment takes rest->next before it deletes the old generator, so each one is
    // destroyed with an empty next and no recursion builds up.
    std::unique_ptr<ParticleSystem> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
    quadBuffer.reset();
    quadCount = 0;
    for (ParticleTrack* t : {&alphaTrack, &colorTrack, &radiusTrack, &flowTrack, &angleTrack, &speedTrack}) t->Clear();
    acceleration = Vector3();
    hasAcceleration = false;
    started = 0;
    opacity = 1.0f;
    enabled = true;
    gravity = 0.0f;
    minLevel = -10000000.0f;
    keepOnMinLevel = false;
    bounce = false;
}

void ParticleSystem::Load(const std::string& fileName, bool withBuffers)
{
    Clear();
    // Particle-system files are named by scripts and effect files: only the game and save
    // directories.
    PakFile file;
    if (file.Open(fileName.c_str()) != 0 || !file.IsOpen()) {
        if (file.Refused() && traceLog)
            traceLog->Printf("Particle system \"%s\" refused: %s\n", fileName.c_str(),
                             platform::DataOpenReason(file.OpenResult()));
        const char* text = localStrings.Get("err.CantOpenFile", true);
        FatalError("%s: %s", text ? text : "Cannot open file", fileName.c_str());
    }
    std::string all;
    char line[kMaxLine + 1];
    while (file.ReadLine(line, sizeof line)) {
        all += line;
        // LoadText splits at newlines, so a piece read without one, such as an unterminated last
        // line, gets it here; otherwise two pieces could merge into one line.
        if (all.empty() || all.back() != '\n') all += '\n';
    }
    file.Close();
    LoadText(all, withBuffers, fileName);
    // One generator with a flow node is enough; others in the chain may lack one and simply emit
    // nothing.
    for (const ParticleSystem* g = this; g; g = g->next.get())
        if (g->flowTrack.count > 0) return;
    // Drops the half-useful chain first, so the object is empty when the error leaves this method.
    Clear();
    FatalError("Particle system \"%s\" holds no \"flow\" line: it would emit nothing", fileName.c_str());
}

void ParticleSystem::LoadText(const std::string& text, bool withBuffers, const std::string& source)
{
    Clear();
    // Clear keeps the old blend flags. Zero marks "no genblend seen", which Finish replaces with
    // the additive default; without this reset a second load would inherit the blend of the first.
    materialFlags = 0;
    if (withBuffers) quadBuffer = std::make_unique<ParticleQuad[]>(kPoolSize);
    ParticleSystem* current = this;
    int generators = 1;
    bool sawGenerator = false;
    std::size_t pos = 0;
    std::string tokens[kMaxValues * 2 + 1];
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, std::min<std::size_t>(end - pos, kMaxLine));
        pos = end + 1;
        int n = 0;
        const char* rest = line.c_str();
        while (n < static_cast<int>(std::size(tokens))) {
            rest = GetToken(tokens[n], rest);
            // A null rest means the line is used up, yet the last call may still have delivered a
            // token, so it is counted unless it is empty.
            if (!rest && tokens[n].empty()) break;
            ++n;
            if (!rest) break;
        }
        if (n == 0 || tokens[0].empty() || tokens[0][0] == '#') continue;
        if (tokens[0] == "generator") {
            if (!sawGenerator) {
                sawGenerator = true; // lines before it already went to this first generator
                continue;
            }
            // The section that ends here gets its spans and default blend now, since current is
            // about to move on. This also lets the generator limit below return without further
            // work.
            current->Finish();
            // This applies when no text at all follows; even a blank line after it makes a new
            // generator. The Finish after the loop then runs twice on the same generator, which
            // changes nothing.
            if (pos >= text.size()) continue; // a last "generator" line starts nothing
            if (generators == kMaxGenerators) {
                if (traceLog)
                    traceLog->Printf("Particle system: more than %d generators; the rest of the file is not read\n",
                                     kMaxGenerators);
                return;
            }
            ++generators;
            current->next = std::make_unique<ParticleSystem>();
            current = current->next.get();
            current->materialFlags = 0;
            if (withBuffers) current->quadBuffer = std::make_unique<ParticleQuad[]>(kPoolSize);
            continue;
        }
        // The values are every second token after the keyword (each follows its label).
        std::string values[kMaxValues];
        int count = 0;
        // For "alpha t 0 f 0 v 255" the tokens at 2, 4 and 6 become values 0, 1 and 2: time, flags
        // and alpha. That is why ApplyLine reads the time from value 0 and the data from value 2
        // on.
        for (int i = 2; i < n && count < kMaxValues; i += 2) values[count++] = tokens[i];
        current->ApplyLine(tokens[0], values, count, source);
    }
    current->Finish();
}

void ParticleSystem::ApplyLine(const std::string& keyword, const std::string* values, int count,
                               const std::string& fileName)
{
    static const std::string empty;
    // A value the line does not reach parses as 0, so a short line still adds a node instead of
    // reading past count.
    auto value = [&](int i) -> const std::string& { return i < count ? values[i] : empty; };
    // A track full of other times is the file's fault, said as such: the track's own check is an
    // assertion, which no script or effect could answer.
    auto add = [&](ParticleTrack& track, std::int32_t t, const Vector3& v) {
        // Checks for a known time first, because replacing a value needs no free node and has to
        // work on a full track.
        const bool known = std::any_of(track.nodes, track.nodes + track.count,
                                       [t](const ParticleTrack::Node& n) { return n.time == t; });
        if (!known && track.count >= ParticleTrack::kMaxNodes)
            FatalError("Particle system \"%s\": more than %d times in a \"%s\" track", fileName.c_str(),
                       ParticleTrack::kMaxNodes, keyword.c_str());
        track.AddNode(t, v);
    };
    if (keyword == "genblend") {
        std::uint32_t source = TranslateGlBlendFactor(ParseHex(value(0)));
        std::uint32_t dest = TranslateGlBlendFactor(ParseHex(value(1)));
        if (source == 0) source = 5;
        if (dest == 0) dest = 2;
        // Packs the blend numbers into the bit fields that RenderOne unpacks. Codes 302 and 303
        // give 5 and 6, and the word becomes 0x80560002.
        materialFlags = 0x80000002u | (source << 20) | (dest << 16);
    } else if (keyword == "genaccel") {
        acceleration = Vector3(ParseFloat(value(0)), ParseFloat(value(2)), ParseFloat(value(1)));
        hasAcceleration = true;
    } else if (keyword == "alpha") {
        const auto v = static_cast<float>(ParseInt(value(2)));
        // The alpha is stored twice: x is the value in use, and y stays as loaded so that
        // SetAlphaScale can rescale from it.
        add(alphaTrack, ParseInt(value(0)), Vector3(v, v, 0));
    } else if (keyword == "color") {
        const std::uint32_t c = ParseHex(value(2));
        add(colorTrack, ParseInt(value(0)),
            Vector3(static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                    static_cast<float>(c & 0xFF)));
    } else if (keyword == "radius") {
        add(radiusTrack, ParseInt(value(0)), Vector3(ParseFloat(value(2)), 0, 0));
    } else if (keyword == "flow") {
        add(flowTrack, ParseInt(value(0)), Vector3(ParseFloat(value(2)), 0, 0));
    } else if (keyword == "angle") {
        add(angleTrack, ParseInt(value(0)), Vector3(ParseFloat(value(2)), ParseFloat(value(3)), 0));
    } else if (keyword == "initvel") {
        add(speedTrack, ParseInt(value(0)), Vector3(ParseFloat(value(2)), ParseFloat(value(3)), 0));
    }
}

void ParticleSystem::Finish()
{
    if (materialFlags == 0) materialFlags = kDefaultMaterialFlags;
    // Emission tracks repeat with this period, while lifeSpan below limits a particle's age. The 0
    // in the list covers tracks whose times are negative.
    emissionSpan = std::max({0, flowTrack.LastTime(), angleTrack.LastTime(), speedTrack.LastTime()});
    // A lone node at time 0 gives a span of 0, which could not serve as the divisor when emission
    // time is wrapped.
    if (emissionSpan == 0) emissionSpan = 1000;
    lifeSpan = std::max({0, alphaTrack.LastTime(), colorTrack.LastTime(), radiusTrack.LastTime()});
    if (lifeSpan == 0) lifeSpan = 1000;
}

// Copies the chain recursively, one call level per generator. Members are listed by hand, so a new
// setting has to be added here or clones will fall back to its default.
std::unique_ptr<ParticleSystem> ParticleSystem::Clone() const
{
    auto copy = std::make_unique<ParticleSystem>();
    if (next) copy->next = next->Clone();
    copy->materialFlags = materialFlags;
    // The clocks and the started value come along, so a clone of a running chain goes on emitting
    // from the same point of its tracks, though with an empty pool.
    copy->emitClock = emitClock;
    copy->time = time;
    copy->emissionSpan = emissionSpan;
    copy->lifeSpan = lifeSpan;
    copy->started = started;
    copy->gravity = gravity;
    copy->minLevel = minLevel;
    copy->keepOnMinLevel = keepOnMinLevel;
    copy->bounce = bounce;
    copy->acceleration = acceleration;
    copy->hasAcceleration = hasAcceleration;
    copy->alphaTrack = alphaTrack;
    copy->colorTrack = colorTrack;
    copy->radiusTrack = radiusTrack;
    copy->flowTrack = flowTrack;
    copy->angleTrack = angleTrack;
    copy->speedTrack = speedTrack;
    copy->speedScale = speedScale;
    copy->opacity = opacity;
    copy->enabled = enabled;
    copy->telight = telight;
    copy->useSmokeColor = useSmokeColor;
    // The clone gets its own buffer with quadCount still 0; the quads come with its first
    // FillBuffer.
    if (quadBuffer) copy->quadBuffer = std::make_unique<ParticleQuad[]>(kPoolSize);
    return copy;
}

// A non-zero n lets UpdateOne emit; 0 stops emission. Either way the live particles vanish at
// once, unlike with Enable(false), which lets them age out.
void ParticleSystem::Start(int n)
{
    for (ParticleSystem* g = this; g; g = g->next.get()) {
        g->liveCount = 0;
        g->nextSlot = 0;
        g->emitClock = 0.0;
        g->time = 0.0;
        g->started = n;
        for (Particle& p : g->particles) p.alive = false;
    }
}

void ParticleSystem::Enable(bool on)
{
    for (ParticleSystem* g = this; g; g = g->next.get()) {
        g->enabled = on;
        // UpdateOne advances time even while disabled but leaves emitClock behind. Rewinding both
        // avoids a burst for the gap and restarts the emission tracks from 0. Calling this on an
        // enabled chain rewinds it as well.
        if (on) g->emitClock = g->time = 0.0;
    }
}

void ParticleSystem::SetGravity(float g)
{
    for (ParticleSystem* s = this; s; s = s->next.get()) s->gravity = g;
}

void ParticleSystem::SetMinLevel(float level)
{
    for (ParticleSystem* s = this; s; s = s->next.get()) s->minLevel = level;
}

void ParticleSystem::SetTeLight(bool on)
{
    for (ParticleSystem* s = this; s; s = s->next.get()) s->telight = on;
}

void ParticleSystem::SetUseSmokeColor(bool on)
{
    for (ParticleSystem* s = this; s; s = s->next.get()) s->useSmokeColor = on;
}

void ParticleSystem::SetKeepOnMinLevel(bool on)
{
    for (ParticleSystem* s = this; s; s = s->next.get()) s->keepOnMinLevel = on;
}

void ParticleSystem::SetBaseColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const std::int32_t t = colorTrack.count > 0 ? colorTrack.nodes[0].time : 0;
    // With a single node Evaluate returns this colour at any age. lifeSpan is not derived again,
    // so particles live as long as before.
    colorTrack.count = 1;
    colorTrack.nodes[0].time = t;
    colorTrack.nodes[0].value = Vector3(red, green, blue);
}

void ParticleSystem::SetAlphaScale(std::uint8_t alpha)
{
    // Scales from the loaded alpha in y, so repeated calls do not compound: applying 128 twice to
    // a node of 255 leaves about 128, not 64.
    for (int i = 0; i < alphaTrack.count; ++i)
        alphaTrack.nodes[i].value.x = static_cast<float>(alpha) / 255.0f * alphaTrack.nodes[i].value.y;
}

void ParticleSystem::SetColor(std::uint32_t argb)
{
    for (ParticleSystem* s = this; s; s = s->next.get()) {
        // The casts keep the low byte of each shift: 0x80FF4000 gives red 255, green 64, blue 0
        // and an alpha scale of 128.
        s->SetBaseColor(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                        static_cast<std::uint8_t>(argb));
        s->SetAlphaScale(static_cast<std::uint8_t>(argb >> 24));
    }
}

// Visits live particles from the most recently written slot backwards and stops once liveCount of
// them are found. If that count were too low, the oldest would be skipped. The count is copied up
// front, so fn may clear alive on the particle it is given, as UpdateOne does.
template <typename Fn>
void ParticleSystem::ForEachLive(Fn fn)
{
    int remaining = liveCount;
    int slot = nextSlot;
    for (int scanned = 0; remaining > 0 && scanned < kPoolSize; ++scanned) {
        slot = slot == 0 ? kPoolSize - 1 : slot - 1;
        if (!particles[slot].alive) continue;
        --remaining;
        fn(particles[slot]);
    }
}

template <typename Fn>
void ParticleSystem::ForEachLive(Fn fn) const
{
    const_cast<ParticleSystem*>(this)->ForEachLive([&](Particle& p) { fn(static_cast<const Particle&>(p)); });
}

// Moves particles already in flight; new ones start from the position passed to Update.
void ParticleSystem::Translate(const Vector3& offset)
{
    for (ParticleSystem* s = this; s; s = s->next.get()) s->ForEachLive([&](Particle& p) { p.position += offset; });
}

int ParticleSystem::ChainLength() const
{
    int n = 0;
    for (const ParticleSystem* s = this; s; s = s->next.get()) ++n;
    return n;
}

int ParticleSystem::ChainLiveCount() const
{
    int n = 0;
    for (const ParticleSystem* s = this; s; s = s->next.get()) n += s->liveCount;
    return n;
}

int ParticleSystem::Update(const Vector3& position, const Vector3& direction, const Vector3& up, float dt)
{
    int result = 0;
    std::vector<ParticleSystem*> chain;
    for (ParticleSystem* s = this; s; s = s->next.get()) chain.push_back(s);
    // Runs from the last generator to the first. The generators share one random sequence, so
    // another order would hand the draws to different particles.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        result += (*it)->liveCount;
        (*it)->UpdateOne(position, direction, up, dt);
    }
    return result;
}

void ParticleSystem::UpdateOne(const Vector3& position, const Vector3& direction, const Vector3& up, float dt)
{
    time += dt;
    int dead = 0;
    // Existing particles move before new ones are emitted, because Emit already gives a new
    // particle its age and travel within this step.
    ForEachLive([&](Particle& p) {
        const std::int32_t a = WholeMs(p.age);
        // Judged on the age before this step is added: with a lifeSpan of 1000, age 1000 survives
        // and 1001 dies. A missing radius track evaluates to 0, so its particles go at the next
        // update.
        if (a > lifeSpan || radiusTrack.Evaluate(a).x < 0.1f) {
            p.alive = false;
            ++dead;
            return;
        }
        p.age += dt;
        // Such a particle stays where it is but keeps ageing, as its age was advanced first.
        if (p.position.y <= minLevel && keepOnMinLevel) return;
        if (gravity != 0.0f) p.velocity.y += dt * gravity;
        // Velocity is a displacement per update, so a change per second squared needs dt twice:
        // once for the speed gained, once for the distance per step.
        if (hasAcceleration) p.velocity += acceleration * (dt * dt);
        if (bounce) {
            p.position += p.velocity;
            // With minLevel 0, a particle at y = 1 moving -2 lands at -1 and leaves with +1.3, so
            // the next step lifts it to 0.3 without gravity. The test for downward motion prevents
            // a second flip while it is still below.
            if (p.position.y <= minLevel && p.velocity.y < 0.0f) p.velocity.y = -p.velocity.y * 0.65f;
        } else {
            const float height = p.position.y;
            p.position += p.velocity;
            // The height before the step is restored while x and z keep their movement, so the
            // particle slides along instead of sinking.
            if (p.position.y <= minLevel && p.velocity.y < 0.0f) p.position.y = height;
        }
    });
    // This comes before emission because Emit raises liveCount for the slots freed above.
    liveCount -= dead;

    if (started == 0 || !enabled) return;
    const std::int32_t span = emissionSpan > 0 ? emissionSpan : 1000;
    // The flow repeats: with a span of 2000, a time of 4.5 s reads the track at 500 ms. It is read
    // once per update, unlike the angle and speed tracks.
    const float rate = flowTrack.Evaluate(WholeMs(time) % span).x;
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        // Keeps the emission clock level with time during a pause in the flow, so no backlog
        // bursts out when the rate rises again.
        emitClock = time;
        return;
    }
    Vector3 d, s, t;
    EmissionFrame(direction, up, d, s, t);
    const double interval = 1.0 / rate;
    int emitted = 0;
    // At a rate of 20 and a first step of 0.125 s, particles are emitted for times 0, 0.05 and
    // 0.1, with ages 0.125, 0.075 and 0.025. The clock stops at 0.15 and carries the remainder
    // into the next update.
    while (emitClock < time) {
        if (emitted == kMaxEmitPerUpdate) {
            emitClock = time; // the backlog could only overwrite what was just emitted
            break;
        }
        Emit(position, d, s, t, dt);
        ++emitted;
        emitClock += interval;
    }
}

void ParticleSystem::Emit(const Vector3& position, const Vector3& d, const Vector3& s, const Vector3& t, float dt)
{
    Particle& p = particles[nextSlot];
    // The slot may still hold a live particle, and not only in a full pool: a radius dipping
    // below the smallest size kills particles out of the order they were emitted in. That one is
    // replaced, not counted a second time.
    if (!p.alive) liveCount = std::min(liveCount + 1, kPoolSize);
    p.alive = true;
    p.age = time - emitClock;
    p.position = position;
    // The emission tracks are read at the particle's own emission time within their period.
    const std::int32_t span = emissionSpan > 0 ? emissionSpan : 1000;
    const std::int32_t te = WholeMs(emitClock) % span;
    const Vector3 angle = angleTrack.Evaluate(te);
    // theta is the tilt away from d and phi the turn around it, so an angle range of 0 to 0 sends
    // particles straight along d.
    const float theta = RandomBetween(angle.x, angle.y) * kPi / 180.0f;
    const float phi = RandomBetween(0.0f, 2.0f * kPi);
    const Vector3 l(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    const Vector3 speedRange = speedTrack.Evaluate(te);
    const float speed = RandomBetween(speedRange.x * speedScale, speedRange.y * speedScale);
    p.velocity = (s * l.x + t * l.y + d * l.z) * speed;
    // Velocity is still per second here. Moving the particle by its age spreads those of one
    // update along their paths instead of stacking them at the emitter.
    p.position += p.velocity * static_cast<float>(p.age);
    // From here on velocity is the distance covered per update, which UpdateOne adds without dt;
    // the two lines cannot be swapped.
    p.velocity *= dt;
    nextSlot = nextSlot + 1 == kPoolSize ? 0 : nextSlot + 1;
}

void ParticleSystem::MakeQuad(const Particle& p, const Matrix33& view, ParticleQuad& quad) const
{
    const std::int32_t a = WholeMs(p.age);
    const Vector3 colour = colorTrack.Evaluate(a);
    const float alpha = alphaTrack.Evaluate(a).x * opacity;
    const float r = radiusTrack.Evaluate(a).x;
    quad.colour = (Byte(alpha) << 24) | (Byte(colour.x) << 16) | (Byte(colour.y) << 8) | Byte(colour.z);
    // The rows of the view rotation are the camera's right and up axes in world coordinates.
    const Vector3 right = view.Row(0), upAxis = view.Row(1);
    // The corners run upper left, lower left, upper right, lower right, the order a triangle strip
    // needs. The sides are 2r long.
    quad.c0 = p.position + right * -r + upAxis * r;
    quad.c1 = p.position + right * -r + upAxis * -r;
    quad.c2 = p.position + right * r + upAxis * r;
    quad.c3 = p.position + right * r + upAxis * -r;
}

void ParticleSystem::FillBuffer()
{
    std::vector<ParticleSystem*> chain;
    for (ParticleSystem* s = this; s; s = s->next.get()) chain.push_back(s);
    RDevice* device = renderDevice;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ParticleSystem& g = **it;
        // Reset before the checks, so a generator skipped here has no stored quads and RenderOne
        // builds them from its particles.
        g.quadCount = 0;
        if (g.liveCount == 0 || !g.quadBuffer || softwareBackground || !device) continue;
        device->SetWorld(Matrix43());
        device->UpdateMatrices();
        const Matrix43 view = device->view;
        // Starts as an inverted rectangle; if no corner projects, left stays above right and
        // nothing is invalidated.
        int left = kFarScreen, top = kFarScreen, right = -kFarScreen, bottom = -kFarScreen;
        auto project = [&](const Vector3& c, int& sx, int& sy) {
            const Vector3 cam = view.Apply(c);
            // A corner on the camera plane has no screen place: leave it out of the rectangle.
            if (!(std::fabs(cam.z) > 1e-6f) || !std::isfinite(cam.z)) return false;
            const float k = -1.0f / cam.z;
            sx = ScreenCoord(cam.x * k * device->screenScaleX + device->screenOffsetX);
            sy = ScreenCoord(cam.y * k * device->screenScaleY + device->screenOffsetY);
            return true;
        };
        g.ForEachLive([&](const Particle& p) {
            // The index stays inside the buffer because ForEachLive scans at most kPoolSize slots.
            ParticleQuad& q = g.quadBuffer[g.quadCount++];
            g.MakeQuad(p, view.R, q);
            // The quad lies parallel to the screen, so two opposite corners bound it: c1 gives
            // left and bottom, c2 gives right and top, with screen y growing downwards.
            int x = 0, y = 0;
            if (project(q.c1, x, y)) {
                left = std::min(left, x);
                bottom = std::max(bottom, y);
            }
            if (project(q.c2, x, y)) {
                right = std::max(right, x);
                top = std::min(top, y);
            }
        });
        if (g.quadCount > 0 && left <= right && top <= bottom) screen.InvalidateRect(left, top, right, bottom);
    }
}

void ParticleSystem::Render(std::uint32_t colourOverride, std::uint8_t alpha)
{
    const float alphaFactor = alpha != 255 ? static_cast<float>(alpha) / 255.0f : 1.0f;
    for (ParticleSystem* s = this; s; s = s->next.get()) s->RenderOne(colourOverride, alphaFactor);
}

void ParticleSystem::RenderOne(std::uint32_t colourOverride, float alphaFactor)
{
    RDevice* device = renderDevice;
    if (liveCount == 0 || !device || !primVertexBuffer) return;
    device->SetWorld(Matrix43());
    // renderStateWord mirrors what the device was last given, and the XOR leaves just the fields
    // that differ, so unchanged states cost no call. Code that changes these states has to keep
    // the word in step.
    const std::uint32_t differ = materialFlags ^ renderStateWord;
    if (differ & (0xFu << kStateSourceShift))
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, (materialFlags >> kStateSourceShift) & 0xF);
    if (differ & (0xFu << kStateDestShift))
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, (materialFlags >> kStateDestShift) & 0xF);
    if (differ & kStateBlendOn)
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, (materialFlags & kStateBlendOn) ? 1 : 0);
    if (differ & kStateTwoSided)
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, (materialFlags & kStateTwoSided) ? D3DCULL_NONE : D3DCULL_CW);
    renderStateWord = materialFlags;

    // The tint of the active location, when asked for.
    float tint[3] = {1.0f, 1.0f, 1.0f};
    bool tinted = false;
    // An override replaces the colour completely, so the lookup is skipped for it. Smoke colour
    // wins when both flags are set, and without an active location the particles stay untinted.
    if (colourOverride == 0 && (useSmokeColor || telight)) {
        if (const Location* where = ActiveLocation()) {
            const LocationEnvironment& env = where->environment;
            tinted = true;
            if (useSmokeColor) {
                tint[0] = env.smokeR, tint[1] = env.smokeG, tint[2] = env.smokeB;
            } else {
                tint[0] = env.lightR, tint[1] = env.lightG, tint[2] = env.lightB;
            }
        }
    }
    auto finalColour = [&](std::uint32_t stored) {
        // The override is used with its own alpha; alphaFactor does not apply to it.
        if (colourOverride != 0) return colourOverride;
        float c[3] = {static_cast<float>((stored >> 16) & 0xFF), static_cast<float>((stored >> 8) & 0xFF),
                      static_cast<float>(stored & 0xFF)};
        if (tinted)
            for (int i = 0; i < 3; ++i) c[i] *= tint[i];
        const float a = static_cast<float>(stored >> 24) * alphaFactor;
        return (Byte(a) << 24) | (Byte(c[0]) << 16) | (Byte(c[1]) << 8) | Byte(c[2]);
    };

    // Stored quads hold the positions and camera of the last FillBuffer, so a buffered chain needs
    // FillBuffer after an Update for the movement to show.
    const bool stored = quadCount > 0 && quadBuffer;
    const int count = stored ? quadCount : liveCount;
    std::uint32_t first = 0;
    auto* v = static_cast<PrimVertex*>(
        device->LockVertexBuffer(primVertexBuffer, &first, static_cast<std::uint32_t>(count) * 6u));
    if (!v) return;
    auto put = [&v](const Vector3& c, std::uint32_t colour, float u, float tv) {
        *v++ = PrimVertex{c.x, c.y, c.z, 0.0f, 0.0f, 1.0f, colour, u, tv};
    };
    // Doubling the first and last corner puts zero-area triangles between neighbouring quads, so
    // one strip draws them without visible joins. Six vertices per quad, an even number, also keep
    // the winding the same from quad to quad.
    auto emit = [&](const ParticleQuad& q) {
        const std::uint32_t colour = finalColour(q.colour);
        put(q.c0, colour, 0, 0);
        put(q.c0, colour, 0, 0);
        put(q.c1, colour, 0, 1);
        put(q.c2, colour, 1, 0);
        put(q.c3, colour, 1, 1);
        put(q.c3, colour, 1, 1);
    };
    int written = 0;
    if (stored) {
        for (int i = 0; i < quadCount; ++i) emit(quadBuffer[i]);
        written = quadCount;
    } else {
        // Brings the device's matrices up to date before the view rotation is read for the quads.
        device->UpdateMatrices();
        const Matrix33 view = device->view.R;
        ForEachLive([&](const Particle& p) {
            ParticleQuad q;
            MakeQuad(p, view, q);
            emit(q);
            ++written;
        });
    }
    device->UnlockVertexBuffer(primVertexBuffer);
    if (written > 0)
        device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, primVertexBuffer, first, static_cast<std::uint32_t>(written) * 6u);
}
