// TE_MOVINGOBJECT: the terrain effect that can travel along (or jump between) developer points
// of its location and carry a dynamic light. It draws nothing; the animated sprite and the
// particle emitter build on it, running MoveStep once per rendered frame. Its enable switch is
// what the script binding for switchable effects sets (class bit 0x10000).
//
// Mended here: the moving mode with fewer than two points stays where it is instead of aiming at
// a point that does not exist; a point range is refused when last is below first or it names more
// than kMaxPoints points; point names longer than 31 characters are refused; a second "light"
// block replaces the first, which is detached from the light manager and deleted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terrain_effects/TerrainEffect.h"

class DynamicLight;
class Parcon;

class TeMovingObject : public TerrainEffect {
public:
    static constexpr int kMaxPoints = 1024;
    static constexpr std::size_t kMaxPointName = 31;

    TeMovingObject();
    ~TeMovingObject() override;

    bool Load(const char* path) override;
    // The point list again from the developer points (only with a prefix, both numbers non-zero
    // and an owner).
    void BuildPoints();
    // One movement step (see the class comment).
    void MoveStep();
    virtual void Enable(bool on) { enabled_ = on; }

    void OnMoved() override;
    void RefreshLight() override;
    void Activate(int value, int second, bool restoring) override;
    // The switch is saved: a moving-effect record, made when the game's saves keep that kind.
    bool HasSavedState() const override { return true; }
    std::unique_ptr<SceneObjectState> CreateStateRecord() override;
    void SaveState(SceneObjectState& record) override;
    // Restores the switch through Enable, so the subclasses react to it.
    void RestoreState(const SceneObjectState& record) override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "TE_MOVINGOBJECT"; }
    // A plain moving object keeps no definition in location files: its record is dropped.
    std::string GetCreateArgument() const override { return std::string(); }
    bool ReadCreateArgument(ParconCursor& /*init*/) override { return false; }

    bool Enabled() const { return enabled_; }
    float Speed() const { return movingSpeed_; }
    int TargetIndex() const { return targetIndex_; }
    const std::vector<Vector3>& Points() const { return points_; }
    void SetPoints(std::vector<Vector3> points) { points_ = std::move(points); }
    const DynamicLight* Light() const { return light_.get(); }

protected:
    // The copy shared with the subclasses.
    void CopyMovingFrom(const TeMovingObject& source);
    // Reads one keyword list of the moving part; false for keywords it does not know.
    bool ReadMovingKeyword(const ParconNode& list, const char* path);
    // After the keyword walk: the points and a drawn speed.
    void FinishMovingLoad();
    // A subclass reads its definition once for its own keywords and the moving part's: the path
    // is checked and the file parsed into parser, which keeps the lists for both walks. The root
    // list, or null (with a trace-log line) when the file is refused or cannot be read.
    static const ParconNode* ParseDefinition(Parcon& parser, const char* path, const char* what);
    // Calls each for every keyword list under root.
    static void ForEachList(const ParconNode& root, const std::function<void(const ParconNode& list)>& each);
    // The moving part from the lists of a definition already parsed (what Load does after its
    // own read).
    void LoadMovingFrom(const ParconNode& root, const char* path);
    void DrawSpeed();

    std::vector<Vector3> points_;
    float movingSpeed_ = 0.0f;
    int targetIndex_ = 0;
    float jumpClock_ = 0.0f;
    bool moving_ = false;
    bool randomSpeed_ = false;
    bool randomPoints_ = false;
    bool movingToRandomPoints_ = false;
    float minSpeed_ = 0.0f, maxSpeed_ = 0.0f;
    std::string pointPrefix_;
    int firstPoint_ = 0, lastPoint_ = 0;
    bool enabled_ = true;
    std::unique_ptr<DynamicLight> light_;
};
