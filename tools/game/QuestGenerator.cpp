/*
 * Builds quest and dialog definitions as rows of key and values, and turns rows, paragraphs and a
 * sample count into the bytes of definition, text and voice files. The row builders depend on
 * their arguments alone, so a variant number gives the same rows on each call. A caller may change
 * the rows before passing them to the writer, which is how odd or faulty files can be made. Both
 * writers hand the finished bytes to tools::WriteTextUnder and pass on its result and its error
 * text.
 */
#include "tools/game/QuestGenerator.h"

#include <cstdint>

#include "tools/ToolPaths.h"

namespace {

// Appends the low bytes of value, least significant first, as RIFF fields need: 11025 (0x2B11) in
// 4 bytes becomes 11 2B 00 00. Keep bytes at 4 or less, since shifting a 32-bit value by 32 or
// more is undefined.
void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::vector<DefinitionRow> StandardQuestRows(int variant, const std::string& stem, const std::string& from,
                                             const std::string& whereActive, const std::string& target)
{
    // The sign is dropped because % keeps it in C++: -4 % 3 is -1 and would match none of the
    // cases below, while 4 % 3 is 1.
    const int v = variant < 0 ? -variant : variant;
    std::vector<DefinitionRow> rows = {
        {"title", {"quest." + stem}},
        {"from", {from}},
        {"taskTxt", {stem + "_task.txt"}},
        {"gloryTxt", {stem + "_glory.txt"}},
        {"failTxt", {stem + "_fail.txt"}},
        {"gloryMsg", {"quest." + stem + ".glory"}},
        {"task", {v % 2 ? "kill" : "KILL", v % 2 ? "enemy" : "ENEMY", target}},
        {"fail", {"KILL_ANY", "NPC"}},
        {"onGlory", {"On_" + stem + "_Glory"}},
        {"onFail", {"On_" + stem + "_Fail"}},
        {"onComplete", {"On_" + stem + "_Complete"}},
    };
    // Position 2 is right behind title and from, so those two must stay the first rows of the list
    // above.
    if (!whereActive.empty()) rows.insert(rows.begin() + 2, {"whereActive", {whereActive}});
    // A second task comes with two variants out of three: 4 adds BRING, 5 adds Kill_All, and 3
    // leaves the kill task alone.
    if (v % 3 == 1) rows.push_back({"task", {"BRING", "medkit"}});
    if (v % 3 == 2) rows.push_back({"task", {"Kill_All", "mine"}});
    // Each value is a complete list in parentheses. Variant 14 gives maxFactor 3 (1 + 14 % 3) and
    // progressMod 0.4; maxFactor stays within 1 to 3 and progressMod within 0.0 to 0.9.
    rows.push_back({"item",
                    {"(type WEAPON)", "(maxFactor " + std::to_string(1 + v % 3) + ")",
                     "(progressMod 0." + std::to_string(v % 10) + ")", "(progressDisp 0)"}});
    return rows;
}

std::vector<DefinitionRow> StandardDialogRows(int variant, const std::string& stem, const std::string& from,
                                              const std::string& whereActive)
{
    // The remainders below are taken by different divisors so that the optional rows mix. Variant
    // 14 gets a quest row (14 % 4 is 2), an item row (even) and showOnList (14 % 5 is 4), but
    // neither whereDeactive nor whereDo.
    const int v = variant < 0 ? -variant : variant;
    std::vector<DefinitionRow> rows = {
        {"title", {"dialog." + stem}},
        {"from", {from}},
        {"txt", {stem + ".txt"}},
    };
    // A dialog gets exactly one of the two keys: active when no place is given, whereActive
    // otherwise.
    if (whereActive.empty())
        rows.push_back({"active", {"1"}});
    else
        rows.push_back({"whereActive", {whereActive}});
    if (v % 2) rows.push_back({"whereDeactive", {"far_" + std::to_string(v)}});
    if (v % 3 == 1) rows.push_back({"whereDo", {whereActive.empty() ? "anywhere" : whereActive}});
    if (v % 4 == 2) rows.push_back({"quest", {"data\\quests\\q" + std::to_string(v) + ".qst"}});
    if (v % 2 == 0) rows.push_back({"item", {"(type ARMOUR)", "(maxFactor 2)"}});
    if (v % 5 == 4) rows.push_back({"showOnList", {"0"}});
    return rows;
}

std::string GenerateQuestText(const std::vector<DefinitionRow>& rows) { return GenerateDefinitionText(rows); }

std::string GenerateTalkText(const std::vector<std::string>& paragraphs, bool bom)
{
    std::string text = bom ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        // The separator goes between paragraphs only, so an empty paragraph still counts: "a", "",
        // "b" becomes "a||b". No paragraphs at all give an empty text, or just the mark.
        if (i) text += '|';
        text += paragraphs[i];
    }
    return text;
}

std::string GenerateVoiceWave(int samples)
{
    // A negative count is taken as zero and gives a bare 44-byte header.
    const std::uint32_t count = samples < 0 ? 0u : static_cast<std::uint32_t>(samples);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data chunk's header make 36. With 64 samples the field holds 100 and the file is
    // 108 bytes long.
    PutLe(out, 36 + count, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);    // the format chunk's size
    PutLe(out, 1, 2);     // PCM
    PutLe(out, 1, 2);     // mono
    PutLe(out, 11025, 4); // samples per second
    PutLe(out, 11025, 4); // bytes per second
    PutLe(out, 1, 2);     // block align
    PutLe(out, 8, 2);     // bits per sample
    out += "data";
    PutLe(out, count, 4);
    out.append(count, static_cast<char>(0x80)); // 8-bit silence
    return out;
}

bool WriteQuestFile(const std::vector<DefinitionRow>& rows, const std::string& path, const std::string& root,
                    std::string* error)
{
    return tools::WriteTextUnder(root, path, GenerateQuestText(rows), error);
}

bool WriteTalkText(const std::vector<std::string>& paragraphs, bool bom, bool voice, const std::string& path,
                   const std::string& root, std::string* error)
{
    // The text goes first; if the voice then fails, the result is false but the text file stays on
    // disk.
    if (!tools::WriteTextUnder(root, path, GenerateTalkText(paragraphs, bom), error)) return false;
    if (!voice) return true;
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("\\/");
    // A dot counts as the start of an extension only behind the last separator: "data\talk.txt"
    // gives "data\talk", while "data\v1.2\talk" is kept whole.
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return tools::WriteTextUnder(root, stem + ".wav", GenerateVoiceWave(64), error);
}
