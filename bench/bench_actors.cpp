// Actors and items against floors measured in the same run (see BenchRatio.h):
//   ItemDefinitions  500 generated item, weapon and armour definition files (a third of each)
//                    loaded into their classes (keywords, value roll, scaling, prices), against
//                    parsing the same files into Parcon trees and nothing more.
// The files are written first into a game directory of their own.
#include <memory>
#include <string>
#include <vector>

#include "actors/Armour.h"
#include "actors/Item.h"
#include "actors/Weapon.h"
#include "bench/BenchRatio.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"
#include "tests/TestUtil.h"
#include "tools/actors/ItemGenerator.h"

namespace {

constexpr int kItemFiles = 500;
const char* const kItemClasses[] = {"item", "weapon", "armour"};

struct ItemFiles {
    testutil::TempDir dir;
    std::vector<std::string> paths;
    bool ok = false;
};

ItemFiles& Files()
{
    static ItemFiles files;
    if (files.ok) return files;
    platform::SetGameDirectory(files.dir.str());
    for (int i = 0; i < kItemFiles; ++i) {
        const std::string cls = kItemClasses[i % 3];
        ItemDefinition d{"data\\items\\i" + std::to_string(i) + "." + cls, StandardItemRows(cls, i)};
        std::string error;
        if (!WriteItemDefinition(d, files.dir.str(), &error)) return files;
        files.paths.push_back(d.path);
    }
    files.ok = true;
    return files;
}

void ItemFloor(benchmark::State& state)
{
    ItemFiles& f = Files();
    if (!f.ok) {
        state.SkipWithError("the definitions could not be written");
        return;
    }
    for (auto _ : state)
        for (const std::string& path : f.paths) {
            Parcon parser;
            if (!parser.Parse(path.c_str(), true) || !parser.Root()) {
                state.SkipWithError("a definition did not parse");
                return;
            }
            benchmark::DoNotOptimize(parser.Root()->Count());
        }
}

void ItemLoads(benchmark::State& state)
{
    ItemFiles& f = Files();
    if (!f.ok) {
        state.SkipWithError("the definitions could not be written");
        return;
    }
    for (auto _ : state)
        for (std::size_t i = 0; i < f.paths.size(); ++i) {
            std::unique_ptr<Item> item;
            switch (i % 3) {
            case 1: item = std::make_unique<Weapon>(); break;
            case 2: item = std::make_unique<Armour>(); break;
            default: item = std::make_unique<Item>(); break;
            }
            if (!item->Load(f.paths[i].c_str(), false)) {
                state.SkipWithError("a definition did not load");
                return;
            }
            benchmark::DoNotOptimize(item->price);
        }
}

void Register()
{
    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    add("ItemDefinitions/floor", ItemFloor);
    add("ItemDefinitions/engine", ItemLoads);
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
