// Random items against a floor measured in the same run (see BenchRatio.h):
//   RandomItems  10000 items rolled from the standard random item tree (level dispersion, the
//                weighted descent, the roll, the item made from its file by the factory and the
//                roll applied to it), against making the same 10000 items from the same files by
//                the factory and nothing more. Aim: a ratio of at most 1.3.
// The tree and its item files are written first into a game directory of their own; the floor's
// list of files is the one a first untimed pass of the same rolls chose.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actors/Item.h"
#include "actors/ItemClasses.h"
#include "actors/RandomItem.h"
#include "bench/BenchRatio.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "platform/PathResolver.h"
#include "tests/TestUtil.h"
#include "tools/actors/RandomItemGenerator.h"

namespace {

constexpr int kRolls = 10000;

float LevelOf(int i) { return static_cast<float>(i % 21) / 20.0f; }

struct Tree {
    testutil::TempDir dir;
    std::vector<std::string> files; // the file each roll of the first pass made its item from
    bool ok = false;
};

Tree& Setup()
{
    static Tree tree;
    if (tree.ok) return tree;
    platform::SetGameDirectory(tree.dir.str());
    InstallItemClasses();
    std::string error;
    if (!WriteStandardRandomItems(0, "data\\config\\items.txt", tree.dir.str(), &error)) return tree;
    if (!RandomItems().LoadFile("data\\config\\items.txt")) return tree;
    ObjectRegistry maker;
    std::srand(7);
    for (int i = 0; i < kRolls; ++i) {
        std::unique_ptr<Item> item = RandomItems().GenerateItem(LevelOf(i), maker, 1.0f, 0, nullptr, -1.0f, 1.0f);
        if (item && item->FilePath()) tree.files.push_back(item->FilePath());
    }
    tree.ok = tree.files.size() > kRolls / 2;
    return tree;
}

void RandomItemsFloor(benchmark::State& state)
{
    Tree& t = Setup();
    if (!t.ok) {
        state.SkipWithError("the random item tree could not be written or read");
        return;
    }
    ObjectRegistry maker;
    for (auto _ : state)
        for (const std::string& file : t.files) {
            std::unique_ptr<GameObject> made;
            CreateGameObject(maker, file.c_str(), nullptr, false, &made);
            benchmark::DoNotOptimize(made.get());
        }
}

void RandomItemsRolled(benchmark::State& state)
{
    Tree& t = Setup();
    if (!t.ok) {
        state.SkipWithError("the random item tree could not be written or read");
        return;
    }
    ObjectRegistry maker;
    for (auto _ : state) {
        std::srand(7); // the rolls of the first pass, item for item
        for (int i = 0; i < kRolls; ++i) {
            std::unique_ptr<Item> item = RandomItems().GenerateItem(LevelOf(i), maker, 1.0f, 0, nullptr, -1.0f, 1.0f);
            benchmark::DoNotOptimize(item.get());
        }
    }
}

void Register()
{
    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    add("RandomItems/floor", RandomItemsFloor);
    add("RandomItems/engine", RandomItemsRolled);
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
