/*
 * Builds box models with keyed animations and lists of keyword rows in memory, and turns such rows
 * into an actor definition file on disk. The model builders return a complete model by value,
 * which AddAnimationEvent can still extend before a caller writes it out. The row builders depend
 * on their arguments alone, so a caller can join their results or override single rows before
 * handing them to WriteActorDefinition. Only that last function touches the file system, and the
 * functions share nothing but constant tables.
 */
#include "tools/actors/ActorGenerator.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/ToolPaths.h"

namespace {

std::string Number(int n) { return std::to_string(n); }
// Stream formatting keeps at most six significant digits and drops trailing zeros: 1.2f becomes
// "1.2" and 90.0f becomes "90", where std::to_string would give "1.200000". From a million up it
// switches to exponent form, "1e+06".
std::string Decimal(float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

} // namespace

GeneratedModel ActorModel(const std::string& name, float size, bool withBore)
{
    GeneratedModel m;
    m.skeletonName = name;
    // Size scales the boxes only; key angles, durations and event texts stay the same for a model
    // of any size.
    m.boxes = {{40.0f * size, 16.0f * size, 12.0f * size, 0x806040, "", ""},
               {30.0f * size, 12.0f * size, 12.0f * size, 0x406080, "", ""}};
    const char* names[] = {"idle", "walk", "run", "bore", "attack"};
    for (const char* animation : names) {
        const std::string n = animation;
        if (!withBore && n == "bore") continue;
        GeneratedAnimation a;
        a.name = n;
        a.duration = n == "attack" ? 0.8f : 1.0f;
        // Every animation shares one movement: rest, a bend at half the duration, rest again. The
        // two angles belong to the two boxes. For "attack" the keys fall at 0, 0.4 and 0.8.
        a.keys = {{0.0f, {0.0f, 0.0f}}, {a.duration * 0.5f, {10.0f, -20.0f}}, {a.duration, {0.0f, 0.0f}}};
        if (n == "walk" || n == "run") a.events = {"(step 0.25)", "(step 0.75)"};
        // The 0.4 in this text matches the middle key of the 0.8 long attack. It is a literal, so
        // a change of the duration above has to be carried over here by hand.
        if (n == "attack") a.events = {"(attack 0.4 1.0)"};
        m.animations.push_back(a);
    }
    return m;
}

// Appends the three reactions behind the five animations of ActorModel, always with "bore"
// included. Here "die" returns to the rest pose at 0.5, unlike the figure's "die", which ends
// lying down.
GeneratedModel FighterModel(const std::string& name, float size)
{
    GeneratedModel m = ActorModel(name, size, true);
    for (const char* reaction : {"hit", "guard", "die"}) {
        GeneratedAnimation a;
        a.name = reaction;
        a.duration = 0.5f;
        a.keys = {{0.0f, {0.0f, 0.0f}}, {0.25f, {-10.0f, 10.0f}}, {0.5f, {0.0f, 0.0f}}};
        m.animations.push_back(a);
    }
    return m;
}

namespace {

// One animation of a figure: its name, length and keys of (time, legs, body, head) in degrees;
// boxes above the third follow the head.
struct FigurePose {
    float time;
    float legs, body, head;
};
struct FigureAnimation {
    const char* name;
    float duration;
    // The first key is at 0 and the last at the duration. Except in "die", both hold the same
    // pose, so a repeated animation joins without a jump.
    std::vector<FigurePose> poses;
    // Copied unchanged into the model, so moving a key does not move its event: the attack's 0.4
    // has to stay on the key where the body swings to -40.
    std::vector<std::string> events;
    bool fight; // only a fighter's
};

// clang-format off
const FigureAnimation kFigureAnimations[] = {
    {"idle",   1.6f, {{0.0f, 0, 0, 0}, {0.8f, 0, 3, -2}, {1.6f, 0, 0, 0}}, {}, false},
    {"walk",   0.8f, {{0.0f, 6, -8, 2}, {0.4f, -6, 8, -2}, {0.8f, 6, -8, 2}}, {"(step 0.2)", "(step 0.6)"}, false},
    {"run",    0.6f, {{0.0f, 9, -12, 3}, {0.3f, -9, 12, -3}, {0.6f, 9, -12, 3}}, {"(step 0.15)", "(step 0.45)"}, false},
    {"bore",   2.0f, {{0.0f, 0, 0, 0}, {0.6f, 0, 0, 30}, {1.3f, 0, 0, -30}, {2.0f, 0, 0, 0}}, {}, false},
    {"attack", 0.8f, {{0.0f, 0, 0, 0}, {0.25f, -4, 28, 6}, {0.4f, 6, -40, -10}, {0.8f, 0, 0, 0}},
                     {"(attack 0.4 1.0)"}, false},
    {"hit",    0.5f, {{0.0f, 0, 0, 0}, {0.15f, -8, 18, 12}, {0.5f, 0, 0, 0}}, {}, true},
    {"guard",  0.5f, {{0.0f, 0, 0, 0}, {0.2f, 0, -20, -8}, {0.5f, 0, 0, 0}}, {}, true},
    // Falls over backwards and lies still: the last key is where the body stays.
    {"die",    0.8f, {{0.0f, 0, 0, 0}, {0.3f, 25, 20, 10}, {0.65f, 92, -6, 4}, {0.8f, 88, 0, 0}}, {}, true},
};
// clang-format on

} // namespace

// Scales the boxes first and then fits the shared animation table to their number. The minimum of
// two boxes is not checked here; the caller has to see to it.
GeneratedModel FigureModel(const std::string& name, float size, const std::vector<GeneratedBox>& body, bool fighter)
{
    GeneratedModel m;
    m.skeletonName = name;
    // Taken by value on purpose: scaling changes the copy and leaves the caller's body as it was,
    // so the same description can be built more than once.
    for (GeneratedBox box : body) {
        box.length *= size;
        box.width *= size;
        box.depth *= size;
        m.boxes.push_back(box);
    }
    for (const FigureAnimation& f : kFigureAnimations) {
        if (f.fight && !fighter) continue;
        GeneratedAnimation a;
        a.name = f.name;
        a.duration = f.duration;
        a.events = f.events;
        for (const FigurePose& p : f.poses) {
            // A box above the head keeps the head's turn (angles are relative to the box below).
            GeneratedKey key{p.time, {p.legs, p.body, p.head}};
            // A key needs one angle per box, which is why the boxes must be in the model before
            // this loop. Two boxes cut {legs, body, head} down to {legs, body}; five boxes give
            // {legs, body, head, 0, 0}.
            key.angles.resize(m.boxes.size(), 0.0f);
            a.keys.push_back(std::move(key));
        }
        m.animations.push_back(std::move(a));
    }
    return m;
}

// Appends behind the events already there, in the first animation with that exact name. The event
// text is not examined, and when no name matches the model is left unchanged.
bool AddAnimationEvent(GeneratedModel& model, const std::string& animation, const std::string& event)
{
    for (GeneratedAnimation& a : model.animations) {
        if (a.name != animation) continue;
        a.events.push_back(event);
        return true;
    }
    return false;
}

// An empty AI path drops the whole "ai" row, while the weapon row is written whatever its path
// holds.
std::vector<DefinitionRow> FighterRows(const std::string& weaponPath, const std::string& aiPath, float walkSpeed)
{
    std::vector<DefinitionRow> rows = {{"walkSpeed", {Decimal(walkSpeed)}}, {"standardWeapon", {weaponPath}}};
    if (!aiPath.empty()) rows.push_back({"ai", {aiPath}});
    return rows;
}

// Uses the same "points" keyword as StandardActorRows, so a caller that replaces rows by keyword,
// as actorgen does, ends up with whichever came last.
std::vector<DefinitionRow> HeroRows(int endurance, int freePoints)
{
    return {{"points", {"ENDURANCE", Number(endurance)}}, {"freePoints", {Number(freePoints)}}};
}

std::vector<DefinitionRow> EnemyRows(float hp, int armour, float fightFactor, const std::string& itemOnDie,
                                     const std::string& onDie, float hpFactor, float damageFactor)
{
    // The row's order differs from the parameter order: fight, hit points, damage, then a fixed
    // "0". Values of 150, 10, 30 with factors 2 and 1.5 give hp "150", armour "10" and charFactors
    // "30" "2" "1.5" "0".
    std::vector<DefinitionRow> rows = {
        {"hp", {Decimal(hp)}},
        {"armour", {Number(armour)}},
        {"charFactors", {Decimal(fightFactor), Decimal(hpFactor), Decimal(damageFactor), "0"}}};
    if (!itemOnDie.empty()) rows.push_back({"itemOnDie", {itemOnDie}});
    if (!onDie.empty()) rows.push_back({"onDie", {onDie}});
    return rows;
}

// Each value comes from a remainder of the variant, so equal variants give equal rows and -3 gives
// the same as 3. Variant 3 yields walkSpeed 90, runSpeed 0, energy 80, damage 2 to 9, resist en1
// 30 and points ENDURANCE 18.
std::vector<DefinitionRow> StandardActorRows(int variant)
{
    const int v = variant < 0 ? -variant : variant;
    static const char* const kKinds[] = {"en1", "en2", "en3"};
    static const char* const kPoints[] = {"STRENGTH", "DEXTERITY", "KNOWLEDGE", "ENDURANCE"};
    std::vector<DefinitionRow> rows;
    rows.push_back({"walkSpeed", {Number(60 + v % 5 * 10)}});
    // Multiples of 3 get a run speed of 0; the others get 120 to 150, above the highest walk speed
    // of 100.
    rows.push_back({"runSpeed", {Number(v % 3 == 0 ? 0 : 120 + v % 4 * 10)}});
    rows.push_back({"energy", {Number(50 + v % 6 * 10)}});
    // The lower bound is 2 to 4 and the upper 6 to 10, so the pair stays in ascending order for
    // any remainder.
    rows.push_back({"damage", {Number(2 + v % 3), Number(6 + v % 5)}});
    rows.push_back({"attackSpeed", {"0.9", "1.1"}});
    rows.push_back({"armour", {Number(v % 7)}});
    rows.push_back({"fightSkill", {Number(10 + v % 11)}});
    rows.push_back({"resist", {kKinds[v % 3], Number(v % 4 * 10)}});
    rows.push_back({"points", {kPoints[v % 4], Number(15 + v % 20)}});
    rows.push_back({"boreFreq", {Number(4 + v % 5)}});
    rows.push_back({"hitProbability", {Number(v % 101)}});
    return rows;
}

bool WriteActorDefinition(const ActorDefinition& definition, const std::string& root, std::string* error)
{
    // Both paths are checked before anything is created, so a refusal leaves no directory or file
    // behind.
    if (!tools::SafeRelative(definition.path) ||
        (!definition.modelPath.empty() && !tools::SafeRelative(definition.modelPath))) {
        if (error) *error = "refused path: " + definition.path;
        return false;
    }
    const std::filesystem::path native = tools::NativeUnder(root, definition.path);
    std::error_code ec;
    // The stream does not create missing directories. The error code is not looked at here,
    // because a directory that could not be made shows up as a failed open below.
    std::filesystem::create_directories(native.parent_path(), ec);
    std::vector<DefinitionRow> rows;
    if (!definition.modelPath.empty()) rows.push_back({"model", {definition.modelPath}});
    rows.insert(rows.end(), definition.rows.begin(), definition.rows.end());
    const std::string text = GenerateDefinitionText(rows);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the test flushes the buffer, so a write that fails only at that point is
    // reported too. The one check also covers a failed open.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}
