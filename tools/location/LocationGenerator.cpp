/*
 * Turns location descriptions into game data files: the terrain text, a list of dynamic objects, a
 * picture, textures, slope meshes and simple models. ReadLocation fills one LocationDescription
 * per location list, and WriteGeneratedLocation checks its records, has the text, TGA and mesh
 * builders make the bytes and puts them on disk through WriteFile. MakeSlopeTable runs once for
 * the terrain text and again for the mesh files, so it must give the same result for the same
 * description, or the text would name meshes that were not written. Ground heights come from
 * LevelAt, so objects, vertices and slope patterns agree on the relief.
 */
#include "tools/location/LocationGenerator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "scene/MdlMesh.h"
#include "tools/DescriptionFile.h"
#include "tools/ToolPaths.h"

namespace {

// The attribute has the compiler check the arguments against the format: the format is parameter 2
// and the values start at parameter 3. It is the reason floats are cast to double and strings
// passed with c_str() throughout.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, not what fitted, so n is capped
    // at the 1023 characters the buffer holds beside its terminator. One call therefore adds at
    // most 1023 characters, and a negative n, a format error, adds nothing.
    if (n > 0) out.append(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

using tools::SafeRelative;

std::filesystem::path Native(const std::string& root, const std::string& path)
{
    return tools::NativeUnder(root, path);
}

// Replaces any file already at the path and makes its missing parent directories. It returns false
// for a path SafeRelative refuses, before touching the disk, and for a failed write; error may be
// null.
bool WriteFile(const std::string& root, const std::string& path, const std::string& bytes, std::string* error)
{
    if (!SafeRelative(path)) {
        if (error) *error = "refused path: " + path;
        return false;
    }
    const std::filesystem::path native = Native(root, path);
    std::error_code ec;
    // The error code overload does not throw. Its result is not looked at because a directory that
    // could not be made lets the open below fail, which is reported as a file that cannot be
    // written.
    std::filesystem::create_directories(native.parent_path(), ec);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test matters: buffered bytes are flushed here, and a full disk may show
    // up only now in the stream's state.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}

std::string DirectoryOf(const std::string& path)
{
    // Data paths use the backslash as separator: "maps\test\a.trn" gives "maps\test", and a bare
    // file name gives an empty string.
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string InDirectory(const std::string& dir, const std::string& name)
{
    // An empty directory must not add a separator, as "\name" would no longer be a relative path.
    return dir.empty() ? name : dir + "\\" + name;
}

// Corner pattern of a cell: levels above its lowest corner.
struct Pattern {
    // The corners run around the cell: (column, row), (column + 1, row), (column + 1, row + 1),
    // (column, row + 1). MakeSlopeTable, SlopeSubMesh and the mdl lines all rely on this order.
    int l[4];
    // Gives the strict ordering std::map needs to use a pattern as its key.
    bool operator<(const Pattern& o) const { return std::lexicographical_compare(l, l + 4, o.l, o.l + 4); }
};

// The levels the editor's cell models reach: corners up to two levels apart; ramps: the sub-step
// marks 0..3 of their corners.
constexpr int kEditorLevelSpan = 2;
constexpr int kEditorRampSpan = 3;

// Every corner pattern with values 0..span, at least one 0 and one above it, in a fixed order.
std::vector<Pattern> RelativePatterns(int span)
{
    std::vector<Pattern> out;
    // The loop counts in base n with corner 0 as the highest digit: for span 2, i = 5 is the
    // pattern 0, 0, 1, 2. The position of a pattern in the result becomes its index in the table,
    // so the order has to stay fixed.
    const int n = span + 1;
    for (int i = 0; i < n * n * n * n; ++i) {
        const Pattern p{{i / (n * n * n), i / (n * n) % n, i / n % n, i % n}};
        const int lo = std::min(std::min(p.l[0], p.l[1]), std::min(p.l[2], p.l[3]));
        const int hi = std::max(std::max(p.l[0], p.l[1]), std::max(p.l[2], p.l[3]));
        // Drops the flat pattern and those that are another pattern raised as a whole, such as 1,
        // 1, 2, 2. Span 2 leaves 64 of 81 patterns, span 3 leaves 174 of 256.
        if (lo == 0 && hi > 0) out.push_back(p);
    }
    return out;
}

// A cell model is laid on its cell's floor (each corner at the cell's lowest level) and brings
// the relief of the step itself: the mesh rises to each corner's height above that floor. The
// rise of a corner in half levels: a level pattern's corner stands whole levels up; a ramp's
// sub-step mark lifts the foot (1) by nothing, the middle (2) by half a level and the high edge
// (3) by a whole one.
using Relief = std::array<int, 4>;
Relief ReliefOf(const Pattern& p, bool ramp)
{
    // A level pattern 0, 0, 1, 2 gives 0, 0, 2, 4 half levels; ramp marks 0, 1, 2, 3 give 0, 0, 1,
    // 2. Since marks 0 and 1 both give 0, several ramp patterns can share one relief and so one
    // mesh file.
    Relief halves{};
    for (int k = 0; k < 4; ++k)
        halves[static_cast<std::size_t>(k)] = ramp ? (p.l[k] <= 1 ? 0 : p.l[k] == 2 ? 1 : 2) : 2 * p.l[k];
    return halves;
}

// The mesh of a relief beside the location's slope mesh: "slope.mdl" gives "slope_0022.mdl" for
// corners 0, 0, 1 and 1 level up (digits in half levels, in the cell's corner order).
std::string ReliefMeshName(const std::string& slopeMesh, const Relief& r)
{
    const std::size_t dot = slopeMesh.find_last_of('.');
    const std::string stem = dot == std::string::npos ? slopeMesh : slopeMesh.substr(0, dot);
    std::string name = stem + "_";
    for (int h : r) name += static_cast<char>('0' + std::min(h, 9));
    return name + ".mdl";
}

// A flat square of the cell's size (model x and y from -0.5 to 0.5, z up) raised to the relief:
// model y +0.5 is the cell's low-z edge, so corners 0, 1, 2, 3 of the cell lie at (-0.5, 0.5),
// (0.5, 0.5), (0.5, -0.5), (-0.5, -0.5). A level is heightFactor cell sizes high.
MdlSubMeshData SlopeSubMesh(const std::string& texture, const Relief& r, float heightFactor)
{
    MdlSubMeshData s;
    s.name = texture;
    constexpr int n = 4;
    float h[4];
    // The relief counts half levels, hence the 0.5: with a heightFactor of 0.5, a corner of relief
    // 2 (one level) stands 0.5 cell sizes high.
    for (int k = 0; k < 4; ++k) h[k] = 0.5f * static_cast<float>(r[static_cast<std::size_t>(k)]) * heightFactor;
    std::vector<float> uv;
    // The square is split into 4 by 4 quads with 25 shared vertices, so that a relief whose
    // corners do not lie in one plane is followed as a curved surface instead of being folded
    // along a single diagonal.
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float u = static_cast<float>(i) / n, v = static_cast<float>(j) / n;
            // Bilinear blend of the four corner heights. At u = 0, v = 1 only h[0] is left, which
            // puts corner 0 at model (-0.5, 0.5).
            const float z =
                (1.0f - u) * v * h[0] + u * v * h[1] + u * (1.0f - v) * h[2] + (1.0f - u) * (1.0f - v) * h[3];
            const float dzdu = v * (h[1] - h[0]) + (1.0f - v) * (h[2] - h[3]);
            const float dzdv = (1.0f - u) * (h[0] - h[3]) + u * (h[1] - h[2]);
            // The normal of a surface z(u, v) is (-dz/du, -dz/dv, 1) before scaling. u and v run
            // at the same rate as model x and y, so the slopes need no conversion, and a flat
            // relief gives (0, 0, 1).
            Vector3 normal(-dzdu, -dzdv, 1.0f);
            normal.Normalize();
            s.positions.emplace_back(u - 0.5f, v - 0.5f, z);
            s.normals.push_back(normal);
            uv.push_back(u);
            uv.push_back(v);
        }
    }
    s.uvSets.push_back(uv);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::uint32_t a = static_cast<std::uint32_t>(j * (n + 1) + i);
            // Two triangles per quad, counter-clockwise seen from above. Rows are n + 1 = 5
            // vertices long, so the first quad uses 0, 1, 6 and 0, 6, 5.
            s.indices.insert(s.indices.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
        }
    }
    return s;
}

// One entry of the cell-model table: a corner pattern of levels, or of ramp sub-step marks.
struct SlopeEntry {
    Pattern pattern;
    bool ramp = false;
};
// The table's entries in file order and, per cell (row by row), the entry it shows (-1 none).
struct SlopeTable {
    std::vector<SlopeEntry> entries;
    std::vector<int> cellModel;
};

// With a slope mesh and a key, first every pattern the editor's levels and ramps make with that
// key; then, unless the set is the editor's only, one entry per pattern the levels meet.
SlopeTable MakeSlopeTable(const LocationDescription& d)
{
    SlopeTable table;
    const int w = d.width, h = d.height;
    // Cells start without a model and keep -1 if they are flat, if there is no slope mesh or if
    // only the editor's set is wanted.
    table.cellModel.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    if (d.slopeMesh.empty()) return table;
    // Remembers the index of each level pattern, so that a cell whose pattern is already in the
    // table, from the editor's set or from an earlier cell, reuses that entry.
    std::map<Pattern, int> levelEntries;
    if (d.slopeKey) {
        for (const Pattern& p : RelativePatterns(kEditorLevelSpan)) {
            levelEntries.emplace(p, static_cast<int>(table.entries.size()));
            table.entries.push_back({p, false});
        }
        // Ramp patterns stay out of levelEntries because their numbers are sub-step marks: ramp 0,
        // 0, 1, 1 is a different shape from levels 0, 0, 1, 1, and a cell matched by levels must
        // not pick it.
        for (const Pattern& p : RelativePatterns(kEditorRampSpan)) table.entries.push_back({p, true});
    }
    if (d.slopeEditorOnly) return table;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const int l[4] = {d.LevelAt(c, r), d.LevelAt(c + 1, r), d.LevelAt(c + 1, r + 1), d.LevelAt(c, r + 1)};
            // Taking off the lowest level makes equal steps at different heights share an entry:
            // corner levels 3, 3, 4, 5 become 0, 0, 1, 2.
            const int lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
            const Pattern p{{l[0] - lo, l[1] - lo, l[2] - lo, l[3] - lo}};
            if (p.l[0] == 0 && p.l[1] == 0 && p.l[2] == 0 && p.l[3] == 0) continue;
            auto it = levelEntries.find(p);
            if (it == levelEntries.end()) {
                // Reached for a pattern not in the table yet. With a key the editor's set fills
                // indices 0 to 237 (64 level and 174 ramp patterns), so a steeper step such as 0,
                // 0, 3, 3 is appended from 238 on.
                it = levelEntries.emplace(p, static_cast<int>(table.entries.size())).first;
                table.entries.push_back({p, false});
            }
            table.cellModel[static_cast<std::size_t>(r * w + c)] = it->second;
        }
    }
    return table;
}

} // namespace

// Works on grid vertices, so columns run from 0 to width and rows from 0 to height, both ends
// included. Rectangle bounds are inclusive too, and where rectangles overlap the last one in the
// description wins; a vertex in none is at level 0. A rectangle 2 2 2 2 raises a single vertex and
// thereby slopes the four cells around it.
int LocationDescription::LevelAt(int column, int row) const
{
    int level = 0;
    for (const GeneratedRect& r : levels)
        if (column >= r.x0 && column <= r.x1 && row >= r.z0 && row <= r.z1) level = r.value;
    return level;
}

// Same rule as LevelAt: inclusive bounds and the last rectangle wins. A vertex in no rectangle has
// the first texture's code, or 1 when the location has no textures.
int LocationDescription::CodeAt(int column, int row) const
{
    int code = textures.empty() ? 1 : textures.front().code;
    for (const GeneratedRect& r : codes)
        if (column >= r.x0 && column <= r.x1 && row >= r.z0 && row <= r.z1) code = r.value;
    return code;
}

// The grid is centred on the origin: with width 4 and cellSize 2, column 0 lies at x = -4 and
// column 4 at x = 4. A level is cellSize * heightFactor high, so level 3 with a heightFactor of
// 0.5 gives y = 3 there.
Vector3 LocationDescription::VertexPosition(int column, int row) const
{
    const float x0 = -static_cast<float>(width) * cellSize / 2.0f;
    const float z0 = -static_cast<float>(height) * cellSize / 2.0f;
    const float step = cellSize * heightFactor;
    return Vector3(x0 + static_cast<float>(column) * cellSize, static_cast<float>(LevelAt(column, row)) * step,
                   z0 + static_cast<float>(row) * cellSize);
}

// Takes the height of the nearest vertex and does not interpolate, so something placed on a slope
// gets the height of the corner it is closest to. For width 4 and cellSize 2, x = -3.2 falls to
// column 0 and x = -2.8 to column 1. Positions outside the grid are clamped to its border.
float LocationDescription::GroundAt(float x, float z) const
{
    const float x0 = -static_cast<float>(width) * cellSize / 2.0f;
    const float z0 = -static_cast<float>(height) * cellSize / 2.0f;
    const int c = std::clamp(static_cast<int>(std::lround((x - x0) / cellSize)), 0, width);
    const int r = std::clamp(static_cast<int>(std::lround((z - z0) / cellSize)), 0, height);
    return VertexPosition(c, r).y;
}

std::string MakeSolidTga(int w, int h, const std::uint8_t colour[3])
{
    // Both bands have the same colour, so the split has no effect here. The image still carries
    // the faint checker pattern of MakeBandedTga.
    return MakeBandedTga(w, h, colour, colour, 1.0f);
}

std::string MakeBandedTga(int w, int h, const std::uint8_t top[3], const std::uint8_t bottom[3], float split)
{
    // The TGA header is 18 bytes and the fields not set below stay zero. Sizes are 16 bits with
    // the low byte first: a width of 256 is stored as 0, 1. GeneratedMeshTexture relies on this
    // length to separate header and pixels.
    std::string out(18, '\0');
    out[2] = 2; // uncompressed true colour
    out[12] = static_cast<char>(w & 0xFF);
    out[13] = static_cast<char>(w >> 8);
    out[14] = static_cast<char>(h & 0xFF);
    out[15] = static_cast<char>(h >> 8);
    // Bits per pixel; it has to match the three bytes the pixel loop writes.
    out[16] = 24;
    out[17] = 0x20; // rows top-down
    for (int y = 0; y < h; ++y) {
        // split is the share of the rows that take the top colour: with h = 128 and split = 0.55
        // the limit is 70.4, so rows 0 to 70 are top and the rest bottom.
        const std::uint8_t* colour = static_cast<float>(y) < split * static_cast<float>(h) ? top : bottom;
        for (int x = 0; x < w; ++x) {
            // Squares of 4 by 4 pixels alternate between the colour and one 8 steps darker. The
            // clamp below keeps a component under 8 from wrapping round to a bright value.
            const int shade = ((x / 4 + y / 4) % 2) ? 8 : 0;
            // The components come in as red, green, blue, and TGA stores them as blue, green, red.
            for (int k = 2; k >= 0; --k) out.push_back(static_cast<char>(std::max(0, colour[k] - shade)));
        }
    }
    return out;
}

// Builds the whole terrain file in memory: header, textures, slope table, vertices, objects and
// last one rect record per cell. Object ids run on through all object kinds, starting at 1, so
// adding an object to an early group renumbers those after it.
std::string GenerateTrnText(const LocationDescription& d)
{
    std::string t;
    const int w = d.width, h = d.height;
    Append(t, "(size %d %d %.2f %.2f)\n\n", w, h, static_cast<double>(d.cellSize), static_cast<double>(d.heightFactor));
    if (!d.name.empty()) Append(t, "(name \"%s\")\n", d.name.c_str());
    if (!d.bio.empty()) Append(t, "(bio \"%s\")\n", d.bio.c_str());
    Append(t, "(bkgColor %d %d %d %d)\n", d.bkgColor[0], d.bkgColor[1], d.bkgColor[2], d.bkgColor[3]);
    Append(t, "(lightColor %d %d %d)\n", d.lightColor[0], d.lightColor[1], d.lightColor[2]);
    Append(t, "(waterColor %d %d %d)\n", d.waterColor[0], d.waterColor[1], d.waterColor[2]);
    if (!d.music.empty()) Append(t, "(music \"%s\")\n", d.music.c_str());
    for (const GeneratedTexture& tex : d.textures)
        Append(t, "(txr \"%s\" %d %d %d %d)\n", tex.name.c_str(), tex.code, tex.code, tex.code, tex.code);
    // The precision in %.2d pads the code to two digits: 5 is written as 05.
    for (const GeneratedTexture& tex : d.textures) Append(t, "(groundType %.2d GROUND)\n", tex.code);
    for (const GeneratedTexture& tex : d.waterTextures) Append(t, "(waterTxr \"%s\")\n", tex.name.c_str());

    // The cell-model table: with an editor key first the whole set the editor's levels and ramps
    // ask for, then the patterns the location's own levels meet.
    const SlopeTable table = MakeSlopeTable(d);
    // Without a slope key 0 is written. The same value goes into the mdl entries and the vert
    // lines, so the two stay matched.
    const int key = d.slopeKey.value_or(0);
    // The format depends on the kind of entry: a ramp pattern has a closing 1 that a level pattern
    // lacks, and this is what tells the two apart when their four numbers are equal.
    for (const SlopeEntry& e : table.entries)
        Append(t, e.ramp ? "(mdl \"%s\" %d %d %d %d %d 0 0 1)\n" : "(mdl \"%s\" %d %d %d %d %d 0 0)\n",
               ReliefMeshName(d.slopeMesh, ReliefOf(e.pattern, e.ramp)).c_str(), key, e.pattern.l[0], e.pattern.l[1],
               e.pattern.l[2], e.pattern.l[3]);
    const std::vector<int>& cellModel = table.cellModel;
    Append(t, "(highScarp 1)\n\n");
    // There is one more vertex than cells in each direction, so the loops include w and h and a
    // row is w + 1 long: with w = 4, column 1 of row 2 is vertex 11. The height is written as a
    // level, not as a length.
    for (int r = 0; r <= h; ++r)
        for (int c = 0; c <= w; ++c)
            Append(t, "(vert %d %d 0 0.000 %d -1 %d)\n", r * (w + 1) + c, d.CodeAt(c, r), d.LevelAt(c, r), key);
    Append(t, "(computeNormals)\n\n");
    if (d.camera) {
        const Vector3 &p = d.camera->first, &q = d.camera->second;
        Append(t, "(cam %.3f %.3f %.3f %.5f %.5f %.5f)\n", static_cast<double>(p.x), static_cast<double>(p.y),
               static_cast<double>(p.z), static_cast<double>(q.x), static_cast<double>(q.y), static_cast<double>(q.z));
    }
    // Developer models first, then the other objects: the order the engine writes them in, so
    // that a saved copy numbers its objects the same way.
    int id = 0;
    // Developer objects share one marker model in the location's own directory.
    // WriteGeneratedLocation forms the same path when it creates the model, so both places must
    // change together.
    const std::string marker = InDirectory(DirectoryOf(d.path), "dev_marker.mdl");
    int teleport = 0;
    // The y of a teleport is not used; it is set on the ground. Its number serves as its name
    // suffix and its developer-object id, which is separate from the _id shared with the other
    // objects.
    for (const Vector3& p : d.teleports) {
        Append(t, "(obj DEV_MODEL (init \"%s\")\n (_name \"teleport_%d\")\n (_id %d)\n", marker.c_str(), ++teleport,
               ++id);
        Append(t, " (pos %.3f %.3f %.3f)\n (dir 1.000 0.000 0.000)\n (scale 1.000 1.000 1.000)\n",
               static_cast<double>(p.x), static_cast<double>(d.GroundAt(p.x, p.z)), static_cast<double>(p.z));
        Append(t, " (devObj TELEPORT\n  (id %d)\n", teleport);
        // teleportLinks can be shorter than teleports, as ReadLocation extends it only up to the
        // last teleport that has a link. With three teleports and a link on the second it has two
        // elements, and the third teleport is written without one.
        if (static_cast<std::size_t>(teleport) <= d.teleportLinks.size()) {
            const GeneratedTeleportLink& link = d.teleportLinks[static_cast<std::size_t>(teleport - 1)];
            if (!link.definition.empty()) Append(t, "  (fileName \"%s\")\n", link.definition.c_str());
            if (!link.destination.empty()) Append(t, "  (destName \"%s\")\n", link.destination.c_str());
        }
        Append(t, " )\n)\n");
    }
    int fxPoint = 0;
    for (const GeneratedFxPoint& f : d.fxPoints) {
        const Vector3& p = f.position;
        Append(t, "(obj DEV_MODEL (init \"%s\")\n (_name \"fx_%d\")\n (_id %d)\n", marker.c_str(), ++fxPoint, ++id);
        // Unlike a teleport's, the y of an effect point counts, as a height above the ground below
        // it.
        Append(t, " (pos %.3f %.3f %.3f)\n (dir 1.000 0.000 0.000)\n (scale 1.000 1.000 1.000)\n",
               static_cast<double>(p.x), static_cast<double>(d.GroundAt(p.x, p.z) + p.y), static_cast<double>(p.z));
        // Developer-object ids follow the teleports'.
        Append(t, " (devObj FX_POINT\n  (id %d)\n  (fxFileName \"%s\")\n  (enabled 1)\n )\n)\n", teleport + fxPoint,
               f.file.c_str());
    }
    int point = 0;
    for (const GeneratedPoint& g : d.points) {
        const Vector3& p = g.position;
        Append(t, "(obj DEV_MODEL (init \"%s\")\n (_name \"%s\")\n (_id %d)\n", marker.c_str(), g.name.c_str(), ++id);
        Append(t, " (pos %.3f %.3f %.3f)\n (dir 1.000 0.000 0.000)\n (scale 1.000 1.000 1.000)\n",
               static_cast<double>(p.x), static_cast<double>(d.GroundAt(p.x, p.z)), static_cast<double>(p.z));
        // The numbering goes on after the teleports and effect points: with 2 teleports and 3
        // effect points, the first point gets id 6.
        Append(t, " (devObj POINT\n  (id %d)\n )\n)\n", teleport + fxPoint + ++point);
    }
    // The marker is a box of half-width 1 and height 2 in its own units (z up): the scale, along
    // the location's axes (y up), makes it the box asked for, turned like a model of the heading.
    int action = 0;
    for (const GeneratedMouseAction& m : d.mouseActions) {
        // Degrees to radians; the direction written is (cos, 0, sin), so heading 0 faces +x and
        // heading 90 faces +z.
        const float a = m.heading * 3.14159265f / 180.0f;
        Append(t, "(obj DEV_MODEL (init \"%s\")\n (_name \"mouse_action_%d\")\n (_id %d)\n", marker.c_str(), ++action,
               ++id);
        // The marker reaches 1 to either side of its middle, so across and along are half extents:
        // across 2 gives a box 4 wide. It is 2 high, so the height is halved: 3 becomes a scale of
        // 1.5.
        Append(t, " (pos %.3f %.3f %.3f)\n (dir %.3f 0.000 %.3f)\n (scale %.3f %.3f %.3f)\n", static_cast<double>(m.x),
               static_cast<double>(d.GroundAt(m.x, m.z)), static_cast<double>(m.z), static_cast<double>(std::cos(a)),
               static_cast<double>(std::sin(a)), static_cast<double>(m.across), static_cast<double>(m.height / 2.0f),
               static_cast<double>(m.along));
        Append(t, " (devObj MOUSE_ACTION\n  (id %d)\n  (fileName \"%s\")\n )\n)\n", teleport + fxPoint + point + action,
               m.definition.c_str());
    }
    for (const GeneratedObject& o : d.objects) {
        const float a = o.heading * 3.14159265f / 180.0f;
        Append(t, "(obj MODEL (init \"%s\")\n", o.model.c_str());
        if (!o.name.empty()) Append(t, " (_name \"%s\")\n", o.name.c_str());
        Append(t, " (_id %d)\n (pos %.3f %.3f %.3f)\n (dir %.3f 0.000 %.3f)\n (scale %.3f %.3f %.3f)\n)\n", ++id,
               static_cast<double>(o.x), static_cast<double>(d.GroundAt(o.x, o.z)), static_cast<double>(o.z),
               static_cast<double>(std::cos(a)), static_cast<double>(std::sin(a)), static_cast<double>(o.scale),
               static_cast<double>(o.scale), static_cast<double>(o.scale));
    }
    for (const GeneratedEffect& e : d.effects) {
        // The extra text goes inside the init list, after the quoted definition and one space;
        // without it the list closes right after the definition.
        Append(t, "(obj %s (init \"%s\"%s%s)\n", e.type.c_str(), e.definition.c_str(), e.extra.empty() ? "" : " ",
               e.extra.c_str());
        if (!e.name.empty()) Append(t, " (_name \"%s\")\n", e.name.c_str());
        // The height of an effect is measured from the ground, and the three scale values are
        // written as given, while a model has one scale for all axes.
        Append(t, " (_id %d)\n (pos %.3f %.3f %.3f)\n (dir 0.000 0.000 1.000)\n (scale %.3f %.3f %.3f)\n)\n", ++id,
               static_cast<double>(e.x), static_cast<double>(d.GroundAt(e.x, e.z) + e.height), static_cast<double>(e.z),
               static_cast<double>(e.scale.x), static_cast<double>(e.scale.y), static_cast<double>(e.scale.z));
    }
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const int corner[4] = {d.CodeAt(c, r), d.CodeAt(c + 1, r), d.CodeAt(c + 1, r + 1), d.CodeAt(c, r + 1)};
            // A cell shows the texture of the lowest code among its four corners: codes 2, 2, 1, 1
            // choose code 1.
            const int base = *std::min_element(corner, corner + 4);
            int texture = -1;
            for (std::size_t i = 0; i < d.textures.size(); ++i)
                if (d.textures[i].code == base) {
                    // The first texture with the code wins, and its position in the list is
                    // written, not the code itself. If none has it, the cell keeps -1.
                    texture = static_cast<int>(i);
                    break;
                }
            int depth = 0, level = 0;
            // Water rectangles count cells, not vertices, with inclusive bounds. The last one that
            // covers the cell sets both numbers; a dry cell has 0 and 0.
            for (const GeneratedRect& wr : d.water) {
                if (c >= wr.x0 && c <= wr.x1 && r >= wr.z0 && r <= wr.z1) {
                    depth = wr.value;
                    level = wr.second;
                }
            }
            // Cells are numbered with w per row, vertices with w + 1: for w = 4, column 1 of row 2
            // is cell 9 but vertex 11. The slope number is an index into the mdl lines written
            // above, so their order must be that of table.entries.
            Append(t, "(rect %d %d 0 -1 0 -1 0 -1 0 %d 0 %d %d 0 0)\n", r * w + c, texture,
                   cellModel[static_cast<std::size_t>(r * w + c)], depth, level);
        }
    }
    if (!d.water.empty()) Append(t, "(setWaterWavesGenerators)\n");
    if (d.fog) Append(t, "(fog %d %d)\n", d.fog->first, d.fog->second);
    return t;
}

std::string GenerateDynText(const LocationDescription& d)
{
    std::string t;
    // Ids in this text start at 1 on their own and do not continue those of the terrain text.
    int id = 0;
    for (const GeneratedDynamic& o : d.dynamics) {
        Append(t, "(obj \"%s\" (id %d)\n (pos %.3f %.3f %.3f)\n", o.file.c_str(), ++id, static_cast<double>(o.x),
               static_cast<double>(d.GroundAt(o.x, o.z)), static_cast<double>(o.z));
        if (o.trace) Append(t, " (trace)\n");
        Append(t, ")\n");
    }
    return t;
}

// Checks records first, so a refusal there leaves the output directory untouched. Once writing has
// begun, the first failure stops the run and the files written up to then stay. The return value
// is true only when all files were written or found in place; error may be null.
bool WriteGeneratedLocation(const LocationDescription& d, const std::string& root, std::string* error)
{
    // Names written between quotes must not end their string early.
    auto quotable = [](const std::string& text) { return text.find_first_of("\"\r\n") == std::string::npos; };
    // Empty link names pass, because GenerateTrnText leaves their lines out.
    for (const GeneratedTeleportLink& link : d.teleportLinks) {
        if (!quotable(link.definition) || !quotable(link.destination)) {
            if (error) *error = "teleport refused: \"" + link.definition + "\" \"" + link.destination + "\"";
            return false;
        }
    }
    // An object needs a file name, since its record consists of little else; an empty one is
    // refused along with one that would break the quotes.
    for (const GeneratedDynamic& o : d.dynamics) {
        if (o.file.empty() || !quotable(o.file)) {
            if (error) *error = "object refused: \"" + o.file + "\"";
            return false;
        }
    }
    for (const GeneratedMouseAction& m : d.mouseActions) {
        if (m.definition.empty() || !quotable(m.definition)) {
            if (error) *error = "mouse action refused: \"" + m.definition + "\"";
            return false;
        }
    }
    // Effect records are written as text: what would end the record early or change its meaning is
    // refused.
    for (const GeneratedEffect& e : d.effects) {
        // The type is written without quotes right after "obj", so it is held to 1 to 31 letters,
        // digits and underscores; a space or parenthesis would be read as structure.
        const bool typeOk =
            !e.type.empty() && e.type.size() <= 31 && std::all_of(e.type.begin(), e.type.end(), [](char ch) {
                // isalnum is defined only for values of unsigned char and EOF, and a plain char
                // above 127 may be negative.
                return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
            });
        // extra stands outside quotes, so a quote or parenthesis in it could open or close a list.
        // It may be empty, as may the name, but the definition may not.
        if (!typeOk || e.definition.empty() || e.definition.find_first_of("\")\r\n") != std::string::npos ||
            e.extra.find_first_of("\"()\r\n") != std::string::npos ||
            e.name.find_first_of("\"()\r\n") != std::string::npos) {
            if (error) *error = "effect record refused: \"" + e.type + "\" \"" + e.definition + "\"";
            return false;
        }
    }
    // WriteFile would refuse such a path as well, but only after the terrain text and other files
    // had been written.
    for (const GeneratedMesh& mesh : d.meshes) {
        if (!SafeRelative(mesh.path)) {
            if (error) *error = "refused path: " + mesh.path;
            return false;
        }
    }
    if (!WriteFile(root, d.path, GenerateTrnText(d), error)) return false;
    // The name without its extension is shared: "maps\a.trn" also gives "maps\a.dyn" and
    // "maps\a.tga".
    const std::size_t dot = d.path.find_last_of('.');
    const std::string stem = dot == std::string::npos ? d.path : d.path.substr(0, dot);
    if (!d.dynamics.empty() && !WriteFile(root, stem + ".dyn", GenerateDynText(d), error)) return false;
    if (d.picture) {
        // The first three bytes are the upper colour and the last three the lower one, so the
        // picture looks like sky above ground.
        const std::array<std::uint8_t, 6>& c = *d.picture;
        if (!WriteFile(root, stem + ".tga", MakeBandedTga(256, 128, c.data(), c.data() + 3, 0.55f), error))
            return false;
    }
    for (const auto* list : {&d.textures, &d.waterTextures})
        for (const GeneratedTexture& tex : *list)
            if (!WriteFile(root, tex.name + ".tga", MakeSolidTga(32, 32, tex.colour), error)) return false;
    if (!d.slopeMesh.empty()) {
        // The flat slope mesh stays for locations saved with it before its entries had relief.
        if (!WriteFile(root, d.slopeMesh, WriteMdl2({SlopeSubMesh(d.slopeTexture, Relief{}, d.heightFactor)}), error))
            return false;
        // Several patterns can have the same relief, for example ramps 0, 1, 2, 3 and 0, 0, 2, 3,
        // which both rise by 0, 0, 1, 2. The set has each mesh written once.
        std::set<Relief> reliefs;
        for (const SlopeEntry& e : MakeSlopeTable(d).entries) reliefs.insert(ReliefOf(e.pattern, e.ramp));
        for (const Relief& r : reliefs)
            if (!WriteFile(root, ReliefMeshName(d.slopeMesh, r),
                           WriteMdl2({SlopeSubMesh(d.slopeTexture, r, d.heightFactor)}), error))
                return false;
        const std::uint8_t rock[3] = {120, 110, 100};
        const std::string texture = InDirectory(DirectoryOf(d.slopeMesh), d.slopeTexture) + ".tga";
        // The texture belongs beside the slope mesh. One that is already there is kept, be it from
        // an earlier run or from the texture list written above, whose colour would otherwise be
        // lost.
        if (!std::filesystem::exists(Native(root, texture)) &&
            !WriteFile(root, texture, MakeSolidTga(32, 32, rock), error))
            return false;
    }
    for (const GeneratedMesh& mesh : d.meshes) {
        // Described meshes are written on each run, replacing what is there, so that a changed
        // description takes effect. The texture goes beside the mesh under the name its sub-mesh
        // carries.
        if (!WriteFile(root, mesh.path, WriteMdl2(GeneratedMeshSubMeshes(mesh)), error)) return false;
        if (!WriteFile(root, InDirectory(DirectoryOf(mesh.path), GeneratedMeshTextureName(mesh)) + ".tga",
                       GeneratedMeshTexture(mesh), error))
            return false;
    }
    std::vector<std::string> models;
    for (const GeneratedObject& o : d.objects) {
        const bool described =
            std::any_of(d.meshes.begin(), d.meshes.end(), [&](const GeneratedMesh& m) { return m.path == o.model; });
        if (!described) models.push_back(o.model);
    }
    if (!d.teleports.empty() || !d.fxPoints.empty() || !d.points.empty() || !d.mouseActions.empty())
        models.push_back(InDirectory(DirectoryOf(d.path), "dev_marker.mdl"));
    for (const std::string& model : models) {
        // An existing model is left as it is, so models put into the output directory beforehand
        // are not overwritten. It also skips a model used by several objects after its first turn.
        if (std::filesystem::exists(Native(root, model))) continue;
        const std::uint8_t wood[3] = {170, 120, 60};
        const std::string texture = "crate";
        // The box is 1 to either side and 2 high, standing on z = 0. The mouse action scales in
        // GenerateTrnText are worked out from these measures, so changing them here resizes those
        // areas.
        if (!WriteFile(root, model, WriteMdl2({MakeBoxSubMesh(texture, Vector3(-1, -1, 0), Vector3(1, 1, 2))}), error))
            return false;
        if (!WriteFile(root, InDirectory(DirectoryOf(model), texture) + ".tga", MakeSolidTga(32, 32, wood), error))
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ meshes

namespace {

// A four-sided pyramid: its base (facing down) and four sloping sides, each with its own normal.
MdlSubMeshData PyramidSubMesh(const std::string& name, const Vector3& lo, const Vector3& hi)
{
    MdlSubMeshData s;
    s.name = name;
    // The set has to exist before add pushes coordinates into uvSets[0].
    s.uvSets.emplace_back();
    const Vector3 apex((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, hi.z);
    const Vector3 base[4] = {Vector3(lo.x, lo.y, lo.z), Vector3(hi.x, lo.y, lo.z), Vector3(hi.x, hi.y, lo.z),
                             Vector3(lo.x, hi.y, lo.z)};
    auto add = [&s](const Vector3& p, const Vector3& n, float u, float v) {
        s.positions.push_back(p);
        s.normals.push_back(n);
        s.uvSets[0].push_back(u);
        s.uvSets[0].push_back(v);
        return static_cast<std::uint32_t>(s.positions.size() - 1);
    };
    // Each side gets three vertices of its own instead of sharing corners and apex, so that its
    // normal stays perpendicular to the face and the edges look sharp. With the base this makes 16
    // vertices.
    for (int side = 0; side < 4; ++side) {
        const Vector3& a = base[side];
        const Vector3& b = base[(side + 1) % 4];
        // The base corners run counter-clockwise seen from above, which makes this product point
        // outwards: for side 0, at the low y edge, it has a negative y.
        Vector3 n = Vector3::Cross(b - a, apex - a);
        n.NormalizeSafe();
        const std::uint32_t i = add(a, n, 0, 0), j = add(b, n, 1, 0), k = add(apex, n, 0.5f, 1);
        s.indices.insert(s.indices.end(), {i, j, k});
    }
    const Vector3 down(0, 0, -1);
    // The base takes the corners in the order 0, 3, 2, 1, the reverse of the sides' order, so that
    // its triangles face down like their normal.
    const std::uint32_t first = add(base[0], down, 0, 0);
    add(base[3], down, 0, 1);
    add(base[2], down, 1, 1);
    add(base[1], down, 1, 0);
    s.indices.insert(s.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    return s;
}

// Side of a tile in texels, and also the width of the whole texture, as the tiles are stacked in
// one column.
constexpr int kTile = 32;

// The tiles of a mesh's texture: the parts' texture names, each once, in description order.
std::vector<const GeneratedMeshPart*> MeshTiles(const GeneratedMesh& mesh)
{
    // The pointers lead into mesh.parts and hold only while that vector is unchanged. Parts with
    // the same texture name share a tile, and the colour of the first of them is used for all.
    std::vector<const GeneratedMeshPart*> tiles;
    for (const GeneratedMeshPart& part : mesh.parts)
        if (std::none_of(tiles.begin(), tiles.end(),
                         [&](const GeneratedMeshPart* t) { return t->texture == part.texture; }))
            tiles.push_back(&part);
    return tiles;
}

// The texture's height: a tile per texture name, rounded up to a power of two.
int MeshTextureHeight(std::size_t tiles)
{
    // Three tiles need four rows, a height of 128; one tile gives 32.
    int rows = 1;
    while (static_cast<std::size_t>(rows) < tiles) rows *= 2;
    return rows * kTile;
}

} // namespace

// Merges the parts into a single sub-mesh with a single texture. Tile positions come from
// MeshTiles and MeshTextureHeight, which GeneratedMeshTexture uses too, so coordinates and image
// stay in step.
std::vector<MdlSubMeshData> GeneratedMeshSubMeshes(const GeneratedMesh& mesh)
{
    const std::vector<const GeneratedMeshPart*> tiles = MeshTiles(mesh);
    const float height = static_cast<float>(MeshTextureHeight(tiles.size()));
    MdlSubMeshData all;
    all.name = GeneratedMeshTextureName(mesh);
    all.uvSets.emplace_back();
    for (const GeneratedMeshPart& part : mesh.parts) {
        const MdlSubMeshData s = part.pyramid ? PyramidSubMesh(part.texture, part.lo, part.hi)
                                              : MakeBoxSubMesh(part.texture, part.lo, part.hi);
        const auto tile = std::find_if(tiles.begin(), tiles.end(),
                                       [&](const GeneratedMeshPart* t) { return t->texture == part.texture; }) -
                          tiles.begin();
        // Part indices count from 0, so they are shifted by the number of vertices already merged;
        // this must be taken before the part's positions are added.
        const auto first = static_cast<std::uint32_t>(all.positions.size());
        all.positions.insert(all.positions.end(), s.positions.begin(), s.positions.end());
        all.normals.insert(all.normals.end(), s.normals.begin(), s.normals.end());
        // The part's v (0 to 1, the top row first) is moved into its tile, half a texel inside its
        // edges, so that filtering never reaches the neighbouring tile's colour.
        for (std::size_t i = 0; i < s.uvSets[0].size(); i += 2) {
            all.uvSets[0].push_back(s.uvSets[0][i]);
            // For tile 1, v = 0 gives row 32.5 and v = 1 gives row 63.5, the middles of that
            // tile's first and last rows. In a texture 64 high these are about 0.508 and 0.992.
            const float row = static_cast<float>(tile * kTile) + 0.5f + s.uvSets[0][i + 1] * (kTile - 1.0f);
            all.uvSets[0].push_back(row / height);
        }
        for (std::uint32_t index : s.indices) all.indices.push_back(first + index);
    }
    return {all};
}

std::string GeneratedMeshTextureName(const GeneratedMesh& mesh)
{
    // Either separator is accepted: "props\hut.mdl" gives "hut_parts". The suffix keeps the
    // texture from taking the name of another texture called like the mesh.
    const std::size_t slash = mesh.path.find_last_of("\\/");
    std::string stem = slash == std::string::npos ? mesh.path : mesh.path.substr(slash + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    return stem + "_parts";
}

std::string GeneratedMeshTexture(const GeneratedMesh& mesh)
{
    const std::vector<const GeneratedMeshPart*> tiles = MeshTiles(mesh);
    const int height = MeshTextureHeight(tiles.size());
    // Only the header of this image is used, for its full height; the colour does not matter. The
    // mesh must have at least one part, which ReadMesh makes sure of for meshes from a
    // description.
    std::string out = MakeSolidTga(kTile, height, tiles.front()->colour).substr(0, 18);
    // Rows top-down: each tile's pixels as its own solid texture has them; the rows left over
    // repeat the last tile.
    for (int row = 0; row < height / kTile; ++row) {
        // With three tiles and four rows, row 3 takes tile 2 again.
        const GeneratedMeshPart* tile = tiles[std::min(static_cast<std::size_t>(row), tiles.size() - 1)];
        out += MakeSolidTga(kTile, kTile, tile->colour).substr(18);
    }
    return out;
}

// ------------------------------------------------------------------ description files

namespace {

void ReadColour(ParconCursor& c, std::uint8_t* out, int n)
{
    // Clamping before the cast keeps values out of range at the nearest end: 300 becomes 255 and
    // -5 becomes 0 instead of wrapping.
    for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(c.NextInt(), 0, 255));
}

// Reads x0, z0, x1, z1 and the value, in that order, each in its own statement because the cursor
// moves on with every read. Only water has a second number, its level.
GeneratedRect ReadRect(ParconCursor& c, bool second)
{
    GeneratedRect r;
    r.x0 = c.NextInt();
    r.z0 = c.NextInt();
    r.x1 = c.NextInt();
    r.z1 = c.NextInt();
    r.value = c.NextInt();
    if (second) r.second = c.NextInt();
    return r;
}

GeneratedMesh ReadMesh(const ParconNode& list)
{
    GeneratedMesh mesh;
    ParconCursor head(&list, 0);
    const char* path = head.NextString();
    mesh.path = path ? path : "";
    // The parts begin after the keyword and the path.
    for (std::size_t i = 2; i < list.Count(); ++i) {
        const ParconNode* item = list.At(i);
        // Something that is not a named list gets an empty key and is refused below, whereas
        // ReadLocation passes over such items.
        const std::string key = item->IsList() && item->Name() ? item->Name() : "";
        if (key != "box" && key != "pyramid")
            throw Exception(0, ("a mesh holds only box and pyramid parts in " + std::string(list.FileName())).c_str());
        ParconCursor c(item, 0);
        GeneratedMeshPart part;
        part.pyramid = key == "pyramid";
        const char* texture = c.NextString();
        // A std::string must not be built from a null pointer; the empty name used in its place is
        // refused by the next check.
        part.texture = texture ? texture : "";
        if (part.texture.empty() || part.texture.find_first_of("\\/:.") != std::string::npos)
            throw Exception(0, ("a mesh part's texture is a plain name in " + std::string(list.FileName())).c_str());
        ReadColour(c, part.colour, 3);
        part.lo.x = c.NextFloat();
        part.lo.y = c.NextFloat();
        part.lo.z = c.NextFloat();
        part.hi.x = c.NextFloat();
        part.hi.y = c.NextFloat();
        part.hi.z = c.NextFloat();
        mesh.parts.push_back(part);
    }
    // GeneratedMeshTexture takes the colour of the first tile, so a mesh without parts must not
    // get through.
    if (mesh.parts.empty()) throw Exception(0, ("a mesh without parts in " + std::string(list.FileName())).c_str());
    return mesh;
}

// Handles the items in file order. Keywords for a single value overwrite an earlier one, while the
// list keywords add up; for level, code and water rectangles the order matters, since later ones
// win. Errors are thrown as Exception.
LocationDescription ReadLocation(const ParconNode& list)
{
    LocationDescription d;
    ParconCursor head(&list, 0);
    d.path = head.NextString();
    for (std::size_t i = 2; i < list.Count(); ++i) {
        const ParconNode* item = list.At(i);
        if (!item->IsList() || !item->Name()) continue;
        const std::string key = item->Name();
        ParconCursor c(item, 0);
        if (key == "size") {
            d.width = c.NextInt();
            d.height = c.NextInt();
            d.cellSize = c.NextFloat();
            d.heightFactor = c.NextFloat();
        } else if (key == "name") {
            d.name = c.NextString();
        } else if (key == "bio") {
            d.bio = c.NextString();
        } else if (key == "music") {
            d.music = c.NextString();
        } else if (key == "fog") {
            // Read in a statement of its own: with both reads as arguments of one call, their
            // order would not be fixed and the two numbers could be swapped.
            const int s = c.NextInt();
            d.fog = std::make_pair(s, c.NextInt());
        } else if (key == "bkgColor") {
            ReadColour(c, d.bkgColor, 4);
        } else if (key == "lightColor") {
            ReadColour(c, d.lightColor, 3);
        } else if (key == "waterColor") {
            ReadColour(c, d.waterColor, 3);
        } else if (key == "texture" || key == "waterTexture") {
            GeneratedTexture t;
            t.name = c.NextString();
            // Water textures have no code, so their colour follows the name directly.
            if (key == "texture") t.code = c.NextInt();
            ReadColour(c, t.colour, 3);
            (key == "texture" ? d.textures : d.waterTextures).push_back(t);
        } else if (key == "level") {
            d.levels.push_back(ReadRect(c, false));
        } else if (key == "code") {
            d.codes.push_back(ReadRect(c, false));
        } else if (key == "water") {
            d.water.push_back(ReadRect(c, true));
        } else if (key == "slope") {
            d.slopeMesh = c.NextString();
            d.slopeTexture = c.NextString();
            // The key is optional. Without it the table holds just the patterns the location's
            // levels meet, and 0 is written as the key.
            if (c.HasNext()) d.slopeKey = c.NextInt();
            if (c.HasNext()) {
                const char* scope = c.NextString();
                if (!scope || std::string(scope) != "editor")
                    throw Exception(
                        0, ("slope: the word after the key must be \"editor\" in " + std::string(list.FileName()))
                               .c_str());
                // With "editor" the table holds the editor's whole set, but MakeSlopeTable gives
                // no cell a model.
                d.slopeEditorOnly = d.slopeKey.has_value();
            }
        } else if (key == "model") {
            GeneratedObject o;
            o.model = c.NextString();
            o.x = c.NextFloat();
            o.z = c.NextFloat();
            // Trailing values are optional but positional: a name can be given only after a
            // heading and a scale. Those left out keep the defaults of GeneratedObject.
            if (c.HasNext()) o.heading = c.NextFloat();
            if (c.HasNext()) o.scale = c.NextFloat();
            if (c.HasNext()) o.name = c.NextString();
            d.objects.push_back(o);
        } else if (key == "mesh") {
            d.meshes.push_back(ReadMesh(*item));
        } else if (key == "effect") {
            GeneratedEffect e;
            const char* type = c.NextString();
            e.type = type ? type : "";
            const char* definition = c.NextString();
            e.definition = definition ? definition : "";
            e.x = c.NextFloat();
            e.z = c.NextFloat();
            if (c.HasNext()) e.height = c.NextFloat();
            // The three scale values come together, and only after a height.
            if (c.HasNext()) {
                e.scale.x = c.NextFloat();
                e.scale.y = c.NextFloat();
                e.scale.z = c.NextFloat();
            }
            if (c.HasNext()) {
                const char* extra = c.NextString();
                e.extra = extra ? extra : "";
            }
            d.effects.push_back(e);
        } else if (key == "effectDefinition") {
            GeneratedEffectDefinition e;
            const char* type = c.NextString();
            e.type = type ? type : "";
            const char* path = c.NextString();
            e.path = path ? path : "";
            const char* texture = c.NextString();
            e.texture = texture ? texture : "";
            ReadColour(c, e.colour, 3);
            d.effectDefinitions.push_back(e);
        } else if (key == "teleport") {
            // x is read first in its own statement, so that the call below holds a single read and
            // z cannot be taken before x.
            const float x = c.NextFloat();
            d.teleports.emplace_back(x, 0.0f, c.NextFloat());
            GeneratedTeleportLink link;
            if (c.HasNext()) link.definition = c.NextString();
            if (c.HasNext()) link.destination = c.NextString();
            if (!link.definition.empty() || !link.destination.empty()) {
                // Fills up with empty links for earlier teleports that have none, so that a link
                // sits at the index of its teleport, as GenerateTrnText expects.
                d.teleportLinks.resize(d.teleports.size());
                d.teleportLinks.back() = link;
            }
        } else if (key == "object") {
            GeneratedDynamic o;
            o.file = c.NextString();
            o.x = c.NextFloat();
            o.z = c.NextFloat();
            if (c.HasNext()) {
                const std::string flag = c.NextString();
                // A misspelt flag stops the reading instead of being dropped without notice.
                if (flag != "trace")
                    throw Exception(0, ("unknown object flag \"" + flag + "\" in " + item->FileName()).c_str());
                o.trace = true;
            }
            d.dynamics.push_back(o);
        } else if (key == "fxPoint") {
            GeneratedFxPoint f;
            f.file = c.NextString();
            f.position.x = c.NextFloat();
            f.position.y = c.NextFloat();
            f.position.z = c.NextFloat();
            d.fxPoints.push_back(f);
        } else if (key == "point") {
            GeneratedPoint g;
            const char* name = c.NextString();
            g.name = name ? name : "";
            // A point is given by x and z only; its height is taken from the ground when the text
            // is written.
            g.position.x = c.NextFloat();
            g.position.z = c.NextFloat();
            d.points.push_back(g);
        } else if (key == "mouseAction") {
            GeneratedMouseAction m;
            const char* definition = c.NextString();
            m.definition = definition ? definition : "";
            m.x = c.NextFloat();
            m.z = c.NextFloat();
            m.heading = c.NextFloat();
            m.across = c.NextFloat();
            m.along = c.NextFloat();
            m.height = c.NextFloat();
            d.mouseActions.push_back(m);
        } else if (key == "picture") {
            std::array<std::uint8_t, 6> colours{};
            // Six components: the red, green and blue of the upper colour, then those of the lower
            // one.
            ReadColour(c, colours.data(), 6);
            d.picture = colours;
        } else if (key == "cam") {
            Vector3 p, q;
            p.x = c.NextFloat();
            p.y = c.NextFloat();
            p.z = c.NextFloat();
            q.x = c.NextFloat();
            q.y = c.NextFloat();
            q.z = c.NextFloat();
            d.camera = std::make_pair(p, q);
        } else {
            // An unknown keyword is an error, so that a typing mistake does not yield a location
            // with something left out.
            throw Exception(0, ("unknown keyword \"" + key + "\" in " + item->FileName()).c_str());
        }
    }
    return d;
}

} // namespace

bool ParseLocationDescriptions(const std::string& text, const char* fileName, std::vector<LocationDescription>* out,
                               std::string* error)
{
    // The keyword and ReadLocation are passed to the shared description reader, so this function
    // holds only what is particular to locations.
    return tools::ParseDescriptions(text, fileName, "location", ReadLocation, out, error);
}
