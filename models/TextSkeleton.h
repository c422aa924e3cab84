// The engine's text skeleton file and its reader, which builds a Cal3D core skeleton.
//
// The file is a Parcon text. Only top-level "Skeleton" lists are read, each describing one chain
// of bones: the chain's first bone is a root, every further bone the child of the one before.
// Elements of a "Skeleton" list, in the order they stand:
//     SkeletonName <name>       the chain's name; its bones are "<name>_0", "<name>_1", ...
//     SkeletonId <int>          read; Cal3D's core skeleton keeps no id, so it is not used
//     BonesCount <int>          the chain's number of bones, 1 to 16
//     Influence <submesh> _ <vertex> _ <bone> _ <weight> _ <spare>
//                               binds a source vertex of a text mesh submesh to bone <bone>
//                               (0 to 15) of the next chain made; the "_" tokens are skipped
//     (Bones ...)               the chain's bone groups, then the chain is built
// A "Bones" list holds groups of leaves, one per bone, each closed by "end":
//     origin x y z | len l | QUATERNION x y z w | QUATERNIONabsmatrix x y z w |
//     QUATERNION-PRISM x y z w (read, no effect)
// Every group starts from a fresh record (zero vectors, identity rotations, length 0), so a
// value a group does not give is never one left over from another chain.
//
// Chain transform rule (shared with the text animation): bone 0 sits at its origin, turned by
// conjugate(absolute rotation x rotation); bone k > 0 sits at (length of bone k-1, 0, 0) in its
// parent's frame, turned by conjugate(rotation). The file holds the usual rotation quaternions;
// Cal3D turns a vector by a quaternion's inverse, hence the conjugates. Bone ids run on across
// chains; a bone's bone-space transform is the inverse of its absolute rest transform.
//
// The "Influence" entries are appended to the influence list the caller gives (the model
// cache's), for the next text mesh to apply; their bone id is the skeleton-wide id.
//
// Failures: a file that does not open or parse, a required value missing at the end of its list,
// a value that is not finite, "BonesCount" outside 1 to 16, a "Bones" list whose closed groups
// differ from "BonesCount" or exceed 16, an influence's bone outside 0 to 15 or naming a bone the
// skeleton does not have: the file is refused with a line in the trace log naming it and the
// reason; the reader yields nothing and leaves the influence list as it found it.
#pragma once

#include <string>
#include <vector>

#include <cal3d/coreskeleton.h>
#include <cal3d/quaternion.h>
#include <cal3d/vector.h>

class ParconCursor;

// One vertex-to-bone binding of a text skeleton, kept in the model cache's influence list until
// the next text mesh applies it.
struct InfluenceRecord {
    int submeshId = 0;
    int sourceVertexId = 0;
    int boneId = 0; // skeleton-wide
    float weight = 0.0f;
    float spare = 0.0f; // read and kept, never used
};

// The working form of one bone of a text skeleton or of one frame of a text animation.
struct TextBoneRecord {
    CalVector translation; // computed by the chain transform rule
    CalQuaternion rotation;
    CalQuaternion absoluteRotation;
    CalQuaternion prismRotation;
    float length = 0.0f;
    CalVector origin;
};

// The chain transform rule for bone k of a chain (see above): the translation and rotation Cal3D
// takes for the bone relative to its parent (absolute for bone 0).
void ChainBoneTransform(const std::vector<TextBoneRecord>& chain, std::size_t k, CalVector& translation,
                        CalQuaternion& rotation);

// Reads one bone keyword with its values into the record; false when the keyword is not one of
// the bone keywords ("end" and "time" are not). The cursor stands on the keyword.
bool ReadTextBoneKeyword(const char* keyword, ParconCursor& cursor, TextBoneRecord& record);

// Builds the skeleton of a text skeleton file's bytes (name: the file's name, for messages).
CalCoreSkeletonPtr LoadCal3DSkeletonText(const std::string& bytes, const std::string& name,
                                         std::vector<InfluenceRecord>& influences);
// The same for a data file read through the file layer.
CalCoreSkeletonPtr LoadCal3DSkeletonTextFile(const char* path, std::vector<InfluenceRecord>& influences);
