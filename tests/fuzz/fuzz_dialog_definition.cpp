// Fuzz target for the dialog definition reader: the input is a dialog file. Whatever the text,
// the reader either raises the format's error and leaves the dialog and the list as they were, or
// takes the file with its three flags as the file says (read and deactivated clear). The dialog
// then goes through the place update, the talk lists and the quest links.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/game/QuestGenerator.h"

namespace {

const std::string& GameDir() { return fuzzcore::WorkDir("dialog_definition"); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (int v = 0; v < 6; ++v)
        seeds.push_back(
            GenerateQuestText(StandardDialogRows(v, "d" + std::to_string(v), "Elder", v % 3 ? "village" : "")));
    seeds.push_back(GenerateQuestText({{"from", {}}, {"whereActive", {"(x)"}}, {"item", {"(type)"}}}));
    seeds.push_back("(txt \"..\\\\..\\\\x.txt\")(active -1)(showOnList 0)(quest \"\")(title");
    fuzzimage::WriteSeeds(seeds, "dialog_definition");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        platform::SetGameDirectory(GameDir());
        return true;
    }();
    (void)ready;
    if (!fuzzcore::WriteInput(GameDir() + "/dialog.dlg", data, size)) return 0;

    DialogList list;
    const std::string first = GenerateQuestText(StandardDialogRows(2, "first", "Elder", "village"));
    if (!fuzzcore::WriteInput(GameDir() + "/first.dlg", reinterpret_cast<const std::uint8_t*>(first.data()),
                              first.size()))
        return 0;
    Dialog& dialog = list.AddFile("first.dlg");
    dialog.read = true;
    const std::string txt = dialog.txt;
    try {
        dialog.Read("dialog.dlg");
        if (dialog.name != "dialog.dlg" || dialog.read || dialog.deactivated) std::abort();
    } catch (const Exception&) {
        if (dialog.name != "first.dlg" || dialog.txt != txt || !dialog.read) std::abort();
    }
    try {
        if (list.AddFiles("dialog.dlg") != 1) std::abort();
    } catch (const Exception&) {
        if (list.Count() != 1) std::abort();
    }
    list.UpdateByPlace("village");
    list.UpdateByPlace(dialog.whereDeactive.c_str());
    std::vector<Dialog*> read, fresh;
    list.CollectFrom(dialog.from.c_str(), "village", &read, &fresh);
    (void)dialog.QuestAllows();
    Quest quest;
    quest.name = dialog.quest;
    quest.glory = true;
    list.UpdateQuestLinks(quest);
    (void)Dialog::ShowText(&dialog, nullptr, nullptr);
    list.ResetAll();
    return 0;
}
