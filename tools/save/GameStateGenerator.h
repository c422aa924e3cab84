// Generated game-state files: the text of a game-state file from a table of rows, one location
// entry holding one record of every record tag, the game's lists, and damaged variants of it, for
// the tests, the fuzz seeds and the benchmark. The text is written from the rows alone (the
// closing check line too), not through the engine's writer, so a reader test compares two
// independent implementations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace savegen {

// One record entry: its tag and its key lines without indentation ("(id 1)", "(file \"x\")").
struct RecordRow {
    std::string tag;
    std::vector<std::string> keys;
};

// One "trn" entry.
struct LocationRow {
    std::string name;          // written as it stands between quotes
    std::string traceObj = ""; // base-36 key, empty: no line
    std::string cam = "0.000 0.000 0.000 0.00000 0.00000 1.00000";
    bool corpsesRemoved = false;
    std::vector<RecordRow> records; // static and dynamic ones, filed by their tags
    std::vector<std::int32_t> seenCells;
};

// A whole file: the "trn" entries, then the other top-level lists as raw lines.
struct GameStateRows {
    std::vector<LocationRow> locations;
    std::vector<std::string> lists; // each a complete top-level list, newline-terminated
};

// Every record tag of the file format, in table order.
const std::vector<std::string>& RecordTags();
// One record row of every tag, ids 1, 2, 3 ... (the dynamic ones with a definition file).
std::vector<RecordRow> EveryTagRows();
// A file with one location holding EveryTagRows, a second location, and one entry of every
// other top-level list (loaded, trnsAv, trnsVis, enemyProp, quests, dialogs, portal0, portal1).
GameStateRows StandardRows();

// The file's body (no closing line) and the closing line "(check <length> <crc32>)" for a body.
std::string GenerateBody(const GameStateRows& rows);
std::string CheckLine(const std::string& body);
// Body and closing line.
std::string GenerateFile(const GameStateRows& rows);

// A damaged file. refused: the reader must refuse it; else it reads, with the damage skipped.
struct Variant {
    std::string name;
    std::string text;
    bool refused = true;
};
// The damaged variants of a body: cut after each line (refused unless the cut falls between two
// top-level lists, which leaves a file of the plain format without the closing line), one
// changed byte, and, each with a fresh closing line so that only the reader's own checks can
// catch them: a value removed, a 20-digit base-36 id, a key without its value, and the accepted
// ones (a bad tag, an index past the grid, a name holding an escaped quote).
std::vector<Variant> DamagedVariants(const GameStateRows& rows);

// Writes text to path (a native path); false with the reason.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error);

} // namespace savegen
