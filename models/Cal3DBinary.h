// Binary Cal3D files (skeleton, mesh, animation, material) read by the engine itself into Cal3D's
// core objects, from bytes read through the engine's file layer.
//
// The layout is the one Cal3D's saver writes, shared by the file versions Cal3D 0.11 reads (699 to
// 1100): a four-byte magic ("CSF", "CMF", "CAF", "CRF" and a zero), the version, then the records,
// every number little-endian, every text its length and as many bytes (the text ends at its first
// zero byte). Cal3D's own loader is not used: it sizes arrays from counts in the file, indexes
// with values read from the file without checking them (a damaged mesh made it read at a wild
// address) and leaks what it has built when it gives up on an animation half-way. Here every
// count is checked against the bytes that remain before anything is sized from it, and every id
// Cal3D later indexes with is checked before the object is handed over: a damaged file is refused
// whole, allocates no more than its bytes could hold and leaves nothing behind.
//
// Refused (nothing returned, nothing added to the core model): a wrong magic, a version outside
// 699 to 1100, a count that is negative or larger than the bytes that remain can hold, a value
// that is not finite, a file that ends inside a record, and
//   skeleton   a parent outside the skeleton or the bone itself, a child outside the skeleton or
//              one whose parent is another bone, a chain of parents that loops;
//   mesh       a negative level-of-detail count, an influence naming a negative bone, a spring
//              naming a vertex its submesh does not have;
//   animation  a duration not above 0, no tracks, a track naming a negative bone or holding no
//              keyframe.
// As Cal3D's loader does, every face of a submesh is turned (its second and third vertex swapped)
// when the winding of the submesh's first face disagrees with the normal of that face's first
// vertex. Kept and mended on loading a mesh: a face naming a vertex its submesh does not have is
// dropped and a level-of-detail collapse to a missing vertex unlinked (DropBadFaces). Bone ids beyond the
// skeleton are left to MeshBonesValid and AnimationBonesValid, since a model description may name
// its skeleton after its meshes and animations.
//
// Ownership: the animation's tracks are ours to free (FreeCoreAnimationTracks), as for every
// animation built in code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CalCoreAnimation;
class CalCoreMesh;
class CalCoreModel;
class CalCoreSkeleton;

// The whole file through the pak file layer; false when it does not open.
bool ReadFileBytes(const char* path, std::vector<unsigned char>& bytes);

// True when the bytes read whole as a file of the kind (what the Load functions accept).
bool SkeletonBytesValid(const void* bytes, std::size_t size);
bool MeshBytesValid(const void* bytes, std::size_t size);
bool AnimationBytesValid(const void* bytes, std::size_t size);
bool MaterialBytesValid(const void* bytes, std::size_t size);

// Loads of the four kinds from bytes into the core model; name is the joined path the object
// keeps as its file name. The skeleton replaces the model's; the others are added and their id
// returned, -1 for refused bytes. droppedFaces, when given, receives the number of faces
// DropBadFaces dropped from the mesh.
bool LoadSkeletonBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name);
int LoadMeshBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name,
                  int* droppedFaces = nullptr);
int LoadAnimationBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name);
int LoadMaterialBytes(CalCoreModel& model, const void* bytes, std::size_t size, const std::string& name);

// Drops the faces of the mesh that name a vertex its submesh does not have and unlinks level-of-
// detail collapses to missing vertices (Cal3D follows both without checking); the number of
// faces dropped.
int DropBadFaces(CalCoreMesh& mesh);
// True when every track of the animation names a bone of the skeleton.
bool AnimationBonesValid(CalCoreAnimation& animation, const CalCoreSkeleton* skeleton);
// True when every influence of every submesh of the mesh names a bone of the skeleton.
bool MeshBonesValid(CalCoreMesh& mesh, const CalCoreSkeleton* skeleton);
