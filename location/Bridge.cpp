/*
 * Builds a bridge's parts from its type, lays its footprint on the grid and stacks pillars under
 * the deck. CanPlace uses CollectGridNodes to find blocked cells and a height, then has Place move
 * the parts and remake the pillars. SetType and BuildParts take a reference to the type and the
 * pillar mesh, and Clear gives both back. Roof, base and pillars copy their direction from the
 * deck in Place, so the deck has to be turned first.
 */
#include "location/Bridge.h"

#include <algorithm>
#include <cmath>

#include "core/base/Keyboard.h"
#include "location/BridgeType.h"
#include "location/Location.h"
#include "scene/BridgeModel.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "scene/ObjectGroup.h"

namespace {

// Searches for a highest value start at kNoHeight, and a result counts as found only above
// kHeightFound, so no exact float comparison is needed.
constexpr float kNoHeight = -1.0e8f;
constexpr float kHeightFound = -1.0e7f;

// The pillars that fit between a deck and the node under it: whole height steps below the deck,
// less the steps the pillar base takes. None for a step that is not a positive finite number;
// never more than Bridge::kMaxPillars.
int PillarCount(float drop, float step, int baseSteps)
{
    // The negated comparisons also catch NaN, which fails every ordered comparison.
    if (!(drop >= 0.0f) || !std::isfinite(drop) || !(step > 0.0f) || !std::isfinite(step)) return 0;
    // The quotient is capped before the cast, because converting a double beyond int's range is
    // undefined. The extra 128 keeps the cap from cutting pillars when base steps are taken off:
    // 384 less the largest byte, 127, is 257, still above the limit of 256.
    const double steps =
        std::min(static_cast<double>(drop) / static_cast<double>(step), static_cast<double>(Bridge::kMaxPillars + 128));
    const int n = static_cast<int>(steps) - baseSteps;
    return std::clamp(n, 0, Bridge::kMaxPillars);
}

} // namespace

// Clear works through location when that is set, so the location must still be alive at this
// point.
Bridge::~Bridge() { Clear(); }

// ------------------------------------------------------------------ type and parts

bool Bridge::SetType(const char* path, bool buildParts)
{
    if (!location) return false;
    BridgeType* t = location->GetBridgeType(path);
    if (!t) return false;
    if (buildParts) {
        if (!t->loaded) {
            // Nothing to build from: the type goes again unless other bridges use it.
            if (t->refCount <= 0) location->ReleaseBridgeType(t->filePath.c_str());
            return false;
        }
        BuildParts(t);
        return true;
    }
    // An unloaded type is accepted on this path; only building parts needs the definition.
    ++t->refCount;
    type = t;
    oddX = t->oddX;
    oddZ = t->oddZ;
    // The mesh is taken only when none is held, so that the single release in Clear balances it.
    if (t->pillarModel && !pillarMesh) pillarMesh = MdlMeshCache::Acquire(t->pillarModel->c_str());
    return true;
}

// Makes a part linked to this bridge, scales it on all axes by the grid's cell size in x and
// registers it with the location. The caller must have checked that location is set.
BRIDGE_MODEL* Bridge::NewPart(const char* model)
{
    auto* part = new BRIDGE_MODEL;
    if (model) part->SetMesh(model);
    part->bridge = this;
    const float s = location->grid.CellSizeX();
    part->SetScale(Vector3(s, s, s));
    location->AddSceneObject(part);
    return part;
}

void Bridge::BuildParts(BridgeType* newType)
{
    if (!location || !newType) return;
    // Clear also sets orientation back to 0, so the parities copied below are those of the
    // unturned type. It leaves location alone, which the rest of this method relies on.
    Clear();
    deck = new BRIDGE_MODEL;
    if (newType->model) deck->SetMesh(newType->model->c_str());
    deck->bridge = this;
    if (newType->name) deck->SetName(newType->name->c_str());
    // DressDeck reads type and the deck's mesh, so both must be set before it is called.
    type = newType;
    DressDeck(*deck);
    location->AddSceneObject(deck);

    ++newType->refCount;
    oddX = newType->oddX;
    oddZ = newType->oddZ;

    const float s = location->grid.CellSizeX();
    deck->SetScale(Vector3(s, s, s));
    // The deck starts a quarter turn round while orientation stays 0. Rotate only adds differences
    // to this, so the offset of 90 degrees stays for the life of the deck.
    deck->MdlMeshInstance::Rotate(90.0f);

    if (newType->pillarBaseModel) pillarBase = NewPart(newType->pillarBaseModel->c_str());
    if (newType->roofModel) {
        roof = NewPart(newType->roofModel->c_str());
        roof->forceAlpha = location->forceAlphaHi;
    }
    if (newType->pillarModel) pillarMesh = MdlMeshCache::Acquire(newType->pillarModel->c_str());
}

void Bridge::DressDeck(BRIDGE_MODEL& part) const
{
    if (!type) return;
    if (type->mapTexture) part.SetTexture(type->mapTexture->c_str());
    static_cast<MapMarker&>(part).colour = type->mapColour;
    if (!type->hasSubMeshAnims || !part.mesh || part.mesh->SubMeshCount() != type->subMeshAnims.Count()) return;
    part.textureAnims = std::make_unique<MeshTextureAnims>();
    part.textureAnims->CopyFrom(type->subMeshAnims);
}

void Bridge::ForgetPart(const BRIDGE_MODEL* part)
{
    for (BRIDGE_MODEL** slot : {&deck, &roof, &pillarBase})
        if (*slot == part) *slot = nullptr;
    pillars.erase(std::remove(pillars.begin(), pillars.end(), part), pillars.end());
}

// The result is a separate list, so a caller may empty the bridge's own slots and pillar list
// while walking it.
std::vector<BRIDGE_MODEL*> Bridge::Parts() const
{
    std::vector<BRIDGE_MODEL*> parts;
    for (BRIDGE_MODEL* p : {deck, roof, pillarBase})
        if (p) parts.push_back(p);
    for (BRIDGE_MODEL* p : pillars)
        if (p) parts.push_back(p);
    return parts;
}

// ------------------------------------------------------------------ turning

void Bridge::Rotate(int q)
{
    int turned = (orientation + q) % 4; // the sign of the sum is kept: -3..3
    // The deck turns by the difference, not by q. From orientation 3 with q = 1, turned is 0 and d
    // is -3, so the deck turns -270 degrees, the same as +90. From 0 with q = -1, d is -1 and the
    // stored orientation becomes 3.
    const int d = turned - orientation;
    if (deck) deck->MdlMeshInstance::Rotate(static_cast<float>(d) * 90.0f);
    if (d % 2 != 0) std::swap(oddX, oddZ);
    if (turned < 0) turned += 4;
    orientation = static_cast<std::int8_t>(turned);
}

// ------------------------------------------------------------------ the grid

void Bridge::CollectGridNodes(int a, int b, std::vector<GridCell>* covered, std::vector<GridCell>* approaches,
                              float* endHeight, float* deckHeight) const
{
    if (!location || !type) return;
    const int w = location->grid.Width(), h = location->grid.Height();
    // Anchor nodes count half cells, so they run from 0 to twice the grid's width or height, both
    // ends included.
    if (a < 0 || a > 2 * w || b < 0 || b > 2 * h) return;
    const bool odd = (orientation & 1) != 0;
    const int sx = type->sizeX, sz = type->sizeZ;
    const int ex = odd ? sz : sx, ez = odd ? sx : sz;
    // The footprint is centred on the anchor and brought back to whole cells. With a = 7 and ex =
    // 3 it covers columns 2 to 4. The division is exact when anchor and size have the same parity,
    // which CanPlace demands.
    const int x0 = (a - ex) / 2, x1 = (a + ex) / 2 - 1;
    const int z0 = (b - ez) / 2, z1 = (b + ez) / 2 - 1;
    auto cell = [](int c, int r, int kind) {
        return GridCell{static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), static_cast<std::int16_t>(kind)};
    };
    // A missing vertex answers kNoHeight, so it can never win the search for the highest corner.
    auto heightOf = [&](int c, int r) {
        const LocationVertex* v = location->grid.VertexAt(c, r);
        return v ? v->position.y : kNoHeight;
    };
    for (int c = std::max(x0, 0); c <= std::min(x1, w - 1); ++c) {
        for (int r = std::max(z0, 0); r <= std::min(z1, h - 1); ++r) {
            // The loops are clipped to the grid, but u and v count from the unclipped corner, so a
            // bridge hanging over the edge keeps its pattern in place.
            const int u = c - x0, v = r - z0;
            int kind = 0;
            // Turns the grid offset back into the type's own coordinates. With orientation 1 and a
            // type of 3 by 5, the footprint is 5 by 3 on the grid, and offset (0, 2) reads Kind(2,
            // 4).
            switch (orientation) {
            case 0: kind = type->Kind(u, v); break;
            case 1: kind = type->Kind(v, sz - 1 - u); break;
            case 2: kind = type->Kind(sx - 1 - u, sz - 1 - v); break;
            default: kind = type->Kind(sx - 1 - v, u); break;
            }
            if (kind == 0) continue;
            // Kind 6 is not listed as covered; it only takes part in the deck search below.
            if (kind >= 1 && kind <= 5) {
                if (covered) covered->push_back(cell(c, r, kind));
                if (approaches) {
                    // An approach cell carries the kind of the covered cell it adjoins, not one of
                    // its own; CanPlace tests that kind. A cell at a footprint corner adds one
                    // approach for each border it lies on.
                    if (c == x0 && c > 0) approaches->push_back(cell(c - 1, r, kind));
                    if (c == x1 && c < w - 1) approaches->push_back(cell(c + 1, r, kind));
                    if (r == z0 && r > 0) approaches->push_back(cell(c, r - 1, kind));
                    if (r == z1 && r < h - 1) approaches->push_back(cell(c, r + 1, kind));
                }
            }
            if (kind == 1 && endHeight) {
                auto raise = [&](int c0, int r0, int c1, int r1) {
                    *endHeight = std::max({*endHeight, heightOf(c0, r0), heightOf(c1, r1)});
                };
                // Cell (c, r) has its corners at vertices c to c + 1 and r to r + 1; only the two
                // on the outer edge are compared.
                if (c == x0) raise(c, r, c, r + 1);
                if (c == x1) raise(c + 1, r, c + 1, r + 1);
                if (r == z0) raise(c, r, c + 1, r);
                if (r == z1) raise(c, r + 1, c + 1, r + 1);
            }
            // Without endHeight every kind but 0 looks for decks, not just 3, 5 and 6. The search
            // covers the cell and its eight neighbours and only ever raises deckHeight, so the
            // caller must set a low start value.
            if (deckHeight && (kind == 3 || kind == 5 || kind == 6 || !endHeight)) {
                for (int nr = std::max(r - 1, 0); nr <= std::min(r + 1, h - 1); ++nr) {
                    for (int nc = std::max(c - 1, 0); nc <= std::min(c + 1, w - 1); ++nc) {
                        const LocationCell* n = location->grid.CellAtColumnRow(nc, nr);
                        if (n && n->bridge && n->bridge->deck)
                            *deckHeight = std::max(*deckHeight, n->bridge->deck->GetPosition().y);
                    }
                }
            }
        }
    }
}

void Bridge::Place(const HalfGridNode& node, float height)
{
    if (!location) location = node.owner;
    if (!location) return;
    // The old pillars go and the roof and base are hidden first; each is shown again only if it is
    // reached below.
    RemoveParts();
    if (deck) {
        deck->SetPosition(Vector3(node.position.x, height, node.position.z));
        deck->UpdateBounds();
        deck->UpdateCells();
        if (deck->group) deck->group->FollowMember(deck);
        if (deck->markerTexture) deck->UpdateMapMarker();
    }
    const Vector3 direction = deck ? deck->GetDirection() : Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 scale = deck ? deck->GetScale() : Vector3(1.0f, 1.0f, 1.0f);
    if (roof) {
        roof->SetDirection(direction);
        roof->SetPosition(deck ? deck->GetPosition() : Vector3(node.position.x, height, node.position.z));
        roof->SetHidden(false);
        roof->UpdateBounds();
        roof->UpdateCells();
    }
    // The 0.01 keeps a deck lying on the node, or barely above it, from getting a base. With
    // height 5, node at 2 and step 1, drop is 2.99: without base steps that gives two pillars at 4
    // and 3, and the base goes to 2, the node's own height.
    const float drop = height - node.position.y - 0.01f;
    if (drop < 0.0f) return;
    const float step = location->grid.HeightStep();
    const int n = PillarCount(drop, step, type ? type->pillarBaseSteps : 0);
    if (pillarMesh) {
        for (int k = 1; k <= n; ++k) {
            auto* pillar = new BRIDGE_MODEL;
            pillar->ShareMesh(pillarMesh);
            pillar->SetScale(scale);
            pillar->SetDirection(direction);
            pillar->bridge = this;
            location->AddSceneObject(pillar);
            pillar->SetPosition(Vector3(node.position.x, height - static_cast<float>(k) * step, node.position.z));
            pillar->UpdateBounds();
            pillar->UpdateCells();
            pillars.push_back(pillar);
        }
    }
    if (pillarBase) {
        // Counts the pillars really made: without a pillar mesh this is 0 and the base hangs one
        // step under the deck.
        const int m = static_cast<int>(pillars.size());
        // A step that is not finite would give the base an unusable position, so the base then
        // goes to the deck's height.
        const float below = std::isfinite(step) ? static_cast<float>(m + 1) * step : 0.0f;
        pillarBase->SetDirection(direction);
        pillarBase->SetPosition(Vector3(node.position.x, height - below, node.position.z));
        pillarBase->SetHidden(false);
        pillarBase->UpdateBounds();
        pillarBase->UpdateCells();
    }
}

bool Bridge::CanPlace(const HalfGridNode& node)
{
    if (!location) return false;
    bool valid = type && (node.column & 1) == oddX && (node.row & 1) == oddZ;
    float endHeight = kNoHeight, deckHeight = kNoHeight;
    std::vector<GridCell> covered, approaches;
    const bool ends = !keyboard.IsDown(Keyboard::kAlt);
    // The cells are collected even when the parities already failed, because the heights are still
    // needed for Place.
    CollectGridNodes(node.column, node.row, &covered, &approaches, ends ? &endHeight : nullptr, &deckHeight);
    for (const GridCell& g : covered) {
        if (!valid) break;
        const LocationCell* cell = location->grid.CellAtColumnRow(g.column, g.row);
        // Whose bridge fills the cell is not asked, so a bridge being moved must have its own
        // cells unmarked first, or they refuse it.
        if (cell && cell->bridgePartKind > 0) valid = false;
    }
    for (const GridCell& g : approaches) {
        if (!valid) break;
        const LocationCell* cell = location->grid.CellAtColumnRow(g.column, g.row);
        if (g.kind == 2 && cell && cell->bridgePartKind > 0) valid = false;
    }
    const float height =
        deckHeight > kHeightFound ? deckHeight : (endHeight > kHeightFound ? endHeight : node.position.y);
    // Place runs whatever the answer is, so the bridge follows the node even where it may not be
    // dropped.
    Place(node, height);
    return valid;
}

int Bridge::GetSelectionState() const
{
    // The order of the parts settles mixed answers: a deck at 3 and a base at 2 give 2, as the
    // base is asked last, while a 1 anywhere ends the search.
    int state = 0;
    std::vector<BRIDGE_MODEL*> parts;
    for (BRIDGE_MODEL* p : {deck, roof})
        if (p) parts.push_back(p);
    for (BRIDGE_MODEL* p : pillars) parts.push_back(p);
    if (pillarBase) parts.push_back(pillarBase);
    for (const BRIDGE_MODEL* p : parts) {
        // The part's own answer: BRIDGE_MODEL's asks the bridge again.
        const int s = p->SceneObject::GetSelectionState();
        if (s == 1) return 1;
        if (s >= 2) state = s;
    }
    return state;
}

// ------------------------------------------------------------------ taking apart

void Bridge::DeletePart(BRIDGE_MODEL* part)
{
    if (!part) return;
    // The link is cut first, so nothing that runs during the removal can reach this bridge through
    // the part.
    part->bridge = nullptr;
    if (location) {
        location->UnlinkSceneObjectFromClusters(part);
        location->DetachSceneObject(part, true);
    } else {
        part->Detach();
        delete part;
    }
}

void Bridge::RemoveParts()
{
    if (roof) roof->SetHidden(true);
    if (pillarBase) pillarBase->SetHidden(true);
    std::vector<BRIDGE_MODEL*> old;
    // The list is emptied before the deletions, so the loop walks its own copy and pillars never
    // holds a deleted part.
    old.swap(pillars);
    for (BRIDGE_MODEL* p : old) DeletePart(p);
}

void Bridge::ReleaseType()
{
    if (!type) return;
    BridgeType* t = type;
    type = nullptr;
    if (location) {
        location->ReleaseBridgeType(t->filePath.c_str());
    } else {
        // A bridge outside any location is the only holder of its type.
        delete t;
    }
}

// Leaves location and id as they are, so the bridge can be built again afterwards, as BuildParts
// does.
void Bridge::Clear()
{
    orientation = 0;
    ReleaseType();
    ObjectGroup* group = nullptr;
    for (BRIDGE_MODEL** slot : {&deck, &roof}) {
        BRIDGE_MODEL* part = *slot;
        *slot = nullptr;
        if (!part) continue;
        if (part->group) {
            group = part->group;
            group->Remove(part);
        }
        DeletePart(part);
    }
    BRIDGE_MODEL* base = pillarBase;
    pillarBase = nullptr;
    DeletePart(base);
    std::vector<BRIDGE_MODEL*> old;
    old.swap(pillars);
    for (BRIDGE_MODEL* p : old) DeletePart(p);
    // The pillars share this mesh, so the bridge's reference is given back only after they are
    // gone.
    MdlMeshCache::Release(pillarMesh);
    pillarMesh = nullptr;
    if (group) {
        group->RemoveFromLocation(location);
        delete group;
    }
}

// The type and the pillar mesh stay held, so a later Clear still has to give them back.
void Bridge::ForgetParts()
{
    for (BRIDGE_MODEL* p : Parts()) p->bridge = nullptr;
    deck = roof = pillarBase = nullptr;
    pillars.clear();
    pillars.shrink_to_fit();
}
