// The game flow against floors measured in the same run (see BenchRatio.h):
//   LocationChange  the game makes a generated 32 x 32 location with 120 enemies of four
//                   definitions (three of them with a standard weapon) the active one: loaded,
//                   inserted among the loaded locations and activated, its enemies scaled to the
//                   hero's progress; against loading the same location files (ground, object
//                   list, enemy and weapon definitions, models) into a bare location, current
//                   while it loads as in every load, and nothing more (AlternatingTurns; each turn
//                   starts with no location loaded). The counter scaling_us is the scaling pass
//                   over the 120 enemies alone.
// The files are written first into a game directory of their own.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/ActorsSubsystem.h"
#include "actors/Enemy.h"
#include "bench/BenchRatio.h"
#include "core/engine/GameFlowPort.h"
#include "game/Game.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "platform/PathResolver.h"
#include "tests/TestUtil.h"
#include "tests/actors/ActorTestUtil.h"
#include "tools/location/LocationGenerator.h"

namespace {

constexpr int kEnemies = 120;
constexpr const char* kLocation = "data\\locations\\gamebench\\gamebench.trn";

// The host of the floor's loads: the location being loaded is the current one, as in every load
// (its objects register with it), and nothing more.
class LoadingHost : public LocationHost {
public:
    void SetCurrent(Location* location) { active_ = location; }
};
class LoadingPort : public GameFlowPort {
public:
    LocationHost* Host() override { return &host; }
    LoadingHost host;
};

// The enemy location's files, the game and the subsystems its objects need.
struct GameScene {
    GameScene()
    {
        if (!files.written) return;
        platform::SetGameDirectory(files.dir.str());
        ports::SetObjectsPort(&objects);
        ports::SetActorsPort(&actors);
        ports::SetGameFlowPort(&game);
        LocationDescription d;
        d.path = kLocation;
        d.width = 32;
        d.height = 32;
        d.cellSize = 50.0f;
        GeneratedTexture grass;
        grass.name = "data\\locations\\gamebench\\grass";
        d.textures.push_back(grass);
        if (!WriteGeneratedLocation(d, ".", nullptr)) return;
        testutil::WriteFile(files.dir.path() / "data/weapons/club.weapon",
                            "(codeName club)\n(itemType WEAPON_HIT)\n(damage 2 4)\n(attackRange 30)\n");
        testutil::WriteFile(files.dir.path() / "data/weapons/gun.weapon",
                            "(codeName gun)\n(itemType WEAPON_ENERGY)\n(energyType en1)\n(damage 3 5)\n");
        const std::vector<std::vector<std::string>> kinds = {
            {"(charFactors 1 1 1 0)"},
            {"(charFactors 1.5 2 1 1)", "(standardWeapon \"data\\weapons\\club.weapon\")"},
            {"(charFactors 0.8 1 1.5 0)", "(standardWeapon \"data\\weapons\\gun.weapon\")"},
            {"(charFactors 2 3 2 1)", "(standardWeapon \"data\\weapons\\club.weapon\")"}};
        for (std::size_t k = 0; k < kinds.size(); ++k)
            files.WriteActor("data\\actors\\e" + std::to_string(k) + ".enemy", kinds[k]);
        // The enemies on a grid over the middle of the ground, off the cells' edges.
        std::string dyn;
        for (int i = 0; i < kEnemies; ++i) {
            const float x = -550.0f + 100.0f * static_cast<float>(i % 12) + 0.37f;
            const float z = -450.0f + 100.0f * static_cast<float>(i / 12) + 0.61f;
            dyn += "(obj \"data\\actors\\e" + std::to_string(i % kinds.size()) + ".enemy\" (id " +
                   std::to_string(i + 1) + ")\n (pos " + std::to_string(x) + " 0.000 " + std::to_string(z) + ")\n)\n";
        }
        testutil::WriteFile(files.dir.path() / "data/locations/gamebench/gamebench.dyn", dyn);
        ok = true;
    }
    ~GameScene()
    {
        game.Free();
        ports::SetGameFlowPort(nullptr);
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
    }
    // How many enemies the location holds, and how many of them are scaled.
    static void CountEnemies(Location* location, int& enemies, int& scaled)
    {
        enemies = scaled = 0;
        auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
        if (!registry) return;
        for (int slot = 0; slot < ObjectRegistry::kSlots; ++slot)
            if (auto* e = dynamic_cast<Enemy*>(registry->SlotObject(slot))) {
                ++enemies;
                if (e->propertiesApplied) ++scaled;
            }
    }

    // Every enemy of the location counts as not scaled again.
    static void SetUnscaled(Location* location)
    {
        auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
        if (!registry) return;
        for (int slot = 0; slot < ObjectRegistry::kSlots; ++slot)
            if (auto* e = dynamic_cast<Enemy*>(registry->SlotObject(slot))) e->propertiesApplied = false;
    }

    actortest::ActorGameDir files;
    ObjectsSubsystem objects;
    ActorsSubsystem actors;
    Game game;
    LoadingPort loading;
    bool ok = false;
};

GameScene& Scene()
{
    // Made once and kept to the end of the program: its locations hold meshes of the program's
    // caches, which go first.
    static GameScene* scene = new GameScene;
    return *scene;
}

void LocationChange(benchmark::State& state)
{
    GameScene& s = Scene();
    if (!s.ok) {
        state.SkipWithError("the enemies' location could not be made");
        return;
    }
    std::unique_ptr<Location> bare;
    Location* changed = nullptr;
    // Each side starts with no location loaded and nothing of the other side's left.
    const auto clear = [&] {
        bare.reset();
        s.game.Free();
        changed = nullptr;
    };
    const auto bareLoad = [&] {
        bare = std::make_unique<Location>();
        s.loading.host.SetCurrent(bare.get());
        bare->Load(kLocation);
        s.loading.host.SetCurrent(nullptr);
    };
    benchratio::Turn engine{[&] {
                                clear();
                                ports::SetGameFlowPort(&s.game);
                            },
                            [&] { changed = s.game.CreateNewLocation(kLocation, 0, 0); }};
    benchratio::Turn floor{[&] {
                               clear();
                               ports::SetGameFlowPort(&s.loading);
                           },
                           bareLoad};
    benchratio::AlternatingTurns(state, engine, floor);
    ports::SetGameFlowPort(&s.game);
    // Checked on one more turn of each side: the change scales every enemy, the bare load none.
    int enemies = 0, scaled = 0;
    clear();
    changed = s.game.CreateNewLocation(kLocation, 0, 0);
    GameScene::CountEnemies(changed, enemies, scaled);
    if (enemies != kEnemies || scaled != kEnemies) {
        state.SkipWithError(
            ("the change scaled " + std::to_string(scaled) + " of " + std::to_string(enemies) + " enemies").c_str());
        return;
    }
    // The scaling pass alone on the loaded location (its enemies made unscaled again): counter
    // scaling_us, the mean of a few passes, to set against engine_us.
    constexpr int kPasses = 10;
    double scalingUs = 0.0;
    for (int pass = 0; pass < kPasses; ++pass) {
        GameScene::SetUnscaled(changed);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.game.ScaleLocationEnemies(changed, s.game.SumVisitedValues()));
        scalingUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["scaling_us"] = scalingUs / kPasses;
    clear();
    ports::SetGameFlowPort(&s.loading);
    bareLoad();
    ports::SetGameFlowPort(&s.game);
    GameScene::CountEnemies(bare.get(), enemies, scaled);
    if (enemies != kEnemies || scaled != 0) state.SkipWithError("the bare load did not read the enemies alone");
    clear();
}

const int registered = (benchmark::RegisterBenchmark("LocationChange/turns", LocationChange)
                            ->Unit(benchmark::kMillisecond)
                            ->Iterations(30),
                        0);

} // namespace

KESH_BENCH_MAIN()
