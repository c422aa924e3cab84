// Collision solids: extruded polygons that scripts test segments against, above all in the
// pre-rendered background scenes, where floor and obstacles exist only as pictures.
//
// A solid (CDO) is an outline of bottom vertices with a top vertex above each, side walls between
// the two outlines (sideEdges: index pairs a, b for the quad bottom[a], bottom[b], top[b], top[a])
// and a cap at each end (capTriangles, the triangulation of the outline; capEdges are only drawn).
// For the segment test each solid is turned into a CollisionModel (Bullet) by
// BuildCollisionModel; editing a solid does not rebuild it.
//
// All solids live in the one program-wide list `cdoList`, which the scripts load, free, test and
// switch on and off by name (RegisterCDOBindings). `cdoFileName` is the name last loaded; the
// editor's save and reload keys use it (SaveCDOFile, ReloadCDOFile).
//
// The collision-solid file is little-endian without header: an int32 solid count, then per solid
//   int32 side-index count with bit 0x40000000 set when a name follows, that many int16,
//   int32 cap-edge count, int16s, int32 cap-triangle index count, int16s,
//   int32 bottom count, bottom x 3 floats, int32 top count, top x 3 floats,
//   uint8 bottom cap, uint8 top cap, [int32 name length with its zero (1..32), the name bytes].
// Reading checks every count against the bytes left and the data model's limits (even pair
// counts, triples, equal vertex counts of at most 32767, indices below the vertex count, finite
// coordinates, a terminated name): a damaged file is refused whole with the reason, and the list
// read into is left as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

class Area;
class CollisionModel;
class EditorView;
class Stream;
struct lua_State;

class CDO {
public:
    static constexpr int kMaxVertices = 32767; // 16-bit indices
    static constexpr int kNameSize = 32;       // with the terminating zero
    static constexpr std::int32_t kNameFlag = 0x40000000;

    CDO();
    ~CDO();
    CDO(const CDO&) = delete;
    CDO& operator=(const CDO&) = delete;

    std::vector<std::int16_t> sideEdges;
    std::vector<std::int16_t> capEdges;
    std::vector<std::int16_t> capTriangles;
    std::vector<Vector3> bottom;
    std::vector<Vector3> top;
    bool bottomCap = false;
    bool topCap = true;
    std::unique_ptr<CollisionModel> colModel;
    // The editor's state.
    std::int32_t editState = 0;
    std::int32_t editVertex = 0;
    std::int32_t editStartY = 0;
    float editStartHeight = 0.0f;
    std::unique_ptr<Area> outline;
    float heightStep = 1.0f; // the tops' rise per step of a or z held (HeldKeySteps)
    float pickRadius = 8.0f;
    std::string name; // at most 31 characters
    bool disabled = false;

    // Empties the five arrays, deletes the model and the outline, clears both cap flags, the edit
    // state and the name. heightStep, pickRadius and disabled stay.
    void FreeArrays();
    // One record; false (the solid unchanged) for a damaged record, with the reason in error.
    bool Read(Stream& stream, std::string* error = nullptr);
    bool Write(Stream& stream) const;
    // (Re)builds colModel from the arrays: two triangles per side pair, the cap triangles on
    // the bottom (reversed, facing down) when bottomCap and on the top when topCap. A solid
    // without side edges gets no model.
    void BuildCollisionModel();

    // ------------------------------------------------------------ the editor (SolidEditor.cpp)
    // One editor frame of this solid: the outline sketch while it has no vertices, else the
    // vertex drags and keys.
    void EditKeys(EditorView* view);
    // The first of the vertices whose screen position lies within pickRadius of the pixel (x, y)
    // on both axes; -1 when none.
    int PickVertex(const std::vector<Vector3>& vertices, int x, int y) const;
    // Turns the outline into a prism 10 units high (the `e` key). False, with the solid and its
    // outline unchanged, when there is no outline, it has no vertex, or more vertices than a
    // 16-bit index reaches.
    bool BuildFromOutline(std::string* error = nullptr);
    void Draw(bool isCurrent);
};

class CDOList {
public:
    std::vector<std::unique_ptr<CDO>> solids;
    std::int32_t currentSolid = 0;

    // Deletes every solid; currentSolid stays.
    void Clear();
    // Replaces the list with the file's solids; false (the list unchanged) for a damaged file.
    bool Read(Stream& stream, std::string* error = nullptr);
    bool Write(Stream& stream) const;
    void BuildCollisionModels();
    // The segment start..end against the enabled solids. With nearest the hit nearest to start
    // (within 1000000 units) wins, else the first solid hit in list order. False when nothing is
    // hit; hitPoint is written only with a true answer.
    bool RayTest(const Vector3& start, const Vector3& end, Vector3* hitPoint, bool nearest) const;
    // The first solid of that name (exact bytes); null when none.
    CDO* Find(const char* solidName) const;
    // Every solid, the current one highlighted (SolidEditor.cpp).
    void Draw();
};

extern CDOList cdoList;

// The name last given to CDOLoad (at most kMaxCdoFileName characters; empty when none).
inline constexpr std::size_t kMaxCdoFileName = 259;
extern std::string cdoFileName;

// Loads the list from a file through the archives and builds the models. The list is emptied
// first; a missing file leaves it empty, a damaged one too, with the reason in error.
bool LoadCDOFile(const char* path, std::string* error = nullptr);
// The editor's save key: writes cdoList to cdoFileName, atomically and only inside the game or
// save directory. False with the reason when there is no name or the write failed.
bool SaveCDOFile(std::string* error = nullptr);
// The editor's reload key: reads cdoFileName back as a plain file and rebuilds the models.
bool ReloadCDOFile(std::string* error = nullptr);

// Registers CDOLoad, CDOFree, CDORayCol, CDOSetState and CDOGetState, and CDOEditor, the switch
// of the solid editor in the script frame hooks.
void RegisterCDOBindings(lua_State* L);
