/*
 * Reads shell definitions from layer files, keeps them in a library and draws a chosen one over a
 * model. Add and LoadFile both go through ReadLayer, which gives a layer even when its file is
 * missing, and Insert, which refuses a path already held. The library keeps two sorted vectors:
 * the one by path owns the layers, the one by name points into it, so they must change together.
 * Rendering uses the shared device, vertex buffer and render state word, and sets the blend and
 * cull states back at the end.
 */
#include "scene/ModelLayer.h"

#include <algorithm>
#include <cstring>

#include "core/base/Exception.h"
#include "core/engine/Display.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "scene/DefinitionFile.h"

namespace {

// A null first argument compares as false, so a list without a name matches no key in Read.
bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

} // namespace

// ---------------------------------------------------------------- ModelLayer

ModelLayer::~ModelLayer() { Release(); }

void ModelLayer::Release()
{
    if (texture) textureRegistry.Release(texture);
    texture = nullptr;
    path.clear();
    name.clear();
}

// The path passed in must not point into this layer's own path string, because Release clears that
// before the new one is stored.
bool ModelLayer::Read(const char* file)
{
    if (!file) return false;
    Release();
    path = file;
    name = PathFileName(file, false);
    // Keys that match nothing are ignored, and a field whose key is absent keeps its value. State
    // names are combined with OR, so several may follow one key, and an unknown name adds 0.
    return ReadDefinitionLists(file, false, "Layer file", [this](const ParconNode& item) {
        const char* key = item.Name();
        ParconCursor c(&item, 0);
        if (Is(key, "dist")) {
            dist = c.NextFloat();
        } else if (Is(key, "color")) {
            // Separate declarations run in order, so the four values follow the file. As direct
            // arguments of PackColor the calls could run in any order and mix up the channels.
            const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
            colour = PackColor(r, g, b, a);
        } else if (Is(key, "addU")) {
            addU = c.NextFloat();
        } else if (Is(key, "addV")) {
            addV = c.NextFloat();
        } else if (Is(key, "texture")) {
            const char* textureName = c.NextString();
            // A second texture entry replaces the first, whose registry reference has to be given
            // back before the pointer is overwritten.
            if (texture) textureRegistry.Release(texture);
            texture = textureRegistry.Acquire(0, textureName ? textureName : "");
            LoadPendingRegistryTextures();
        } else if (Is(key, "modelAlpha")) {
            modelAlpha = c.NextFloat();
        } else if (Is(key, "level")) {
            level = c.NextInt();
        } else if (Is(key, "timeStart")) {
            timeStart = c.NextFloat();
        } else if (Is(key, "timeStop")) {
            timeStop = c.NextFloat();
        } else if (Is(key, "onAttached")) {
            onAttached = c.NextInt() != 0;
        } else if (Is(key, "state")) {
            while (c.NextIsLeaf()) flags |= ModelLayerFlagFromName(c.NextString());
        }
    });
}

std::uint32_t ModelLayer::ColourFor(float alphaFactor) const
{
    if (alphaFactor < 0.0f) return colour;
    // With the default colour 0x33FFFFFF and factor 0.5, alpha 51 gives 25.5, cut to 25, so the
    // result is 0x19FFFFFF. The mask wraps and does not clamp: the product must stay at or below
    // 255 for a larger factor to mean more alpha.
    const auto a = static_cast<std::uint32_t>(alphaFactor * static_cast<float>(colour >> 24)) & 0xFFu;
    return (a << 24) | (colour & 0x00FFFFFFu);
}

void ModelLayer::Render(LayerShellModel& model, const Matrix43& world, float age, float alphaFactor) const
{
    RDevice* device = renderDevice;
    if (!device || !primVertexBuffer) return;
    device->SetTexture(0, texture ? texture->handle : 0);
    // The shell vertices already have the world matrix applied when they are built, so the device
    // gets a default matrix; setting world here would transform them twice.
    device->SetWorld(Matrix43());
    model.BuildShellVertices(world, dist, ColourFor(alphaFactor), age * addU, age * addV);
    // Taken before the state text is applied, since this is the word the last call restores from.
    const std::uint32_t remembered = renderStateWord;
    ApplyRenderStateText("cm1");
    for (int b = 0; b < model.ShellBlockCount(); ++b) {
        const LayerShellModel::Block block = model.ShellBlock(b);
        if (!block.vertices || block.vertexCount <= 0 || block.triangleCount <= 0) continue;
        std::uint32_t first = 0;
        void* target =
            device->LockVertexBuffer(primVertexBuffer, &first, static_cast<std::uint32_t>(block.vertexCount));
        // A failed lock skips only this block. Leaving the function here would also skip the
        // restoring of the states below.
        if (!target) continue;
        std::memcpy(target, block.vertices, static_cast<std::size_t>(block.vertexCount) * sizeof(PrimVertex));
        device->UnlockVertexBuffer(primVertexBuffer);
        // The lock sets first to where this block's vertices begin in the shared buffer. The last
        // argument counts indices, not triangles: 12 triangles give 36.
        device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first,
                                       static_cast<std::uint32_t>(block.vertexCount), block.indices,
                                       static_cast<std::uint32_t>(block.triangleCount) * 3);
    }
    // Back to the blend and cull states the caller had (only what differs is sent).
    ApplyMaterialFlags(static_cast<const MaterialStateSource*>(nullptr), remembered, false, nullptr);
}

std::uint8_t ModelLayerFlagFromName(const char* name)
{
    if (!name) return 0;
    if (EqualNoCase(name, "REMOVE_ON_DIE")) return ModelLayer::kRemoveOnDie;
    if (EqualNoCase(name, "FORCE_ALPHA")) return ModelLayer::kForceAlpha;
    return 0;
}

// ---------------------------------------------------------------- library

bool ModelLayerLibrary::Has(const std::string& layerPath) const
{
    const auto at = LowerByPath(layerPath);
    // The search returns the first entry not below the path, which may be a different, later one,
    // so equality is checked as well.
    return at != byPath_.end() && EqualNoCase((*at)->path.c_str(), layerPath.c_str());
}

std::vector<std::unique_ptr<ModelLayer>>::const_iterator ModelLayerLibrary::LowerByPath(const std::string& path) const
{
    // The vector must stay sorted by this same case-insensitive comparison; Insert uses this
    // search for its position, which keeps it so.
    return std::lower_bound(byPath_.begin(), byPath_.end(), path, [](const auto& l, const std::string& p) {
        return CompareNoCase(l->path.c_str(), p.c_str()) < 0;
    });
}

std::unique_ptr<ModelLayer> ModelLayerLibrary::ReadLayer(const std::string& layerPath)
{
    auto layer = std::make_unique<ModelLayer>();
    if (!layer->Read(layerPath.c_str())) {
        // Read returned false, so path and name are set here; the layer with default settings can
        // then still be found under both.
        layer->path = layerPath;
        layer->name = PathFileName(layerPath, false);
    }
    return layer;
}

void ModelLayerLibrary::Insert(std::unique_ptr<ModelLayer> layer)
{
    // Checked again here because LoadFile tests paths before it inserts anything: a list naming
    // one file twice reads it twice, and the second copy is dropped at this point.
    if (Has(layer->path)) return;
    ModelLayer* raw = layer.get();
    byPath_.insert(LowerByPath(raw->path), std::move(layer));
    // The upper bound puts a layer after those of the same name, so Find, which takes the lower
    // bound, returns the one added first.
    const auto named =
        std::upper_bound(byName_.begin(), byName_.end(), raw->name, [](const std::string& n, const ModelLayer* l) {
            return CompareNoCase(n.c_str(), l->name.c_str()) < 0;
        });
    byName_.insert(named, raw);
}

void ModelLayerLibrary::Add(const std::string& layerPath)
{
    if (!Has(layerPath)) Insert(ReadLayer(layerPath));
}

void ModelLayerLibrary::LoadFile(const char* directory, const char* listFile)
{
    const std::string dir = directory ? directory : "";
    // The parts are joined without a separator, so a directory that is not empty has to end with
    // one.
    const std::string list = dir + (listFile ? listFile : "");
    // Every layer file is read before the library changes: one that fails leaves it as it was.
    std::vector<std::unique_ptr<ModelLayer>> read;
    // A list outside the game and save directories, missing, damaged or of no entry raises here.
    ReadDefinitionEntries(list.c_str(), "Layer list", [&](const ParconNode& item) {
        for (std::size_t k = 1; k < item.Count(); ++k) {
            const ParconNode* leaf = item.At(k);
            if (!leaf->IsLeaf() || !leaf->Text()) continue;
            const std::string path = dir + leaf->Text();
            if (!Has(path)) read.push_back(ReadLayer(path));
        }
    });
    for (auto& layer : read) Insert(std::move(layer));
}

const ModelLayer* ModelLayerLibrary::Find(const char* layerName) const
{
    if (!layerName) return nullptr;
    const auto at = std::lower_bound(byName_.begin(), byName_.end(), layerName, [](const ModelLayer* l, const char* n) {
        return CompareNoCase(l->name.c_str(), n) < 0;
    });
    return at != byName_.end() && EqualNoCase((*at)->name.c_str(), layerName) ? *at : nullptr;
}

void ModelLayerLibrary::Clear()
{
    // The plain pointers go before the layers they point to. Pointers handed out earlier by Find
    // are invalid after this call.
    byName_.clear();
    byPath_.clear();
}

ModelLayerLibrary& ModelLayers()
{
    static ModelLayerLibrary library;
    return library;
}
