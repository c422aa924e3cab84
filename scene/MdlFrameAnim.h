// Frame (morph) animations of models: a named sequence of whole MDL2 meshes of one structure (one
// file per key frame) that a model blends between, with start, loop and end sounds. At every
// update the two neighbouring key frames and a blend factor are chosen; the model sets its vertex
// copies to the blend.
//
// Text (inside an extended-model definition): (anim <keyword lists>) with
//   (name text) (frameRate fps) (frameTime seconds) (frame file) (frames mask [n | first last])
//   (updateOutOfScreen 0|1) (updateBox 0|1) and the sound lists sound, soundLoop, soundEnd.
// An animation is refused when it has fewer than two key frames, no name, or key frames whose
// sub-mesh or vertex counts differ from the first one's.
//
// Each key frame holds one reference in the mesh cache.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "scene/AnimSounds.h"

class ParconCursor;
class MdlMesh;
struct MdlVertexCopy;
using MdlVertexCopies = std::vector<MdlVertexCopy>;

class MdlFrameAnim {
public:
    // Play counts from this many on make an endless animation.
    static constexpr float kEndlessCycles = 10000.0f;

    MdlFrameAnim();
    ~MdlFrameAnim();
    MdlFrameAnim(const MdlFrameAnim&) = delete;
    MdlFrameAnim& operator=(const MdlFrameAnim&) = delete;

    // Releases the key frames, stops the loop sound, back to the built values (updateBox stays).
    void Clear();
    // Reads the keyword lists that follow the cursor in its list; false when refused.
    bool Read(const ParconCursor& cursor);
    void CopyFrom(const MdlFrameAnim& other);
    void Start(const Vector3& position, float cycles, float speed);
    // Continues from the pose of the current animation when the two share key frames.
    void StartFrom(const MdlFrameAnim* current, const Vector3& position, float cycles, float speed);
    void Stop();
    // One step of dt seconds; true when a new blend was chosen. editorOn: the location editor
    // is on (endless animations then play at every detail level).
    bool Advance(float dt, bool editorOn);
    // The vertex copies become the blend of frames A and B.
    void ApplyFrame(MdlVertexCopies& copies) const;
    // The boxes of frames A and B blended.
    void InterpolatedBox(Vector3& boxMin, Vector3& boxMax) const;
    void SetPosition(const Vector3& position);
    bool IsEndless() const { return duration > 0.0f && end / duration > kEndlessCycles; }

    const char* Name() const { return name ? name->c_str() : nullptr; }
    int KeyFrameCount() const { return static_cast<int>(keyFrames.size()); }

    std::optional<std::string> name;
    bool playing = false;
    float frameTime = 0.0f;
    float duration = 0.0f;
    float end = 0.0f;
    float cycleTime = 0.0f;
    float playedTime = 0.0f;
    std::vector<MdlMesh*> keyFrames;
    bool newBlend = false;
    MdlMesh* frameA = nullptr;
    MdlMesh* frameB = nullptr;
    float t = 0.0f;
    float speed = 1.0f;
    std::unique_ptr<AnimSounds> sounds;
    Vector3 soundPosition;
    bool updateOutOfScreen = false;
    bool updateBox = true;

private:
    void AddKeyFrame(const char* file);
    bool SameShape(const MdlMesh& mesh) const;
};
