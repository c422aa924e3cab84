/*
 * Turns the parsed text of a mesh into Cal3D submeshes in one pass over the tree. MeshReader keeps
 * the open submesh in current_ and gathers new materials in a list of its own. A fault thrown
 * while reading makes RunTextReader report failure, and Finish, which hands the materials to the
 * core model, runs after success alone, so a refused file adds none. The skeleton must already be
 * in the core model, because the bone ids of the influences are checked against it. Both load
 * functions leave the influence list empty.
 */
#include "models/TextMesh.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <type_traits>
#include <utility>

#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>

#include "core/base/Log.h"
#include "core/text/Parcon.h"
#include "graphics/Material.h"
#include "models/TextFormat.h"

// Cal3D is built here with int indices (not CAL_16BIT_INDICES): a face keeps the index it was
// given, and only the drawing code that needs 16 bits refuses what does not fit.
static_assert(std::is_same_v<CalIndex, int>, "Cal3D must be built with int face indices");

namespace {

using textmodel::NextFinite;
using textmodel::ThrowFault;

constexpr const char* kKind = "Text mesh";
constexpr int kMaxCoordinateSets = 8;
constexpr CalCoreMaterial::Color kMaterialGrey{128, 128, 128, 255};

// A null text counts as no match, so callers can pass the name or text of any node without testing
// it first.
bool Is(const char* text, const char* keyword) { return text && std::strcmp(text, keyword) == 0; }

// The submesh being read.
struct SubmeshState {
    CalCoreSubmesh* submesh = nullptr; // owned by the reader until it is added to the mesh
    int id = -1;
    int facesCount = 0;
    int vertexCount = 0;
    // Number of u, v pairs one "uv" keyword consumes; 0 until Reserve runs.
    int coordinateSets = 0;
    // The counts as they stood at the last Reserve. Vertex and face indices are checked against
    // these, not against the counts above, which a later keyword can change without any storage
    // behind them.
    int reservedVertices = 0;
    int reservedFaces = 0;
    // Slot of the next face. It advances for dropped faces too, so the faces after them keep the
    // slots their file order gives them.
    int faceIndex = 0;
    // One flag per reserved slot, true once a face was stored there.
    std::vector<bool> faceSet;
};

// Serves one file: Read first, then Finish if no fault was thrown. It keeps a reference to the
// name and pointers into the influence list, so both must outlive it unchanged.
class MeshReader {
public:
    MeshReader(const std::string& name, CalCoreModel& coreModel, const std::vector<InfluenceRecord>& influences)
        : name_(name), coreModel_(coreModel)
    {
        // Grouping by submesh id and source vertex id lets ApplyInfluences find a vertex's records
        // in one lookup, with the group's size as the divisor.
        for (const InfluenceRecord& r : influences) influences_[{r.submeshId, r.sourceVertexId}].push_back(&r);
        // Without a skeleton the bone count stays 0, and the first influence that matches a vertex
        // refuses the file.
        if (CalCoreSkeleton* skeleton = coreModel.getCoreSkeleton())
            boneCount_ = static_cast<int>(skeleton->getVectorCoreBone().size());
    }

    void Read(const ParconNode& root)
    {
        mesh_ = new CalCoreMesh();
        ParconCursor c(&root, 0);
        while (c.HasNext()) {
            const ParconNode* node = c.NextNode();
            if (node->IsList()) {
                if (Is(node->Name(), "SubMesh")) ReadSubmesh(*node);
            } else if (Is(node->Text(), "SubMeshCount")) {
                // Taken to step past the number; a missing one refuses the file.
                c.NextInt();
            }
        }
    }

    // Success: the materials go to the core model, the dropped parts to the trace log.
    CalCoreMeshPtr Finish()
    {
        // The order must stay that of materials_, because the submeshes already hold indices
        // computed from it.
        for (const CalCoreMaterialPtr& m : materials_) coreModel_.addCoreMaterial(m.get());
        if (droppedVertices_ && traceLog)
            traceLog->Printf("Text mesh \"%s\": %d vertices with an index outside their submesh dropped\n",
                             name_.c_str(), droppedVertices_);
        if (droppedFaces_ && traceLog)
            traceLog->Printf("Text mesh \"%s\": %d faces naming a vertex outside their submesh or beyond "
                             "FacesCount dropped\n",
                             name_.c_str(), droppedFaces_);
        return mesh_;
    }

    // Frees a submesh left open by a fault. After a completed one the pointer is null and the
    // delete does nothing.
    ~MeshReader() { delete current_.submesh; }

private:
    void ReadSubmesh(const ParconNode& list)
    {
        current_ = SubmeshState();
        current_.submesh = new CalCoreSubmesh();
        // Each vertex or face takes one element of this list, so its length bounds both counts
        // before storage is sized from them: a list of 10 elements cannot claim 11 vertices.
        const int capacity = static_cast<int>(list.Count());
        ParconCursor c(&list, 0);
        while (c.HasNext()) {
            const ParconNode* node = c.NextNode();
            if (node->IsList()) {
                if (Is(node->Name(), "vertex"))
                    ReadVertex(*node);
                else if (Is(node->Name(), "face"))
                    ReadFace(*node);
                continue;
            }
            const char* key = node->Text();
            if (Is(key, "FacesCount")) {
                current_.facesCount = ReadCount(c, "FacesCount", capacity);
            } else if (Is(key, "VertexCount")) {
                current_.vertexCount = ReadCount(c, "VertexCount", capacity);
            } else if (Is(key, "id")) {
                // Has to come before the vertices, which look up their influences under this id as
                // they are read.
                current_.id = c.NextInt();
            } else if (Is(key, "TextureName")) {
                ReadTextureName(c);
            } else if (Is(key, "TextureCoordinateCount")) {
                Reserve(c.NextInt());
            }
        }
        // Has to wait for the end of the list, when the last reservation and all the faces are
        // known.
        DropUnusableFaces();
        current_.submesh->setLodCount(0);
        CalCoreSubmesh* submesh = current_.submesh;
        // Cleared before the mesh is offered the submesh, so the destructor cannot free one the
        // mesh owns. A negative result means the mesh did not take it, and it is freed here.
        current_.submesh = nullptr;
        if (mesh_->addCoreSubmesh(submesh) < 0) delete submesh;
    }

    static int ReadCount(ParconCursor& c, const char* what, int capacity)
    {
        const int n = c.NextInt();
        if (n < 0) ThrowFault("%s %d is negative", what, n);
        if (n > capacity) ThrowFault("%s %d is more than its SubMesh list can hold", what, n);
        return n;
    }

    // Sizes the storage from the counts read so far; a count that comes later has no effect until
    // the next call. Vertices and faces read before the first call meet limits of 0 and are
    // dropped.
    void Reserve(int sets)
    {
        if (sets < 0 || sets > kMaxCoordinateSets)
            ThrowFault("TextureCoordinateCount %d lies outside 0 to %d", sets, kMaxCoordinateSets);
        SubmeshState& s = current_;
        if (!s.submesh->reserve(s.vertexCount, sets, s.facesCount, 0)) ThrowFault("the submesh cannot be reserved");
        s.coordinateSets = sets;
        s.reservedVertices = s.vertexCount;
        s.reservedFaces = s.facesCount;
        // On a repeated call the slots that remain keep their flags, and added ones start as not
        // set.
        s.faceSet.resize(static_cast<std::size_t>(s.facesCount), false);
    }

    void ReadTextureName(ParconCursor& c)
    {
        const char* texture = c.NextString();
        if (!texture) ThrowFault("a TextureName has no name");
        std::uint32_t flags = kTextMaterialDefaultFlags;
        // Consumed whatever it is: a leaf in this place is skipped and the default flags stay.
        const ParconNode* properties = c.NextNode();
        if (properties->IsList()) flags = ReadProperties(*properties);

        CalCoreMaterialPtr material = new CalCoreMaterial();
        material->setAmbientColor(kMaterialGrey);
        material->setDiffuseColor(kMaterialGrey);
        material->reserve(1);
        CalCoreMaterial::Map map;
        map.strFilename = texture;
        // The pointer-sized field carries the number itself, not an address; TextMaterialFlags
        // casts it back.
        map.userData = reinterpret_cast<Cal::UserData>(static_cast<std::uintptr_t>(flags));
        material->setMap(0, map);
        // The index the material gets once the mesh is accepted.
        current_.submesh->setCoreMaterialThreadId(coreModel_.getCoreMaterialCount() +
                                                  static_cast<int>(materials_.size()));
        // Held here until Finish. With 3 materials in the core model and 1 already in this list,
        // the index set above is 3 + 1 = 4, which holds as long as nothing else adds materials to
        // the model during the read.
        materials_.push_back(material);
    }

    std::uint32_t ReadProperties(const ParconNode& list)
    {
        std::uint32_t flags = kTextMaterialDefaultFlags;
        ParconCursor c(&list, 0);
        while (c.HasNext()) {
            const ParconNode* node = c.NextNode();
            // A nested list gives a null key, matches no property and is passed over.
            const char* key = node->IsLeaf() ? node->Text() : nullptr;
            if (Is(key, "blendFunc")) {
                const char* source = c.NextString();
                const char* destination = c.NextString();
                const std::uint32_t s = BlendFactorFromName(source), d = BlendFactorFromName(destination);
                if (s == 0 || d == 0) {
                    // The factor would not fit its four bits: the material stays as it was.
                    if (traceLog)
                        traceLog->Printf("Text mesh \"%s\": unknown blend factor \"%s\" ignored\n", name_.c_str(),
                                         s == 0        ? (source ? source : "")
                                         : destination ? destination
                                                       : "");
                } else if (s != 2 || d != 1) {
                    // Both four-bit fields are cleared first, or the default codes would mix with
                    // the new ones: codes 5 and 6 turn 0x00210000 into 0x80560000. The pair 2 and
                    // 1 is what the default word holds, so it does not switch blending on.
                    flags = (flags & ~0x00FF0000u) | kMaterialBlend | s << 20 | d << 16;
                }
            } else if (Is(key, "sort")) {
                flags |= kMaterialSort;
            } else if (Is(key, "twosided")) {
                flags |= kMaterialTwoSided;
            }
        }
        return flags;
    }

    void ReadVertex(const ParconNode& list)
    {
        SubmeshState& s = current_;
        ParconCursor c(&list, 0);
        c.NextNode();
        const int index = c.NextInt();
        // A vertex outside the submesh is still read to its end, so a missing or non-finite value
        // in it refuses the file as it would elsewhere.
        const bool inside = index >= 0 && index < s.reservedVertices;
        CalCoreSubmesh::Vertex vertex;
        vertex.collapseId = -1;
        vertex.faceCollapseCount = 0;
        int sourceVertex = -1;
        while (c.HasNext()) {
            const ParconNode* node = c.NextNode();
            const char* key = node->IsLeaf() ? node->Text() : nullptr;
            if (Is(key, "OryginalId")) {
                sourceVertex = c.NextInt();
            } else if (Is(key, "position")) {
                vertex.position.x = NextFinite(c, "a position");
                vertex.position.y = NextFinite(c, "a position");
                vertex.position.z = NextFinite(c, "a position");
            } else if (Is(key, "normal")) {
                vertex.normal.x = NextFinite(c, "a normal");
                vertex.normal.y = NextFinite(c, "a normal");
                vertex.normal.z = NextFinite(c, "a normal");
            } else if (Is(key, "uv")) {
                // The set count decides how much is read: with 2 sets, four numbers must follow
                // the keyword.
                for (int set = 0; set < s.coordinateSets; ++set) {
                    CalCoreSubmesh::TextureCoordinate uv;
                    uv.u = NextFinite(c, "a texture coordinate");
                    uv.v = NextFinite(c, "a texture coordinate");
                    if (inside) s.submesh->setTextureCoordinate(index, set, uv);
                }
            }
        }
        // Comes before the index check, so an influence with a bad bone refuses the file even if
        // its vertex is then dropped.
        ApplyInfluences(sourceVertex, vertex);
        if (inside && s.submesh->setVertex(index, vertex)) return;
        ++droppedVertices_;
    }

    void ApplyInfluences(int sourceVertex, CalCoreSubmesh::Vertex& vertex) const
    {
        const auto found = influences_.find({current_.id, sourceVertex});
        if (found == influences_.end()) return;
        // The divisor is the number of records, not the sum of their weights: two records of
        // weight 1.0 give 0.5 each, and a single record keeps its weight.
        const float n = static_cast<float>(found->second.size());
        for (const InfluenceRecord* r : found->second) {
            if (r->boneId < 0 || r->boneId >= boneCount_)
                ThrowFault("an influence names bone %d, but the skeleton has %d bones", r->boneId, boneCount_);
            vertex.vectorInfluence.push_back({r->boneId, r->weight / n});
        }
    }

    void ReadFace(const ParconNode& list)
    {
        SubmeshState& s = current_;
        ParconCursor c(&list, 0);
        if (!c.HasNext() || !Is(c.NextString(), "vertices")) return;
        CalCoreSubmesh::Face face;
        bool inside = s.faceIndex < s.reservedFaces;
        for (CalIndex& v : face.vertexId) {
            v = c.NextInt();
            // Once false it stays false, while the remaining indices are still read.
            inside = inside && v >= 0 && v < s.reservedVertices;
        }
        if (inside && s.submesh->setFace(s.faceIndex, face))
            s.faceSet[static_cast<std::size_t>(s.faceIndex)] = true;
        else
            ++droppedFaces_;
        ++s.faceIndex;
    }

    // Faces never set would all name vertex 0, which a submesh without vertices lacks. A face set
    // before the submesh was reserved again with fewer vertices may name vertices it no longer
    // has: it is dropped and counted with the others.
    void DropUnusableFaces()
    {
        // Compacts in place: kept never passes f, so no face is overwritten before it is read. If
        // slots 0, 2 and 3 of four are usable, they move to 0, 1 and 2, and the resize cuts the
        // last slot.
        std::vector<CalCoreSubmesh::Face>& faces = current_.submesh->getVectorFace();
        const int vertices = current_.submesh->getVertexCount();
        std::size_t kept = 0;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            // A slot no face was stored in is left out without being counted as dropped.
            if (f >= current_.faceSet.size() || !current_.faceSet[f]) continue;
            const CalCoreSubmesh::Face& face = faces[f];
            if (std::all_of(std::begin(face.vertexId), std::end(face.vertexId),
                            [&](CalIndex v) { return v >= 0 && v < vertices; }))
                faces[kept++] = face;
            else
                ++droppedFaces_;
        }
        faces.resize(kept);
    }

    const std::string& name_;
    CalCoreModel& coreModel_;
    std::map<std::pair<int, int>, std::vector<const InfluenceRecord*>> influences_;
    int boneCount_ = 0;
    CalCoreMeshPtr mesh_;
    SubmeshState current_;
    std::vector<CalCoreMaterialPtr> materials_;
    int droppedVertices_ = 0;
    int droppedFaces_ = 0;
};

} // namespace

CalCoreMeshPtr LoadCal3DMeshText(const std::string& bytes, const std::string& name, CalCoreModel& coreModel,
                                 std::vector<InfluenceRecord>& influences)
{
    CalCoreMeshPtr result;
    {
        // The inner block ends the reader, and with it the pointers into influences, before that
        // list is cleared.
        MeshReader reader(name, coreModel, influences);
        const bool ok = textmodel::RunTextReader(kKind, name, [&] {
            // The parsed tree lives only as long as this call; the reader keeps no nodes, so
            // Finish can run after it is gone.
            Parcon parser;
            textmodel::ParseBytes(parser, bytes, name);
            reader.Read(*parser.Root());
        });
        if (ok) result = reader.Finish();
    }
    influences.clear();
    return result;
}

CalCoreMeshPtr LoadCal3DMeshTextFile(const char* path, CalCoreModel& coreModel,
                                     std::vector<InfluenceRecord>& influences)
{
    const std::optional<std::string> bytes = textmodel::ReadFileBytes(kKind, path);
    if (!bytes) {
        // Emptied on this path too, so bindings meant for this mesh cannot reach the next one.
        influences.clear();
        return nullptr;
    }
    return LoadCal3DMeshText(*bytes, path, coreModel, influences);
}

std::uint32_t TextMaterialFlags(void* userData)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(userData));
}

void FlipTextureV(CalCoreSubmesh& submesh)
{
    std::vector<std::vector<CalCoreSubmesh::TextureCoordinate>>& sets = submesh.getVectorVectorTextureCoordinate();
    if (sets.empty()) return;
    // The smaller of the two sizes keeps the loop inside the coordinate set.
    const std::size_t count = std::min(sets[0].size(), static_cast<std::size_t>(submesh.getVertexCount()));
    for (std::size_t i = 0; i < count; ++i) {
        float& v = sets[0][i].v;
        v = 1.0f - v;
        // 0.25 becomes 0.75; -0.5 becomes 1.5 and then 0.5; 0 becomes 1 and stays there, because
        // the test is strict.
        if (v > 1.0f) v -= 1.0f;
    }
}
