// Extended-model definitions: a file of variants, each naming an MDL2 mesh with a weight, a size
// range, placement rules on the location grid, vertical motion, lighting and shadow options,
// texture animations, texture sets, frame animations and area triggers. One definition serves
// many placed models that each look a little different: a model is built from a variant chosen
// by weight (ExtModelDef::CreateModel) or from a variant index (a location file's entry).
//
// Definitions are loaded once per file name into a global cache (ExtModelDefCache) and counted
// by the models configured from them; the last model that gives its use back deletes the
// definition.
//
// File (Parcon): root lists (mdl <keyword lists>), one per variant; unknown keywords are skipped.
// A variant without a model file, with a probability below 1, an inverted size partition or a
// size not above 0 is dropped. A missing definition file is the definition parser's fatal error;
// a path outside the game and save directories, a file that cannot be read whole (cut short,
// ended early by a stray bracket) and one that holds no entry at all raise the file fault naming
// it (Load), and nothing of the file is cached.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/AreaTrigger.h"
#include "scene/MdlFrameAnim.h"
#include "scene/MdlTextureSet.h"
#include "scene/TextureAnim.h"

class EXTENDED_MODEL;
class MdlMeshInstance;
class ParconNode;
class SceneLocation;

class ExtModelVariant {
public:
    enum : std::uint8_t { kFillNone = 0, kFillCircle = 1, kFillModel = 2 };
    enum : std::uint8_t { kPlaceMain = 1, kPlaceMidle = 2, kPlaceEdge = 4, kPlaceAll = 7 };

    ExtModelVariant() = default;
    ExtModelVariant(const ExtModelVariant&) = delete;
    ExtModelVariant& operator=(const ExtModelVariant&) = delete;

    void SetModelFile(const char* name);
    // Loads the model file into the instance, scales it by a size drawn from the partition and
    // turns it at random when changeDir is set.
    void ApplySize(MdlMeshInstance& instance) const;
    // Inserts a frame animation by name (beside one of the same name).
    void AddFrameAnim(std::unique_ptr<MdlFrameAnim> anim);
    // Applies one keyword list of an "mdl" list.
    void ReadKeyword(const ParconNode& list, const SceneLocation* location);

    float size = 12.0f;
    std::int16_t partitionMin = 100;
    std::int16_t partitionMax = 100;
    bool changeDir = false;
    std::int32_t probability = 100;
    std::optional<std::string> modelFile;
    std::uint8_t fillType = kFillNone;
    float fillValue = 0.0f;
    bool transparent = false;
    bool clearPath = true;
    std::uint8_t placeOnVertex = kPlaceAll;
    std::uint8_t maxForceAlpha = 0;
    bool shadowFromBox = false;
    bool lightDir = false;
    std::optional<std::string> mapTexture;
    std::uint32_t mapColour = 0;
    bool autoSize = false;
    float vSpeedMin = 0.0f, vSpeedMax = 0.0f;
    float vDistMin = 0.0f, vDistMax = 0.0f;
    std::int32_t vMoveType = 0;
    bool collide = false;
    float shadowTolerance = 0.0f;
    MeshTextureAnims textureAnims;
    bool hasTextureAnims = false;
    MdlTextureSetList textureSets;
    std::optional<std::string> activeTextureSet;
    std::vector<std::unique_ptr<MdlFrameAnim>> frameAnims; // sorted by name
    std::vector<std::unique_ptr<AreaTrigger>> triggers;
    bool controlPath = false;
    std::uint32_t pathTypeMask = 0x200;
    bool placeWherever = false;
    bool dynamicShadow = false;
    bool removeOutOfTrn = true;

private:
    void ReadSubMesh(const ParconNode& list);
};

class ExtModelDef {
public:
    ExtModelDef() = default;
    ExtModelDef(const ExtModelDef&) = delete;
    ExtModelDef& operator=(const ExtModelDef&) = delete;

    void Load(const char* fileName, const SceneLocation* location);
    // Reads a definition from a parsed tree (name: the cache key).
    void ReadTree(const ParconNode& root, const char* fileName, const SceneLocation* location);
    // Keeps the variant when it is usable (see the header comment).
    void AddVariant(std::unique_ptr<ExtModelVariant> variant);
    // A new model of a variant chosen by weight, configured, with one use of the definition; null
    // when no variant can be chosen.
    std::unique_ptr<EXTENDED_MODEL> CreateModel(SceneLocation* location);
    void ApplyVariant(EXTENDED_MODEL& model, const ExtModelVariant& variant);
    void RerollVariant(EXTENDED_MODEL& model);
    // The variant of that index (another one chosen by weight for an index out of range).
    void SetVariant(EXTENDED_MODEL& model, int index);
    int VariantIndex(const ExtModelVariant* variant) const;
    // A variant chosen by weight, or null.
    const ExtModelVariant* ChooseVariant() const;
    void Clear();

    std::vector<std::unique_ptr<ExtModelVariant>> variants;
    std::int32_t totalWeight = 0;
    std::int32_t useCount = 0;
    std::string name;

private:
    // Gives the model one use of this definition unless it holds one already.
    void TakeUse(EXTENDED_MODEL& model);
};

class ExtModelDefCache {
public:
    // The cached definition of that name (case-insensitive), loaded with the location on first
    // use; the use count is not changed. Null for a null name.
    static ExtModelDef* GetOrLoad(const char* fileName, const SceneLocation* location);
    // One use less; at 0 the definition is deleted.
    static void Remove(ExtModelDef* definition);
    static void Clear();
    static int Count();
};
