/*
 * Turns location rows and raw lists into the text of a game-state file, and makes damaged copies
 * of it that say whether a reader must refuse them. Rows become a body, and the closing line is
 * computed from exactly the body's bytes. DamagedVariants finds most of its targets by searching
 * the body for literal pieces, so the layout, the standard values and the search texts have to
 * change together.
 */
#include "tools/save/GameStateGenerator.h"

#include <zlib.h>

#include <fstream>

namespace savegen {

namespace {

bool IsStatic(const std::string& tag) { return tag.rfind("S_", 0) == 0; }

void AppendRecord(std::string& out, const RecordRow& row)
{
    out += "  (obj " + row.tag + "\n";
    for (const std::string& key : row.keys) out += "   " + key + "\n";
    out += "  )\n";
}

// The name, cam and keys go out unescaped, so a quote inside them must already carry its
// backslash. Filtering the records twice files them by tag and keeps their order within each list.
// Both lists are written even when empty.
std::string LocationText(const LocationRow& l)
{
    std::string out = "(trn \"" + l.name + "\"\n";
    if (!l.traceObj.empty()) out += " (traceObj " + l.traceObj + ")\n";
    if (l.corpsesRemoved) out += " (corpsesRemoved 1)\n";
    out += " (cam " + l.cam + ")\n";
    out += " (static\n";
    for (const RecordRow& r : l.records)
        if (IsStatic(r.tag)) AppendRecord(out, r);
    out += " )\n (dynamic\n";
    for (const RecordRow& r : l.records)
        if (!IsStatic(r.tag)) AppendRecord(out, r);
    out += " )\n";
    if (!l.seenCells.empty()) {
        out += " (rectsOnMapVis\n";
        for (std::int32_t c : l.seenCells) out += std::to_string(c) + "\n";
        out += " )\n";
    }
    out += ")\n";
    return out;
}

// The body with the first occurrence of from replaced by to (unchanged when from is absent).
std::string Replaced(const std::string& body, const std::string& from, const std::string& to)
{
    std::string out = body;
    const std::size_t at = out.find(from);
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

// Whether the text ends outside every list (quoted texts skipped): a file of whole top-level
// lists, which reads as the plain format when it has no closing check line.
bool EndsOutsideLists(const std::string& text)
{
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A backslash takes the next character with it, so \" does not end the quoted text. In
            // data\locations it merely skips a letter, which changes nothing.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
    return depth == 0 && !quoted;
}

} // namespace

const std::vector<std::string>& RecordTags()
{
    static const std::vector<std::string> tags = {"S_OBJ",  "S_MODEL", "S_TE_MOV", "S_DEV_SOUND", "S_DEV_TEL", "D_OBJ",
                                                  "D_OB3D", "D_IT",    "D_WEAP",   "D_ARM",       "D_HI",      "D_TO_D",
                                                  "D_CHE",  "D_HOL",   "D_MIN",    "D_MOV",       "D_ACT",     "D_ENE",
                                                  "D_NPC",  "D_HER",   "D_MIS"};
    return tags;
}

// Static ids count from 100 and dynamic ones from 1, so the 21 tags get 100 to 104 and 1 to 16.
// DamagedVariants needs D_OBJ to have id 1 and D_OB3D id 2, which follows from their order in
// RecordTags.
std::vector<RecordRow> EveryTagRows()
{
    std::vector<RecordRow> rows;
    int staticId = 100;
    int dynamicId = 1;
    for (const std::string& tag : RecordTags()) {
        RecordRow row{tag, {}};
        if (IsStatic(tag)) {
            row.keys.push_back("(id " + std::to_string(staticId++) + ")");
            row.keys.push_back("(acceptOnPath 3)");
            row.keys.push_back("(mapVis 1)");
        } else {
            row.keys.push_back("(id " + std::to_string(dynamicId++) + ")");
            row.keys.push_back("(file \"data\\objects\\" + tag + ".obj\")");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

GameStateRows StandardRows()
{
    GameStateRows rows;
    LocationRow first;
    first.name = "data\\locations\\first.trn";
    first.traceObj = "2";
    first.cam = "10.000 20.000 30.000 0.00000 -0.70711 0.70711";
    first.records = EveryTagRows();
    first.seenCells = {0, 1, 5};
    LocationRow second;
    second.name = "data\\locations\\second.trn";
    second.corpsesRemoved = true;
    rows.locations = {first, second};
    rows.lists = {
        "(loaded\n (+ \"data\\locations\\first.trn\")\n (- \"data\\locations\\second.trn\")\n)\n",
        "(trnsAv\n (av \"data\\locations\\first.trn\" \"First\" \"forest\")\n)\n",
        "(trnsVis\n (vis \"data\\locations\\first.trn\" \"First\" 3)\n)\n",
        "(enemyProp\n (ep\n  (file \"data\\actors\\wolf.act\")\n  (once 1)\n  (hp 50.0)\n  (dam 2.0 4.5)\n"
        "  (fight 7)\n  (en en2)\n  (enDamInc 1.25)\n )\n)\n",
        "(quests\n (q \"data\\quests\\hunt.qst\" 1 1 0 0 0)\n)\n",
        "(dialogs\n (d \"data\\dialogs\\hello.dlg\" 0 1 1)\n)\n",
        "(portal0\n (trn \"data\\locations\\first.trn\")\n (dest \"data\\locations\\second.trn\")\n"
        " (pos 1.000 2.000 3.000)\n)\n",
        "(portal1\n (trn \"data\\locations\\second.trn\")\n (dest \"data\\locations\\first.trn\")\n"
        " (posName \"arrival\")\n)\n",
    };
    return rows;
}

// Lists are joined as they stand: one without a final newline would share its last line with
// whatever follows.
std::string GenerateBody(const GameStateRows& rows)
{
    std::string out;
    for (const LocationRow& l : rows.locations) out += LocationText(l);
    for (const std::string& list : rows.lists) out += list;
    return out;
}

std::string CheckLine(const std::string& body)
{
    // The inner call with a null buffer returns zlib's starting value, 0. The cast keeps the 32
    // bits of the sum where uLong is wider.
    const uLong crc = crc32_z(crc32_z(0L, nullptr, 0), reinterpret_cast<const Bytef*>(body.data()), body.size());
    return "(check " + std::to_string(body.size()) + " " + std::to_string(static_cast<std::uint32_t>(crc)) + ")\n";
}

std::string GenerateFile(const GameStateRows& rows)
{
    const std::string body = GenerateBody(rows);
    return body + CheckLine(body);
}

// The rows must contain the texts searched for below, as StandardRows does. Replaced returns the
// body unchanged when its text is absent, and an intact file would then be marked as refused.
std::vector<Variant> DamagedVariants(const GameStateRows& rows)
{
    std::vector<Variant> out;
    const std::string body = GenerateBody(rows);
    const std::string file = body + CheckLine(body);
    // Cut after each line but the last: the closing line is missing. Cut inside a list, the
    // file is refused; cut between two top-level lists it is a whole file of the plain format,
    // holding fewer lists, and reads.
    int line = 0;
    for (std::size_t at = file.find('\n'); at != std::string::npos && at + 1 < file.size();
         at = file.find('\n', at + 1)) {
        const std::string cut = file.substr(0, at + 1);
        out.push_back({"cut after line " + std::to_string(++line), cut, !EndsOutsideLists(cut)});
    }
    out.push_back({"cut inside the closing line", file.substr(0, file.size() - 3), true});
    // One byte changed, the closing line kept.
    std::string changed = file;
    // "(cam " is five characters long, so this hits the first digit of the value: 10.000 becomes
    // 70.000. Length and syntax stay intact and only the CRC can tell.
    changed[body.find("(cam") + 5] = '7';
    out.push_back({"a changed byte", changed, true});

    const auto sealed = [&out](const std::string& name, const std::string& damaged, bool refused) {
        out.push_back({name, damaged + CheckLine(damaged), refused});
    };
    sealed("a value removed",
           Replaced(body, " (cam 10.000 20.000 30.000 0.00000 -0.70711 0.70711)",
                    " (cam 10.000 20.000 30.000 0.00000 -0.70711)"),
           true);
    // The static records come earlier, but "(id 100)" does not match "(id 1)", so D_OBJ's id is
    // the one replaced. Twenty z digits make 36^20 - 1, far beyond 64 bits.
    sealed("a 20-digit base-36 id", Replaced(body, "(id 1)", "(id zzzzzzzzzzzzzzzzzzzz)"), true);
    sealed("a key without its value", Replaced(body, "(id 2)", "(id)"), true);
    sealed("a bad tag", Replaced(body, "(obj D_OBJ", "(obj XYZ"), false);
    sealed("an index past the grid", Replaced(body, "\n5\n", "\n999999\n"), false);
    sealed("a name holding a quote", Replaced(body, "\"First\" \"forest\"", "\"Fi\\\"rst\" \"forest\""), false);
    return out;
}

// Binary mode keeps each newline one byte on Windows too; otherwise the length and CRC in the
// closing line would not fit the file. Flushing before the return lets a failed write be reported.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error)
{
    std::ofstream file(path, std::ios::binary);
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush()) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace savegen
