// Model layers: translucent shells drawn over a skeletal object's model (the model's triangles
// pushed out along their normals, coloured, with a scrolling texture, fading in and out) that
// show states such as hits, shields or invisibility. Objects take layers by name; the global
// library holds the definitions read from layer files (script function AddLayers).
//
// Layer file (Parcon, optional): (dist d) (color r g b a) (addU u) (addV v) (texture name)
// (modelAlpha a) (level n) (timeStart s) (timeStop s) (onAttached 0|1) (state NAME ...), with
// the state names REMOVE_ON_DIE and FORCE_ALPHA (any case). A missing layer file gives the
// defaults. The library owns its definitions for the whole run; objects point into it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/Draw.h"
#include "core/math/Matrix.h"

struct TextureEntry;

// The model a layer is drawn over: it builds its shell vertices (its vertices under the world
// matrix, pushed out by a distance along their normals, in one colour, texture coordinates
// shifted) block by block, one block per cached sub-mesh.
class LayerShellModel {
public:
    struct Block {
        const PrimVertex* vertices = nullptr;
        int vertexCount = 0;
        const std::uint16_t* indices = nullptr;
        int triangleCount = 0;
    };

    virtual ~LayerShellModel() = default;
    virtual void BuildShellVertices(const Matrix43& world, float distance, std::uint32_t colour, float shiftU,
                                    float shiftV) = 0;
    virtual int ShellBlockCount() const = 0;
    virtual Block ShellBlock(int i) const = 0;
};

class ModelLayer {
public:
    enum : std::uint8_t { kRemoveOnDie = 1, kForceAlpha = 2 };

    ModelLayer() = default;
    ~ModelLayer();
    ModelLayer(const ModelLayer&) = delete;
    ModelLayer& operator=(const ModelLayer&) = delete;

    // Releases what the definition held, stores the path and its name, and reads the file; false
    // for a null path or a missing (or refused) file, which leave the defaults.
    bool Read(const char* path);
    bool HasFlag(std::uint8_t bits) const { return (flags & bits) != 0; }
    // Draws the layer over the model: its texture on stage 0, culling on, the shell blocks
    // through the shared vertex buffer; the blend and cull states are put back afterwards.
    void Render(LayerShellModel& model, const Matrix43& world, float age, float alphaFactor) const;
    // The layer colour for an alpha factor: alpha x factor (truncated, 8 bits); a negative factor
    // keeps the colour.
    std::uint32_t ColourFor(float alphaFactor) const;

    std::string path;
    std::string name;
    float dist = 1.0f;
    std::uint32_t colour = 0x33FFFFFFu;
    float addU = 0.2f;
    float addV = 0.2f;
    TextureEntry* texture = nullptr;
    float modelAlpha = 1.0f;
    std::int32_t level = 0;
    float timeStart = 0.0f;
    float timeStop = 0.0f;
    bool onAttached = true;
    std::uint8_t flags = 0;

private:
    void Release();
};

// "REMOVE_ON_DIE" 1, "FORCE_ALPHA" 2 (any case); 0 for anything else and for null.
std::uint8_t ModelLayerFlagFromName(const char* name);

class ModelLayerLibrary {
public:
    // Adds the definition of that path unless one of that path (any case) exists; a definition
    // whose file is missing is added with the defaults.
    void Add(const std::string& path);
    // Reads a layer list file (directory + list file): every leaf after the first element of every
    // top-level list names a layer file relative to the directory. A list that is missing or
    // damaged is the definition parser's error, one outside the game and save directories an
    // Exception naming it; a damaged layer file is the parser's error too. Every layer file is
    // read before any is added, so on an error the library stays as it was.
    void LoadFile(const char* directory, const char* listFile);
    // A definition of that name (any case), or null.
    const ModelLayer* Find(const char* name) const;
    void Clear();
    int Count() const { return static_cast<int>(byPath_.size()); }

private:
    bool Has(const std::string& path) const;
    std::vector<std::unique_ptr<ModelLayer>>::const_iterator LowerByPath(const std::string& path) const;
    static std::unique_ptr<ModelLayer> ReadLayer(const std::string& path);
    // Adds a layer read aside, unless one of its path is there.
    void Insert(std::unique_ptr<ModelLayer> layer);

    std::vector<std::unique_ptr<ModelLayer>> byPath_; // owns; sorted by path
    std::vector<ModelLayer*> byName_;                 // sorted by name
};

// The one library of the run (made on first use).
ModelLayerLibrary& ModelLayers();
