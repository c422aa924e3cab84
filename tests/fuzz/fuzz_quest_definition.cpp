// Fuzz target for the quest definition reader: the input is a quest file. Whatever the text, the
// reader either raises the format's error and leaves the quest as it was (name, texts, conditions,
// flags), or takes the file: its conditions are of the four kinds and the flags other than active
// are clear. The quest then goes through the place update, the checks and the talk lists without
// a location. The input's first line is also tried as a numbered file pattern: a pattern either
// gives a name of at most 255 characters or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "game/quests/QuestList.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/game/QuestGenerator.h"

namespace {

const std::string& GameDir() { return fuzzcore::WorkDir("quest_definition"); }

bool ValidKinds(const std::vector<std::unique_ptr<QuestTask>>& list)
{
    for (const auto& task : list)
        if (!task || task->GetKind() < QuestTask::kBring || task->GetKind() > QuestTask::kKillAny) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (int v = 0; v < 4; ++v)
        seeds.push_back(
            GenerateQuestText(StandardQuestRows(v, "q" + std::to_string(v), "Elder", v % 2 ? "village" : "", "Guard")));
    seeds.push_back(GenerateQuestText(
        {{"task", {"KILL"}}, {"task", {"bring"}}, {"fail", {"KILL_ALL", "(x)"}}, {"item", {"(type)", "(file)"}}}));
    seeds.push_back("q%02d.qst\n(title t)(from)(task)");
    seeds.push_back("(item (type WEAPON) (maxFactor 1e40) (progressMod nan) (progressDisp -1))(active 99999999999)");
    fuzzimage::WriteSeeds(seeds, "quest_definition");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        platform::SetGameDirectory(GameDir());
        return true;
    }();
    (void)ready;
    if (!fuzzcore::WriteInput(GameDir() + "/quest.qst", data, size)) return 0;

    // The first line as a numbered pattern.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string line = text.substr(0, text.find_first_of("\n\r"));
    std::string name;
    if (QuestList::FormatNumbered(line.c_str(), 7, name) && name.size() > QuestList::kMaxFileName) std::abort();

    QuestList list;
    const std::string first = GenerateQuestText(StandardQuestRows(1, "first", "Elder", "", "Guard"));
    if (!fuzzcore::WriteInput(GameDir() + "/first.qst", reinterpret_cast<const std::uint8_t*>(first.data()),
                              first.size()))
        return 0;
    Quest& quest = list.AddFile("first.qst");
    quest.taken = true;
    const std::size_t tasks = quest.tasks.size();
    const std::string title = quest.title;
    try {
        quest.Read("quest.qst");
        if (quest.name != "quest.qst") std::abort();
        if (quest.taken || quest.done || quest.failed || quest.glory) std::abort();
    } catch (const Exception&) {
        if (quest.name != "first.qst" || quest.tasks.size() != tasks || quest.title != title || !quest.taken)
            std::abort();
    }
    if (!ValidKinds(quest.tasks) || !ValidKinds(quest.failConditions)) std::abort();
    try {
        list.AddFile("quest.qst");
    } catch (const Exception&) {
        if (list.Count() != 1) std::abort();
    }
    std::vector<Quest*> tracked;
    list.UpdateByPlace("village", &tracked);
    for (Quest* q : tracked) {
        q->CheckKill(5, 0xFFFFFFFFu, "Guard");
        q->CheckItems(nullptr);
    }
    std::vector<Quest*> done, current, talk;
    list.CollectFrom(quest.from.c_str(), &done, &current, &talk);
    (void)Quest::ShowText(&quest, nullptr, nullptr, Quest::kTaskText);
    list.ResetAll();
    return 0;
}
