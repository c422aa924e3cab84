// The texture table, texture groups, ground-type table and cell-model table of a location, and
// the pattern matching over them (four rotations, weighted random choice).
#include <algorithm>

#include "core/math/Random.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"

namespace {

// These caps size the arrays on the stack that collect matches. Once one is full the search stops,
// so further matches later in the table cannot be chosen.
constexpr int kMaxTextureCandidates = 60;
constexpr int kMaxModelCandidates = 30;

} // namespace

// Returns null when the table is full or no file is given. The table owns the entry; because it
// holds unique_ptrs, the returned address stays valid while the vector grows.
TerrainTexture* Location::AddTexture(const char* file, int c0, int c1, int c2, int c3, int weight)
{
    if (static_cast<int>(textures.size()) >= kMaxTextures || !file) return nullptr;
    auto t = std::make_unique<TerrainTexture>();
    t->texture = textureRegistry.Acquire(0, file);
    t->name = file;
    const int codes[4] = {c0, c1, c2, c3};
    for (int k = 0; k < 4; ++k) t->code[k] = codes[k];
    t->weight = weight;
    textures.push_back(std::move(t));
    // Makes sure the group of each corner code exists, with keep set so that an existing group's
    // text is not lost. Code 10 belongs to group 0 and code 11 to group 1; a code of 0 or below
    // gives -1, which SetGroupTexture refuses.
    for (int c : codes) SetGroupTexture(nullptr, c > 0 ? (c - 1) / 10 : -1, true);
    return textures.back().get();
}

// Collects the entries whose codes equal the pattern turned by r corners. With a current texture
// it steps to the neighbouring candidate, which is how the editor-style cycling works; otherwise,
// or when the current texture is not among the candidates, it draws one at random by weight.
TerrainTexture* Location::MatchTexture(int r, const int p[4], const TextureEntry* current, bool backward)
{
    int want[4];
    // Turns the pattern: with r = 1, corners {1, 2, 3, 4} become {4, 1, 2, 3}.
    for (int k = 0; k < 4; ++k) want[(r + k) % 4] = p[k];
    TerrainTexture* candidates[kMaxTextureCandidates];
    int n = 0;
    long long total = 0;
    for (auto& t : textures) {
        if (n >= kMaxTextureCandidates) break;
        if (t->code[0] == want[0] && t->code[1] == want[1] && t->code[2] == want[2] && t->code[3] == want[3]) {
            candidates[n++] = t.get();
            total += t->weight;
        }
    }
    if (n == 0) return nullptr;
    if (current) {
        TerrainTexture* result = nullptr;
        // Steps round in a circle. Adding n before the modulo keeps the index from going negative:
        // with three candidates, going back from 0 gives 2. A single candidate leads back to
        // itself.
        for (int i = 0; i < n; ++i)
            if (candidates[i]->texture == current)
                result = backward ? candidates[(i + n - 1) % n] : candidates[(i + 1) % n];
        if (result) return result;
    }
    if (total <= 0) return candidates[0];
    // Each candidate owns a stretch of numbers as long as its weight: with weights 100 and 50, a
    // draw of 1 to 100 takes the first and 101 to 150 the second. The sum is kept in 64 bits and
    // capped so that the cast to int cannot overflow.
    const long long v = RandomInt(1, static_cast<int>(std::min<long long>(total, 0x7FFFFFFF)));
    long long running = 1;
    for (int i = 0; i < n; ++i) {
        if (v >= running && v < running + candidates[i]->weight) return candidates[i];
        running += candidates[i]->weight;
    }
    return candidates[0];
}

TerrainTexture* Location::FindTexture(const int p[4], LocationCell* cell, int layer, int* orientation,
                                      const TextureEntry* current, bool backward)
{
    // The first rotation with a match wins, so weights compete only among entries that fit at the
    // same rotation. The cell and the orientation are written only on a match.
    for (int r = 0; r < 4; ++r) {
        if (TerrainTexture* t = MatchTexture(r, p, current, backward)) {
            if (cell) cell->SetLayerUV(layer, r);
            if (orientation) *orientation = r;
            return t;
        }
    }
    return nullptr;
}

TextureGroup* Location::FindGroupTexture(int index)
{
    // Binary search: the groups must stay sorted by index, which SetGroupTexture ensures by
    // inserting at the lower bound.
    auto it = std::lower_bound(textureGroups.begin(), textureGroups.end(), index,
                               [](const TextureGroup& g, int key) { return g.index < key; });
    return it != textureGroups.end() && it->index == index ? &*it : nullptr;
}

// Finds or creates the group. With keep set, the text of an existing group is left alone, but a
// new group still takes the given text. An insertion may move the vector's elements, so group
// pointers obtained earlier must not be used afterwards.
TextureGroup* Location::SetGroupTexture(const char* text, int index, bool keep)
{
    if (index < 0) return nullptr;
    auto it = std::lower_bound(textureGroups.begin(), textureGroups.end(), index,
                               [](const TextureGroup& g, int key) { return g.index < key; });
    if (it != textureGroups.end() && it->index == index) {
        if (!keep) it->text = text ? std::optional<std::string>(text) : std::nullopt;
        return &*it;
    }
    const int activeIndex = activeGroup;
    TextureGroup g;
    g.text = text ? std::optional<std::string>(text) : std::nullopt;
    g.index = index;
    it = textureGroups.insert(it, std::move(g));
    activeGroup = activeIndex; // the active group is kept by its index, not by position
    return &*it;
}

void Location::SetActiveGroupTexture(int index)
{
    if (!FindGroupTexture(index)) return;
    activeGroup = index;
    activeCodeBase = index * 10;
}

// Moves the brush to the same variant in another group: on page 4, code 27 becomes 47, and code
// 30, whose remainder is 0, counts as variant 10 and becomes 50. A negative brush code is left as
// it is.
void Location::SetBrushPage(int index)
{
    editorState.brushPage = index * 10;
    if (editorState.brushCode >= 0) {
        const int v = editorState.brushCode % 10;
        editorState.brushCode = index * 10 + (v != 0 ? v : 10);
    }
}

GroundTypeEntry* Location::FindGroundTypeEntry(int code)
{
    auto it = std::lower_bound(groundTypes.begin(), groundTypes.end(), code,
                               [](const GroundTypeEntry& e, int key) { return e.code < key; });
    return it != groundTypes.end() && it->code == code ? &*it : nullptr;
}

// Unlike FindGroundTypeEntry, adds a missing code, with kind 0, at its sorted place. The insertion
// may move the other entries, so pointers to them do not survive it.
GroundTypeEntry* Location::GetGroundTypeEntry(int code)
{
    auto it = std::lower_bound(groundTypes.begin(), groundTypes.end(), code,
                               [](const GroundTypeEntry& e, int key) { return e.code < key; });
    if (it != groundTypes.end() && it->code == code) return &*it;
    GroundTypeEntry e;
    e.code = code;
    e.kind = 0;
    return &*groundTypes.insert(it, std::move(e));
}

CellModelEntry* Location::AddCellModelEntry(const char* modelFile, int kind, int c0, int c1, int c2, int c3,
                                            int forcedCode, int groundMode, int patternKind, const char* mapTexture)
{
    auto e = std::make_unique<CellModelEntry>();
    e->modelFile = modelFile ? modelFile : "";
    e->modelKind = static_cast<std::int8_t>(kind);
    const int codes[4] = {c0, c1, c2, c3};
    // The pattern and the modes are stored in 8 bits, so callers must keep them within -128 to
    // 127.
    for (int k = 0; k < 4; ++k) e->pattern[k] = static_cast<std::int8_t>(codes[k]);
    e->forcedCode = static_cast<std::int8_t>(forcedCode);
    e->groundMode = static_cast<std::int8_t>(groundMode);
    e->patternKind = static_cast<std::int8_t>(patternKind);
    if (mapTexture) e->mapTexture = mapTexture;
    cellModels.push_back(std::move(e));
    return cellModels.back().get();
}

const CellModelEntry* Location::MatchCellModelEntries(int r, int kind, const int l[4], int patternKind)
{
    const int m = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
    int want[4];
    // Levels are compared relative to the lowest corner, so one entry serves a slope at any
    // height: {5, 5, 6, 6} is looked up as {0, 0, 1, 1}, then turned by r.
    for (int k = 0; k < 4; ++k) want[(r + k) % 4] = l[k] - m;
    const CellModelEntry* candidates[kMaxModelCandidates];
    int n = 0;
    for (auto& e : cellModels) {
        if (n >= kMaxModelCandidates) break;
        if (e->modelKind == kind && e->patternKind == patternKind && e->pattern[0] == want[0] &&
            e->pattern[1] == want[1] && e->pattern[2] == want[2] && e->pattern[3] == want[3])
            candidates[n++] = e.get();
    }
    if (n == 0) return nullptr;
    // Every collected candidate has the same chance here; cell models carry no weight.
    return candidates[RandomInt(0, n - 1)];
}

const CellModelEntry* Location::FindCellModelEntry(int kind, const int l[4], int patternKind, int* rotation)
{
    for (int r = 0; r < 4; ++r) {
        if (const CellModelEntry* e = MatchCellModelEntries(r, kind, l, patternKind)) {
            if (rotation) *rotation = r;
            return e;
        }
    }
    return nullptr;
}
