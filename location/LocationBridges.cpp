// The location's bridges: the shared list of bridge types, the bridge list, taking bridges on
// and off the grid, and the "brid" entries of location and group files.
#include <algorithm>
#include <cstring>

#include "core/engine/Console.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "scene/BridgeModel.h"
#include "scene/ObjectGroup.h"

namespace {

// The first type whose path is not below path (case-insensitive order).
std::vector<std::unique_ptr<BridgeType>>::iterator LowerBoundType(std::vector<std::unique_ptr<BridgeType>>& types,
                                                                  const char* path)
{
    // The binary search needs the list sorted by this same comparison. GetBridgeType keeps it so
    // by inserting at the place found here; a plain push_back would break later lookups.
    return std::lower_bound(types.begin(), types.end(), path,
                            [](const std::unique_ptr<BridgeType>& t, const char* key) {
                                return CompareNoCase(t->filePath.c_str(), key) < 0;
                            });
}

} // namespace

// ------------------------------------------------------------------ types

BridgeType* Location::GetBridgeType(const char* path)
{
    const char* key = path ? path : "";
    auto at = LowerBoundType(lists.bridgeTypes, key);
    if (at != lists.bridgeTypes.end() && EqualNoCase((*at)->filePath.c_str(), key)) return at->get();
    auto type = std::make_unique<BridgeType>();
    type->Load(key); // a definition that cannot be read leaves `loaded` false, with a console message
    // A type whose load failed is listed too, so every caller gets a type, never null. The
    // reference count is left alone here; AddBridge, for one, raises it itself.
    return lists.bridgeTypes.insert(at, std::move(type))->get();
}

// Gives back one reference; the last one erases the type and leaves other pointers to it dangling.
// The path may be the type's own filePath, as in AddBridge, because it is not read after the
// erase.
void Location::ReleaseBridgeType(const char* path)
{
    const char* key = path ? path : "";
    auto at = LowerBoundType(lists.bridgeTypes, key);
    if (at == lists.bridgeTypes.end() || !EqualNoCase((*at)->filePath.c_str(), key)) return;
    if (--(*at)->refCount <= 0) lists.bridgeTypes.erase(at);
}

// ------------------------------------------------------------------ the bridge list

Bridge* Location::FindBridge(std::int32_t id) const
{
    for (const auto& b : lists.bridges)
        if (b->id == id) return b.get();
    return nullptr;
}

Bridge* Location::LoadBridge(const char* path)
{
    if (path && std::strchr(path, '"')) {
        // The path is written quoted into the location file: a quote in it would make the
        // saved file unreadable.
        console.Printf("Bridge definition \"%s\" refused: a path with a quote cannot be saved", path);
        return nullptr;
    }
    auto bridge = std::make_unique<Bridge>();
    bridge->location = this;
    if (!bridge->SetType(path, true)) return nullptr; // the bridge has nothing to clear yet
    // The id is taken only once the type is set, so a refused definition uses up no number.
    bridge->id = ++lists.lastBridgeId;
    lists.bridges.push_back(std::move(bridge));
    return lists.bridges.back().get();
}

Bridge* Location::AddBridgeFromType(BridgeType* type)
{
    if (!type) return nullptr;
    auto bridge = std::make_unique<Bridge>();
    bridge->location = this;
    bridge->BuildParts(type);
    bridge->id = ++lists.lastBridgeId;
    lists.bridges.push_back(std::move(bridge));
    return lists.bridges.back().get();
}

// Moves ownership out of the list to the caller, who deletes the bridge by dropping the result.
// Null means the bridge is not listed here and nothing changed. Grid and cursor are not touched,
// so callers clear those first.
std::unique_ptr<Bridge> Location::ReleaseListedBridge(Bridge* bridge)
{
    auto it =
        std::find_if(lists.bridges.begin(), lists.bridges.end(), [bridge](const auto& b) { return b.get() == bridge; });
    if (it == lists.bridges.end()) return nullptr;
    std::unique_ptr<Bridge> owned = std::move(*it);
    lists.bridges.erase(it);
    return owned;
}

// Takes ownership of the bridge. It is first taken out of whichever location lists it, this one
// included, then appended under a new id, so an id read from a file does not survive this call.
void Location::AddBridge(Bridge* bridge)
{
    if (!bridge) return;
    std::unique_ptr<Bridge> owned;
    Location* previous = bridge->location;
    if (previous && previous != this) {
        // Still listed there: it leaves that location whole (parts, type reference), so that no
        // location deletes a bridge another one lists.
        if (previous->editorState.cursor.heldBridge == bridge) previous->editorState.cursor.heldBridge = nullptr;
        // Must run while the bridge is still whole: the previous grid holds plain pointers to it,
        // and its cells are worked out from the bridge itself.
        previous->UnplaceBridge(bridge);
        owned = previous->ReleaseListedBridge(bridge);
        for (BRIDGE_MODEL* part : bridge->Parts()) {
            // Each part leaves the clusters, cells and object list of the old location before it
            // joins this one; only then are its bounds and cells worked out anew.
            previous->UnlinkSceneObjectFromClusters(part);
            previous->UnlinkSceneObjectFromCells(part);
            previous->RemoveSceneObject(part->id, false);
            AddSceneObject(part);
            part->UpdateBounds();
            part->UpdateCells();
        }
        // Each location has its own type list, so the reference moves between lists. The new type
        // is fetched first because releasing the last old reference destroys the type whose
        // filePath is the key.
        if (BridgeType* type = bridge->type) {
            BridgeType* mine = GetBridgeType(type->filePath.c_str());
            ++mine->refCount;
            bridge->type = mine;
            previous->ReleaseBridgeType(type->filePath.c_str());
        }
    } else if (previous == this) {
        if (editorState.cursor.heldBridge == bridge) editorState.cursor.heldBridge = nullptr;
        UnplaceBridge(bridge);
        owned = ReleaseListedBridge(bridge);
    }
    // No list gave the bridge up, as with one fresh from ReadBridgeEntry, so the bare pointer is
    // adopted. It must come from new and have no other owner.
    if (!owned) owned.reset(bridge);
    bridge->location = this;
    bridge->id = ++lists.lastBridgeId;
    lists.bridges.push_back(std::move(owned));
}

void Location::RemoveBridge(Bridge* bridge)
{
    if (!bridge) return;
    // The cursor and the grid hold plain pointers, so both are cleared before the bridge is
    // deleted.
    if (editorState.cursor.heldBridge == bridge) editorState.cursor.heldBridge = nullptr;
    UnplaceBridge(bridge);
    // Deleted here only when listed here: a bridge of another location is not ours to delete.
    std::unique_ptr<Bridge> owned = ReleaseListedBridge(bridge);
}

void Location::DeleteBridges()
{
    editorState.cursor.heldBridge = nullptr;
    std::vector<std::unique_ptr<Bridge>> old;
    // The swap empties the location's list at once, so nothing finds a half-cleared bridge in it
    // during the loop.
    old.swap(lists.bridges);
    for (auto& b : old) {
        // The parts go with the scene objects; the bridge only lets go of them and its type.
        b->ForgetParts();
        b->Clear();
    }
    old.clear();
    // Types go after the bridges, which point to them. With the counter back at 0, the next bridge
    // added gets id 1.
    lists.bridgeTypes.clear();
    lists.lastBridgeId = 0;
}

// ------------------------------------------------------------------ the grid

HalfGridNode* Location::FindBridgeNode(const Bridge* bridge)
{
    // Without this test a null bridge would match the first node that carries none.
    if (!bridge) return nullptr;
    // Both bounds are inclusive: a grid with w_ of 10 is searched over columns 0 to 20. A bridge
    // does not store its node, so the whole half grid is scanned.
    for (int c = 0; c <= 2 * grid.w_; ++c) {
        for (int r = 0; r <= 2 * grid.h_; ++r) {
            HalfGridNode* node = grid.NodeAtColumnRow(c, r);
            if (node && node->bridge == bridge) return node;
        }
    }
    return nullptr;
}

void Location::UnplaceBridge(Bridge* bridge)
{
    if (!bridge) return;
    if (bridge->deck) UnmarkBridgeOnGrid(bridge->deck);
    // The node gives the column and row from which the covered cells are worked out again. A
    // bridge on no node has no cells to clear.
    HalfGridNode* node = FindBridgeNode(bridge);
    if (!node) return;
    node->bridge = nullptr;
    SetBridgeCells(*bridge, *node, false);
}

void Location::SetBridgeCells(Bridge& bridge, const HalfGridNode& node, bool mark)
{
    std::vector<Bridge::GridCell> covered;
    bridge.CollectGridNodes(node.column, node.row, &covered, nullptr, nullptr, nullptr);
    for (const Bridge::GridCell& g : covered) {
        LocationCell* cell = grid.CellAtColumnRow(g.column, g.row);
        if (!cell) continue;
        cell->bridge = mark ? &bridge : nullptr;
        // Pointer and part kind are set and cleared together, so a cell without a bridge has kind
        // 0.
        cell->bridgePartKind = mark ? static_cast<std::int8_t>(g.kind) : 0;
    }
}

// ------------------------------------------------------------------ scene hooks

int Location::BridgeSelectionState(const Bridge* bridge) const { return bridge ? bridge->GetSelectionState() : 0; }

void Location::RotateBridge(Bridge* bridge, int quarterTurns, int sign)
{
    // Only a negative sign reverses the turn; 0 counts as positive. Three quarter turns with sign
    // -1 become -3.
    if (bridge) bridge->Rotate(quarterTurns * (sign < 0 ? -1 : 1));
}

SceneObject* Location::BridgeHead(const Bridge* bridge) const { return bridge ? bridge->deck : nullptr; }

SceneObject* Location::BridgeRoof(const Bridge* bridge) const { return bridge ? bridge->roof : nullptr; }

// ------------------------------------------------------------------ "brid" entries

bool CheckBridgeEntry(const ParconNode& entry, std::string* why)
{
    // (brid "type" id deck roof base n  pillar ids...  orientation flag flag)
    constexpr std::size_t kFixedValues = 9;
    // Item 0 is the word "brid" and is not counted. The test for an empty entry keeps the unsigned
    // subtraction from wrapping round.
    const std::size_t values = entry.Count() > 0 ? entry.Count() - 1 : 0;
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (values < kFixedValues)
        return fail(
            FormatText("%d values, at least %d needed", static_cast<int>(values), static_cast<int>(kFixedValues)));
    const ParconNode* name = entry.At(1);
    if (!name->IsLeaf() || !name->Text()) return fail("the bridge type is no text");
    for (std::size_t i = 2; i <= 6; ++i)
        if (!entry.At(i)->IsLeaf()) return fail(FormatText("value %d is a list", static_cast<int>(i)));
    // Starting at 5, the base id, makes the next value read the pillar count at 6, just as
    // ReadBridgeEntry starts at 0 to read the type at 1.
    ParconCursor c(&entry, 5);
    const int count = c.NextInt();
    if (count < 0) return fail(FormatText("negative pillar count %d", count));
    // The subtraction cannot wrap, since fewer than nine values were refused above. With 10 values
    // and a count of 2, 2 > 1 fails and the message says 4 values follow the count.
    if (static_cast<std::size_t>(count) > values - kFixedValues)
        return fail(
            FormatText("pillar count %d, but %d values follow it", count, static_cast<int>(values - kFixedValues + 3)));
    // Covers the pillar ids and the three closing values: for two pillars, items 7 to 11. Items
    // beyond these are neither checked nor read.
    for (std::size_t i = 7; i < 7 + static_cast<std::size_t>(count) + 3; ++i)
        if (!entry.At(i)->IsLeaf()) return fail(FormatText("value %d is a list", static_cast<int>(i)));
    return true;
}

// For a bridge that is not in the list, which would otherwise delete it a second time. The parts
// are let go first because they belong to the scene objects.
void Location::DiscardBridge(Bridge* bridge)
{
    if (!bridge) return;
    bridge->ForgetParts();
    delete bridge;
}

// Returns a bridge the caller owns and that is not listed yet, or null when the entry is refused.
// The parts must already be among the loaded objects, since they are only looked up by id.
Bridge* Location::ReadBridgeEntry(const ParconNode& entry, const std::vector<SceneObject*>& loaded)
{
    std::string why;
    if (!CheckBridgeEntry(entry, &why)) {
        console.Printf("Bridge entry of \"%s\" passed over: %s", entry.FileName(), why.c_str());
        return nullptr;
    }
    // The entry is read strictly front to back, so the reads below must keep the order in which
    // WriteBridgeEntry puts the values.
    ParconCursor c(&entry, 0);
    auto bridge = std::make_unique<Bridge>();
    bridge->location = this;
    bridge->SetType(c.NextString(), false);
    bridge->id = c.NextInt();

    bool bad = false;
    // A part id above 0 must name a BRIDGE_MODEL that no bridge has claimed yet.
    auto claim = [&](int id) -> BRIDGE_MODEL* {
        // An id of 0 or less means no such part and is no error. After the first bad id nothing
        // more is claimed.
        if (id <= 0 || bad) return nullptr;
        auto* part = dynamic_cast<BRIDGE_MODEL*>(FindObjectById(loaded, id));
        if (!part || part->bridge) {
            bad = true;
            return nullptr;
        }
        // Set at once, so an id named twice in one entry, say as deck and as roof, fails the
        // second time.
        part->bridge = bridge.get();
        return part;
    };
    bridge->deck = claim(c.NextInt());
    if (bridge->deck) {
        bridge->DressDeck(*bridge->deck);
        if (bridge->deck->markerTexture) bridge->deck->UpdateMapMarker();
    }
    bridge->roof = claim(c.NextInt());
    if (bridge->roof) bridge->roof->forceAlpha = forceAlphaHi;
    bridge->pillarBase = claim(c.NextInt());
    const int count = c.NextInt();
    // CheckBridgeEntry has made sure that this many values exist. A pillar id of 0 is read but
    // adds nothing, so the list can end up shorter than the count.
    for (int i = 0; i < count && !bad; ++i)
        if (BRIDGE_MODEL* pillar = claim(c.NextInt())) bridge->pillars.push_back(pillar);
    if (bad) {
        console.Printf("Bridge entry of \"%s\" passed over: a part id names no free bridge part", entry.FileName());
        // Parts claimed so far are let go before the bridge is cleared, as in DeleteBridges.
        bridge->ForgetParts();
        bridge->Clear();
        return nullptr;
    }
    // Quarter turns: a number outside 0..3 stands for the same turn within them.
    bridge->orientation = static_cast<std::int8_t>(((c.NextInt() % 4) + 4) % 4);
    bridge->oddX = c.NextInt() != 0 ? 1 : 0;
    bridge->oddZ = c.NextInt() != 0 ? 1 : 0;
    return bridge.release();
}

void Location::WriteBridgeEntry(Stream& file, const Bridge* bridge, bool withPillars)
{
    if (!bridge) return;
    // A missing part is written as 0, which the reader takes as no part.
    auto idOf = [](const BRIDGE_MODEL* p) { return p ? p->id : 0; };
    // The type is written by its definition path: the key the reader loads it by.
    std::string line =
        FormatText("(brid %s %d %d %d %d", ParconQuote(bridge->type ? bridge->type->filePath : std::string()).c_str(),
                   bridge->id, idOf(bridge->deck), idOf(bridge->roof), idOf(bridge->pillarBase));
    if (withPillars) {
        line += FormatText(" %d", static_cast<int>(bridge->pillars.size()));
        for (const BRIDGE_MODEL* p : bridge->pillars) line += FormatText(" %d", idOf(p));
    } else {
        // The count is still written, because the reader needs it to find the orientation and
        // flags after it.
        line += " 0";
    }
    line += FormatText(" %d %d %d)\n", bridge->orientation, bridge->oddX, bridge->oddZ);
    file.WriteText(line.c_str());
}
