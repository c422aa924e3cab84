/*
 * Builds a random item tree as nested keyword nodes, turns it into Parcon text, and makes the item
 * definitions that the tree names. WriteStandardRandomItems drives both halves: the definitions
 * are written first, then the tree. The halves share no state; they agree because both take the
 * variant's absolute value and get their paths from FilePath. If one side changes alone, the
 * tree's "file" rows name definitions that were not written.
 */
#include "tools/actors/RandomItemGenerator.h"

#include <filesystem>
#include <fstream>

#include "core/text/Parcon.h"
#include "tools/ToolPaths.h"

namespace {

std::string Number(int n) { return std::to_string(n); }

// Takes an optional leading minus, digits and at most one point, and needs at least one digit:
// "-0.5" and "3." pass, while "-", "+3" and "1e5" do not.
bool IsPlainNumber(const std::string& value)
{
    if (value.empty()) return false;
    std::size_t i = value[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < value.size(); ++i) {
        if (value[i] >= '0' && value[i] <= '9')
            digits = true;
        else if (value[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

std::string Value(const std::string& value)
{
    // Numbers and lists must stay bare; quoting would turn them into strings. A data path has
    // backslashes and a point, so it fails both this test and the word test and ends up quoted. An
    // empty value is quoted too, since written bare it would vanish from its row.
    if (IsPlainNumber(value) || IsList(value)) return value;
    // Names of keywords' arguments are written bare when they are plain words, as the data does.
    bool word = !value.empty();
    for (char c : value)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) word = false;
    return word ? value : ParconQuote(value);
}

// The keyword is copied without quoting, so it must already be a valid bare word. The row occur
// with "0" and "0.8" becomes (occur 0 0.8).
void WriteRows(std::string& text, const std::vector<DefinitionRow>& rows, const std::string& indent)
{
    for (const DefinitionRow& row : rows) {
        text += indent + "(" + row.keyword;
        for (const std::string& v : row.values) text += " " + Value(v);
        text += ")\n";
    }
}

// Calls itself for nested nodes with four more spaces, and closes the bracket after them, so the
// text nests as the children do.
void WriteNode(std::string& text, const RandomItemNode& node, const std::string& indent)
{
    text += indent + "(" + node.keyword;
    if (!node.name.empty()) text += " " + Value(node.name);
    text += "\n";
    WriteRows(text, node.rows, indent + "    ");
    for (const RandomItemNode& child : node.children) WriteNode(text, child, indent + "    ");
    text += indent + ")\n";
}

// The index must be 0 to 4. Both arrays have to keep the order of types and classes in
// StandardRandomItemFiles. FilePath(0, 7) gives data\items\random\bow7.weapon.
std::string FilePath(int index, int variant)
{
    static const char* const kNames[] = {"bow", "sword", "armour", "helmet", "chip"};
    static const char* const kClasses[] = {"weapon", "weapon", "armour", "armour", "item"};
    return std::string("data\\items\\random\\") + kNames[index] + Number(variant) + "." + kClasses[index];
}

} // namespace

std::string GenerateRandomItemText(const RandomItemTree& tree)
{
    std::string text;
    WriteRows(text, tree.rows, "");
    for (const RandomItemNode& node : tree.nodes) WriteNode(text, node, "");
    return text;
}

std::vector<ItemDefinition> StandardRandomItemFiles(int variant)
{
    const int v = variant < 0 ? -variant : variant;
    std::vector<ItemDefinition> files;
    const char* const types[] = {"WEAPON_THROW_BOW", "WEAPON_HIT_SWORD1", "ARMOUR_ARMOUR", "ARMOUR_HELMET",
                                 "BIOCHIP_STRENGTH"};
    const char* const classes[] = {"weapon", "weapon", "armour", "armour", "item"};
    for (int i = 0; i < 5; ++i) {
        std::vector<DefinitionRow> rows = StandardItemRows(classes[i], v);
        // Replaces the type chosen by the variant with the one that matches the node names in the
        // tree: WEAPON, HIT, SWORD1 for WEAPON_HIT_SWORD1.
        for (DefinitionRow& row : rows)
            if (row.keyword == "itemType") row.values = {types[i]};
        // The random roll gives the bonus; the files keep none of their own.
        std::erase_if(
            rows, [](const DefinitionRow& row) { return row.keyword == "property" || row.keyword == "dropGroundSnd"; });
        files.push_back({FilePath(i, v), rows});
    }
    return files;
}

RandomItemTree StandardRandomItemTree(int variant)
{
    const int v = variant < 0 ? -variant : variant;
    RandomItemTree tree;
    tree.path = "data\\config\\random_items" + Number(v) + ".txt";
    // Remainders keep the values in a small range however large the variant is. Variant 7 gives a
    // STRENGTH modifier of 10 + 2 = 12 and an identify price of 20 + 5 * 3 = 35.
    tree.rows = {{"priceModifier", {"STRENGTH", Number(10 + v % 5)}},
                 {"priceModifier", {"DAMAGE", "8"}},
                 {"priceModifier", {"RESISTALL", "4"}},
                 {"identifyPrice", {Number(20 + 5 * (v % 4))}},
                 {"mainDispFactor", {"1.5"}},
                 {"mainDispRange", {"0.1"}},
                 {"mainDispRangeLimMin", {"0"}},
                 {"mainDispRangeLimMax", {"1"}},
                 {"dispFactor", {"1.2"}}};

    RandomItemNode bow{"child", "BOW", {}, {}};
    // For variant 7 the probability is 1 + 1 = 2 and the DAMAGE row starts with 4 + 3 = 7 and 20 +
    // 7 = 27. The first of these is at most 7 and the second at least 20, so they cannot cross.
    bow.rows = {{"probability", {Number(1 + v % 3)}},
                {"occur", {"0", "1"}},
                {"property", {"DAMAGE", Number(4 + v % 4), Number(20 + v % 10), "2", "6"}},
                {"require", {"DEXTERITY", "10", "40", "0.3"}},
                {"durablity", {"20", "60"}},
                {"limit", {"0", "1"}},
                {"price", {"40", Number(200 + 10 * (v % 7))}},
                {"special", {"DEXTERITY", "1", "6"}},
                {"special", {"DAMAGE", "2", "10", "2"}},
                {"specialProbability", {"0.3"}},
                {"file", {FilePath(0, v)}}};
    RandomItemNode sword{"child", "SWORD1", {}, {}};
    sword.rows = {{"probability", {"2"}},
                  {"occur", {"0", "0.8"}},
                  {"property", {"DAMAGE", "8", Number(30 + v % 10), "3", "8"}},
                  {"require", {"STRENGTH", "12", "50"}},
                  {"durablity", {"30"}},
                  {"price", {"60", "400"}},
                  {"priceByDur", {"30"}},
                  {"special", {"STRENGTH", "1", "8"}},
                  {"special", {"FIGHT", "1", "5", "0.5"}},
                  {"specialProbability", {"0.2"}},
                  {"file", {FilePath(1, v)}}};
    // Nodes hold their children by value, so bow and sword must be complete before they are copied
    // in here; rows added to them later would not reach the tree.
    RandomItemNode throwing{"parent", "THROW", {{"probability", {"1"}}}, {bow}};
    RandomItemNode hit{"parent", "HIT", {{"probability", {"1"}}}, {sword}};
    RandomItemNode weapons{
        "parent", "WEAPON", {{"probability", {Number(2 + v % 2)}}, {"maxFactor", {"1.5"}}}, {throwing, hit}};

    RandomItemNode armour{"child", "ARMOUR", {}, {}};
    armour.rows = {{"probability", {"1"}},
                   {"occur", {"0.2", "1"}},
                   {"property", {"ARMOUR", "5", Number(25 + v % 10), "0", "4"}},
                   {"durablity", {"40", "80"}},
                   {"price", {"50", "300"}},
                   {"special", {"RESISTALL", "2", "10"}},
                   {"special", {"LIFE", "5", "25", "0"}},
                   {"specialProbability", {"0.25"}},
                   {"file", {FilePath(2, v)}}};
    // A helmet definition whose one nested definition narrows its window to the upper half.
    RandomItemNode upperHelmet{"child", "", {{"occur", {"0.5", "1"}}}, {}};
    RandomItemNode helmet{"child", "HELMET", {}, {upperHelmet}};
    helmet.rows = {{"probability", {"1"}},
                   {"occur", {"0.2", "1"}},
                   {"property", {"ARMOUR", "2", Number(12 + v % 5), "0", "2"}},
                   {"durablity", {"20", "50"}},
                   {"price", {"30", "200"}},
                   {"file", {FilePath(3, v)}}};
    RandomItemNode armours{"parent", "ARMOUR", {{"probability", {"1"}}}, {armour, helmet}};

    RandomItemNode chip{"child", "STRENGTH", {}, {}};
    chip.rows = {{"probability", {"1"}},
                 {"occur", {"0", "1"}},
                 {"price", {"100", "150"}},
                 {"quantity", {"1", "3"}},
                 {"special", {"STRENGTH", "1", "4"}},
                 {"specialProbability", {"1"}},
                 {"file", {FilePath(4, v)}}};
    RandomItemNode chips{"parent", "BIOCHIP", {{"probability", {"0.5"}}}, {chip}};

    tree.nodes = {weapons, armours, chips};
    return tree;
}

bool WriteRandomItemTree(const RandomItemTree& tree, const std::string& root, std::string* error)
{
    return tools::WriteTextUnder(root, tree.path, GenerateRandomItemText(tree), error);
}

bool WriteStandardRandomItems(int variant, const std::string& treePath, const std::string& root, std::string* error)
{
    RandomItemTree tree = StandardRandomItemTree(variant);
    // A given path moves just the tree file. The definitions stay below data\items\random, where
    // the tree's "file" rows name them.
    if (!treePath.empty()) tree.path = treePath;
    // Stops at the first failure, before the tree is written; definitions written up to then stay
    // on disk.
    for (const ItemDefinition& file : StandardRandomItemFiles(variant))
        if (!WriteItemDefinition(file, root, error)) return false;
    return WriteRandomItemTree(tree, root, error);
}
