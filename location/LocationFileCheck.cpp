#include "location/LocationFileCheck.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "location/Bridge.h"
#include "location/LocationGrid.h"
#include "location/LocationHost.h"
#include "location/LocationPath.h"
#include "scene/SceneObject.h"

namespace {

// The values the reader (LocationFile.cpp) takes from each line of the location's own
// keywords before the optional ones; "header" lines are read also with a forced size.
struct LineValues {
    const char* key;
    std::size_t values;
    bool header;
};

// clang-format off
constexpr LineValues kLineValues[] = {
    {"size", 4, true},          {"txr", 5, true},           {"grTxr", 2, true},
    {"groundType", 2, true},    {"mdl", 7, true},           {"waterTxr", 1, true},
    {"name", 1, true},          {"bio", 1, true},           {"highScarp", 1, true},
    {"mapEdgeTxr", 1, true},    {"mapCornerTxr", 1, true},  {"mapWaterTxr", 1, true},
    {"music", 1, true},         {"persistent", 1, true},    {"available", 1, true},
    {"fog", 2, true},           {"bkgColor", 4, true},      {"lightColor", 3, true},
    {"waterColor", 3, true},    {"smokeColor", 3, true},    {"standardCamRxPoxY", 2, true},
    {"vert", 6, false},         {"rect", 15, false},        {"cam", 6, false},
    {"portal", 1, false},       {"MAX_OBJECT_VERTEX", 1, false}, {"MAX_OBJECT_OVER", 1, false},
    {"FORCE_ALPHA_LO", 1, false}, {"FORCE_ALPHA_HI", 1, false}, {"FORCE_ALPHA_VHI", 1, false},
};
// clang-format on

const LineValues* FindLine(const char* key)
{
    for (const LineValues& line : kLineValues)
        if (std::strcmp(line.key, key) == 0) return &line;
    return nullptr;
}

std::size_t ValuesOf(const ParconNode& list) { return list.Count() > 0 ? list.Count() - 1 : 0; }

// The checks over the root's lines in file order (the "oVert" lines depend on the
// MAX_OBJECT_* lines before them, as they do for the reader).
class TreeCheck {
public:
    TreeCheck(int forcedW, int forcedH) : forcedW_(forcedW), forcedH_(forcedH), forced_(forcedW != 0 || forcedH != 0) {}

    bool Check(const ParconNode& root, std::string* why)
    {
        for (std::size_t i = 1; i < root.Count(); ++i) {
            const ParconNode& item = *root.At(i);
            const char* key = item.IsList() ? item.Name() : nullptr;
            if (!key) continue;
            const int n = ++seen_[key];
            if (!Line(key, item, why)) {
                const std::string entry = std::strcmp(key, "brid") == 0 ? "bridge" : "\"" + std::string(key) + "\"";
                *why = FormatText("%s entry %d is damaged: %s", entry.c_str(), n, why->c_str());
                return false;
            }
        }
        if (!grid_) return Fail(why, "it has no \"size\" entry: there is no ground");
        return true;
    }

private:
    static bool Fail(std::string* why, std::string text)
    {
        *why = std::move(text);
        return false;
    }

    bool Line(const char* key, const ParconNode& item, std::string* why)
    {
        const LineValues* line = FindLine(key);
        const bool read = line ? line->header || !forced_ : !forced_;
        if (!read) return true;
        if (line && ValuesOf(item) < line->values)
            return Fail(why, FormatText("%d of its %d values", static_cast<int>(ValuesOf(item)),
                                        static_cast<int>(line->values)));
        if (std::strcmp(key, "size") == 0) return Size(item, why);
        if (std::strcmp(key, "MAX_OBJECT_VERTEX") == 0) maxObjectVertex_ = ParconCursor(&item).NextInt();
        if (std::strcmp(key, "MAX_OBJECT_OVER") == 0) maxObjectOver_ = ParconCursor(&item).NextInt();
        if (std::strcmp(key, "oVert") == 0) return OVert(item, why);
        if (std::strcmp(key, "brid") == 0) return CheckBridgeEntry(item, why);
        if (std::strcmp(key, "obj") == 0) return CheckSceneObjectEntry(item, why);
        return true;
    }

    // The first "size" line makes the grid (the reader passes over later ones).
    bool Size(const ParconNode& item, std::string* why)
    {
        if (grid_) return true;
        ParconCursor c(&item);
        const int w = c.NextInt(), h = c.NextInt();
        const float size = c.NextFloat(), factor = c.NextFloat();
        // A forced side replaces the file's; the file's cell size still counts.
        const int width = forcedW_ > 0 ? forcedW_ : w, height = forcedH_ > 0 ? forcedH_ : h;
        if (!LocationGrid::AcceptsSize(width, height, size, size, factor, why)) return false;
        grid_ = true;
        return true;
    }

    // (oVert node, MAX_OBJECT_VERTEX anchor ids, MAX_OBJECT_OVER cover ids, bridge id)
    bool OVert(const ParconNode& item, std::string* why)
    {
        const long long needed = 2LL + std::max(0, maxObjectVertex_) + std::max(0, maxObjectOver_);
        if (static_cast<long long>(ValuesOf(item)) < needed)
            return Fail(why, FormatText("%d values, but MAX_OBJECT_VERTEX %d and MAX_OBJECT_OVER %d need %lld",
                                        static_cast<int>(ValuesOf(item)), maxObjectVertex_, maxObjectOver_, needed));
        return true;
    }

    int forcedW_, forcedH_;
    bool forced_;
    bool grid_ = false;
    int maxObjectVertex_ = 3;
    int maxObjectOver_ = 4;
    std::map<std::string, int> seen_; // entries of each keyword so far, for messages
};

// Read without forced sides, a location file is its whole grid: the game writes a "vert" line for
// every vertex and a "rect" line for every cell, so a file that lacks some was cut short between
// two entries, and would play, and be saved again, without that ground (and whatever followed the
// cut: the camera, the objects, the fog). A file of the header alone is read with forced sides.
// The grid is the checked text's first "size".
bool HoldsWholeGrid(const ParconNode& root, std::string* why)
{
    std::vector<bool> vertices, cells;
    bool sized = false;
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode& item = *root.At(i);
        const char* key = item.IsList() ? item.Name() : nullptr;
        if (!key) continue;
        ParconCursor c(&item);
        if (!sized && std::strcmp(key, "size") == 0) {
            const int w = c.NextInt(), h = c.NextInt();
            vertices.assign(static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(h + 1), false);
            cells.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), false);
            sized = true;
            continue;
        }
        std::vector<bool>* seen = std::strcmp(key, "vert") == 0   ? &vertices
                                  : std::strcmp(key, "rect") == 0 ? &cells
                                                                  : nullptr;
        if (!seen) continue;
        const int index = c.NextInt(); // indices outside the grid name nothing, as for the reader
        if (index >= 0 && static_cast<std::size_t>(index) < seen->size())
            (*seen)[static_cast<std::size_t>(index)] = true;
    }
    const auto count = [](const std::vector<bool>& seen) { return std::count(seen.begin(), seen.end(), false); };
    const long long lackingVertices = count(vertices), lackingCells = count(cells);
    if (lackingVertices == 0 && lackingCells == 0) return true;
    *why = FormatText("it lacks the \"vert\" lines of %lld of its %zu vertices and the \"rect\" lines of %lld of "
                      "its %zu cells (the file is cut short)",
                      lackingVertices, vertices.size(), lackingCells, cells.size());
    return false;
}

} // namespace

bool CheckLocationText(const Parcon& parcon, const char* name, int forcedW, int forcedH, std::string* why)
{
    std::string fault;
    auto refuse = [&](const std::string& text) {
        if (why) *why = FormatText("Location file \"%s\" refused: %s", name ? name : "", text.c_str());
        return false;
    };
    if (!parcon.Root()) return refuse("it holds nothing");
    // The entries first: a damaged one is named even when it also left its list open.
    TreeCheck check(forcedW, forcedH);
    if (!check.Check(*parcon.Root(), &fault)) return refuse(fault);
    if (const char* damage = parcon.Damage()) return refuse(damage);
    return true;
}

bool ReadLocationFile(const char* path, int forcedW, int forcedH, Parcon& parcon, std::string* why)
{
    const std::string name = path ? path : "";
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (name.empty()) return fail("Location file: no file name");
    if (!IsLocationPathInside(path))
        return fail(FormatText("Location file \"%s\" lies outside the game directory", path));
    try {
        if (!parcon.Parse(path, false)) return fail(FormatText("Location file \"%s\" cannot be found", path));
    } catch (const Exception& e) {
        // The parser's own faults: an include that is missing or nested too deep.
        if (!IsFileFault(e)) throw;
        return fail(FormatText("Location file \"%s\" not read: %s", path, e.Message()));
    }
    if (!CheckLocationText(parcon, path, forcedW, forcedH, why)) return false;
    std::string lacking;
    if (forcedW == 0 && forcedH == 0 && !HoldsWholeGrid(*parcon.Root(), &lacking)) {
        if (why) *why = FormatText("Location file \"%s\" refused: %s", path, lacking.c_str());
        return false;
    }
    return true;
}

bool ReadObjectListFile(const char* path, Parcon& parcon, std::string* why)
{
    const std::string name = path ? path : "";
    auto refuse = [&](const std::string& text) {
        if (why) *why = FormatText("Object list \"%s\" refused: %s", name.c_str(), text.c_str());
        return false;
    };
    try {
        if (!parcon.Parse(path, false)) return true; // missing: no game objects
    } catch (const Exception& e) {
        // Outside the roots, or an include that is missing or nested too deep.
        if (!IsFileFault(e)) throw;
        return refuse(e.Message());
    }
    if (const char* damage = parcon.Damage()) return refuse(damage);
    const ParconNode& root = *parcon.Root();
    int entry = 0;
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode& item = *root.At(i);
        if (!item.IsList() || !item.Name() || std::strcmp(item.Name(), "obj") != 0) continue;
        ++entry;
        const ParconNode* file = item.At(1);
        if (!file || !file->Text()) return refuse(FormatText("\"obj\" entry %d names no definition file", entry));
    }
    return true;
}

bool CheckLocationFile(const char* path, int forcedW, int forcedH, std::string* why, LocationObjectsFrom objects)
{
    Parcon parcon, objectList;
    if (!ReadLocationFile(path, forcedW, forcedH, parcon, why)) return false;
    if (objects == LocationObjectsFrom::kObjectList &&
        !ReadObjectListFile((LocationStemOf(path) + ".dyn").c_str(), objectList, why))
        return false;
    return GetLocationHost().ReadsWhole(parcon.Root(), path, forcedW, forcedH, why);
}
