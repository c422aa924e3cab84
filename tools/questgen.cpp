// questgen: writes quest and dialog definitions and their text files from a description file,
// for the demo data.
//
//     questgen <description> [output directory]
//
// A description holds one list per quest or dialog:
//
//     (quest "data\quests\demo_hunt.qst"        # the definition written
//         (standard 0 hunt Elder "" Guard)       # StandardQuestRows: variant, stem, giver,
//                                                # whereActive ("" anywhere), KILL target
//         (row showOnList 1)                     # a row of its own; replaces a standard one
//         (texts "data\local" bom voice))        # the texts below that folder, optionally with
//                                                # the byte-order mark and a ".wav" voice each
//     (dialog "data\dialogs\demo_hello.dlg"
//         (standard 2 hello Elder "")             # StandardDialogRows: variant, stem, speaker,
//         (texts "data\local")                    # whereActive ("" active from the start)
//         (text hello "Good day." "What brings you?"))  # the paragraphs of one text of its own
//
// A quest's texts are "<stem>_task.txt", "<stem>_glory.txt" and "<stem>_fail.txt", a dialog's
// "<stem>.txt"; each holds three paragraphs (joined by "|") unless a "text" list gives its own
// (named by the text's file name without ".txt"; a name that is not one of the list's texts is a
// fault). Output paths are the description's
// paths below the output directory (default: the working directory); absolute paths and ".."
// are refused.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/DescriptionFile.h"
#include "tools/game/QuestGenerator.h"

namespace {

struct TalkDescription {
    bool quest = true;
    std::string path;
    std::string stem;
    std::vector<DefinitionRow> rows;
    std::string textDir; // empty: no texts
    bool bom = false;
    bool voice = false;
    std::map<std::string, std::vector<std::string>> own; // the texts given by "text" lists
};

std::string Text(ParconCursor& c)
{
    const char* t = c.HasNext() ? c.NextString() : nullptr;
    return t ? t : "";
}

void SetRow(std::vector<DefinitionRow>& rows, DefinitionRow row)
{
    for (DefinitionRow& r : rows)
        if (r.keyword == row.keyword) {
            r = std::move(row);
            return;
        }
    rows.push_back(std::move(row));
}

// The names of a quest's or dialog's text files, without ".txt".
std::vector<std::string> TextNames(const TalkDescription& d)
{
    if (d.quest) return {d.stem + "_task", d.stem + "_glory", d.stem + "_fail"};
    return {d.stem};
}

TalkDescription Read(const ParconNode& list, bool quest)
{
    TalkDescription d;
    d.quest = quest;
    ParconCursor c(&list, 0);
    d.path = Text(c);
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "standard") {
            const int variant = k.NextInt();
            d.stem = Text(k);
            const std::string from = Text(k);
            const std::string where = Text(k);
            d.rows = quest ? StandardQuestRows(variant, d.stem, from, where, Text(k))
                           : StandardDialogRows(variant, d.stem, from, where);
        } else if (key == "row") {
            DefinitionRow row;
            row.keyword = Text(k);
            while (k.HasNext()) row.values.push_back(Text(k));
            if (!row.keyword.empty()) SetRow(d.rows, std::move(row));
        } else if (key == "text") {
            const std::string name = Text(k);
            std::vector<std::string>& paragraphs = d.own[name];
            while (k.HasNext()) paragraphs.push_back(Text(k));
            if (paragraphs.empty())
                throw Exception(0, ("text \"" + name + "\" without a paragraph in " + sub->FileName()).c_str());
        } else if (key == "texts") {
            d.textDir = Text(k);
            while (k.HasNext()) {
                const std::string flag = Text(k);
                d.bom = d.bom || flag == "bom";
                d.voice = d.voice || flag == "voice";
            }
        }
    }
    const std::vector<std::string> names = TextNames(d);
    for (const auto& entry : d.own)
        if (std::find(names.begin(), names.end(), entry.first) == names.end())
            throw Exception(0, ("text \"" + entry.first + "\" is none of the texts of " + d.path).c_str());
    return d;
}

TalkDescription ReadQuest(const ParconNode& list) { return Read(list, true); }
TalkDescription ReadDialog(const ParconNode& list) { return Read(list, false); }

bool WriteTexts(const TalkDescription& d, const std::string& root, std::string* error)
{
    if (d.textDir.empty() || d.stem.empty()) return true;
    for (const std::string& name : TextNames(d)) {
        const auto own = d.own.find(name);
        const std::vector<std::string> paragraphs =
            own != d.own.end()
                ? own->second
                : std::vector<std::string>{"[" + name + "]", "The words of " + name + ".", "End of " + name + "."};
        if (!WriteTalkText(paragraphs, d.bom, d.voice, d.textDir + "\\" + name + ".txt", root, error)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: questgen <description> [output directory]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "questgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<TalkDescription> quests, dialogs;
    std::string error;
    if (!tools::ParseDescriptions(text.str(), argv[1], "quest", ReadQuest, &quests, &error) ||
        !tools::ParseDescriptions(text.str(), argv[1], "dialog", ReadDialog, &dialogs, &error)) {
        std::fprintf(stderr, "questgen: %s\n", error.c_str());
        return 1;
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const auto* list : {&quests, &dialogs})
        for (const TalkDescription& d : *list) {
            if (!WriteQuestFile(d.rows, d.path, root, &error) || !WriteTexts(d, root, &error)) {
                std::fprintf(stderr, "questgen: %s\n", error.c_str());
                return 1;
            }
            std::printf("questgen: %s\n", d.path.c_str());
        }
    return 0;
}
