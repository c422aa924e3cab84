// Saving and loading the game state of a full location (500 game objects of every record kind
// and their scene objects) against the same bytes without the save code, in the same run:
//
//   SaveState/write: GameState::Write (the text made from the records, then the atomic file)
//                    against writing the finished text with the atomic file alone;
//   LoadState/read:  GameState::ReadText (checksum, parse, every record made and read) against
//                    parsing the same bytes with the format's parser alone.
//
// The ratio says what the records cost on top of the file and the parser.
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/io/AtomicFile.h"
#include "core/text/Parcon.h"
#include "game/save/GameState.h"
#include "tests/RootsUtil.h"
#include "tools/save/GameStateGenerator.h"

namespace {

constexpr int kObjects = 500;

// One location of kObjects game objects (the dynamic tags in turn) and 60 scene objects, with
// the game's lists beside it.
std::string FullLocationFile()
{
    savegen::GameStateRows rows = savegen::StandardRows();
    savegen::LocationRow& location = rows.locations[0];
    location.records.clear();
    std::vector<savegen::RecordRow> kinds = savegen::EveryTagRows();
    int id = 1;
    for (int i = 0; i < kObjects + 60; ++i) {
        savegen::RecordRow row = kinds[static_cast<std::size_t>(i) % kinds.size()];
        const bool isStatic = row.tag.rfind("S_", 0) == 0;
        if (!isStatic && id > kObjects) continue;
        row.keys[0] = "(id " + std::to_string(isStatic ? 1000 + i : id++) + ")";
        row.keys.push_back("(pos " + std::to_string(i) + ".250 1.500 " + std::to_string(-i) + ".750)");
        row.keys.push_back("(dir 0.000 0.000 1.000)");
        location.records.push_back(std::move(row));
    }
    for (int c = 0; c < 400; c += 3) location.seenCells.push_back(c);
    return savegen::GenerateFile(rows);
}

void SaveState_write(benchmark::State& state)
{
    testutil::ScopedRoots roots;
    GameState game;
    std::string error;
    if (!game.ReadText(FullLocationFile(), "full", &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string bytes = game.Text();
    benchratio::AlternatingTurns(state, {nullptr, [&game] { game.Write("engine.sav"); }},
                                 {nullptr, [&bytes] {
                                      AtomicFileStream file;
                                      if (file.Open("floor.sav") == kStreamOk) {
                                          file.Write(bytes.data(), bytes.size());
                                          file.Commit();
                                      }
                                  }});
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void LoadState_read(benchmark::State& state)
{
    const std::string bytes = FullLocationFile();
    benchratio::AlternatingTurns(state,
                                 {nullptr,
                                  [&bytes] {
                                      GameState game;
                                      benchmark::DoNotOptimize(game.ReadText(bytes, "full"));
                                  }},
                                 {nullptr, [&bytes] {
                                      Parcon parcon;
                                      parcon.ParseMemory(bytes.data(), bytes.size(), "full");
                                      benchmark::DoNotOptimize(parcon.Root());
                                  }});
}

} // namespace

BENCHMARK(SaveState_write)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadState_read)->Unit(benchmark::kMicrosecond);

KESH_BENCH_MAIN()
