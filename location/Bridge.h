// A bridge placed in a location: a deck, an optional roof and pillar base, and a column of
// pillars stacked under the deck down to the ground, all of one BridgeType.
//
// Ownership: the location owns its bridges (Location::bridges) and, through its scene-object
// registry, every part; a part is a BRIDGE_MODEL whose `bridge` link points back here. The
// bridge counts one reference of its type in the location's type list and one of the shared
// pillar mesh in the mesh cache. A bridge belongs to one location at a time: handing it to
// another location (Location::AddBridge) moves its parts and its type reference there.
//
// Placement: a bridge is anchored at one node of the half-step grid. CollectGridNodes lists the
// cells its footprint covers from a node (turned by the orientation); Place moves the parts and
// rebuilds the pillars; CanPlace does both and says whether the cells are free. Marking the cells
// (Location::MarkBridgeOnGrid) and unmarking them (Location::UnplaceBridge) are the location's.
//
// Failure: without a location every operation does nothing (CanPlace and SetType answer false).
// A height step that is not a positive finite number gives no pillars, and a deck never gets
// more than kMaxPillars of them, however small the step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BridgeType;
class BRIDGE_MODEL;
class HalfGridNode;
class Location;
class MdlMesh;
class ParconNode;
class SceneObject;

class Bridge {
public:
    // A column of pillars taller than this is cut: more would be a tiny height step, not a bridge
    // (levels are bytes, so no real deck stands more than 255 steps above the ground).
    static constexpr int kMaxPillars = 256;

    // One cell of a footprint laid on the grid.
    struct GridCell {
        std::int16_t column = 0;
        std::int16_t row = 0;
        std::int16_t kind = 0;
    };

    Bridge() = default;
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The type of that definition path from the location's list. With buildParts the parts are
    // made; without (the location reader), only the type is counted and the pillar mesh taken.
    // False without a location, and when parts are asked for and the definition cannot be read.
    bool SetType(const char* path, bool buildParts);
    // Clears the bridge, then makes the deck, pillar base and roof of the type in the location.
    void BuildParts(BridgeType* newType);

    // Turns by q quarter turns (any sign); the deck turns at once, the roof and base follow at
    // the next Place. An odd turn swaps the parities.
    void Rotate(int q);
    void SetOrientation(int o) { Rotate(o - orientation); }

    // The cells covered from anchor node (a, b) of the half-step grid, and optionally the cells
    // just outside its border (approaches), the highest outer corner of its end cells
    // (endHeight) and the highest neighbouring deck (deckHeight). Nothing for a node outside the
    // grid, or without a location or type.
    void CollectGridNodes(int a, int b, std::vector<GridCell>* covered, std::vector<GridCell>* approaches,
                          float* endHeight, float* deckHeight) const;
    // Moves the parts over the node with the deck at that height and stacks the pillars.
    void Place(const HalfGridNode& node, float height);
    // Places the bridge at the node (at the neighbouring decks' height, else the ends' height,
    // else the node's) and answers whether it may be dropped there: the parities match and no
    // covered cell, nor a cell beside a kind 2 border, carries a bridge. With the alt key held
    // the ends' height is not looked at.
    bool CanPlace(const HalfGridNode& node);
    // 1 when a part is selected in the editor; else the last answer of 2 or more; else 0.
    int GetSelectionState() const;

    // Forgets the type and deletes every part (a deck or roof in an object group takes the whole
    // group out of the location).
    void Clear();
    // Hides the roof and pillar base and deletes the pillars.
    void RemoveParts();
    // The parts lose their bridge link and the bridge forgets them without deleting them.
    void ForgetParts();

    // The type's look on a deck: its map texture and colour, and the type's sub-mesh texture
    // animations when the deck's mesh has as many sub-meshes.
    void DressDeck(BRIDGE_MODEL& part) const;
    // The part leaves the bridge (its slot or the pillar list) without being deleted.
    void ForgetPart(const BRIDGE_MODEL* part);
    // Every part that exists, deck first.
    std::vector<BRIDGE_MODEL*> Parts() const;

    std::int32_t id = 0;
    BridgeType* type = nullptr;
    BRIDGE_MODEL* deck = nullptr;
    BRIDGE_MODEL* roof = nullptr;
    BRIDGE_MODEL* pillarBase = nullptr;
    MdlMesh* pillarMesh = nullptr;
    std::vector<BRIDGE_MODEL*> pillars; // top first
    std::int8_t orientation = 0;
    std::uint8_t oddX = 0;
    std::uint8_t oddZ = 0;
    Location* location = nullptr;

private:
    BRIDGE_MODEL* NewPart(const char* model);
    void DeletePart(BRIDGE_MODEL* part);
    void ReleaseType();
};

// Whether a "brid" entry holds what its reader takes: a type text, the ids, a pillar count that
// is not negative and not beyond the values that follow it, and numbers (no lists) in every
// place. False with the reason in why.
bool CheckBridgeEntry(const ParconNode& entry, std::string* why);
