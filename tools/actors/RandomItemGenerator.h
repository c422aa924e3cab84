// Generated random item trees: a random item definition file's text from keyword rows nested in
// "parent" and "child" nodes, and a standard tree over the standard item definitions, for the
// tests, the fuzz seeds, the benchmarks and the demo data. The text is written from the rows
// alone (not through the engine's reader), so a reader test compares two independent
// implementations.
#pragma once

#include <string>
#include <vector>

#include "tools/actors/ItemGenerator.h"

// One node of the tree: a category ("parent") or a definition ("child"), its own name (empty:
// none), its keyword rows and the nodes inside it.
struct RandomItemNode {
    std::string keyword = "child";
    std::string name;
    std::vector<DefinitionRow> rows;
    std::vector<RandomItemNode> children;
};

struct RandomItemTree {
    std::string path;                // data path of the tree file
    std::vector<DefinitionRow> rows; // the root's rows (price modifiers, identify price, dispersion)
    std::vector<RandomItemNode> nodes;
};

// The tree file's text: the root rows, then each node as "(keyword name" with its rows and its
// nodes inside, indented by depth.
std::string GenerateRandomItemText(const RandomItemTree& tree);

// The standard tree of a variant (any number): WEAPON with THROW_BOW and HIT_SWORD1, ARMOUR with
// ARMOUR_ARMOUR and a helmet whose nested definition narrows its window, and BIOCHIP_STRENGTH, each definition naming
// one of StandardRandomItemFiles(variant). The variant varies the probabilities, windows, ranges and specials.
RandomItemTree StandardRandomItemTree(int variant);
// The item definitions the standard tree names (a weapon, a second weapon, an armour, a helmet
// and an item), below data\items\random.
std::vector<ItemDefinition> StandardRandomItemFiles(int variant);

// Writes the tree file below root. False with the reason when the path is refused (absolute, a
// drive, "..") or the file cannot be written.
bool WriteRandomItemTree(const RandomItemTree& tree, const std::string& root, std::string* error);
// Writes the standard tree of the variant and the item definitions it names below root.
bool WriteStandardRandomItems(int variant, const std::string& treePath, const std::string& root, std::string* error);
