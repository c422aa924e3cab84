// Reading a location: the ".trn" text with its ".col" colours, ".area" walk area and ".dyn"
// game objects.
//
// The ".trn" file is parsed whole and checked (LocationFileCheck.h) before anything of the
// location changes, so a file that is missing, cut short, damaged or describes no usable grid
// leaves the location as it was. What only the objects' readers find (a value missing in an
// object's class properties) raises their error after the location was cleared; the location
// is cleared again before the error goes on, so no half-read location survives.
//
// The ".col" file is consumed in the order the lines meet its parts; a part that does not fit
// (the file ends early, a block is refused) ends its use: what follows computes its lighting.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/base/Exception.h"
#include "core/engine/Display.h"
#include "core/engine/GameHooks.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileUtil.h"
#include "core/io/Stream.h"
#include "core/script/EngineBusy.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "location/LocationFileCheck.h"
#include "location/LocationHost.h"
#include "location/LocationPath.h"
#include "scene/Area.h"
#include "scene/BaseObject.h"
#include "scene/BridgeModel.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"
#include "scene/ScriptEventHandler.h"

namespace {

std::int8_t Byte(int v) { return static_cast<std::int8_t>(v); }

} // namespace

// The state of one read: the work lists and the ".col" stream.
struct LocationReader {
    Location& loc;
    bool forced;
    const SceneStateLookup* sceneStates;
    std::unique_ptr<FileStream> col;
    std::vector<std::unique_ptr<SceneObject>> owned; // objects read, until they join the location
    std::vector<SceneObject*> objectsRead;
    std::vector<BASE_OBJECT*> devObjectsRead;
    std::vector<std::unique_ptr<Bridge>> bridgesRead; // until they join the location
    int maxObjectVertex = 3;
    int maxObjectOver = 4;
    bool smokeSet = false;
    bool gridMade = false; // a second "size" line would clear what was read after the first one
    // The vertices of a run of "vert" lines, whose nodes and cells are refreshed when the run
    // ends: once each, instead of once for each vertex around them (four times a cell).
    std::vector<int> pendingVertices{};
    void RefreshPendingVertices()
    {
        if (!pendingVertices.empty()) loc.RefreshCellsAroundVertices(pendingVertices);
        pendingVertices.clear();
    }

    // The ".col" stream while it is usable: a read past its end ends its use.
    Stream* Colours()
    {
        if (col && col->State() != kStreamOk) col.reset();
        return col.get();
    }

    void Element(const ParconNode& list);
    void Header(const char* key, ParconCursor& c, const ParconNode& list, bool* handled);
    void Grid(const char* key, ParconCursor& c, const ParconNode& list);
    void Vert(ParconCursor& c);
    void Rect(ParconCursor& c);
    void ComputeNormals();
    void Obj(const ParconNode& list);
    void Group(ParconCursor& c);
    void Portal(ParconCursor& c);
    void OVert(ParconCursor& c);
    SceneObject* ObjectRead(int id) const;
    Bridge* BridgeRead(int id) const;
    void DropBridge(Bridge* bridge);
};

SceneObject* LocationReader::ObjectRead(int id) const
{
    if (id < 1) return nullptr;
    for (SceneObject* o : objectsRead)
        if (o->id == id) return o;
    return nullptr;
}

Bridge* LocationReader::BridgeRead(int id) const
{
    if (id < 1) return nullptr;
    for (const auto& b : bridgesRead)
        if (b->id == id) return b.get();
    return nullptr;
}

void LocationReader::DropBridge(Bridge* bridge)
{
    for (auto& cell : loc.grid.cells)
        if (cell->bridge == bridge) {
            cell->bridge = nullptr;
            cell->bridgePartKind = 0;
        }
    for (HalfGridNode& node : loc.grid.gridNodes)
        if (node.bridge == bridge) node.bridge = nullptr;
    auto it =
        std::find_if(bridgesRead.begin(), bridgesRead.end(), [bridge](const auto& b) { return b.get() == bridge; });
    if (it == bridgesRead.end()) return;
    (*it)->ForgetParts();
    bridgesRead.erase(it);
}

void LocationReader::Element(const ParconNode& list)
{
    if (!list.IsList()) return;
    const char* key = list.Name();
    if (!key) return;
    if (std::strcmp(key, "vert") != 0) RefreshPendingVertices();
    ParconCursor c(&list, 0);
    bool handled = false;
    Header(key, c, list, &handled);
    if (!handled && !forced) Grid(key, c, list);
}

void LocationReader::Header(const char* key, ParconCursor& c, const ParconNode& /*list*/, bool* handled)
{
    *handled = true;
    if (std::strcmp(key, "size") == 0) {
        int w = c.NextInt();
        int h = c.NextInt();
        const float size = c.NextFloat();
        const float factor = c.NextFloat();
        if (forced) {
            if (loc.forcedW_ > 0) w = loc.forcedW_;
            if (loc.forcedH_ > 0) h = loc.forcedH_;
        }
        if (w >= 1 && h >= 1 && !gridMade) {
            gridMade = true;
            loc.CreateGrid(w, h, size, size, factor);
        }
    } else if (std::strcmp(key, "txr") == 0) {
        const char* name = c.NextString();
        int codes[4];
        for (int& k : codes) k = Byte(c.NextInt());
        int weight = 100;
        if (c.HasNext()) {
            const int low = c.NextInt() & 0xFF;
            weight = low >= 128 ? 0 : low;
        }
        if (name) loc.AddTexture(name, codes[0], codes[1], codes[2], codes[3], weight);
    } else if (std::strcmp(key, "grTxr") == 0) {
        const int n = Byte(c.NextInt());
        const char* textKey = c.NextString();
        const bool active = c.HasNext() && c.NextInt() != 0;
        const char* text = textKey ? localStrings.Get(textKey, false) : nullptr;
        if (TextureGroup* group = loc.SetGroupTexture(text, n - 1, false))
            group->key = textKey ? std::optional<std::string>(textKey) : std::nullopt;
        if (active) loc.SetActiveGroupTexture(n - 1);
    } else if (std::strcmp(key, "groundType") == 0) {
        const int code = c.NextInt();
        const char* kindName = c.NextString();
        GroundTypeEntry* e = loc.GetGroundTypeEntry(code);
        e->kind = GroundTypeFromName(kindName);
        char textKey[32];
        std::snprintf(textKey, sizeof textKey, "trnType.%.2d", code);
        const char* text = localStrings.Get(textKey, true);
        e->text = text ? std::optional<std::string>(text) : std::nullopt;
    } else if (std::strcmp(key, "randomTextures") == 0) {
        int code = -1;
        if (c.HasNext()) {
            code = c.NextInt();
            loc.activeGroup = (code - 1) / 10;
            loc.activeCodeBase = loc.activeGroup * 10;
        }
        loc.SetAllVertexValues(code, true);
    } else if (std::strcmp(key, "mdl") == 0) {
        const char* file = c.NextString();
        int v[6];
        for (int& x : v) x = c.NextInt();
        const int groundMode = c.HasNext() ? c.NextInt() : 0;
        const int patternKind = c.HasNext() ? (c.NextInt() != 0 ? 1 : 0) : 0;
        const char* map = c.HasNext() ? c.NextString() : nullptr;
        if (map && !*map) map = nullptr;
        loc.AddCellModelEntry(file ? file : "", v[0], v[1], v[2], v[3], v[4], v[5], groundMode, patternKind, map);
    } else if (std::strcmp(key, "waterTxr") == 0) {
        const char* name = c.NextString();
        if (name && static_cast<int>(loc.waterTextures.size()) < Location::kMaxWaterTextures)
            loc.waterTextures.push_back(textureRegistry.Acquire(0, name));
    } else if (std::strcmp(key, "name") == 0) {
        loc.SetName(c.NextString());
    } else if (std::strcmp(key, "bio") == 0) {
        loc.SetBiomeName(c.NextString());
    } else if (std::strcmp(key, "highScarp") == 0) {
        loc.highScarp = c.NextInt();
    } else if (std::strcmp(key, "mapEdgeTxr") == 0 || std::strcmp(key, "mapCornerTxr") == 0 ||
               std::strcmp(key, "mapWaterTxr") == 0) {
        TextureEntry** slot =
            key[3] == 'E' ? &loc.mapEdgeTexture : (key[3] == 'C' ? &loc.mapCornerTexture : &loc.mapWaterTexture);
        const char* name = c.NextString();
        if (*slot) textureRegistry.Release(*slot);
        *slot = name ? textureRegistry.Acquire(0, name) : nullptr;
    } else if (std::strcmp(key, "music") == 0) {
        loc.SetMusicName(c.NextString());
    } else if (std::strcmp(key, "persistent") == 0) {
        loc.persistent = c.NextInt() != 0;
    } else if (std::strcmp(key, "available") == 0) {
        loc.available = c.NextInt() != 0;
    } else if (std::strcmp(key, "fog") == 0) {
        const int start = c.NextInt();
        const int end = c.NextInt();
        if (end != 0) loc.SetFog(start, end);
    } else if (std::strcmp(key, "bkgColor") == 0) {
        const int r = c.NextInt(), g = c.NextInt(), b = c.NextInt(), a = c.NextInt();
        loc.environment.bkgColor =
            (static_cast<std::uint32_t>(a) << 24) | ((static_cast<std::uint32_t>(r) & 255u) << 16) |
            ((static_cast<std::uint32_t>(g) & 255u) << 8) | (static_cast<std::uint32_t>(b) & 255u);
    } else if (std::strcmp(key, "lightColor") == 0) {
        const int r = c.NextInt(), g = c.NextInt(), b = c.NextInt();
        loc.SetLightColor(0xFF000000u | ((static_cast<std::uint32_t>(r) & 255u) << 16) |
                          ((static_cast<std::uint32_t>(g) & 255u) << 8) | (static_cast<std::uint32_t>(b) & 255u));
    } else if (std::strcmp(key, "waterColor") == 0) {
        const int r = c.NextInt(), g = c.NextInt(), b = c.NextInt();
        loc.environment.SetWaterColor(r, g, b);
    } else if (std::strcmp(key, "smokeColor") == 0) {
        const int r = c.NextInt(), g = c.NextInt(), b = c.NextInt();
        loc.environment.SetSmokeColor(r, g, b);
        smokeSet = true;
    } else if (std::strcmp(key, "standardCamRxPoxY") == 0) {
        const float rx = c.NextFloat();
        const float height = c.NextFloat();
        if (std::isfinite(rx) && std::isfinite(height)) {
            loc.camera.standardRx = rx;
            loc.camera.standardHeight = height;
        }
    } else {
        *handled = false;
    }
}

void LocationReader::Grid(const char* key, ParconCursor& c, const ParconNode& list)
{
    if (std::strcmp(key, "vert") == 0) {
        Vert(c);
    } else if (std::strcmp(key, "rect") == 0) {
        Rect(c);
    } else if (std::strcmp(key, "computeNormals") == 0) {
        ComputeNormals();
    } else if (std::strcmp(key, "setWaterWavesGenerators") == 0) {
        loc.RebuildShoreWaves();
    } else if (std::strcmp(key, "cam") == 0) {
        Vector3 p, d;
        p.x = c.NextFloat();
        p.y = c.NextFloat();
        p.z = c.NextFloat();
        d.x = c.NextFloat();
        d.y = c.NextFloat();
        d.z = c.NextFloat();
        const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(d.x) &&
                            std::isfinite(d.y) && std::isfinite(d.z);
        if (finite) {
            loc.camera.SetPosDir(p, d);
            loc.fileCamera = std::make_pair(p, d);
        }
    } else if (std::strcmp(key, "obj") == 0) {
        Obj(list);
    } else if (std::strcmp(key, "gr") == 0) {
        Group(c);
    } else if (std::strcmp(key, "portal") == 0) {
        Portal(c);
    } else if (std::strcmp(key, "MAX_OBJECT_VERTEX") == 0) {
        maxObjectVertex = c.NextInt();
    } else if (std::strcmp(key, "MAX_OBJECT_OVER") == 0) {
        maxObjectOver = c.NextInt();
    } else if (std::strcmp(key, "oVert") == 0) {
        OVert(c);
    } else if (std::strcmp(key, "brid") == 0) {
        if (Bridge* bridge = loc.ReadBridgeEntry(list, objectsRead)) bridgesRead.emplace_back(bridge);
    } else if (std::strcmp(key, "FORCE_ALPHA_LO") == 0) {
        loc.forceAlphaLo = static_cast<std::uint8_t>(c.NextInt());
    } else if (std::strcmp(key, "FORCE_ALPHA_HI") == 0) {
        loc.forceAlphaHi = static_cast<std::uint8_t>(c.NextInt());
    } else if (std::strcmp(key, "FORCE_ALPHA_VHI") == 0) {
        loc.forceAlphaVhi = static_cast<std::uint8_t>(c.NextInt());
    }
    // Unknown keywords are passed over.
}

void LocationReader::Vert(ParconCursor& c)
{
    const int index = c.NextInt();
    const int code = c.NextInt();
    const int forcedCode = c.NextInt();
    const float base = c.NextFloat();
    const int level = c.NextInt();
    const int subStep = c.NextInt();
    const bool hasKey = c.HasNext();
    const int extra = hasKey ? c.NextInt() : 0;
    LocationVertex* v = loc.grid.Vertex(index);
    if (!v) return;
    v->terrainCode = code;
    v->forcedCode = forcedCode;
    // A height that is not a finite number would poison every box and ray over it.
    v->basePosition.y = std::isfinite(base) && std::fabs(base) < 1.0e7f ? base : 0.0f;
    v->level = Byte(level);
    v->subStep = Byte(subStep);
    if (hasKey) v->extra = Byte(extra);
    v->UpdatePosition();
    // Nothing placed on the grid yet follows its nodes: the refresh can wait for the run's end.
    if (objectsRead.empty() && bridgesRead.empty())
        pendingVertices.push_back(index);
    else
        loc.RefreshCellsAroundVertex(index, false);
}

void LocationReader::Rect(ParconCursor& c)
{
    int v[15];
    for (int& x : v) x = c.NextInt();
    LocationCell* cell = loc.grid.Cell(v[0]);
    if (!cell) return;
    for (int layer = 0; layer < 4; ++layer) {
        const int index = v[1 + 2 * layer];
        const int orientation = v[2 + 2 * layer];
        TerrainTexture* t = index >= 0 && index < static_cast<int>(loc.textures.size())
                                ? loc.textures[static_cast<std::size_t>(index)].get()
                                : nullptr;
        cell->layerEntry[layer] = t;
        cell->layerTexture[layer] = t ? t->texture : nullptr;
        if (t) cell->SetLayerUV(layer, orientation);
        cell->layerOrientation[layer] = static_cast<std::uint8_t>(orientation);
    }
    const int modelIndex = v[9];
    if (modelIndex >= 0 && modelIndex < static_cast<int>(loc.cellModels.size()))
        cell->SetModel(loc.cellModels[static_cast<std::size_t>(modelIndex)].get(), v[10] & 3, false);
    cell->waterDepth = Byte(v[11]);
    cell->waterLevel = Byte(v[12]);
    cell->UpdateWaterSurface();
    cell->MarkDirty();
    cell->bridge = BridgeRead(v[14]);
    cell->bridgePartKind = cell->bridge ? Byte(v[13]) : 0;
    if (cell->model) {
        if (Stream* s = Colours()) {
            cell->model->FreeLighting();
            const bool taken = cell->model->ReadLighting(s);
            if (!taken || col->State() != kStreamOk) cell->model->ComputeLighting(false);
        }
    }
}

void LocationReader::ComputeNormals()
{
    for (LocationVertex& v : loc.grid.vertices) v.ComputeNormal();
    Stream* s = Colours();
    if (!s) return;
    const std::int64_t needed = static_cast<std::int64_t>(loc.grid.vertices.size()) * 4;
    if (s->Remaining() < needed) {
        // Too short for the vertex colours: the computed colours stay and the file is not used.
        col.reset();
        return;
    }
    for (LocationVertex& v : loc.grid.vertices) v.colour = s->ReadU32();
}

void LocationReader::Obj(const ParconNode& list)
{
    const std::size_t devBefore = devObjectsRead.size();
    std::unique_ptr<SceneObject> object =
        loc.ReadObjectEntry(list, Colours(), objectsRead, devObjectsRead, sceneStates);
    if (!object) return;
    object->UpdateBounds();
    const bool outside = object->boxMin.x > loc.grid.boundsMax.x || object->boxMax.x < loc.grid.boundsMin.x ||
                         object->boxMin.z > loc.grid.boundsMax.z || object->boxMax.z < loc.grid.boundsMin.z;
    if (object->ShouldRemoveOutOfTerrain() && outside) {
        // Wholly outside the terrain: the object goes, and with it what it put on the lists.
        objectsRead.erase(std::remove(objectsRead.begin(), objectsRead.end(), object.get()), objectsRead.end());
        devObjectsRead.resize(devBefore);
        loc.UnlinkSceneObjectFromClusters(object.get());
        loc.UnlinkSceneObjectFromCells(object.get());
        object->Detach();
        return;
    }
    owned.push_back(std::move(object));
}

void LocationReader::Group(ParconCursor& c)
{
    std::vector<SceneObject*> members;
    while (c.HasNext()) {
        if (SceneObject* o = ObjectRead(c.NextInt())) members.push_back(o);
    }
    if (members.empty()) return;
    auto* group = new ObjectGroup;
    for (SceneObject* o : members) group->Add(o);
    if (group->Count() == 0) delete group;
}

// The portal: the group of the object read with that id (none when it has no group).
void LocationReader::Portal(ParconCursor& c)
{
    if (SceneObject* o = ObjectRead(c.NextInt())) loc.SetPortalGroup(o->group);
}

void LocationReader::OVert(ParconCursor& c)
{
    const int index = c.NextInt();
    HalfGridNode* node = loc.grid.Node(index);
    // A node holds an object in one slot of each kind: removing the object clears that one slot,
    // so a second copy from a damaged file would be left pointing at a deleted object.
    auto once = [](SceneObject* const* slots, int count, SceneObject* o) {
        return o && std::find(slots, slots + count, o) == slots + count ? o : nullptr;
    };
    for (int k = 0; k < maxObjectVertex; ++k) {
        SceneObject* o = ObjectRead(c.NextInt());
        if (node && k < HalfGridNode::kAnchorSlots) node->anchor[k] = once(node->anchor, k, o);
    }
    for (int k = 0; k < maxObjectOver; ++k) {
        SceneObject* o = ObjectRead(c.NextInt());
        if (node && k < HalfGridNode::kCoverSlots) node->cover[k] = once(node->cover, k, o);
    }
    Bridge* bridge = BridgeRead(c.NextInt());
    if (!node) return;
    node->bridge = bridge;
    if (!bridge) return;
    // A bridge whose deck does not lie over its anchor node was not saved from this grid.
    // (The deck's box was computed when its "obj" line was read.)
    const SceneObject* d = bridge->deck;
    const bool over = d && node->position.x >= d->boxMin.x && node->position.x <= d->boxMax.x &&
                      node->position.z >= d->boxMin.z && node->position.z <= d->boxMax.z;
    if (!over) DropBridge(bridge);
}

// ------------------------------------------------------------------ Location::Load

void Location::Load(const char* path, int forcedW, int forcedH, const LocationSavedState* state,
                    const SceneStateLookup* sceneStates)
{
    // A save killed after it had decided on its files is finished before they are read, so the
    // text and its companions are always of one save.
    if (path && IsLocationPathInside(path)) FinishInterruptedFileSet((LocationStemOf(path) + ".trn").c_str());
    Parcon parcon, objectList;
    std::string why;
    // Refused before anything has changed: the text, and the object list unless a saved state
    // gives the game objects.
    if (!ReadLocationFile(path, forcedW, forcedH, parcon, &why)) FatalError("%s", why.c_str());
    if (!state && !ReadObjectListFile((LocationStemOf(path) + ".dyn").c_str(), objectList, &why))
        FatalError("%s", why.c_str());
    LoadTree(parcon.Root(), objectList.Root(), path, forcedW, forcedH, state, sceneStates);
    // What the file placed is taken now, at the first load of the run, before play or a script's
    // save can change the file (the developer's save in place writes it back).
    PlacedList();
}

void Location::LoadFromText(const std::string& text, const char* path, int forcedW, int forcedH)
{
    Parcon parcon, objectList;
    parcon.ParseMemory(text.data(), text.size(), path);
    std::string why;
    if (!CheckLocationText(parcon, path, forcedW, forcedH, &why)) FatalError("%s", why.c_str());
    if (!ReadObjectListFile((LocationStemOf(path ? path : "") + ".dyn").c_str(), objectList, &why))
        FatalError("%s", why.c_str());
    LoadTree(parcon.Root(), objectList.Root(), path, forcedW, forcedH, nullptr, nullptr);
}

bool Location::ReadEntries(LocationReader& reader, const ParconNode* root, const std::string& stem, int forcedW,
                           int forcedH, bool showProgress)
{
    forcedW_ = forcedW;
    forcedH_ = forcedH;
    if (!stem.empty()) {
        reader.col = std::make_unique<FileStream>();
        if (reader.col->Open((stem + ".col").c_str(), 'r') != kStreamOk) reader.col.reset();
    }
    const bool hadColours = reader.col != nullptr;
    try {
        ReadEntriesInOrder(reader, root, showProgress);
    } catch (...) {
        DropEntriesRead(reader);
        throw;
    }
    return hadColours;
}

void Location::ReadEntriesInOrder(LocationReader& reader, const ParconNode* root, bool showProgress)
{
    struct ReadingGuard {
        bool& flag;
        ~ReadingGuard() { flag = false; }
    } reading{readingFile_};
    readingFile_ = true;
    const int cx = GetScreenWidth() / 2, cy = GetScreenHeight() / 2 - 20;
    const std::size_t n = root ? root->Count() : 0;
    int lastPercent = 0;
    // The bar is redrawn when its percent changes, but not sooner than a display frame
    // after the last redraw (the last element's 100 % always): each redraw presents a frame,
    // and 100 presented frames took most of the load of a 64 x 64 location, while a screen
    // shows no more than one a refresh.
    using BarClock = std::chrono::steady_clock;
    constexpr auto kBarInterval = std::chrono::milliseconds(16);
    BarClock::time_point lastBar = BarClock::now();
    for (std::size_t i = 1; i < n; ++i) {
        const int percent = n > 1 ? static_cast<int>(static_cast<double>(i) / static_cast<double>(n - 1) * 100.0) : 100;
        if (showProgress && percent != lastPercent && renderDevice) {
            const BarClock::time_point now = BarClock::now();
            if (i + 1 == n || now - lastBar >= kBarInterval) {
                lastPercent = percent;
                lastBar = now;
                DrawProgressBar(percent, cx, cy, 160, 20, nullptr);
            }
        }
        reader.Element(*root->At(i));
    }
    reader.RefreshPendingVertices();
}

void Location::DropEntriesRead(LocationReader& reader)
{
    for (auto& b : reader.bridgesRead) b->ForgetParts();
    reader.bridgesRead.clear(); // their types go back to the list before it is emptied
    for (auto& o : reader.owned) o->Detach();
    reader.owned.clear();
    Clear();
}

void Location::ReadAside(const ParconNode* root, const char* /*path*/, int forcedW, int forcedH)
{
    // Read to be thrown away: the objects' hooks (a teleport made active by its definition) are
    // not told, and the lighting file, whose faults only end its use, is not read.
    const ScriptHooksQuiet quiet;
    Clear();
    SoundScene* previousScene = soundSystem.SetLoadingScene(&soundScene);
    LocationReader reader{*this, forcedW != 0 || forcedH != 0, nullptr, nullptr, {}, {}, {}, {}, 3, 4, false};
    try {
        ReadEntries(reader, root, std::string(), forcedW, forcedH, false);
    } catch (...) {
        soundSystem.SetLoadingScene(previousScene);
        throw;
    }
    DropEntriesRead(reader);
    soundSystem.SetLoadingScene(previousScene);
}

void Location::LoadTree(const ParconNode* root, const ParconNode* objectList, const char* path, int forcedW,
                        int forcedH, const LocationSavedState* state, const SceneStateLookup* sceneStates)
{
    const std::string stem = LocationStemOf(path);

    // The loading picture: the location's own, else the view its last save kept; a location
    // made new has neither and loads without one.
    const std::string picture = TextureFileExists(stem)              ? stem
                                : TextureFileExists(stem + "_image") ? stem + "_image"
                                                                     : std::string();
    const int cx = GetScreenWidth() / 2, cy = GetScreenHeight() / 2 - 20;
    if (renderDevice) {
        ShowLoadingScreen(displayModeChanged || picture.empty() ? nullptr : picture.c_str(), 2, nullptr);
        DrawProgressBar(0.0, cx, cy, 160, 20, nullptr);
    }

    Clear();
    if (renderDevice) renderDevice->EvictManagedTextures();
    SoundScene* previousScene = soundSystem.SetLoadingScene(&soundScene);
    environment.bkgColor = 0;
    SetLightColor(0xFFFFFFFFu);
    environment.SetWaterColor(0, 34, 153);
    environment.SetSmokeColor(255, 255, 255);
    SetFog(-900, -1250);

    LocationReader reader{*this, forcedW != 0 || forcedH != 0, sceneStates, nullptr, {}, {}, {}, {}, 3, 4, false};
    bool hadColours = false;
    try {
        hadColours = ReadEntries(reader, root, stem, forcedW, forcedH, true);
    } catch (...) {
        soundSystem.SetLoadingScene(previousScene);
        throw;
    }

    if (!reader.smokeSet)
        environment.SetSmokeColor(environment.lightBytes[0], environment.lightBytes[1], environment.lightBytes[2]);
    if (reader.forced) SetAllVertexValues(-1, true);
    filePath = path;
    reader.col.reset();
    fileName = LocationFileNameOf(path);

    for (BASE_OBJECT* dev : reader.devObjectsRead) {
        if (dev->HasType(BASE_OBJECT::kArea)) static_cast<AREA*>(dev)->ResolvePoints(reader.objectsRead);
        AddDevObject(dev);
    }
    for (auto& owned : reader.owned) {
        SceneObject* o = owned.release();
        if (const auto* part = dynamic_cast<const BRIDGE_MODEL*>(o); part && !part->bridge) {
            // A bridge part that no bridge claimed. Placing it while it was read linked it to
            // the clusters under it: they must not keep it.
            UnlinkSceneObjectFromClusters(o);
            UnlinkSceneObjectFromCells(o);
            UnlinkSceneObjectFromGridNodes(o);
            o->Detach();
            delete o;
            continue;
        }
        AddSceneObject(o);
    }
    reader.owned.clear();
    SortSceneObjectsByName();
    for (auto& b : reader.bridgesRead) {
        b->location = nullptr; // read for this location, not yet listed: nothing to take it from
        AddBridge(b.release());
    }
    reader.bridgesRead.clear();

    std::string why;
    if (!ReadAreaFile((stem + ".area").c_str(), &why)) BuildWalkArea(true);

    if (state) {
        for (std::int32_t index : state->SeenCells())
            if (LocationCell* cell = grid.Cell(index)) cell->SetPartsState(true);
        if (sceneStates) NoteAppliedStates(*sceneStates);
        objects->CreateAllFromStates(*state);
    } else if (objectList) {
        objects->ReadEntries(*objectList);
    }
    GiveWalkersTheirGround();
    LoadPendingTextures();
    UpdateMapEdges();
    {
        const EngineBusy guard;
        for (SceneObject* o : std::vector<SceneObject*>(lists.sceneObjects))
            if (!IsRemoved(o)) o->Activate(hadColours ? 1 : 0, 0, false);
        for (SceneObject* o : std::vector<SceneObject*>(lists.devModels))
            if (!IsRemoved(o)) o->Activate(hadColours ? 1 : 0, 0, false);
    }
    if (state) {
        Vector3 p, d;
        if (state->Camera(&p, &d)) camera.SetPosDir(p, d);
        const std::int32_t traced = state->TracedObjectId();
        camera.targetId = traced != 0 ? state->MapDynamicId(traced, -1) : -1;
        state->ClearLinks();
    }
    soundSystem.SetLoadingScene(previousScene);
    GetLocationHost().RequestTimerReset();
    viewChanged = true;
}
