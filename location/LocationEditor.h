// The in-game location editor: what it needs of the layers above the location, and its list of
// model files.
//
// The editor itself is Location::UpdateEditor (LocationEditor.cpp and its neighbours
// LocationEditorObjects.cpp and LocationEditorTerrain.cpp): one frame of keyboard and mouse input
// read from the frame's snapshots, turned into calls of the location's editing operations. Its
// state lives in the location.
//
// Game objects, the GUI and the game flow live above this floor. The editor reaches them through
// LocationEditorServices, which the game installs once; the default does nothing (no clone, no
// scale, no type name, no GUI window, no quests), so the editor's scene-object and terrain work
// runs and is tested without them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

class Location;
class WorldObject;

class LocationEditorServices {
public:
    virtual ~LocationEditorServices() = default;

    // ---------------------------------------------------------------- GUI and game flow
    // An open GUI window takes the keyboard this frame: the editor keeps its hands off.
    virtual bool GuiTakesKeyboard() { return false; }
    // The quests look at the world again (the followed object changed).
    virtual void RecheckQuests(int /*reason*/) {}

    // ---------------------------------------------------------------- game objects
    // A copy of the game object in the same location's registry, or null.
    virtual WorldObject* Clone(WorldObject& /*object*/) { return nullptr; }
    virtual Vector3 GetPosition(WorldObject& /*object*/) { return Vector3(); }
    virtual void SetPosition(WorldObject& /*object*/, const Vector3& /*position*/) {}
    virtual float GetScale(WorldObject& /*object*/) { return 1.0f; }
    virtual void SetScale(WorldObject& /*object*/, float /*scale*/) {}
    // Turns about the vertical axis by degrees.
    virtual void TurnBy(WorldObject& /*object*/, float /*degrees*/) {}
    virtual void PlayStandardAnim(WorldObject& /*object*/, int /*kind*/, float /*time*/, float /*speed*/) {}
    // The object takes up the state it has in the named location.
    virtual void RefreshState(WorldObject& /*object*/, const char* /*locationName*/) {}
    // Sets the removal mark (the object goes in the registry's next frame pass).
    virtual void MarkForRemoval(WorldObject& /*object*/) {}
    // Takes the object out of its registry and deletes it (the editor cancels what it carries).
    virtual void Delete(WorldObject& /*object*/) {}
    // The type name the scripts see (the `type` method), or null.
    virtual const char* TypeName(WorldObject& /*object*/) { return nullptr; }
    // The file the game object was loaded from (the editor overlay shows it), or null.
    virtual const char* FileName(WorldObject& /*object*/) { return nullptr; }
    // An actor's alternate gait (ctrl held while the camera follows it).
    virtual void SetAlternateGait(WorldObject& /*object*/, bool /*on*/) {}
};

// Installed services (not owned); null restores the default.
void SetLocationEditorServices(LocationEditorServices* services);
LocationEditorServices& GetLocationEditorServices();

// The editor's chooser of a model file to load ("n"): the ".mdl" files found below the game
// directory's "data" folder, listed as data paths ("data\\models\\tree.mdl") sorted without regard
// to case. Up and down move the choice, enter takes it, esc or "n" closes the list. The working
// directory is never changed; symbolic links to folders are not followed out of the tree.
class EditorModelList {
public:
    // At most this many files are listed (the rest are left out, with a console line).
    static constexpr std::size_t kMaxFiles = 4096;

    // Scans and opens the list (an empty list opens too, and says so when drawn).
    void Open();
    void Close() { open_ = false; }
    bool IsOpen() const { return open_; }
    // One frame of the keyboard snapshot while open: the chosen data path when enter was pressed
    // on a file; the list then closes.
    std::optional<std::string> HandleKeys();
    // The list around the current choice, in the 2D pass.
    void Draw() const;

    const std::vector<std::string>& Files() const { return files_; }
    int Current() const { return current_; }

private:
    std::vector<std::string> files_;
    int current_ = 0;
    bool open_ = false;
};
