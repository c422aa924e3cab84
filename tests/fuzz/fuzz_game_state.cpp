// Fuzz target for the game-state file reader: the input is a game-state file, read as it is and
// once more with a closing check line made for it, so the reader's own checks past the checksum
// are reached. Whatever the text, the reader either refuses it with a message and leaves the
// state as it was, or takes it whole; a state taken is written, read back and written again, and
// the two texts are equal. The location states of a state taken answer the restore's questions
// (records by id, keys mapped with no object made, seen cells) without objects behind them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/save/GameState.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/save/GameStateGenerator.h"

namespace {

// The state every input is read over, so a refused input can be checked against it.
const std::string& Standard()
{
    static const std::string text = savegen::GenerateFile(savegen::StandardRows());
    return text;
}

void Check(const std::string& text)
{
    GameState state;
    std::string error;
    if (!state.ReadText(Standard(), "standard", &error)) std::abort();
    const std::string before = state.Text();
    error.clear();
    if (!state.ReadText(text, "input", &error)) {
        if (error.empty() || state.Text() != before) std::abort();
        return;
    }
    for (const auto& location : state.Locations()) {
        for (const auto& record : location->DynamicRecords()) {
            if (location->FindDynamicState(record->id) != record.get()) std::abort();
            if (location->MapDynamicId(record->id, -3) != -3) std::abort();
        }
        for (const auto& record : location->StaticRecords())
            if (location->FindStaticState(record->id) != record.get()) std::abort();
        (void)location->SeenCells();
        (void)location->TracedObjectId();
    }
    // A value the format cannot hold (a number too large for a float) settles after one pass.
    GameState once, twice;
    if (!once.ReadText(state.Text(), "written", &error)) std::abort();
    const std::string written = once.Text();
    if (!twice.ReadText(written, "written again", &error)) std::abort();
    if (twice.Text() != written) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds{Standard()};
    for (const savegen::Variant& v : savegen::DamagedVariants(savegen::StandardRows())) seeds.push_back(v.text);
    fuzzimage::WriteSeeds(seeds, "game_state");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text);
    Check(text + savegen::CheckLine(text));
    return 0;
}
