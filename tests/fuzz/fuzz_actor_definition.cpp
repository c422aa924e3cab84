// Fuzz target for an actor's definition file and its go target's text form: the input is loaded
// as the definition of each of the four actor classes' files (".actor", ".hero", ".enemy", ".npc"
// all read as an Actor here), and parsed as a saved go target. Whatever the text, loading never
// crashes or hangs; the actor copies, runs a few updates, removes an item by name and keeps its
// values in range; a go target that was read writes out and reads back as the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "actors/Actor.h"
#include "actors/ActorTarget.h"
#include "actors/ItemClasses.h"
#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "fuzz_core_common.h"
#include "platform/PathResolver.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ExerciseActor(const char* file)
{
    Actor actor;
    try {
        actor.Load(file, false);
    } catch (const Exception&) {
        // a malformed definition: the parser's or a reader's error
    }
    if (actor.hitProbability < 0 || actor.hitProbability > 100) std::abort();
    for (int i = 0; i < 4; ++i)
        if (actor.baseCharacteristics[i] < kDefaultCharacteristics[i]) std::abort();
    auto copy = actor.Clone();
    if (!dynamic_cast<Actor*>(copy.get())) std::abort();
    for (int i = 0; i < 3; ++i) actor.Update();
    actor.RemoveItemByName("fist");
    actor.Update();
    const float speed = actor.ComputeAttackSpeed();
    if (!(speed >= 0.8f && speed <= 1.2f)) std::abort();
    actor.SetHp(actor.hp - 1.0f);
    if (actor.hp < 0.0f || (std::isfinite(actor.lifeMax) && actor.lifeMax >= 0.0f && actor.hp > actor.lifeMax))
        std::abort();
}

bool ReadTarget(const std::string& text, ActorTarget& out)
{
    Parcon parser;
    try {
        parser.ParseMemory(text.data(), text.size(), "fuzz.target");
    } catch (const Exception&) {
        return false;
    }
    const ParconNode* root = parser.Root();
    const ParconNode* list = root ? root->At(1) : nullptr;
    if (!list || !list->IsList()) return false;
    ParconCursor cursor(list, 0);
    out.Read(cursor);
    return true;
}

void ExerciseTarget(const std::string& text)
{
    ActorTarget first;
    if (!ReadTarget(text, first)) return;
    std::string written;
    first.Write(written, 1, "goTarget");
    ActorTarget second;
    if (!ReadTarget(written, second)) std::abort();
    if (second.type != first.type) std::abort();
    if (second.objectId != (first.objectId > 0 ? first.objectId : -1)) std::abort();
    if (second.locationObjectId != (first.locationObjectId > 0 ? first.locationObjectId : -1)) std::abort();
    const bool carried = first.text && ActorTarget::IsWritableText(*first.text);
    if (carried != second.text.has_value()) std::abort();
    if (carried && *second.text != *first.text) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& dir = fuzzcore::WorkDir("actor_definition");
    std::filesystem::create_directories(dir);
    platform::SetGameDirectory(dir);
    actFrameTime = 0.05;
    // Standard weapons are made by the weapon class.
    InstallItemClasses();
    const char* seedDir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!seedDir) return 0;
    const char* seeds[] = {
        "(walkSpeed 80)\n(runSpeed 120)\n(energy 50 70)\n(damage 3 7)\n(attackSpeed 1 2)\n(armour 2)\n"
        "(fightSkill 1e30 1e30)\n(resist en2 40)\n(points ENDURANCE 10)\n(points STRENGTH 30)\n",
        "(itemChuck WEAPON_HIT (mainModel b_0) (subModel blade b_1) (subModel BLADE b_0))\n(boreFreq 0)\n"
        "(noGetHit 300)\n(hitProbability 150)\n(boss 1)\n(resistHiTech 1)\n(autoTalk 1)\n(ai)\n",
        "(goTarget\n (type 5)\n (objId 35t)\n (stId -1)\n (pos 1.5 -2 300.25)\n (str \"OnArrive\")\n)\n",
        "(goTarget (type zzzzzzzzzzzz) (objId -zzzzzzzzzz) (pos nan inf) (str \"a\\\")\") (str))\n",
        "(energy)\n(damage (x))\n(attackSpeed -1e38 1e38)\n(points)\n(resist)\n(standardWeapon)\n",
        "(standardWeapon \"fuzz.actor\")\n(codeName fist)\n(property LIFE 20)\n(require STRENGTH 40)\n",
        // Found: a name ending in a backslash (its string cut off by the end of the file, or by a
        // zero byte) escaped the closing quote of the text form and came back as another name.
        "(goTarget (type 5) (str \"OnArrive\\",
    };
    for (std::size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i)
        WriteFile(std::string(seedDir) + "/actor_" + std::to_string(i), seeds[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string& dir = fuzzcore::WorkDir("actor_definition");
    static const char* const kFiles[] = {"fuzz.actor", "fuzz.hero", "fuzz.enemy", "fuzz.npc"};
    for (const char* file : kFiles) {
        WriteFile(dir + "/" + file, text);
        ExerciseActor(file);
    }
    ExerciseTarget(text);
    return 0;
}
