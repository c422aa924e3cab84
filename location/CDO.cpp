/*
 * Keeps the program-wide list of extruded collision solids: parses and writes their file, turns
 * each solid into a collision model and answers segment tests and script calls from those models.
 * A record is parsed into a temporary, checked, and moved into place only when it is whole.
 * Reading builds no models, so BuildCollisionModels has to follow it before a ray can hit
 * anything. The script functions and the editor's save and reload share cdoList and cdoFileName;
 * CDOLoad sets the name that saving and reloading then depend on.
 */
#include "location/CDO.h"

#include <cmath>
#include <cstring>
#include <utility>

#include <lua.hpp>

#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "core/io/AtomicFile.h"
#include "core/io/Stream.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "location/CollisionModel.h"
#include "location/SolidEditor.h"
#include "location/WalkArea.h"
#include "platform/PathResolver.h"

CDOList cdoList;
// Stays set when the named file is missing or damaged, so the editor's save key can still create
// or replace that file.
std::string cdoFileName;

// ---------------------------------------------------------------- one solid

CDO::CDO() = default;

// Constructor and destructor are defaulted here because the header only forward-declares the types
// behind the unique_ptr members, and unique_ptr can delete only a complete type.
CDO::~CDO() = default;

// With the model gone, RayTest skips the solid until BuildCollisionModel runs again. Read calls
// this after its last check, so a refused record does not get this far.
void CDO::FreeArrays()
{
    sideEdges.clear();
    capEdges.clear();
    capTriangles.clear();
    bottom.clear();
    top.clear();
    colModel.reset();
    bottomCap = false;
    topCap = false;
    editState = 0;
    outline.reset();
    name.clear();
}

namespace {

// Returns false so that a caller can report and leave in one statement. A null error just drops
// the text.
bool Fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

// An int32 count of elements of elementBytes each, checked against the bytes left.
bool ReadCount(Stream& s, std::int32_t value, std::int64_t elementBytes, const char* what, std::string* error)
{
    // The caller has already read value; if the stream failed in that read, the number means
    // nothing and must not be judged as a count.
    if (!s.IsOk()) return Fail(error, std::string("the file ends before the ") + what + " count");
    // The product is taken in 64 bits so that it cannot wrap: 2000000000 vertices of 12 bytes give
    // 24000000000, which is compared with the bytes left before any resize could allocate for it.
    // A count of 0 passes.
    if (value < 0 || static_cast<std::int64_t>(value) * elementBytes > s.Remaining())
        return Fail(error, std::string("the ") + what + " count " + std::to_string(value) + " does not fit the file");
    return true;
}

// Reads a count and then that many int16 values; multiple is 2 for index pairs and 3 for
// triangles. The values themselves are not range-checked here, because the vertex counts they
// refer to come later in the record.
bool ReadIndices(Stream& s, const char* what, std::int32_t multiple, std::vector<std::int16_t>& out, std::string* error)
{
    const std::int32_t n = s.ReadI32();
    if (!ReadCount(s, n, 2, what, error)) return false;
    if (n % multiple != 0)
        return Fail(error, std::string("the ") + what + " count " + std::to_string(n) + " is not a multiple of " +
                               std::to_string(multiple));
    out.resize(static_cast<std::size_t>(n));
    for (std::int16_t& x : out) x = s.ReadI16();
    return true;
}

// Each vertex is three 4-byte floats, hence the 12 bytes per element. On failure out may be partly
// filled, which is harmless as long as the caller passes a temporary.
bool ReadVertices(Stream& s, const char* what, std::vector<Vector3>& out, std::string* error)
{
    const std::int32_t n = s.ReadI32();
    if (!ReadCount(s, n, 12, what, error)) return false;
    // Indices are signed 16-bit: with 32767 vertices the highest index is 32766, which still fits.
    if (n > CDO::kMaxVertices) return Fail(error, std::string("more than 32767 ") + what + " vertices");
    out.resize(static_cast<std::size_t>(n));
    for (Vector3& v : out) {
        v.x = s.ReadF32();
        v.y = s.ReadF32();
        v.z = s.ReadF32();
        // A NaN or infinite coordinate would go straight into the collision triangles and the
        // distance comparisons, so one bad value refuses the record.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return Fail(error, std::string("a ") + what + " vertex is not a finite point");
    }
    return true;
}

} // namespace

// Fills the local r in file order and moves it into this solid at the very end, so every early
// return leaves the solid as it was.
bool CDO::Read(Stream& stream, std::string* error)
{
    CDO r;
    const std::int32_t first = stream.ReadI32();
    if (!stream.IsOk()) return Fail(error, "the file ends before a solid");
    // The side-index count and the name flag share one int32. For example 0x40000008 means 8 side
    // indices and a name at the end of the record, while 0x00000008 means the same 8 indices and
    // no name bytes at all.
    const bool named = (first & kNameFlag) != 0;
    const std::int32_t ns = first & ~kNameFlag;
    // Masking out the flag keeps the sign bit, so a negative first value is still negative here
    // and is refused.
    if (!ReadCount(stream, ns, 2, "side edge", error)) return false;
    if (ns % 2 != 0) return Fail(error, "odd side edge count " + std::to_string(ns));
    r.sideEdges.resize(static_cast<std::size_t>(ns));
    for (std::int16_t& x : r.sideEdges) x = stream.ReadI16();
    if (!ReadIndices(stream, "cap edge", 2, r.capEdges, error)) return false;
    if (!ReadIndices(stream, "cap triangle", 3, r.capTriangles, error)) return false;
    if (!ReadVertices(stream, "bottom", r.bottom, error)) return false;
    if (!ReadVertices(stream, "top", r.top, error)) return false;
    // One index addresses both outlines, in the walls as well as in the caps, so the two lists
    // must have the same length.
    if (r.top.size() != r.bottom.size())
        return Fail(error, "the solid has " + std::to_string(r.bottom.size()) + " bottom but " +
                               std::to_string(r.top.size()) + " top vertices");
    r.bottomCap = stream.ReadU8() != 0;
    r.topCap = stream.ReadU8() != 0;
    if (!stream.IsOk()) return Fail(error, "the file ends before the cap flags");
    if (named) {
        const std::int32_t length = stream.ReadI32();
        if (!stream.IsOk()) return Fail(error, "the file ends before the name length");
        // The length counts the terminating zero: an empty name is stored with length 1, a
        // four-letter name with length 5.
        if (length < 1 || length > kNameSize || length > stream.Remaining())
            return Fail(error, "name length " + std::to_string(length) + " outside 1..32 or past the end");
        std::string bytes(static_cast<std::size_t>(length), '\0');
        stream.Read(bytes.data(), bytes.size());
        if (bytes.back() != '\0') return Fail(error, "the name is not terminated");
        // Copying through c_str stops at the first zero, so bytes after an embedded zero are
        // dropped.
        r.name = bytes.c_str();
    }
    // The index lists stand before the vertices in the record, so they can be checked only now.
    // BuildCollisionModel relies on this check, as it subscripts the arrays without one. With 4
    // vertices 0 to 3 pass and -1 or 4 is refused; with no vertices every index is refused.
    const int count = static_cast<int>(r.bottom.size());
    for (const auto* list : {&r.sideEdges, &r.capEdges, &r.capTriangles})
        for (std::int16_t index : *list)
            if (index < 0 || index >= count)
                return Fail(error,
                            "vertex index " + std::to_string(index) + " outside 0.." + std::to_string(count - 1));

    // Nothing from here on can refuse the record. The disabled flag is not part of it and keeps
    // its value.
    FreeArrays();
    sideEdges = std::move(r.sideEdges);
    capEdges = std::move(r.capEdges);
    capTriangles = std::move(r.capTriangles);
    bottom = std::move(r.bottom);
    top = std::move(r.top);
    bottomCap = r.bottomCap;
    topCap = r.topCap;
    name = std::move(r.name);
    return true;
}

bool CDO::Write(Stream& stream) const
{
    // The flag is set for unnamed solids too; they get a one-byte name consisting of the zero,
    // which Read accepts.
    stream.WriteI32(static_cast<std::int32_t>(sideEdges.size()) | kNameFlag);
    for (std::int16_t x : sideEdges) stream.WriteU16(static_cast<std::uint16_t>(x));
    stream.WriteI32(static_cast<std::int32_t>(capEdges.size()));
    for (std::int16_t x : capEdges) stream.WriteU16(static_cast<std::uint16_t>(x));
    stream.WriteI32(static_cast<std::int32_t>(capTriangles.size()));
    for (std::int16_t x : capTriangles) stream.WriteU16(static_cast<std::uint16_t>(x));
    for (const auto* list : {&bottom, &top}) {
        stream.WriteI32(static_cast<std::int32_t>(list->size()));
        for (const Vector3& v : *list) {
            stream.WriteF32(v.x);
            stream.WriteF32(v.y);
            stream.WriteF32(v.z);
        }
    }
    stream.WriteU8(bottomCap ? 1 : 0);
    stream.WriteU8(topCap ? 1 : 0);
    // Cut to 31 characters so that the length with its zero is at most 32, the limit Read
    // enforces.
    const std::string stored = name.substr(0, kNameSize - 1);
    stream.WriteI32(static_cast<std::int32_t>(stored.size() + 1));
    stream.Write(stored.c_str(), stored.size() + 1);
    return stream.IsOk();
}

// The old model goes first, so a solid that has lost its side edges ends with none and is passed
// over by RayTest. Indices must lie within both vertex lists.
void CDO::BuildCollisionModel()
{
    colModel.reset();
    if (sideEdges.empty()) return;
    auto model = std::make_unique<CollisionModel>();
    const int capCount = static_cast<int>(capTriangles.size() / 3);
    // A side pair is two indices and yields two triangles, so the wall triangles number exactly
    // sideEdges.size(). A box has 4 pairs, 8 indices, thus 8 wall triangles; its cap of 6 indices
    // is 2 triangles, and with both caps on the total is 12.
    model->SetTriangleCount(static_cast<int>(sideEdges.size()) + (bottomCap ? capCount : 0) + (topCap ? capCount : 0));
    auto b = [this](std::int16_t i) { return bottom[static_cast<std::size_t>(i)]; };
    auto t = [this](std::int16_t i) { return top[static_cast<std::size_t>(i)]; };
    // Each wall quad is split along the diagonal from bottom[c] to top[a]. The two triangles run
    // along it in opposite directions, which makes them face the same way.
    for (std::size_t k = 0; k + 1 < sideEdges.size(); k += 2) {
        const std::int16_t a = sideEdges[k], c = sideEdges[k + 1];
        model->AddTriangle(b(a), b(c), t(a));
        model->AddTriangle(t(a), b(c), t(c));
    }
    // The bottom cap is wound the other way round, so that it faces down.
    for (std::size_t k = 0; bottomCap && k + 2 < capTriangles.size(); k += 3)
        model->AddTriangle(b(capTriangles[k]), b(capTriangles[k + 2]), b(capTriangles[k + 1]));
    for (std::size_t k = 0; topCap && k + 2 < capTriangles.size(); k += 3)
        model->AddTriangle(t(capTriangles[k]), t(capTriangles[k + 1]), t(capTriangles[k + 2]));
    // The model is stored in colModel only after it is finalized, so RayTest does not meet a
    // half-built one.
    model->Finalize();
    colModel = std::move(model);
}

// ---------------------------------------------------------------- the list

void CDOList::Clear() { solids.clear(); }

// Solids gather in a local list that replaces the current one after the last record, so damage in
// any record keeps the old list. The new solids have no models yet.
bool CDOList::Read(Stream& stream, std::string* error)
{
    const std::int32_t count = stream.ReadI32();
    // The smallest record: five counts and two cap flags.
    if (!ReadCount(stream, count, 22, "solid", error)) return false;
    std::vector<std::unique_ptr<CDO>> read;
    read.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto solid = std::make_unique<CDO>();
        std::string why;
        if (!solid->Read(stream, &why)) return Fail(error, "solid " + std::to_string(i) + ": " + why);
        read.push_back(std::move(solid));
    }
    solids = std::move(read);
    return true;
}

bool CDOList::Write(Stream& stream) const
{
    stream.WriteI32(static_cast<std::int32_t>(solids.size()));
    for (const auto& s : solids) s->Write(stream);
    return stream.IsOk();
}

void CDOList::BuildCollisionModels()
{
    for (const auto& s : solids) s->BuildCollisionModel();
}

// Solids without a model are skipped just like disabled ones. The nearest flag is also handed to
// each model, so it governs the choice within a solid as well as between solids.
bool CDOList::RayTest(const Vector3& start, const Vector3& end, Vector3* hitPoint, bool nearest) const
{
    Vector3 d = end - start;
    const float length = d.Length();
    // The direction is made unit length so that the range 0 to length is in world units. For start
    // equal to end it stays zero, which avoids dividing by zero.
    if (length != 0.0f) d *= 1.0f / length;
    float best = 1000000.0f;
    int hits = 0;
    for (const auto& s : solids) {
        if (s->disabled || !s->colModel) continue;
        if (!s->colModel->RayTest(start, d, 0.0f, length, nearest)) continue;
        const Vector3 p = s->colModel->CollisionPoint();
        if (!nearest) {
            if (hitPoint) *hitPoint = p;
            return true;
        }
        // Only hits nearer than the best so far count, so a true answer always has its point.
        const float distance = Vector3::Distance(p, start);
        // With hits 12, 30 and 5 units from start, 12 is taken, 30 is passed over and 5 replaces
        // 12. At equal distances the earlier solid stays, as the comparison is strict.
        if (distance < best) {
            ++hits;
            best = distance;
            if (hitPoint) *hitPoint = p;
        }
    }
    return hits > 0;
}

// When names repeat, later solids cannot be reached by name. solidName must not be null, since it
// is compared with a std::string.
CDO* CDOList::Find(const char* solidName) const
{
    for (const auto& s : solids)
        if (s->name == solidName) return s.get();
    return nullptr;
}

// ---------------------------------------------------------------- files

namespace {

// The console gets the reason even when the caller passes no error string, as CDOLoad does. After
// damage the list is what it was before the call: empty when coming from LoadCDOFile, the solids
// being edited when coming from ReloadCDOFile.
bool ReadInto(FileStream& f, const char* path, std::string* error)
{
    std::string why;
    if (!cdoList.Read(f, &why)) {
        console.Printf("Collision solids %s are damaged: %s", path, why.c_str());
        if (error) *error = why;
        return false;
    }
    cdoList.BuildCollisionModels();
    return true;
}

} // namespace

// Leaves cdoFileName alone; setting it is the caller's part.
bool LoadCDOFile(const char* path, std::string* error)
{
    cdoList.Clear();
    PakFile f;
    if (f.Open(path, 'r') != kStreamOk) return Fail(error, std::string("cannot open ") + path);
    return ReadInto(f, path, error);
}

// A missing name is refused before any file is created, and the result is the one Commit gives.
bool SaveCDOFile(std::string* error)
{
    if (cdoFileName.empty()) return Fail(error, "no collision-solid file was loaded");
    AtomicFileStream f;
    if (f.Open(cdoFileName.c_str()) != kStreamOk) return Fail(error, "cannot create " + cdoFileName);
    cdoList.Write(f);
    return f.Commit(error);
}

// Unlike LoadCDOFile this does not empty the list first, so a failed open or a damaged file leaves
// the current solids and their models in place.
bool ReloadCDOFile(std::string* error)
{
    if (cdoFileName.empty()) return Fail(error, "no collision-solid file was loaded");
    FileStream f;
    if (f.Open(cdoFileName.c_str(), 'r') != kStreamOk) return Fail(error, "cannot open " + cdoFileName);
    return ReadInto(f, cdoFileName.c_str(), error);
}

// ---------------------------------------------------------------- script functions

namespace {

int CDOLoad(lua_State* L)
{
    // The list goes first, so that even a bad argument leaves it empty.
    cdoList.Clear();
    const ScriptArgs args(L, "CDOLoad");
    const char* name = args.String(1);
    // On a refused name cdoFileName is cleared before the error is raised, so the editor cannot go
    // on saving to the previous file while the list is already empty.
    if (std::strlen(name) > kMaxCdoFileName) {
        cdoFileName.clear();
        args.Error(1, "file name longer than 259 characters");
    }
    std::string native, why;
    if (*name && !platform::CheckWritePath(name, platform::WriteAccess::Write, native, &why)) {
        // The name is also where the editor saves: it must lie inside the game or save directory.
        cdoFileName.clear();
        args.Error(1, why.c_str());
    }
    cdoFileName = name;
    // An empty name is accepted and skips the path check: the call then only empties the list and
    // forgets the file.
    if (cdoFileName.empty()) return 0;
    LoadCDOFile(name);
    return 0;
}

int CDOFree(lua_State* /*L*/)
{
    cdoList.Clear();
    cdoFileName.clear();
    return 0;
}

// Always asks for the nearest hit. The script gets one table with the point, or nil when nothing
// is hit; coordinates are narrowed to float for the test.
int CDORayCol(lua_State* L)
{
    const ScriptArgs args(L, "CDORayCol");
    const Vector3d start = args.TableVector(1);
    const Vector3d end = args.Vector(2);
    Vector3 a, b, hit;
    a.FromVector3d(start);
    b.FromVector3d(end);
    if (!cdoList.RayTest(a, b, &hit, true)) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    PushScriptVector(L, Vector3d(hit));
    return 1;
}

// 0 switches the solid off, any other number on. An unknown name is ignored before the second
// argument is read.
int CDOSetState(lua_State* L)
{
    const ScriptArgs args(L, "CDOSetState");
    CDO* solid = cdoList.Find(args.String(1));
    if (!solid) return 0;
    solid->disabled = args.Number(2) == 0.0;
    return 0;
}

// Nil stands for both an unknown name and a switched-off solid, so a script cannot tell the two
// apart.
int CDOGetState(lua_State* L)
{
    const CDO* solid = cdoList.Find(ScriptArgs(L, "CDOGetState").String(1));
    if (solid && !solid->disabled)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

// CDOEditor([flag]): with a number, switches the solid editor of the script frame hooks on (non
// zero) or off; 1 while it is on, else nil.
int CDOEditorSwitch(lua_State* L)
{
    const ScriptArgs args(L, "CDOEditor");
    // Without a number the call is a pure query and changes nothing.
    if (args.Type(1) == LUA_TNUMBER) CDOEditor::SetEnabled(args.Number(1) != 0.0);
    if (CDOEditor::Enabled())
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

// clang-format off
const struct {
    const char* name;
    ScriptFunction fn;
} kCdoFunctions[] = {
    {"CDOLoad", CDOLoad},
    {"CDOFree", CDOFree},
    {"CDORayCol", CDORayCol},
    {"CDOSetState", CDOSetState},
    {"CDOGetState", CDOGetState},
    {"CDOEditor", CDOEditorSwitch},
};
// clang-format on

} // namespace

// Walks kCdoFunctions, so a further script function needs only its own row there.
void RegisterCDOBindings(lua_State* L)
{
    for (const auto& f : kCdoFunctions) RegisterScriptFunction(L, f.name, f.fn);
}
