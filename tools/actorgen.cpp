// actorgen: writes generated actors (the actor definition file and the small actor model it
// names), chests and mines (with their trap model) and plain keyword-row definitions (AI files,
// items, weapons, teleport definitions) from a description file, for the demo data.
//
//     actorgen <description> [output directory]
//
// A description holds one list per thing to write:
//
//     (actor "data\actors\demo\walker_a.actor"   # the definition file written
//         (model "data\models\walker_a\walker_a.mdf" "walker_a" 1.2)  # model path, skeleton, size
//                                                # ("fighter" after the size: with the hit,
//                                                # guard and die reactions of a fight)
//         (body (box 26 12 10 60 60 80)           # a figure of boxes from the feet up, each
//               (box 24 18 12 40 90 190))         # length width depth r g b (times the size)
//         (event hit "(sound 0 \"data\sounds\hit.wav\")")  # a raw event of the model's animation
//         (standard 3)                           # the standard rows of that variant
//         (fighter "data\weapons\sword.weapon" "data\ai\hero.ai" 110)  # weapon, AI file, walk speed
//         (hero 40 0)                            # a hero's endurance and free points
//         (enemy 150 10 30 "data\items\gem.item" "OnDied" 2 1.5)  # life, armour, fight factor,
//                                                # item left on death, death hook ("" for none),
//                                                # and, when given, the hit-point and damage factors
//                                                # of the game's level scaling (1 when left out)
//         (window inventory "data\gui\inv.win")  # a window of the hero read from its own file
//                                                # (an include: "(inventory <data\gui\inv.win>)")
//         (row walkSpeed 90))                    # a row of its own; replaces a standard one
//     (chest "data\objects\box.chest"            # a chest: its trap model and the item it holds
//         (model "data\models\box\box.mdf" "box")
//         (body (box 14 30 20 120 78 40)          # the trap model's own boxes from the ground up
//               (box 7 32 22 92 58 28))           # (a chest's box and lid); without: two plain ones
//         (standard 0 "data\items\gem.item")
//         (row hp 10))
//     (mine "data\objects\trap.mine"             # a mine: its trap model, missile file and bone
//         (model "data\models\trap\trap.mdf" "trap")
//         (standard 0 "" ""))
//     (definition "data\ai\hero.ai"              # any definition of keyword rows
//         (row updateTime 0.2)
//         (row enemy ENEMY))
//
// Output paths are the description's paths below the output directory (default: the working
// directory); absolute paths and ".." are refused. A list with a fault (a value missing, an
// unknown keyword) stops the tool before it writes anything.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/DescriptionFile.h"
#include "tools/ToolPaths.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/actors/TrapGenerator.h"

namespace {

enum class Kind { kActor, kChest, kMine, kDefinition };

struct ActorDescription {
    Kind kind = Kind::kActor;
    ActorDefinition definition;
    std::string skeleton; // the model's skeleton name; empty: no model written
    float size = 1.0f;
    bool fighter = false;
    std::vector<GeneratedBox> body;                          // empty: the two-box actor model
    std::vector<std::pair<std::string, std::string>> events; // animation, raw event list
};

std::string Text(ParconCursor& c)
{
    const char* t = c.NextString();
    return t ? t : "";
}

// A row of the actor's own replaces the standard row of the same keyword (the reader would
// otherwise take both).
void SetRow(std::vector<DefinitionRow>& rows, DefinitionRow row)
{
    for (DefinitionRow& r : rows) {
        if (r.keyword == row.keyword) {
            r = std::move(row);
            return;
        }
    }
    rows.push_back(std::move(row));
}

void SetRows(std::vector<DefinitionRow>& rows, std::vector<DefinitionRow> more)
{
    for (DefinitionRow& row : more) SetRow(rows, std::move(row));
}

// The standard rows of a list's kind.
std::vector<DefinitionRow> StandardRows(Kind kind, ParconCursor& k)
{
    const int variant = k.NextInt();
    switch (kind) {
    case Kind::kChest: return StandardChestRows(variant, k.HasNext() ? Text(k) : "");
    case Kind::kMine: {
        const std::string missile = k.HasNext() ? Text(k) : "";
        return StandardMineRows(variant, missile, k.HasNext() ? Text(k) : "");
    }
    case Kind::kActor: return StandardActorRows(variant);
    case Kind::kDefinition: break;
    }
    throw Exception(0, "\"standard\" has no meaning in a definition list");
}

// The boxes of a body list: (box length width depth r g b) each, from the feet up; two at least.
std::vector<GeneratedBox> ReadBody(const ParconNode& list)
{
    std::vector<GeneratedBox> boxes;
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* node = list.At(i);
        if (!node->IsList() || !node->Name() || std::string(node->Name()) != "box")
            throw Exception(0, (std::string("a body holds only (box ...) lists in ") + list.FileName()).c_str());
        ParconCursor c(node, 0);
        GeneratedBox box;
        box.length = c.NextFloat();
        box.width = c.NextFloat();
        box.depth = c.NextFloat();
        std::uint32_t colour = 0;
        for (int channel = 0; channel < 3; ++channel)
            colour = colour << 8 | static_cast<std::uint32_t>(std::clamp(c.NextInt(), 0, 255));
        box.colour = colour;
        if (!(box.length > 0.0f && box.width > 0.0f && box.depth > 0.0f))
            throw Exception(0, (std::string("a body's box needs a positive size in ") + list.FileName()).c_str());
        boxes.push_back(box);
    }
    if (boxes.size() < 2)
        throw Exception(0, (std::string("a body needs two boxes at least in ") + list.FileName()).c_str());
    return boxes;
}

ActorDescription ReadList(const ParconNode& list, Kind kind)
{
    ActorDescription d;
    d.kind = kind;
    ParconCursor c(&list, 0);
    d.definition.path = Text(c);
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "model" && kind != Kind::kDefinition) {
            d.definition.modelPath = Text(k);
            d.skeleton = Text(k);
            if (k.HasNext()) d.size = k.NextFloat();
            if (k.HasNext()) d.fighter = Text(k) == "fighter";
        } else if (key == "body" && kind != Kind::kDefinition) {
            d.body = ReadBody(*sub);
        } else if (key == "event" && kind == Kind::kActor) {
            const std::string animation = Text(k);
            d.events.emplace_back(animation, Text(k));
        } else if (key == "standard") {
            SetRows(d.definition.rows, StandardRows(kind, k));
        } else if (key == "fighter" && kind == Kind::kActor) {
            const std::string weapon = Text(k);
            const std::string ai = Text(k);
            SetRows(d.definition.rows, FighterRows(weapon, ai, k.NextFloat()));
        } else if (key == "hero" && kind == Kind::kActor) {
            const int endurance = k.NextInt();
            SetRows(d.definition.rows, HeroRows(endurance, k.NextInt()));
        } else if (key == "enemy" && kind == Kind::kActor) {
            const float hp = k.NextFloat();
            const int armour = k.NextInt();
            const float fight = k.NextFloat();
            const std::string item = Text(k);
            const std::string onDie = Text(k);
            const float hpFactor = k.HasNext() ? k.NextFloat() : 1.0f;
            const float damageFactor = k.HasNext() ? k.NextFloat() : 1.0f;
            SetRows(d.definition.rows, EnemyRows(hp, armour, fight, item, onDie, hpFactor, damageFactor));
        } else if (key == "window" && kind == Kind::kActor) {
            const std::string window = Text(k);
            const std::string file = Text(k);
            if (window.empty() || file.empty() || !tools::SafeRelative(file) ||
                file.find_first_of("<>\"()") != std::string::npos)
                throw Exception(0, ("window \"" + window + "\" refused in " + sub->FileName()).c_str());
            SetRow(d.definition.rows, {window, {"<" + file + ">"}});
        } else if (key == "row") {
            DefinitionRow row;
            row.keyword = Text(k);
            while (k.HasNext()) row.values.push_back(Text(k));
            if (!row.keyword.empty()) SetRow(d.definition.rows, std::move(row));
        } else {
            throw Exception(0, ("unknown keyword \"" + key + "\" in " + sub->FileName()).c_str());
        }
    }
    return d;
}

// Every list of the description in file order by kind: actors, chests, mines, definitions.
bool ParseAll(const std::string& text, const char* fileName, std::vector<ActorDescription>* out, std::string* error)
{
    static const struct {
        const char* keyword;
        Kind kind;
    } kinds[] = {
        {"actor", Kind::kActor}, {"chest", Kind::kChest}, {"mine", Kind::kMine}, {"definition", Kind::kDefinition}};
    std::vector<ActorDescription> all;
    for (const auto& k : kinds) {
        std::vector<ActorDescription> some;
        const Kind kind = k.kind;
        if (!tools::ParseDescriptions(
                text, fileName, k.keyword, [kind](const ParconNode& list) { return ReadList(list, kind); }, &some,
                error))
            return false;
        for (ActorDescription& d : some) all.push_back(std::move(d));
    }
    *out = std::move(all);
    return true;
}

// The actor's model with the events of the description; false when an event names an animation
// the model does not have.
bool BuildActorModel(const ActorDescription& d, GeneratedModel* model, std::string* error)
{
    *model = !d.body.empty() ? FigureModel(d.skeleton, d.size, d.body, d.fighter)
             : d.fighter     ? FighterModel(d.skeleton, d.size)
                             : ActorModel(d.skeleton, d.size, true);
    for (const auto& [animation, event] : d.events) {
        if (!AddAnimationEvent(*model, animation, event)) {
            if (error) *error = "no animation \"" + animation + "\" for an event of " + d.definition.path;
            return false;
        }
    }
    return true;
}

bool Write(const ActorDescription& d, const std::string& root, std::string* error)
{
    switch (d.kind) {
    case Kind::kActor:
        if (!d.skeleton.empty()) {
            GeneratedModel model;
            if (!BuildActorModel(d, &model, error) || !WriteGeneratedModel(model, root, d.definition.modelPath, error))
                return false;
        }
        return WriteActorDefinition(d.definition, root, error);
    case Kind::kChest:
    case Kind::kMine:
        if (!d.skeleton.empty() && !WriteGeneratedModel(TrapModel(d.skeleton, d.kind == Kind::kMine, 0.5f, d.body),
                                                        root, d.definition.modelPath, error))
            return false;
        return WriteTrapDefinition(d.definition, root, error);
    case Kind::kDefinition: return WriteItemDefinition({d.definition.path, d.definition.rows}, root, error);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: actorgen <description> [output directory]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "actorgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ActorDescription> actors;
    std::string error;
    if (!ParseAll(text.str(), argv[1], &actors, &error)) {
        std::fprintf(stderr, "actorgen: %s\n", error.c_str());
        return 1;
    }
    // Every path and model is checked before the first file is written: a fault writes nothing.
    for (const ActorDescription& d : actors) {
        GeneratedModel model;
        if (d.kind == Kind::kActor && !d.skeleton.empty() && !BuildActorModel(d, &model, &error)) {
            std::fprintf(stderr, "actorgen: %s\n", error.c_str());
            return 1;
        }
        for (const std::string& path : {d.definition.path, d.definition.modelPath}) {
            if (!path.empty() && !tools::SafeRelative(path)) {
                std::fprintf(stderr, "actorgen: refused path: %s\n", path.c_str());
                return 1;
            }
        }
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const ActorDescription& d : actors) {
        if (!Write(d, root, &error)) {
            std::fprintf(stderr, "actorgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("actorgen: %s\n", d.definition.path.c_str());
    }
    return 0;
}
