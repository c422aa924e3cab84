// Walking paths: the patrol route of one AI-driven actor, an ordered list of walking points,
// each with a position, a facing direction, an optional animation and a wait range.
//
// The actor's AI owns at most one WalkingPath; it asks NextPoint for the target, walks there,
// turns to `dir` when `setDir` is set, plays `anim`, waits a random time in waitMin .. waitMax
// and calls ReachPoint. The same records are the "walkingPath" block of the AI in actor
// definitions and saved games (Write / Read: Parcon lists "point", "randomPoints", "actPoint").
// In the location editor a path is drawn as arrow meshes joined by lines and edited with the
// mouse; per-point properties go to the script callback "C_WalkingPointProperties".
//
// The AI is reached through WalkingPathOwner (actors live above this floor); a path without an
// owner (a clone in a saved game) cannot be picked, edited or asked for properties.
//
// Ownership: the path owns its points. The location editor refers to the one path it edits
// (EditedWalkingPath); destroying that path ends the editing, so the editor never holds a
// dangling path.
//
// Failure: a block with a missing value raises the Parcon error for missing data; indexes read
// from a block are checked against the points read (an index outside them means "none"), and an
// empty path has no next point. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

class Location;
class MdlMesh;
class ParconCursor;

// What a walking path needs of the AI that owns it.
class WalkingPathOwner {
public:
    virtual ~WalkingPathOwner() = default;
    // The location the AI's actor stands in; null when it has no actor or the actor no location.
    virtual Location* PathLocation() { return nullptr; }
    // The actor's script object id (the first argument of C_WalkingPointProperties).
    virtual std::int32_t ActorScriptId() { return 0; }
    // Why the actor does not walk its path on its own while the game runs (null: it does), in
    // words for the editor's console line.
    virtual const char* WhyPathNotWalked() { return nullptr; }
};

struct WalkingPoint {
    static constexpr float kArrowScale = 30.0f;

    Vector3 pos;
    Vector3 dir;
    std::optional<std::string> anim;
    float waitMin = 0.5f;
    float waitMax = 1.5f;
    bool setDir = false;

    // An own copy of the name; a missing or empty name clears it.
    void SetAnim(const char* name);
    void CopyFrom(const WalkingPoint& other) { *this = other; }
    // The arrow's placement: the mesh turned upright (a quarter turn about x) and scaled, then
    // its z axis laid along `dir` and moved to `pos`. A zero `dir` points the arrow along -z; a
    // vertical one keeps the arrow's x axis on the world's.
    Matrix43 ArrowTransform(float scale) const;
    // Draws the arrow mesh at scale 30 (tint 0: none).
    void DrawArrow(const MdlMesh& mesh, int pass, std::uint32_t tint) const;
    // True when the segment hits the arrow nearer than *nearest, which is lowered to the hit.
    bool HitArrow(const MdlMesh& mesh, const Vector3& rayStart, const Vector3& rayEnd, Vector3* hitPoint,
                  float* nearest) const;
    // The point entry, every line led by `indent` blanks (at most 15).
    void Write(std::string& out, int indent) const;
    // Fills the point from the elements of a "point" list (the cursor on its name).
    void Read(const ParconCursor& cursor);
};

class WalkingPath {
public:
    WalkingPath() = default;
    ~WalkingPath();
    WalkingPath(const WalkingPath&) = delete;
    WalkingPath& operator=(const WalkingPath&) = delete;

    // Deletes every point; actPoint and prevPoint -1 (randomPoints keeps its value).
    void Clear();
    // The current target, chosen when there is none; null for an empty path.
    WalkingPoint* NextPoint();
    // The current target becomes the previous one.
    void ReachPoint();
    // A new point inserted before index (appended for an index below 0 or past the end); returns
    // the index used.
    int InsertNewPoint(const Vector3& position, const Vector3& direction, int index);
    // A copy of source inserted the same way; -1 (nothing inserted) without a source.
    int InsertPointCopy(const WalkingPoint* source, int index);
    WalkingPoint* GetPoint(int index);
    const WalkingPoint* GetPoint(int index) const;
    // Deletes the point (nothing for an index outside the points); the current target follows
    // its point. Returns actPoint.
    int DeletePoint(int index);
    void Reset() { ResetForEditor(); }
    void ResetForEditor()
    {
        ClearEditFlags();
        actPoint = -1;
        placing = false;
    }
    // The editing ends (enter, or another path taken up): a point still on the pointer, never set
    // down, is thrown away, as a right click would; then ResetForEditor.
    void EndEditing();
    void ClearEditFlags()
    {
        holding = false;
        aiming = false;
    }
    int PointCount() const { return static_cast<int>(points.size()); }

    // One editor frame of mouse editing (see WalkingPath.cpp).
    void Edit();
    // Draws the arrows (the current target tinted) and, for an in-order path, the closed loop of
    // lines joining them.
    void Draw(int pass) const;
    // The index of the point whose arrow is under the cursor, -1 none.
    int PickPoint() const;
    // Calls C_WalkingPointProperties(actor id, index) when the scripts define it.
    void ShowPointProperties(int index);
    // A point set down on ground that is no walk area is kept (the designer may mean to change the
    // ground) but said, so that a walker who stops short of it is no surprise: the ground pointed
    // at counts as off the walk area when it has no walk triangle, or when the nearest walkable
    // place lies more than kOffWalkArea from it.
    static constexpr float kOffWalkArea = 20.0f;
    void NoteWhereItIsPut(const Location& location);
    void TellSetDown(const WalkingPoint& point, int index) const;

    // The path's entries: its points, "randomPoints" when clear, "actPoint" while one is set. A
    // point on the editor's pointer that was never set down is no part of the path yet: it is
    // left out, and so is the editing's "actPoint".
    void Write(std::string& out, int indent) const;
    // Clear, then the entries of the list the cursor walks (the cursor on the list's name).
    void Read(const ParconCursor& cursor);
    void CopyFrom(const WalkingPath* source);
    std::unique_ptr<WalkingPath> Clone() const;

    std::vector<std::unique_ptr<WalkingPoint>> points;
    bool randomPoints = true;
    std::int32_t actPoint = -1;
    std::int32_t prevPoint = -1;
    WalkingPathOwner* ai = nullptr;
    bool holding = false;
    bool aiming = false;
    // The point at actPoint was taken onto the editor's pointer new (a new point, or a copy that
    // follows the one just set down) and has not been set down itself.
    bool placing = false;
    // Where the pointer last put the point on the pointer: the ground pointed at, and whether the
    // point stands on the walk area there (Edit tells it when the point is set down).
    Vector3 pointedGround;
    bool onWalkArea = true;
};

// The path the location editor edits (null: none). Setting one ends the editing of the last;
// destroying the path clears it.
WalkingPath* EditedWalkingPath();
void SetEditedWalkingPath(WalkingPath* path);

// The two arrow meshes shared by every path: points with setDir use the second.
extern std::unique_ptr<MdlMesh> walkPointModel;
extern std::unique_ptr<MdlMesh> walkPointModelSetDir;
// A new mesh in the global, loaded from the file; the load's result (the mesh stays either way).
bool LoadWalkPointModel(const char* file);
bool LoadWalkPointModelActive(const char* file);
void FreeWalkPointModels();
