// randitemgen: writes random item trees (the tree file and the item definitions it names) from a
// description file, for the demo data.
//
//     randitemgen <description> [output directory]
//
// A description holds one list per tree:
//
//     (tree "data\items\demo\random_items.txt"   # the tree file written
//         (standard 0)                            # the standard tree of that variant and its items
//         (row identifyPrice 25)                  # a root row of its own; replaces a standard one
//         (child "WEAPON HIT" SWORD1               # a definition of its own under the parents named
//             (row probability 0) (row price 60 60) (row file "data\items\world\longsword.weapon")))
//                                                 # ("" at the root; after the standard tree)
//
// Output paths are the description's paths below the output directory (default: the working
// directory); absolute paths and ".." are refused.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "tools/DescriptionFile.h"
#include "tools/actors/RandomItemGenerator.h"

namespace {

struct TreeDescription {
    RandomItemTree tree;
    std::vector<ItemDefinition> files;
};

std::string Text(ParconCursor& c)
{
    const char* t = c.NextString();
    return t ? t : "";
}

// (row KEYWORD VALUE...)
DefinitionRow ReadRow(const ParconNode& list)
{
    ParconCursor k(&list, 0);
    DefinitionRow row;
    row.keyword = Text(k);
    while (k.HasNext()) row.values.push_back(Text(k));
    return row;
}

// A root row of the tree's own replaces the standard row of the same keyword and first value
// (price modifiers are kept per property).
void SetRow(std::vector<DefinitionRow>& rows, DefinitionRow row)
{
    for (DefinitionRow& r : rows) {
        const bool sameKey = r.keyword == row.keyword;
        const bool perProperty = r.keyword == "priceModifier";
        if (sameKey && (!perProperty || (!r.values.empty() && !row.values.empty() && r.values[0] == row.values[0]))) {
            r = std::move(row);
            return;
        }
    }
    rows.push_back(std::move(row));
}

// The node of the parents named one after the other from the root (space-separated); the root's
// list for none. Null when a parent is missing.
std::vector<RandomItemNode>* ChildrenAt(std::vector<RandomItemNode>& roots, const std::string& parents)
{
    std::vector<RandomItemNode>* level = &roots;
    std::istringstream names(parents);
    for (std::string name; names >> name;) {
        RandomItemNode* found = nullptr;
        for (RandomItemNode& node : *level)
            if (node.keyword == "parent" && node.name == name) found = &node;
        if (!found) return nullptr;
        level = &found->children;
    }
    return level;
}

// (child "PARENT PATH" NAME (row ...)...): a definition of its own, for items of the game that
// quests give by their file.
void ReadChild(const ParconNode& list, RandomItemTree& tree)
{
    ParconCursor c(&list, 0);
    const std::string parents = Text(c);
    RandomItemNode child{"child", Text(c), {}, {}};
    if (child.name.empty()) throw Exception(0, (std::string("a child without a name in ") + list.FileName()).c_str());
    for (std::size_t i = c.Index() + 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name() || std::string(sub->Name()) != "row")
            throw Exception(0, (std::string("a child holds only rows in ") + list.FileName()).c_str());
        child.rows.push_back(ReadRow(*sub));
    }
    std::vector<RandomItemNode>* level = ChildrenAt(tree.nodes, parents);
    if (!level)
        throw Exception(0, ("no parent \"" + parents + "\" for " + child.name + " in " + list.FileName()).c_str());
    level->push_back(std::move(child));
}

TreeDescription ReadTree(const ParconNode& list)
{
    TreeDescription d;
    ParconCursor c(&list, 0);
    const std::string path = Text(c);
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "standard") {
            const int variant = k.NextInt();
            d.tree = StandardRandomItemTree(variant);
            d.files = StandardRandomItemFiles(variant);
        } else if (key == "row") {
            DefinitionRow row = ReadRow(*sub);
            if (!row.keyword.empty()) SetRow(d.tree.rows, std::move(row));
        } else if (key == "child") {
            ReadChild(*sub, d.tree);
        }
    }
    d.tree.path = path;
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: randitemgen <description> [output directory]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "randitemgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<TreeDescription> trees;
    std::string error;
    if (!tools::ParseDescriptions(text.str(), argv[1], "tree", ReadTree, &trees, &error)) {
        std::fprintf(stderr, "randitemgen: %s\n", error.c_str());
        return 1;
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const TreeDescription& d : trees) {
        for (const ItemDefinition& file : d.files)
            if (!WriteItemDefinition(file, root, &error)) {
                std::fprintf(stderr, "randitemgen: %s\n", error.c_str());
                return 1;
            }
        if (!WriteRandomItemTree(d.tree, root, &error)) {
            std::fprintf(stderr, "randitemgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("randitemgen: %s\n", d.tree.path.c_str());
    }
    return 0;
}
