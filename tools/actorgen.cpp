// actorgen: writes generated actors (the actor definition file and the small actor model it
// names) from a description file, for the demo data.
//
//     actorgen <description> [output directory]
//
// A description holds one list per actor:
//
//     (actor "data\actors\demo\walker_a.actor"   # the definition file written
//         (model "data\models\walker_a\walker_a.mdf" "walker_a" 1.2)  # model path, skeleton, size
//         (standard 3)                           # the standard rows of that variant
//         (row walkSpeed 90))                    # a row of its own; replaces a standard one
//
// Output paths are the description's paths below the output directory (default: the working
// directory); absolute paths and ".." are refused.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/DescriptionFile.h"
#include "tools/actors/ActorGenerator.h"

namespace {

struct ActorDescription {
    ActorDefinition definition;
    std::string skeleton; // the model's skeleton name; empty: no model written
    float size = 1.0f;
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

ActorDescription ReadActor(const ParconNode& list)
{
    ActorDescription d;
    ParconCursor c(&list, 0);
    d.definition.path = Text(c);
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "model") {
            d.definition.modelPath = Text(k);
            d.skeleton = Text(k);
            if (k.HasNext()) d.size = k.NextFloat();
        } else if (key == "standard") {
            for (DefinitionRow& row : StandardActorRows(k.NextInt())) SetRow(d.definition.rows, std::move(row));
        } else if (key == "row") {
            DefinitionRow row;
            row.keyword = Text(k);
            while (k.HasNext()) row.values.push_back(Text(k));
            if (!row.keyword.empty()) SetRow(d.definition.rows, std::move(row));
        }
    }
    return d;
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
    if (!tools::ParseDescriptions(text.str(), argv[1], "actor", ReadActor, &actors, &error)) {
        std::fprintf(stderr, "actorgen: %s\n", error.c_str());
        return 1;
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const ActorDescription& d : actors) {
        if (!d.skeleton.empty() &&
            !WriteGeneratedModel(ActorModel(d.skeleton, d.size, true), root, d.definition.modelPath, &error)) {
            std::fprintf(stderr, "actorgen: %s\n", error.c_str());
            return 1;
        }
        if (!WriteActorDefinition(d.definition, root, &error)) {
            std::fprintf(stderr, "actorgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("actorgen: %s\n", d.definition.path.c_str());
    }
    return 0;
}
