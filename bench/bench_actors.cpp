// Actors and items against floors measured in the same run (see BenchRatio.h):
//   ItemDefinitions  500 generated item, weapon and armour definition files (a third of each)
//                    loaded into their classes (keywords, value roll, scaling, prices), against
//                    parsing the same files into Parcon trees and nothing more, in turns
//                    (AlternatingTurns).
//   AiFrame          one frame in which each of 200 enemies' AI thinks (the nearest hero in its
//                    cube, the attack order and its path search) and the enemies move, around a
//                    hero on a 64 x 64 location, against a bare loop of the same cube queries,
//                    nearest picks and path searches (AlternatingTurns; aim: ratio <= 1.5).
//   WalkingActors    one frame of 200 actors following their AI's walking paths on the same
//                    location (their whole update), against a bare loop stepping 200 positions
//                    along planned paths of the same lengths and placing each one's model there
//                    (its model matrix from position and heading, its box in the world), with
//                    the view test of that box and the sector and cell under it (aim:
//                    ratio <= 1.3).
//   IdenticalSides   the same work on both sides of AlternatingTurns (parsing the 500 definition
//                    files): its ratio shows what the turns themselves add (about 1.0).
// The files are written first into a game directory of their own.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/ActorAi.h"
#include "actors/ActorsSubsystem.h"
#include "actors/Armour.h"
#include "actors/Item.h"
#include "actors/Weapon.h"
#include "bench/BenchRatio.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "location/AreaPosition.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "models/Cal3DCoreModel.h"
#include "models/Cal3DModel.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "platform/PathResolver.h"
#include "rendev/RDevice.h"
#include "tests/TestUtil.h"
#include "tests/actors/ActorTestUtil.h"
#include "tools/actors/AiGenerator.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/location/LocationGenerator.h"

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

// The item definitions read by the items' own loaders against the same files parsed bare, in
// turns. A file that does not load ends the row with an error.
void ItemDefinitions(benchmark::State& state)
{
    ItemFiles& f = Files();
    if (!f.ok) {
        state.SkipWithError("the definitions could not be written");
        return;
    }
    bool failed = false;
    const benchratio::Turn floor{nullptr, [&] {
                                     for (const std::string& path : f.paths) {
                                         Parcon parser;
                                         failed |= !parser.Parse(path.c_str(), true) || !parser.Root();
                                         benchmark::DoNotOptimize(parser.Root());
                                     }
                                 }};
    const benchratio::Turn engine{nullptr, [&] {
                                      for (std::size_t i = 0; i < f.paths.size(); ++i) {
                                          std::unique_ptr<Item> item;
                                          switch (i % 3) {
                                          case 1: item = std::make_unique<Weapon>(); break;
                                          case 2: item = std::make_unique<Armour>(); break;
                                          default: item = std::make_unique<Item>(); break;
                                          }
                                          failed |= !item->Load(f.paths[i].c_str(), false);
                                          benchmark::DoNotOptimize(item->price);
                                      }
                                  }};
    benchratio::AlternatingTurns(state, engine, floor);
    if (failed) state.SkipWithError("a definition did not parse or load");
}

// Both sides of the turns do the same work; the ratio is what the turns add (about 1.0).
void IdenticalSides(benchmark::State& state)
{
    ItemFiles& f = Files();
    if (!f.ok) {
        state.SkipWithError("the definitions could not be written");
        return;
    }
    std::size_t nodes = 0;
    const auto parseAll = [&] {
        for (const std::string& path : f.paths) {
            Parcon parser;
            if (parser.Parse(path.c_str(), true) && parser.Root()) nodes += parser.Root()->Count();
        }
    };
    benchratio::AlternatingTurns(state, benchratio::Turn{nullptr, parseAll}, benchratio::Turn{nullptr, parseAll});
    benchmark::DoNotOptimize(nodes);
}

// ---------------------------------------------------------------- actors on a location

constexpr int kActors = 200;
constexpr float kHearDist = 1700.0f;
constexpr const char* kActorLocation = "data\\locations\\aibench\\aibench.trn";

// A 64 x 64 location (cells of 50) with a hero on one half, 200 enemies with an AI on rings around
// it, and 200 walkers with walking paths of two points on the other half.
struct ActorScene {
    ActorScene()
    {
        if (!game.written) return;
        // The item rows may have named their own game directory before: this scene's is its own.
        platform::SetGameDirectory(game.dir.str());
        ports::SetObjectsPort(&objects);
        ports::SetActorsPort(&actors);
        editorEnabled = false; // as in the game: actors run their AI only outside the editor
        LocationDescription d;
        d.path = kActorLocation;
        d.width = 64;
        d.height = 64;
        d.cellSize = 50.0f;
        GeneratedTexture grass;
        grass.name = "data\\locations\\aibench\\grass";
        d.textures.push_back(grass);
        if (!WriteGeneratedLocation(d, ".", nullptr)) return;
        location = std::make_unique<Location>();
        location->Load(kActorLocation);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        if (!registry || !location->WalkAreaReady()) return;
        std::string error;
        const std::vector<DefinitionRow> enemyAi = {
            {"enemy", {"HERO"}}, {"hearDist", {"1700"}}, {"updateOutOfScreen", {"1"}}};
        const std::vector<DefinitionRow> walkerAi = {{"updateTime", {"0.2"}}, {"updateOutOfScreen", {"1"}}};
        if (!WriteAiDefinition("data\\ai\\enemy.ai", enemyAi, ".", &error) ||
            !WriteAiDefinition("data\\ai\\walker.ai", walkerAi, ".", &error))
            return;
        testutil::WriteFile(game.dir.path() / "data/items/fist.weapon",
                            std::string("(model \"") + actortest::kActorModel +
                                "\")\n(codeName fist)\n(itemType WEAPON_HIT)\n(attackRange 30)\n(attackRangeMax 40)\n");
        game.WriteActor("data\\actors\\enemy.actor", {"(walkSpeed 80)", "(standardWeapon \"data\\items\\fist.weapon\")",
                                                      "(ai \"data\\ai\\enemy.ai\")"});
        game.WriteActor("data\\actors\\walker.actor", {"(walkSpeed 80)", "(ai \"data\\ai\\walker.ai\")"});
        game.WriteActor("data\\actors\\hero.actor", {"(walkSpeed 80)"});
        hero = Spawn("data\\actors\\hero.actor", Vector3(0.37f, 0.0f, -799.39f));
        if (!hero) return;
        hero->typeMask |= kTypeHero;
        for (int i = 0; i < kActors; ++i) {
            // Rings of 150 to 550 units around the hero (paths are searched within 12 cells of
            // their start), off the cells' edges.
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(kActors);
            const float radius = 150.0f + 2.0f * static_cast<float>(i);
            const Vector3 at(std::cos(angle) * radius + 0.37f, 0.0f, std::sin(angle) * radius * 0.6f - 800.0f + 0.61f);
            Actor* enemy = Spawn("data\\actors\\enemy.actor", at);
            if (!enemy || !enemy->ai) return;
            enemies.push_back(enemy);
            enemyStarts.push_back(enemy->Position());
            const Vector3 from(-1500.0f + 15.0f * static_cast<float>(i) + 0.37f, 0.0f, 300.0f + 0.61f);
            const Vector3 to(from.x, 0.0f, 800.0f + 0.61f);
            Actor* walker = Spawn("data\\actors\\walker.actor", from);
            if (!walker || !walker->ai) return;
            WalkingPath* path = walker->ai->EditWalkingPath();
            path->InsertNewPoint(from, Vector3(0, 0, 1), -1);
            path->InsertNewPoint(to, Vector3(0, 0, -1), -1);
            path->randomPoints = false;
            for (int k = 0; k < 2; ++k) path->GetPoint(k)->waitMin = path->GetPoint(k)->waitMax = 0.0f;
            walkers.push_back(walker);
            walkerLegs.push_back({from, to});
        }
        ok = true;
    }
    ~ActorScene()
    {
        location.reset();
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
    }
    Actor* Spawn(const char* file, const Vector3& at)
    {
        auto owned = std::make_unique<Actor>();
        Actor* actor = owned.get();
        if (!owned->Load(file, false)) return nullptr;
        registry->Add(std::move(owned));
        actor->PlaceExact(at, false);
        actor->Update();
        return actor;
    }

    actortest::ActorGameDir game;
    ObjectsSubsystem objects;
    ActorsSubsystem actors;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
    Actor* hero = nullptr;
    std::vector<Actor*> enemies;
    std::vector<Vector3> enemyStarts;
    std::vector<Actor*> walkers;
    std::vector<std::pair<Vector3, Vector3>> walkerLegs;
    bool ok = false;
};

ActorScene& Scene()
{
    // Made once and kept to the end of the program: its location holds meshes of the program's
    // caches, which go first.
    static ActorScene* scene = new ActorScene;
    return *scene;
}

float Distance3(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void AiFrame(benchmark::State& state)
{
    ActorScene& s = Scene();
    if (!s.ok) {
        state.SkipWithError("the actors' location could not be made");
        return;
    }
    actFrameTime = 0.05;
    // The floor: the same cube queries and nearest picks, and one path search to the hero each.
    PathBuffer path(64);
    std::vector<WorldObject*> found;
    int planned = 0;
    benchratio::Turn floor{nullptr, [&] {
                               for (std::size_t i = 0; i < s.enemies.size(); ++i) {
                                   const Actor* self = s.enemies[i];
                                   const Vector3 c = s.enemyStarts[i];
                                   const Vector3 half(kHearDist, kHearDist, kHearDist);
                                   const Vector3 low = c - half, high = c + half;
                                   found.clear();
                                   s.location->QueryObjects(low, high, found, [&](WorldObject* w) {
                                       auto* o = static_cast<GameObject*>(w);
                                       if (o == self || !(o->typeMask & kTypeHero)) return false;
                                       const Vector3 p = o->Position();
                                       return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y &&
                                              p.z >= low.z && p.z <= high.z;
                                   });
                                   GameObject* best = nullptr;
                                   float bestDistance = 0.0f;
                                   for (WorldObject* w : found) {
                                       auto* o = static_cast<GameObject*>(w);
                                       const float d = Distance3(o->Position(), c);
                                       if (!best || d < bestDistance) best = o, bestDistance = d;
                                   }
                                   if (!best) continue;
                                   Vector3 ground;
                                   AreaTriangle* tri = nullptr;
                                   const Vector3 goal = best->Position();
                                   if (!s.location->ProbeGround(goal.x, goal.y, goal.z, &ground, &tri)) continue;
                                   AreaPosition from;
                                   from.SetPath(self->areaPosition->position, self->areaPosition->triangle, nullptr);
                                   from.size = self->areaPosition->size;
                                   from.walkFilter = self->areaPosition->walkFilter;
                                   path.count = 0;
                                   planned += s.location->PlanPath(from, ground, tri, path, 12) ? 1 : 0;
                               }
                           }};
    // The engine: every AI thinks in this frame (its time gathered up to its think interval),
    // then each enemy's whole update: its AI, its orders and its walk.
    benchratio::Turn engine{[&] {
                                for (std::size_t i = 0; i < s.enemies.size(); ++i) {
                                    Actor* e = s.enemies[i];
                                    e->PlaceExact(s.enemyStarts[i], false);
                                    e->GoIdle(0.0f, true);
                                    e->ai->idleTime = 1000.0f;
                                    e->ai->accumulator = e->ai->thinkInterval;
                                }
                            },
                            [&] {
                                for (Actor* e : s.enemies) e->Update();
                            }};
    benchratio::AlternatingTurns(state, engine, floor);
    int chasing = 0;
    for (Actor* e : s.enemies) chasing += e->goTarget.objectId == s.hero->scriptId ? 1 : 0;
    state.counters["chasing"] = chasing;
    // The floor ran once more than the iterations: its untimed first turn.
    state.counters["floor_paths"] = static_cast<double>(planned) / static_cast<double>(state.iterations() + 1);
}

// The placing of a walking model done bare: what the engine cannot avoid for a model that moved.
// Its heading follows the step; a new heading rebuilds the model-to-world rotation (the base of
// quarter turn, scales and pivot, then the heading's frame, through the math library's products),
// an unchanged one keeps it and moves the translation only. Then the eight corners of the model's
// box go to the world, with the box around them.
struct ModelPlace {
    FrameBox box;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    Vector3 pivot;
    float coreScale = 1.0f;
    bool rotate90 = false;
    Vector3 heading;
    bool framed = false;
    Matrix43 matrix;
    Vector3 turnedPivot;
    Vector3 corners[8];
    Vector3 worldMin, worldMax;

    void Move(const Vector3& position, const Vector3& moved)
    {
        Vector3 h(moved.x, 0.0f, moved.z);
        const float length = h.Length();
        if (length > 1e-12f && std::isfinite(length))
            h = Vector3(h.x / length, 0.0f, h.z / length);
        else if (framed)
            h = heading;
        else
            h = Vector3(0.0f, 0.0f, 1.0f);
        if (!framed || h.x != heading.x || h.z != heading.z) {
            heading = h;
            Matrix43 base;
            base.SetIdentity();
            if (rotate90) {
                base.R.m[1][1] = 0.0f;
                base.R.m[1][2] = 1.0f;
                base.R.m[2][1] = -1.0f;
                base.R.m[2][2] = 0.0f;
            }
            for (int k = 0; k < 3; ++k) {
                for (int c = 0; c < 3; ++c) base.R.m[k][c] *= coreScale * scale[k];
                base.t[k] = pivot[k] * scale[k];
            }
            Vector3 side = Vector3::Cross(Vector3(0.0f, 1.0f, 0.0f), heading);
            side.NormalizeSafe();
            const Vector3 up = Vector3::Cross(heading, side);
            Matrix43 orientation;
            orientation.R.SetColumn(0, side);
            orientation.R.SetColumn(1, up);
            orientation.R.SetColumn(2, heading);
            orientation.t = position;
            Matrix43::Multiply(matrix, orientation, base);
            Matrix33::Transform(orientation.R, turnedPivot, base.t);
            framed = true;
        }
        matrix.t = turnedPivot + position;
        for (int c = 0; c < 8; ++c) {
            const Vector3 corner((c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                                 (c & 4) ? box.max.z : box.min.z);
            corners[c] = matrix.Apply(corner);
        }
        worldMin = worldMax = corners[0];
        for (int c = 1; c < 8; ++c)
            for (int k = 0; k < 3; ++k) {
                worldMin[k] = std::min(worldMin[k], corners[c][k]);
                worldMax[k] = std::max(worldMax[k], corners[c][k]);
            }
    }
};

void WalkingActors(benchmark::State& state)
{
    ActorScene& s = Scene();
    if (!s.ok) {
        state.SkipWithError("the actors' location could not be made");
        return;
    }
    actFrameTime = 0.05;
    // The floor: 200 positions stepping along planned paths over the same legs at the same speed;
    // a position at the end of its leg plans the way back, as a walker turning at a path point.
    // Each walker also does bare what no walking actor goes without: the view test of its box in
    // the world (through the device, as every object is tested) and its place in the sector and
    // cell grids, which the queries for it read (the sector's column and row and the cell, noted
    // anew when a step changes them).
    struct Walk {
        AreaPosition position;
        std::unique_ptr<PathBuffer> path;
        PathPoint ends[2];
        int towards = 1;
        ModelPlace place;
        bool inView = false;
        int sectorColumn = -1, sectorRow = -1;
        LocationCell* cell = nullptr;
    };
    std::vector<Walk> walks(s.walkers.size());
    for (std::size_t i = 0; i < s.walkers.size(); ++i) {
        Walk& w = walks[i];
        const Cal3DModel* model = s.walkers[i]->model.get();
        const Cal3DCoreModel* core = model ? model->CoreModel() : nullptr;
        if (!core) {
            state.SkipWithError("a walker has no model");
            return;
        }
        w.place.box = model->Box();
        w.place.scale = model->Scale();
        w.place.pivot = core->pivot;
        w.place.coreScale = core->scale;
        w.place.rotate90 = core->rotate90;
        w.path = std::make_unique<PathBuffer>(64);
        const Vector3 legs[2] = {s.walkerLegs[i].first, s.walkerLegs[i].second};
        for (int k = 0; k < 2; ++k)
            if (!s.location->ProbeGround(legs[k].x, legs[k].y, legs[k].z, &w.ends[k].point, &w.ends[k].triangle)) {
                state.SkipWithError("a leg is off the ground");
                return;
            }
        w.position.SetPath(w.ends[0], nullptr);
        // The walker's own filter: its steps and plans test the walk masks of the triangles.
        if (const AreaPosition* own = s.walkers[i]->areaPosition) w.position.walkFilter = own->walkFilter;
        if (!s.location->PlanPath(w.position, w.ends[1].point, w.ends[1].triangle, *w.path, 12)) {
            state.SkipWithError("a leg has no path");
            return;
        }
        w.position.SetPath(w.ends[0], w.path.get());
    }
    const float step = 80.0f * 0.05f;
    LocationGrid& grid = s.location->grid;
    Matrix43 identity;
    identity.SetIdentity();
    int moves = 0;
    benchratio::Turn floor{
        nullptr, [&] {
            if (renderDevice) renderDevice->SetWorld(identity);
            for (Walk& w : walks) {
                const Vector3 from = w.position.position;
                if (!s.location->StepAlongPath(w.position, step, 12)) {
                    w.towards = 1 - w.towards;
                    const PathPoint& goal = w.ends[w.towards];
                    w.path->count = 0;
                    if (s.location->PlanPath(w.position, goal.point, goal.triangle, *w.path, 12))
                        w.position.SetPath(w.position, w.path.get());
                }
                const Vector3 at = w.position.position;
                w.place.Move(at, at - from);
                w.inView =
                    renderDevice && renderDevice->TestBox(&w.place.worldMin.x, &w.place.worldMax.x, nullptr) != 0;
                int column = 0, row = 0;
                if (grid.SectorIndexAt(at.x, at.z, column, row) && (column != w.sectorColumn || row != w.sectorRow)) {
                    w.sectorColumn = column;
                    w.sectorRow = row;
                    ++moves;
                }
                if (LocationCell* cell = grid.CellAt(at.x, at.z); cell != w.cell) {
                    w.cell = cell;
                    ++moves;
                }
            }
            benchmark::DoNotOptimize(walks.front().place.worldMin);
            benchmark::DoNotOptimize(moves);
        }};
    // The floor planned its first legs above, before the turns; the walkers start theirs before
    // the turns too (their AI sends each one off at its first think, within its think interval),
    // so that the turns of both sides walk, arrive and plan the way back.
    auto allWalking = [&] {
        return std::all_of(s.walkers.begin(), s.walkers.end(),
                           [](const Actor* a) { return (a->state & action::kWalk) != 0; });
    };
    for (int frame = 0; frame < 40 && !allWalking(); ++frame)
        for (Actor* a : s.walkers) a->Update();
    if (!allWalking()) {
        state.SkipWithError("the walkers did not set off");
        return;
    }
    benchratio::Turn engine{nullptr, [&] {
                                for (Actor* a : s.walkers) a->Update();
                            }};
    benchratio::AlternatingTurns(state, engine, floor);
    int walking = 0;
    for (Actor* a : s.walkers) walking += (a->state & action::kWalk) ? 1 : 0;
    state.counters["walking"] = walking;
}

void Register()
{
    // First, so that the first use of the files and the heap falls within the turns.
    benchmark::RegisterBenchmark("IdenticalSides/turns", IdenticalSides)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("ItemDefinitions/turns", ItemDefinitions)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40);
    benchmark::RegisterBenchmark("AiFrame/turns", AiFrame)->Unit(benchmark::kMillisecond)->Iterations(60);
    benchmark::RegisterBenchmark("WalkingActors/turns", WalkingActors)->Unit(benchmark::kMillisecond)->Iterations(400);
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
