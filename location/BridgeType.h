// A kind of bridge, read from its definition file: the deck, roof, pillar and pillar-base
// models, the footprint of part kinds over the cells the bridge covers, its overhead-map look,
// the ground kind of the cells under it and the texture animations of the deck's sub-meshes.
//
// Definition file: a Parcon file whose top-level lists are keywords (name, model, size, pillar,
// pillarBase, roof, mapTexture, mapColor, groundType, subMesh). Unknown keywords are passed
// over; a keyword met twice replaces the earlier value; a malformed size leaves a 0 x 0
// footprint.
//
// Footprint part kinds: 0 not part of the bridge; 1 to 5 covered and marked (1 the ends whose
// outer corners give the deck height, 2 forbids bridges just outside, 3 and 5 join neighbouring
// decks' heights, 4 and 5 are not walkable deck); 6 unmarked but joins neighbouring decks.
//
// A type is shared by the bridges of one location and counted by them (refCount). It owns its
// texts and its sub-mesh animations.
//
// Failure: a file that is missing, lies outside the game and save directories, cannot be parsed
// or misses a value leaves the type empty and Load returns false with the reason on the console.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/TextureAnim.h"

class ParconNode;

class BridgeType {
public:
    static constexpr int kMaxSizeX = 6;
    static constexpr int kMaxSizeZ = 9;

    BridgeType() = default;
    BridgeType(const BridgeType&) = delete;
    BridgeType& operator=(const BridgeType&) = delete;

    // Replaces the contents by the definition file's; the path is kept as the file path (the
    // key of the location's type list) even when the file cannot be read.
    bool Load(const char* path);
    // The same from a parsed definition (its top-level lists); a missing value throws the
    // parser's engine exception with the type left empty.
    void ReadTree(const ParconNode& root);
    // Frees every text and animation and resets the fields and the reference count.
    void Release();

    // The part kind of footprint cell (x, z) of the type's own grid; 0 outside it.
    int Kind(int x, int z) const;

    std::optional<std::string> name;
    std::string filePath;
    std::optional<std::string> model;
    std::int8_t sizeX = 0;
    std::int8_t sizeZ = 0;
    std::uint8_t footprint[kMaxSizeX][kMaxSizeZ] = {};
    std::int8_t pillarCount = 1;
    std::optional<std::string> pillarModel;
    std::int8_t pillarBaseSteps = 0;
    std::optional<std::string> pillarBaseModel;
    std::optional<std::string> roofModel;
    std::uint8_t oddX = 0;
    std::uint8_t oddZ = 0;
    std::int32_t refCount = 0;
    std::optional<std::string> mapTexture;
    std::uint32_t mapColour = 0;
    std::int32_t groundType = -1;
    MeshTextureAnims subMeshAnims;
    bool hasSubMeshAnims = false;
    // The definition was read (Load or ReadTree succeeded): bridges can be built of it.
    bool loaded = false;

private:
    void ReadKeyword(const ParconNode& list);
    void ReadSize(const ParconNode& list);
    void ReadSubMesh(const ParconNode& list);
    void Finish();
};
