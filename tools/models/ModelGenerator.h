// Generated skeletal models: a chain of boxes, each box one bone, written as the engine's text
// skeleton, animation and mesh files, a model description with its ".box" files, one solid-colour
// TGA per box and an Object3D definition; or the same model as Cal3D binary files (skeleton,
// mesh, animations) written by Cal3D's own saver, for the binary path of the model cache and as
// fuzz seeds. The text files are written here from the description alone (not through the
// engine's readers), so a reader test compares two independent implementations.
//
// The model, in its own space (y up): bone 0 starts at `origin`, and every bone runs along its
// local x axis, the next bone starting at its end. In the rest pose the chain stands straight up
// (+y); a key's angle for a bone (degrees) bends it about its local z axis, counterclockwise seen
// from +z, relative to its parent, so a chain of two bones with the key (0 90) has bone 1 pointing
// along -x. Each box spans its bone's length, `width` across (in the chain's plane) and `depth`
// along z, centred on the bone's axis; every vertex of a box is bound to its bone with weight 1.
//
// Files of a model whose description is written at "<dir>\<stem>.<ext>":
//   text:   <stem>_skeleton.raw, <stem>_mesh.raw, <stem>_<animation>.raw with <stem>_<animation>.box
//   binary: <stem>.csf, <stem>.cmf, <stem>_<animation>.caf with <stem>_<animation>.box
//   both:   <stem>.box (the rest pose's box), <texture>.tga for every box, the description, and the
//           Object3D definition when one is asked for.
// Every path is a data path (backslashes) below the given root; a path that would leave the root
// (absolute, a drive, a ".." part) is refused before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <cal3d/coreanimation.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>

struct GeneratedBox {
    float length = 1.0f;      // along the bone (the next bone starts at its end)
    float width = 0.5f;       // across, in the chain's plane
    float depth = 0.5f;       // along z
    std::uint32_t colour = 0; // 0xRRGGBB of every pixel of its texture
    std::string texture;      // texture name beside the model (".tga" added); empty: "<stem>_<index>"
    std::string properties;   // raw material properties ("blendFunc src_alpha one_minus_src_alpha sort")
};

struct GeneratedKey {
    float time = 0.0f;
    std::vector<float> angles; // degrees per bone (missing bones: 0)
};

// An animation without keys has no tracks. In the text form a chain whose duration is still 0 at
// its "BonesCount" is skipped, so a text animation of duration 0 has to be one without keys
// (with keys its tracks would name bones past the skeleton, and the reader refuses it). Cal3D's
// binary loader refuses an animation of duration 0 or without tracks.
struct GeneratedAnimation {
    std::string name;
    float duration = 1.0f;
    std::vector<GeneratedKey> keys;
    std::vector<std::string> events; // raw event lists of the description ("(sound 0.5 \"a.wav\")")
    std::optional<float> speed;      // the "speed" sub-list, when given
    std::optional<int> pr;           // the "pr" sub-list, when given
    int frameBoxes = 5;              // boxes sampled evenly over the duration into its ".box"
};

// A stick hung on a bone of the model: a model of its own (skeleton "stick", written beside the
// host's description at descriptionPath) named in the host's definition by "attachedModel" with
// its bone "stick_0" on hostBone. Its first bone is a bare grip of `grip` length that draws
// nothing; the stick's box runs on from the grip's end. A grip as long as the host bone puts the
// stick at the host bone's tip, pointing the way the bone points. It plays "idle" (a still pose).
struct GeneratedStick {
    std::string descriptionPath;
    std::string hostBone;
    std::string name;    // empty: attached without a name
    bool visible = true; // written as the fifth value when a name is given
    float grip = 0.0f;
    float length = 1.0f;
    float width = 0.2f;
    float depth = 0.2f;
    std::uint32_t colour = 0x2020C0;
};

// A missile definition (".missile") flying the model, every keyword written out.
struct GeneratedMissile {
    std::string path; // data path of the definition
    float speed = 100.0f;
    float speedMax = 100.0f;
    float lifeTime = 10.0f;
    float radius = 0.0f; // written under the engine's keyword "raduis"
    int maxDamageCount = 1;
    bool skew = false;
    float skewAngle = 25.0f;
    std::vector<std::string> targetTypes;                     // type names ("TO_DESTROY", "ENEMY")
    std::vector<std::pair<std::string, std::string>> effects; // phase keyword ("fxHit") and effect file
};

// A destroyable target's definition (read by a ToDestroy) standing as the model.
struct GeneratedTarget {
    std::string path; // data path of the definition (".ToDestroy")
    float hp = 100.0f;
    float boundingRadius = 0.0f;   // 0: not written
    std::vector<std::string> keys; // raw further definition keys
};

struct GeneratedModel {
    std::string skeletonName = "bone"; // the chain's name: its bones are "<name>_0", "<name>_1", ...
    std::array<float, 3> origin{0.0f, 0.0f, 0.0f};
    std::vector<GeneratedBox> boxes;
    std::vector<GeneratedAnimation> animations;
    float scale = 1.0f;
    std::array<float, 3> pivot{0.0f, 0.0f, 0.0f};
    bool rotate90 = false;
    std::vector<std::string> entries; // raw further description entries ("(animationGroup ...)")
    // The Object3D definition: written when objectPath is not empty.
    std::string objectPath;              // data path of the definition (".Object3D")
    std::string standardAnim;            // its "standardAnim"; empty: none
    std::vector<std::string> objectKeys; // raw further definition keys
    std::vector<GeneratedStick> sticks;  // attached sticks, written with the model (same form)
    // Missiles and destroyable targets made of the model, each written beside the model.
    std::vector<GeneratedMissile> missiles;
    std::vector<GeneratedTarget> targets;
};

// The model of a stick (see GeneratedStick).
GeneratedModel StickModel(const GeneratedStick& stick);

// Where the rest pose and an animation put things (the generator's own kinematics, not Cal3D's).
struct GeneratedPose {
    std::vector<std::array<float, 3>> joints; // start of every bone, then the end of the last one
    std::array<float, 3> boxMin{0.0f, 0.0f, 0.0f}, boxMax{0.0f, 0.0f, 0.0f}; // every box corner
};
// The pose at a time of an animation (keys interpolated linearly; before the first and after the
// last key the nearest key holds); animation null: the rest pose.
GeneratedPose PoseModel(const GeneratedModel& model, const GeneratedAnimation* animation, float time);

// The texts of the text files.
std::string GenerateSkeletonText(const GeneratedModel& model);
std::string GenerateAnimationText(const GeneratedModel& model, const GeneratedAnimation& animation);
std::string GenerateMeshText(const GeneratedModel& model, const std::string& stem); // textures "<stem>_<i>"
// The model description naming the given files (relative to the description), text or binary.
std::string GenerateModelDescription(const GeneratedModel& model, bool binary, const std::string& stem);
std::string GenerateObjectDefinition(const GeneratedModel& model, const std::string& descriptionPath);
std::string GenerateMissileDefinition(const GeneratedMissile& missile, const std::string& descriptionPath);
std::string GenerateTargetDefinition(const GeneratedTarget& target, const std::string& descriptionPath);
// The bytes of a ".box" file: count N, 4 unused bytes, N boxes of six floats (min, max). A
// count given is written in place of the number of boxes (damaged files for the tests).
std::string MakeBoxFile(const std::vector<std::array<float, 6>>& boxes,
                        std::optional<std::uint32_t> count = std::nullopt);
// The frame boxes of an animation (frameBoxes samples over the duration; at least one).
std::vector<std::array<float, 6>> AnimationFrameBoxes(const GeneratedModel& model, const GeneratedAnimation& animation);

// Writes the text model with its description at descriptionPath (a data path below root).
// False with the reason when a path is refused or a file cannot be written.
bool WriteGeneratedModel(const GeneratedModel& model, const std::string& root, const std::string& descriptionPath,
                         std::string* error);
// The same model as Cal3D binary files written with Cal3D's saver.
bool WriteGeneratedModelBinary(const GeneratedModel& model, const std::string& root, const std::string& descriptionPath,
                               std::string* error);

// The model as Cal3D core objects built in memory (what the binary files hold). A built
// animation's tracks must be freed with FreeAnimationTracks before its last reference goes:
// Cal3D's core animation does not free its tracks.
CalCoreSkeletonPtr BuildCoreSkeleton(const GeneratedModel& model);
CalCoreMeshPtr BuildCoreMesh(const GeneratedModel& model);
CalCoreAnimationPtr BuildCoreAnimation(const GeneratedModel& model, const GeneratedAnimation& animation);
void FreeAnimationTracks(CalCoreAnimation& animation);

// Model descriptions read from a description file (Parcon), one list per model:
//
//     (model "data\models\waver\waver.mdf"       # the model description written
//         (skeleton "arm") (origin 0 0 0) (scale 1) (pivot 0 0 0) (rotate90 0)
//         (box 1.0 0.5 0.5 200 40 40)               # length width depth r g b [texture [properties]]
//         (box 0.8 0.3 0.3 40 200 40 "waver_hand" "twosided")
//         (animation "raise" 1.0 (key 0 0 0) (key 1.0 0 90)   # name duration, keys: time angles
//             (event "(sound 0.5 \"data\\sounds\\a.wav\")") (speed 1) (pr 100) (frameBoxes 5))
//         (entry "(animationGroup \"idle\" \"raise\" 1)")
//         (object "data\objects\waver.Object3D" (standardAnim "raise") (key "(shadow 1)"))
//         (stick "data\models\stick\stick.mdf" "waver_1" "stick" 1   # path host-bone name visible
//             0.8 1.0 0.1 0.1 40 40 200)                  # grip length width depth r g b
//         (missile "data\objects\bolt.missile" (speed 50 80) (lifeTime 2) (raduis 0.5)
//             (maxDamageCount 1) (skew 1 40) (targetType "TO_DESTROY" "ENEMY")
//             (fx "fxHit" "data\fx\hit.fxlight"))          # a missile flying the model
//         (target "data\objects\barrel.ToDestroy" (hp 100) (boundingRadius 10)
//             (key "(onDie \"Died\")"))                     # a destroyable target
//         (binary 1))                               # Cal3D binary files instead of text
//
// False with the reason (the parser's message, naming the file) on the first fault.
struct ModelDescription {
    std::string path;
    GeneratedModel model;
    bool binary = false;
};
bool ParseModelDescriptions(const std::string& text, const char* fileName, std::vector<ModelDescription>* out,
                            std::string* error);
