// An object group binds scene objects of a location so that the location editor moves, turns,
// saves, loads and places them together (a house with its lamps and sound points, a bridge with
// its pieces, a portal of models and developer objects).
//
// Every scene object points to its group or to none; the group keeps that pointer consistent
// (adding sets it, removing and clearing set it back to null). A group owns its member entries,
// never the members; it is deleted by the location, or by its last member leaving it.
//
// Group files are sequences of the location file's "obj" entries (and one "brid" entry when a
// bridge piece is a member): the anchor object first, then its linked objects, then every other
// member with its linked objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

class SceneObject;
class SceneLocation;
class BASE_OBJECT;

// Why a group file placed nothing.
struct GroupFileFault {
    std::string message;  // empty: the file holds no object
    bool missing = false; // the file is not there (else it was refused: outside the game and
                          // save directories, or there but not readable whole)
};

class ObjectGroup {
public:
    struct Member {
        SceneObject* object = nullptr;
        Vector3 offset; // from the group centre, valid after ComputeCentre
    };

    ObjectGroup() = default;
    ~ObjectGroup();
    ObjectGroup(const ObjectGroup&) = delete;
    ObjectGroup& operator=(const ObjectGroup&) = delete;

    // Adds the object at its place by id (nothing for null or an id already present); it leaves
    // its previous group first, which is deleted when it was the last member. The centre is
    // recomputed.
    void Add(SceneObject* object);
    // Add for every object, then ComputeCentre.
    void AddMany(const std::vector<SceneObject*>& objects);
    // The selection roots of loaded objects (bridge pieces only of the first bridge met).
    bool AddFromRecords(const std::vector<SceneObject*>& objects);
    SceneObject* Find(std::int32_t id) const;
    void Remove(SceneObject* object);
    void Clear();
    // Every member is taken off the location and deleted.
    void RemoveFromLocation(SceneLocation* location);

    void ComputeCentre();
    // After the object moved: every other member keeps its offset from it.
    void FollowMember(SceneObject* object);
    // After the object turned by angle degrees: every other member turns about it.
    void RotateAround(SceneObject* object, float angle);

    // Writes the group file with the anchor first, through the location's entry writers. The
    // file replaces an old one only when it was written whole; a path outside the game and save
    // directories is refused. False when nothing was written.
    bool Save(SceneObject* anchor, const char* fileName, SceneLocation* location) const;
    // Loads a group file into the location, which takes the objects, and makes this group of
    // their selection roots; the first object read, or null. A file that is missing, lies
    // outside the game and save directories, is cut short or holds an entry that cannot be read
    // gives null with the fault: nothing of it joins the location.
    SceneObject* Load(SceneLocation* location, const char* fileName, GroupFileFault* fault = nullptr);

    // The first member named name (case-insensitive) that is a developer model of a POINT: its
    // position. False when none (and for a null name).
    bool FindPointPosition(const char* name, Vector3& out) const;
    // The first member sharing a class bit with mask whose name matches (null: unnamed members).
    SceneObject* FindByFlags(std::uint32_t mask, const char* name) const;
    // The developer object of the first developer-model member whose type bits share a bit with
    // mask and whose name matches (null: any name).
    BASE_OBJECT* FindDevObject(std::uint32_t mask, const char* name) const;

    // A reference that the group sets to null when it is deleted while the reference still names
    // it: members delete their group (the last one leaving, or a detached one), so a holder that
    // does not own the group learns of it this way. One at a time; null stops watching.
    void SetWatcher(ObjectGroup** reference) { watcher_ = reference; }

    int Count() const { return static_cast<int>(members_.size()); }
    const Member& At(int i) const { return members_[static_cast<std::size_t>(i)]; }
    Vector3 Centre() const { return centre_; }

private:
    int IndexOf(const SceneObject* object) const;
    std::vector<Member> members_; // ordered by the members' ids
    Vector3 centre_;
    ObjectGroup** watcher_ = nullptr;
};

// The first object of the list whose id equals id, or null.
SceneObject* FindObjectById(const std::vector<SceneObject*>& objects, std::int32_t id);
