// Fuzz target for the AI definition file and the AI's saved state: the input is loaded as an AI
// definition into an AI without an actor, and read as the AI's state list. Whatever the text,
// loading never crashes or hangs; the think base stays positive (a NaN or a base of 0 would stop
// the AI for good), the enemy classes stay within the named class bits, the pacing answers stay
// within their ranges, a copy carries the definition's values, and a walking path that was read
// writes out and reads back as the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "actors/ActorAi.h"
#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "fuzz_core_common.h"
#include "platform/PathResolver.h"
#include "tools/actors/AiGenerator.h"

namespace {

[[noreturn]] void Fail(int line)
{
    std::fprintf(stderr, "fuzz_ai_definition: check at line %d failed\n", line);
    std::abort();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ExerciseDefinition(ActorAi& ai)
{
    if (!(ai.updateTime > 0.0f)) Fail(__LINE__);
    if ((ai.enemyClasses & ~0x3FFFu) != 0) Fail(__LINE__);
    if (ai.mode != ActorAi::kModeNormal) Fail(__LINE__);
    // Without an actor the AI keeps time but never acts.
    for (int i = 0; i < 50; ++i) {
        ai.TickTimers(0.05f);
        ai.Update(0.05f);
    }
    if (!std::isfinite(ai.accumulator) && std::isfinite(ai.updateTime)) Fail(__LINE__);
    const float delay = ai.TakeAttackDelay();
    const float b = ai.breakAfterAttack;
    // A negative scale gives no delay (an empty range draws 0).
    if (std::isfinite(b) && b < 0.0f && delay != 0.0f) Fail(__LINE__);
    if (std::isfinite(b) && b >= 0.0f && b < 1e30f) {
        const float slack = 1e-3f + 1e-5f * b;
        if (delay < 0.08f * b - slack || delay > 0.2f * b + slack) Fail(__LINE__);
    }
    ai.AttackDone();
    ai.OnMiss(3);
    if (ai.HasNoMiss()) Fail(__LINE__);
    ai.CounterAttack(nullptr);
    if (!ai.HasNoMiss()) Fail(__LINE__);
    ai.StartChase();
    ai.ChaseStep();
    ai.Resume();
    ai.OnHeard(Vector3(1.0f, 0.0f, 1.0f), 1.0f); // no actor: nothing
    if (ai.heardPoint) Fail(__LINE__);
    ai.Possess(1.0f, 0);
    ai.TickTimers(2.0f);
    if (ai.possession) Fail(__LINE__);
    const auto copy = ai.Clone();
    if (copy->enemyClasses != ai.enemyClasses || copy->updateTime != ai.updateTime) Fail(__LINE__);
    if ((copy->walkArea != nullptr) != (ai.walkArea != nullptr)) Fail(__LINE__);
    if (copy->walkArea && copy->walkArea.get() == ai.walkArea.get()) Fail(__LINE__);
}

void ExerciseState(const std::string& text)
{
    Parcon parser;
    try {
        parser.ParseMemory(text.data(), text.size(), "fuzz.state");
    } catch (const Exception&) {
        return;
    }
    const ParconNode* root = parser.Root();
    const ParconNode* list = root ? root->At(1) : nullptr;
    if (!list || !list->IsList()) return;
    ActorAi first;
    try {
        ParconCursor cursor(list, 0);
        first.ReadState(cursor);
    } catch (const Exception&) {
        return; // a point with a missing value: the reader's error
    }
    std::string written;
    first.WriteState(written);
    if ((first.GetWalkingPath() != nullptr) != !written.empty()) Fail(__LINE__);
    if (written.empty()) return;
    Parcon again;
    again.ParseMemory(written.data(), written.size(), "fuzz.written");
    ActorAi second;
    ParconCursor cursor(again.Root()->At(1), 0);
    second.ReadState(cursor);
    std::string rewritten;
    second.WriteState(rewritten);
    if (rewritten != written) Fail(__LINE__);
    second.ClearWalkingPath();
    if (second.GetWalkingPath()) Fail(__LINE__);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& dir = fuzzcore::WorkDir("ai_definition");
    std::filesystem::create_directories(dir);
    platform::SetGameDirectory(dir);
    actFrameTime = 0.05;
    const char* seedDir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!seedDir) return 0;
    int n = 0;
    for (int variant = 0; variant < 6; ++variant)
        WriteFile(std::string(seedDir) + "/ai_" + std::to_string(n++), GenerateDefinitionText(StandardAiRows(variant)));
    const char* seeds[] = {
        "(updateTime 0)\n(breakAfterAttack -3)\n(enemy HERO (npc) 7 \"\")\n(walkWherever (areaRadius) 5 (x 1))\n",
        "(updateTime nan)\n(hearDist 1e39)\n(timeLeaveTarget -1)\n(walkWherever)\n(walkWherever (probability 2))\n",
        " (ai\n  (walkingPath\n   (point (pos 1 2 3) (dir 0 0 1) (anim \"bore\") (waitMin 1) (waitMax 2.25) (setDir "
        "1))\n"
        "   (randomPoints 0)\n   (actPoint 0)\n  )\n )\n",
        "(ai (walkingPath (point)) (walkingPath (actPoint 99)) (other 1))\n",
    };
    for (const char* seed : seeds) WriteFile(std::string(seedDir) + "/ai_" + std::to_string(n++), seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string& dir = fuzzcore::WorkDir("ai_definition");
    WriteFile(dir + "/fuzz.ai", text);
    {
        ActorAi ai;
        try {
            ai.Load("fuzz.ai");
        } catch (const Exception&) {
            // a malformed definition: the parser's or a reader's error
        }
        ExerciseDefinition(ai);
    }
    ExerciseState(text);
    return 0;
}
