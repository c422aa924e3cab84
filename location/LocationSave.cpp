// Writing a location back into the files the reader takes: the ".trn" text, the ".col" colours,
// the ".area" walk area and the ".dyn" game objects, and a picture of the view.
//
// Every file is first written in full into a temporary file beside its target (fsynced), with
// the previous version of each copied to the directory's "_old" backup ("_old.trn", "_old.col",
// ...; one generation per directory). The backups are replaced only by a location that has
// previous files to keep: saving a location into a directory for the first time leaves the
// backups of the location saved there before as they are. Then the whole set, new files and
// backups, replaces the old one at once (AtomicFileSet): a save killed at any moment leaves the
// previous files or the new ones, never a mix (measured: committed one at a time, 6 of 50 kills
// left a mixed backup set).
// A companion that could not be written does not leave the previous one beside the new text: it
// is backed up and removed, so the reader computes the lighting or builds the walk area instead
// of taking stale data. Without a picture (no render device) the old one stays.
//
// Paths come from scripts and the editor: they must resolve inside the game or save directory
// and be at most kMaxPath characters long (longer ones are refused, not cut).
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/GameHooks.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileUtil.h"
#include "core/io/Stream.h"
#include "core/io/StringStream.h"
#include "core/script/EngineBusy.h"
#include "core/text/Parcon.h"
#include "core/text/TextNumber.h"
#include "graphics/Bitmap.h"
#include "graphics/TextureRegistry.h"
#include "graphics/image/ImageCodecs.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/LocationPath.h"
#include "location/PlacedObjects.h"
#include "platform/PathResolver.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"

namespace {

void Put(Stream& s, const char* format, ...) ENGINE_PRINTF(2, 3);
void Put(Stream& s, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    // Text lines end as the object entries' do (Stream::WriteText: CR LF).
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        s.WriteText(buffer);
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    s.WriteText(big.c_str());
}

std::string Directory(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Stem(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::string InDirectory(const std::string& dir, const char* name)
{
    return dir.empty() ? std::string(name) : dir + "\\" + name;
}

} // namespace

// The text and colours of one write.
struct LocationWriter {
    Location& loc;
    bool compact;
    Stream& trn;
    Stream* col;
    Location::SavedObjects saved = Location::SavedObjects::kAsTheyStand;
    bool water = true;

    void Write();
    void Header();
    void Tables();
    void Vertices();
    void Objects();
    void Nodes();
    void Rects();
};

void LocationWriter::Write()
{
    if (compact) {
        water = false;
        for (auto& t : loc.textures) t->used = false;
        for (auto& m : loc.cellModels) m->used = false;
        for (auto& cell : loc.grid.cells) {
            for (int k = 0; k < 4 && cell->layerEntry[k]; ++k) cell->layerEntry[k]->used = true;
            if (cell->waterDepth != 0) water = true;
            if (cell->model && cell->model->entry) const_cast<CellModelEntry*>(cell->model->entry)->used = true;
        }
    } else {
        for (auto& t : loc.textures) t->used = true;
        for (auto& m : loc.cellModels) m->used = true;
    }
    Header();
    Tables();
    Vertices();
    Objects();
    Nodes();
    Rects();
    if (water) Put(trn, "(setWaterWavesGenerators)\n\n\n");
    if (loc.environment.fogStartFactor > 0.0f)
        Put(trn, "(fog %d %d)\n\n\n", loc.environment.fogStart, loc.environment.fogEnd);
}

namespace {

// The largest height factor the reader takes (Location::CreateGrid refuses larger ones).
constexpr float kMaxHeightFactor = 1000.0f;

// The height factor the reader turns back into the location's height step: the reader makes the
// step as (size + size) / 2 x factor in floats, and the quotient of the two may miss the factor
// that was read by an ulp or two, so its neighbours are tried (only those the reader takes).
float HeightFactorFor(float cellSize, float heightStep)
{
    const float mean = (cellSize + cellSize) / 2.0f;
    if (mean == 0.0f) return 0.0f;
    const float guess = heightStep / mean;
    auto fits = [&](float f) { return std::fabs(f) <= kMaxHeightFactor && mean * f == heightStep; };
    float down = guess, up = guess;
    for (int step = 0; step < 8; ++step) {
        if (fits(up)) return up;
        if (fits(down)) return down;
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
    }
    return std::clamp(guess, -kMaxHeightFactor, kMaxHeightFactor);
}

} // namespace

void LocationWriter::Header()
{
    // Numbers are written so that they read back as they are: a cell size of 0.003 printed with
    // two places read back as 0 and the grid was refused.
    Put(trn, "(size %d %d %s %s)\n\n\n", loc.grid.Width(), loc.grid.Height(),
        FormatExactFloat(loc.grid.CellSizeX(), 2).c_str(),
        FormatExactFloat(HeightFactorFor(loc.grid.CellSizeX(), loc.grid.HeightStep()), 2).c_str());
    if (loc.name) Put(trn, "(name %s)\n\n\n", ParconQuote(*loc.name).c_str());
    if (loc.biomeName) Put(trn, "(bio %s)\n\n\n", ParconQuote(*loc.biomeName).c_str());
    Put(trn, "(bkgColor %d %d %d %d)\n\n\n", static_cast<int>((loc.environment.bkgColor >> 16) & 0xFF),
        static_cast<int>((loc.environment.bkgColor >> 8) & 0xFF), static_cast<int>(loc.environment.bkgColor & 0xFF),
        static_cast<int>(loc.environment.bkgColor >> 24));
    Put(trn, "(lightColor %d %d %d)\n\n\n", loc.environment.lightBytes[0], loc.environment.lightBytes[1],
        loc.environment.lightBytes[2]);
    Put(trn, "(waterColor %d %d %d)\n\n\n", loc.environment.waterBytes[0], loc.environment.waterBytes[1],
        loc.environment.waterBytes[2]);
    int smoke[3];
    loc.environment.SmokeBytes(smoke);
    Put(trn, "(smokeColor %d %d %d)\n\n\n", smoke[0], smoke[1], smoke[2]);
    if (loc.musicName) Put(trn, "(music %s)\n\n\n", ParconQuote(*loc.musicName).c_str());
    if (loc.persistent) Put(trn, "(persistent 1)\n\n\n");
    Put(trn, "(available %d)\n\n\n", loc.available ? 1 : 0);
}

void LocationWriter::Tables()
{
    int next = 0;
    for (auto& t : loc.textures) {
        t->outputIndex = -1;
        if (!t->used) continue;
        t->outputIndex = next++;
        if (t->weight == 100)
            Put(trn, "(txr %s %d %d %d %d)\n", ParconQuote(t->name).c_str(), t->code[0], t->code[1], t->code[2],
                t->code[3]);
        else
            Put(trn, "(txr %s %d %d %d %d %d)\n", ParconQuote(t->name).c_str(), t->code[0], t->code[1], t->code[2],
                t->code[3], t->weight);
    }
    Put(trn, "\n\n");
    // The texture groups as their lines named them, the active one marked. (A group made only by
    // the codes of its textures has no line and no text: there is nothing to write for it.)
    bool groups = false;
    for (const TextureGroup& g : loc.textureGroups) {
        if (!g.key) continue;
        Put(trn, "(grTxr %d %s%s)\n", g.index + 1, ParconQuote(*g.key).c_str(), g.index == loc.activeGroup ? " 1" : "");
        groups = true;
    }
    if (groups) Put(trn, "\n\n");
    for (const GroundTypeEntry& g : loc.groundTypes) {
        // A kind that is none of the eleven is written as a word that reads back as none.
        const char* kind = GroundTypeName(g.kind);
        Put(trn, "(groundType %.2d %s)\n", g.code, kind ? kind : "NONE");
    }
    if (!loc.groundTypes.empty()) Put(trn, "\n\n");
    bool alpha = false;
    if (loc.forceAlphaLo != Location::kForceAlphaLoDefault) {
        Put(trn, "(FORCE_ALPHA_LO %u)\n", loc.forceAlphaLo);
        alpha = true;
    }
    if (loc.forceAlphaHi != Location::kForceAlphaHiDefault) {
        Put(trn, "(FORCE_ALPHA_HI %u)\n", loc.forceAlphaHi);
        alpha = true;
    }
    if (loc.forceAlphaVhi != Location::kForceAlphaVhiDefault) {
        Put(trn, "(FORCE_ALPHA_VHI %u)\n", loc.forceAlphaVhi);
        alpha = true;
    }
    if (alpha) Put(trn, "\n\n");
    next = 0;
    for (auto& m : loc.cellModels) {
        m->outputIndex = -1;
        if (!m->used) continue;
        m->outputIndex = next++;
        Put(trn, "(mdl %s %d %d %d %d %d %d %d %u %s)\n", ParconQuote(m->modelFile).c_str(), m->modelKind,
            m->pattern[0], m->pattern[1], m->pattern[2], m->pattern[3], m->forcedCode, m->groundMode,
            static_cast<unsigned>(static_cast<std::uint8_t>(m->patternKind)),
            ParconQuote(m->mapTexture ? *m->mapTexture : std::string()).c_str());
    }
    Put(trn, "\n\n");
    Put(trn, "(highScarp %d)\n\n\n", loc.highScarp);
    if (water && !loc.waterTextures.empty()) {
        for (TextureEntry* t : loc.waterTextures) Put(trn, "(waterTxr %s)\n", ParconQuote(t->name).c_str());
        Put(trn, "\n\n");
    }
    bool map = false;
    if (loc.mapEdgeTexture) {
        Put(trn, "(mapEdgeTxr %s)\n", ParconQuote(loc.mapEdgeTexture->name).c_str());
        map = true;
    }
    if (loc.mapCornerTexture) {
        Put(trn, "(mapCornerTxr %s)\n", ParconQuote(loc.mapCornerTexture->name).c_str());
        map = true;
    }
    if (loc.mapWaterTexture) {
        Put(trn, "(mapWaterTxr %s)\n", ParconQuote(loc.mapWaterTexture->name).c_str());
        map = true;
    }
    if (map) Put(trn, "\n\n");
}

void LocationWriter::Vertices()
{
    for (std::size_t i = 0; i < loc.grid.vertices.size(); ++i) {
        const LocationVertex& v = loc.grid.vertices[i];
        Put(trn, "(vert %d %d %d %s %d %d %d)\n", static_cast<int>(i), v.terrainCode, v.forcedCode,
            FormatExactFloat(v.basePosition.y, 3).c_str(), v.level, v.subStep, v.extra);
    }
    Put(trn, "(computeNormals)\n\n\n");
    if (col)
        for (const LocationVertex& v : loc.grid.vertices) col->WriteU32(v.colour);
    // Saved as placed, the start camera is the file's: the editor's camera at the save is where
    // the designer was looking, not where a new game should begin.
    const bool placed = saved == Location::SavedObjects::kAsPlaced && loc.fileCamera;
    const Vector3 p = placed ? loc.fileCamera->first : loc.camera.GetPos();
    const Vector3 d = placed ? loc.fileCamera->second : loc.camera.GetDir();
    Put(trn, "(cam %s %s %s %s %s %s)\n\n\n", FormatExactFloat(p.x, 3).c_str(), FormatExactFloat(p.y, 3).c_str(),
        FormatExactFloat(p.z, 3).c_str(), FormatExactFloat(d.x, 5).c_str(), FormatExactFloat(d.y, 5).c_str(),
        FormatExactFloat(d.z, 5).c_str());
    Put(trn, "(standardCamRxPoxY %s %s)\n\n\n", FormatExactFloat(loc.camera.standardRx, 6).c_str(),
        FormatExactFloat(loc.camera.standardHeight, 3).c_str());
}

void LocationWriter::Objects()
{
    std::vector<ObjectGroup*> groups;
    std::set<ObjectGroup*> seen;
    bool any = false;
    for (const std::vector<SceneObject*>* list : {&loc.lists.devModels, &loc.lists.sceneObjects}) {
        for (SceneObject* o : *list) {
            loc.WriteObjectEntry(trn, *o, col);
            any = true;
            if (o->group && seen.insert(o->group).second) groups.push_back(o->group);
        }
    }
    if (any) Put(trn, "\n\n");
    for (const auto& bridge : loc.lists.bridges) loc.WriteBridgeEntry(trn, bridge.get(), true);
    if (!loc.lists.bridges.empty()) Put(trn, "\n\n");
    for (ObjectGroup* g : groups) {
        Put(trn, "(gr");
        for (int i = 0; i < g->Count(); ++i)
            if (const SceneObject* member = g->At(i).object) Put(trn, " %d", member->id);
        Put(trn, ")\n");
    }
    if (!groups.empty()) Put(trn, "\n\n");
    // The portal is one of the groups above; this line names it by a member, so that the
    // location read back replaces or removes it like a portal placed in this run.
    if (loc.portalGroup && seen.count(loc.portalGroup) != 0)
        Put(trn, "(portal %d)\n\n\n", loc.portalGroup->At(0).object->id);
}

void LocationWriter::Nodes()
{
    Put(trn, "(MAX_OBJECT_VERTEX %d)\n", HalfGridNode::kAnchorSlots);
    Put(trn, "(MAX_OBJECT_OVER %d)\n", HalfGridNode::kCoverSlots);
    for (std::size_t i = 0; i < loc.grid.gridNodes.size(); ++i) {
        const HalfGridNode& n = loc.grid.gridNodes[i];
        if (!n.bridge && !n.HasAnchored() && !n.IsCoveredBy(nullptr)) continue;
        Put(trn, "(oVert %d", static_cast<int>(i));
        for (const SceneObject* o : n.anchor) Put(trn, " %d", o ? o->id : 0);
        for (const SceneObject* o : n.cover) Put(trn, " %d", o ? o->id : 0);
        Put(trn, " %d)\n", n.bridge ? n.bridge->id : 0);
    }
    Put(trn, "\n\n");
}

void LocationWriter::Rects()
{
    for (std::size_t i = 0; i < loc.grid.cells.size(); ++i) {
        const LocationCell& c = *loc.grid.cells[i];
        int layer[8];
        for (int k = 0; k < 4; ++k) {
            layer[2 * k] = c.layerEntry[k] ? c.layerEntry[k]->outputIndex : -1;
            layer[2 * k + 1] = c.layerOrientation[k];
        }
        const int model = c.model && c.model->entry ? c.model->entry->outputIndex : -1;
        const int orientation = c.model ? c.model->orientation : 0;
        Put(trn, "(rect %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d)\n", static_cast<int>(i), layer[0], layer[1],
            layer[2], layer[3], layer[4], layer[5], layer[6], layer[7], model, orientation, c.waterDepth, c.waterLevel,
            c.bridge ? c.bridgePartKind : 0, c.bridge ? c.bridge->id : 0);
    }
    Put(trn, "\n\n");
    // Every cell model gets its record, also one without colours (a record of no blocks), so
    // the reader, which takes one record per model, stays in step.
    if (col)
        for (auto& cell : loc.grid.cells)
            if (cell->model) cell->model->WriteLighting(col);
}

std::string Location::WriteText(bool compact, std::string* colours, SavedObjects saved)
{
    StringStream trn, col;
    LocationWriter writer{*this, compact, trn, colours ? &col : nullptr, saved};
    writer.Write();
    if (colours) *colours = std::move(col.data);
    return std::move(trn.data);
}

namespace {

// The files of one save, staged beside their targets and committed as one set: the ".trn"
// text, its companions, the picture, and the "_old" backups of the files they replace.
class SaveSet {
public:
    SaveSet(const std::string& stem, const std::string& dir) : stem_(stem), dir_(dir) {}

    // The new file of an extension ("": not staged, error says why).
    AtomicFileStream* Stage(const char* ext, std::string* error) { return set_.Stage((stem_ + ext).c_str(), error); }
    void Unstage(AtomicFileStream* file) { set_.Unstage(file); }
    // A companion that could not be written: nothing stale may stay beside the new text.
    void Drop(const char* ext) { set_.Remove((stem_ + ext).c_str()); }
    // Whether the location has a previous text to keep: only then does this save replace the
    // directory's backups (a location saved there for the first time leaves the backups of the
    // one saved there before alone).
    bool HasPrevious() const
    {
        FileStream in;
        return in.Open((stem_ + ".trn").c_str(), 'r') == kStreamOk;
    }
    // The backup of the file now at S + ext as "_old" + backupExt. The backups are one save's
    // files: the backup of a file this location does not have is removed. A file that cannot
    // be read leaves its backup as it was.
    void Backup(const char* ext, const char* backupExt)
    {
        const std::string from = stem_ + ext;
        const std::string to = InDirectory(dir_, (std::string("_old") + backupExt).c_str());
        if (SamePath(from, to)) return; // the location is itself named "_old"
        FileStream in;
        if (in.Open(from.c_str(), 'r') != kStreamOk) {
            set_.Remove(to.c_str());
            return;
        }
        const std::string bytes = in.ReadAll();
        const bool read = in.IsOk();
        in.Close();
        std::string error = read ? std::string() : "cannot read " + from;
        AtomicFileStream* copy = read ? set_.Stage(to.c_str(), &error) : nullptr;
        if (copy && copy->Write(bytes.data(), bytes.size())) return;
        if (copy) set_.Unstage(copy);
        if (traceLog) traceLog->Printf("Location save: no backup %s: %s\n", to.c_str(), error.c_str());
    }
    bool Commit(std::string* error) { return set_.Commit(error); }

private:
    static bool SamePath(const std::string& a, const std::string& b)
    {
        std::string na, nb;
        return platform::CheckWritePath(a, platform::WriteAccess::Write, na, nullptr) &&
               platform::CheckWritePath(b, platform::WriteAccess::Write, nb, nullptr) && na == nb;
    }

    std::string stem_;
    std::string dir_;
    AtomicFileSet set_;
};

// Renders one frame without presenting it and gives it, scaled to width x height, as TGA bytes.
bool RenderPictureTga(Location& loc, int width, int height, bool selectedOnly, std::string& tgaOut)
{
    if (!renderDevice || width < 1 || height < 1) return false;
    // The frame's callbacks run in the middle of the location file's work, which goes on with
    // the location it draws and writes.
    const EngineBusy drawing;
    const bool wasHeldOnly = loc.editorState.renderHeldOnly;
    loc.snapshotRender = true;
    loc.editorState.renderHeldOnly = selectedOnly;
    EngineRender(false);
    loc.snapshotRender = false;
    loc.editorState.renderHeldOnly = wasHeldOnly;
    ImageDesc back{};
    if (!renderDevice->LockBack(&back, false)) return false;
    ImageBlock picture = ConvertBitmap(back, renderDevice->displayFormat, static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height));
    renderDevice->UnlockBack();
    if (!picture) return false;
    StringStream tga;
    if (!WriteTGA(tga, *picture, 0, picture->format.bitsPerPixel) || !tga.IsOk()) return false;
    tgaOut = std::move(tga.data);
    return true;
}

} // namespace

std::optional<std::string> Location::Write(const char* path, bool compact, std::string* error,
                                           const std::string* picture, SavedObjects saved)
{
    auto fail = [error](const std::string& why) -> std::optional<std::string> {
        if (error) *error = why;
        console.Printf("Location not saved: %s", why.c_str());
        return std::nullopt;
    };
    if (!path || !*path) return fail("no file name");
    if (std::strlen(path) > kMaxPath) return fail(std::string("path longer than 511 characters: ") + path);
    std::string native;
    std::string why;
    if (!platform::CheckWritePath(path, platform::WriteAccess::Write, native, &why)) return fail(why);

    const std::string stem = Stem(path);
    const std::string dir = Directory(path);
    // Saved as placed: the placed list's text, or, when it cannot be had, the objects as they
    // stand (and the save says so).
    std::string notes;
    std::optional<std::string> placedText;
    if (saved == SavedObjects::kAsPlaced && objects->HandlesDynFile()) {
        std::string placedWhy;
        if (PlacedObjects* placed = PlacedList(&placedWhy))
            placedText = placed->Text();
        else
            notes += " game objects as they stand (" + (placedWhy.empty() ? "no file of its own" : placedWhy) + ");";
    }
    std::string colourBytes;
    const std::string text = WriteText(compact, &colourBytes, placedText ? saved : SavedObjects::kAsTheyStand);

    // Every file is written beside its target first, and the whole set (new files and backups)
    // then replaces the old one at once: a save killed at any moment leaves the old set or the
    // new one, never a mix.
    SaveSet set(stem, dir);
    const bool backups = set.HasPrevious();
    std::string stageError;
    AtomicFileStream* trnFile = set.Stage(".trn", &stageError);
    if (!trnFile) return fail("cannot create " + stem + ".trn");
    if (!trnFile->Write(text.data(), text.size())) return fail("cannot write " + stem + ".trn");
    if (backups) set.Backup(".trn", ".trn");

    auto companion = [&](const char* ext, auto write) {
        if (backups) set.Backup(ext, ext);
        std::string reason;
        AtomicFileStream* file = set.Stage(ext, &reason);
        if (file && write(*file)) return;
        if (file) set.Unstage(file);
        set.Drop(ext);
        notes += std::string(" ") + ext + " not written" + (reason.empty() ? "" : ": " + reason) + ";";
    };
    companion(".col", [&](Stream& f) { return f.Write(colourBytes.data(), colourBytes.size()); });
    companion(".area", [&](Stream& f) { return walkGrid.WriteArea(f); });
    if (placedText)
        companion(".dyn", [&](Stream& f) { return f.Write(placedText->data(), placedText->size()); });
    else if (objects->HandlesDynFile())
        companion(".dyn", [&](Stream& f) { return objects->WriteAll(f); });
    if (backups) set.Backup("_image.tga", "_image.tga");
    if (picture) {
        AtomicFileStream* file = set.Stage("_image.tga", &why);
        if (file && !file->Write(picture->data(), picture->size())) set.Unstage(file);
    }
    std::string commitError;
    if (!set.Commit(&commitError)) return fail("cannot write " + stem + ".trn: " + commitError);
    if (!notes.empty()) {
        console.Printf("Location %s saved with faults:%s", path, notes.c_str());
        if (error) *error = notes;
    } else if (placedText) {
        console.Printf("Location saved to %s, its game objects and camera where they were placed", path);
        // A location whose file had no camera has the one just written: the next save keeps it.
        if (!fileCamera) fileCamera = std::make_pair(camera.GetPos(), camera.GetDir());
    } else {
        console.Printf("Location saved to %s", path);
    }
    GetLocationHost().RequestTimerReset();
    return std::string(path);
}

std::optional<std::string> Location::Save(const char* path, bool compact, int pictureWidth, int pictureHeight,
                                          std::string* error, SavedObjects saved)
{
    if (!path || std::strlen(path) > kMaxPath) return Write(path, compact, error, nullptr, saved);
    BringWalkAreaUpToDate();  // the edits are obstacles in the walk area saved with them
    GiveWalkersTheirGround(); // and it is the one the next load makes, with the objects saved
    const std::string dir = Directory(path);
    if (!dir.empty()) CreateDirectoryPath(dir.c_str());
    // The picture of the current view is one of the set's files.
    std::string picture;
    const bool pictured = RenderPictureTga(*this, pictureWidth, pictureHeight, false, picture);
    return Write(path, compact, error, pictured ? &picture : nullptr, saved);
}

PlacedObjects* Location::PlacedList(std::string* why)
{
    if (!filePath || filePath->empty()) return nullptr;
    return PlacedObjectsOf(LocationStemOf(*filePath) + ".dyn", why);
}

void Location::NotePlaced(WorldObject& object)
{
    PlacedObjects* placed = PlacedList();
    const std::string entry = objects->EntryOf(&object);
    if (placed && !entry.empty()) placed->Place(entry);
}

void Location::NoteUnplaced(WorldObject& object)
{
    PlacedObjects* placed = PlacedList();
    const std::string entry = objects->EntryOf(&object);
    if (placed && !entry.empty()) placed->Unplace(entry);
}

bool Location::SavePicture(const char* tgaPath, int width, int height, bool selectedOnly)
{
    std::string tga;
    if (!RenderPictureTga(*this, width, height, selectedOnly, tga)) return false;
    std::string why;
    if (!WriteFileAtomic(tgaPath, tga.data(), tga.size(), &why)) {
        console.Printf("Picture not written: %s", why.c_str());
        return false;
    }
    return true;
}
