/*
 * Builds models made of a chain of boxes and writes them under a root directory, either as text
 * files or as Cal3D binary files. ParseModelDescriptions turns description text into models;
 * WriteGeneratedModel or WriteGeneratedModelBinary writes skeleton, mesh and animations, and both
 * end in WriteCommon for the files the two forms share. Box b hangs on bone b, whose parent is
 * bone b - 1; the root is turned by 90 degrees, so the chain at rest rises along +y. PoseModel,
 * the text generators and the Build functions each work from this convention, so a change to it
 * must be made in all of them.
 */
#include "tools/models/ModelGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "tools/DescriptionFile.h"
#include "tools/ToolPaths.h"
#include "tools/gui/GuiGenerator.h"

namespace {

// Angles stay in degrees up to the trigonometric calls; multiplying by this gives the radians that
// std::sin and std::cos expect.
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// Nine significant digits are enough for a float to read back as the same value: 0.1f becomes
// 0.100000001. A long result such as -1.17549435e-38 is still far shorter than the buffer.
std::string Num(float v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// A space goes in only once there is text before it, so 1, 2.5 and 0 give "1 2.5 0" with nothing
// at either end.
std::string Nums(std::initializer_list<float> values)
{
    std::string t;
    for (float v : values) t += (t.empty() ? "" : " ") + Num(v);
    return t;
}

// The standard rotation quaternion (x, y, z, w) of an angle about +z, counterclockwise seen from +z.
std::array<float, 4> AboutZ(float degrees)
{
    // A quaternion holds half the angle: 90 degrees gives (0, 0, 0.7071, 0.7071), and 0 degrees
    // gives the identity (0, 0, 0, 1).
    const float half = degrees * kDegrees * 0.5f;
    return {0.0f, 0.0f, std::sin(half), std::cos(half)};
}

// A key may list fewer angles than the model has bones; the bones it leaves out count as unturned.
float AngleOf(const GeneratedKey& key, std::size_t bone) { return bone < key.angles.size() ? key.angles[bone] : 0.0f; }

// Every bone's angle at a time of the animation (linear between keys, the nearest key outside).
std::vector<float> AnglesAt(const GeneratedModel& model, const GeneratedAnimation* animation, float time)
{
    // There is one angle for each box whatever the keys hold, so callers may index by bone.
    // Without an animation or keys all angles stay 0, which is the rest pose.
    std::vector<float> angles(model.boxes.size(), 0.0f);
    if (!animation || animation->keys.empty()) return angles;
    // The keys are sorted in a copy, as the model may list them in any order. The stable sort
    // keeps keys of equal time in their listed order.
    std::vector<GeneratedKey> keys = animation->keys;
    std::stable_sort(keys.begin(), keys.end(),
                     [](const GeneratedKey& a, const GeneratedKey& b) { return a.time < b.time; });
    const GeneratedKey* before = &keys.front();
    const GeneratedKey* after = &keys.front();
    // Finds the keys on both sides of the time. With keys at 0, 1 and 2 and time 1.5, before ends
    // on 1 and after on 2. Ahead of the first key, past the last, or exactly on a key, both point
    // to the same one.
    for (const GeneratedKey& k : keys) {
        if (k.time <= time) before = &k;
        after = &k;
        if (k.time >= time) break;
    }
    const float span = after->time - before->time;
    // The span is 0 when both pointers meet on one key; t is then 0, which avoids a division by
    // zero and returns that key's angles unchanged. For keys 1 and 2 and time 1.5, t is 0.5.
    const float t = span > 0.0f ? (time - before->time) / span : 0.0f;
    for (std::size_t b = 0; b < angles.size(); ++b)
        angles[b] = AngleOf(*before, b) + (AngleOf(*after, b) - AngleOf(*before, b)) * t;
    return angles;
}

// Takes the file name without directory and last extension: "a/b.c.txt" gives "b.c". The dot is
// searched for after the directory is cut off, so a dot in a directory name does no harm.
std::string StemOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The trailing slash is kept, so a file name can be appended directly; a path without a directory
// gives an empty string, which works in the same way.
std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A box without a texture name of its own gets one from the stem and its index, such as
// "crate_2.tga". Boxes that give the same name share one file.
std::string TextureOf(const GeneratedModel& model, const std::string& stem, std::size_t box)
{
    const std::string& t = model.boxes[box].texture;
    return (t.empty() ? stem + "_" + std::to_string(box) : t) + ".tga";
}

// The name functions here are used by the writers, by CheckPaths and by GenerateModelDescription.
// Keep them the one source of these names, or the description will refer to files that do not
// exist.
std::string SkeletonFile(const std::string& stem, bool binary)
{
    return binary ? stem + ".csf" : stem + "_skeleton.raw";
}
std::string MeshFile(const std::string& stem, bool binary) { return binary ? stem + ".cmf" : stem + "_mesh.raw"; }
std::string AnimationFile(const std::string& stem, const GeneratedAnimation& a, bool binary)
{
    return stem + "_" + a.name + (binary ? ".caf" : ".raw");
}
// The box file has the same name in both forms, unlike the animation file itself.
std::string AnimationBoxFile(const std::string& stem, const GeneratedAnimation& a)
{
    return stem + "_" + a.name + ".box";
}

// One vertex of a box in the rest pose, where every box stands upright.
struct BoxVertex {
    // Positions are in model space, not relative to the bone, so the binary skeleton needs the
    // bone space transforms that BuildCoreSkeleton sets.
    std::array<float, 3> position, normal;
    float u, v;
};

// The 24 vertices (four per side, each side counter-clockwise seen from outside) and 12
// triangles of box b in the rest pose.
std::vector<BoxVertex> RestBoxVertices(const GeneratedModel& model, std::size_t b)
{
    // A box starts where the boxes before it end. With origin y 1 and lengths 2 and 3, box 1
    // reaches from y 3 to y 6.
    float base = model.origin[1];
    for (std::size_t i = 0; i < b; ++i) base += model.boxes[i].length;
    const GeneratedBox& box = model.boxes[b];
    // Length runs along y, while width and depth are centred on the origin in x and z. PoseModel
    // gives the same extents at its starting heading of 90 degrees.
    const float lo[3] = {model.origin[0] - box.width / 2, base, model.origin[2] - box.depth / 2};
    const float hi[3] = {model.origin[0] + box.width / 2, base + box.length, model.origin[2] + box.depth / 2};
    struct Side {
        std::array<float, 3> normal;
        int corner[4][3]; // 0: lo, 1: hi per axis
    };
    // clang-format off
    static const Side kSides[6] = {
        {{1, 0, 0},  {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
        {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
        {{0, 1, 0},  {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
        {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {{0, 0, 1},  {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
        {{0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    };
    // clang-format on
    static const float kUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The order matters: side s owns vertices 4s to 4s + 3, which kBoxTriangles relies on. Corners
    // are not shared between sides, because each side needs its own normal and texture
    // coordinates.
    std::vector<BoxVertex> out;
    for (const Side& side : kSides)
        for (int k = 0; k < 4; ++k) {
            BoxVertex v;
            // The corner table picks the low or high bound for each axis: {1, 0, 1} means high x,
            // low y, high z.
            for (int a = 0; a < 3; ++a) v.position[static_cast<std::size_t>(a)] = side.corner[k][a] ? hi[a] : lo[a];
            v.normal = side.normal;
            v.u = kUv[k][0];
            v.v = kUv[k][1];
            out.push_back(v);
        }
    return out;
}

// Each side's four vertices n to n + 3 are split into (n, n+1, n+2) and (n, n+2, n+3), which keeps
// the winding of the side. The last side starts at 20, so the largest index is 23.
constexpr int kBoxTriangles[12][3] = {{0, 1, 2},    {0, 2, 3},    {4, 5, 6},    {4, 6, 7},
                                      {8, 9, 10},   {8, 10, 11},  {12, 13, 14}, {12, 14, 15},
                                      {16, 17, 18}, {16, 18, 19}, {20, 21, 22}, {20, 22, 23}};

// Replaces the file if it exists and creates missing directories. The path is checked here as well
// as in CheckPaths, so a call that did not go through CheckPaths is still refused. The error
// pointer may be null.
bool WriteBytes(const std::string& root, const std::string& path, const std::string& bytes, std::string* error)
{
    if (!tools::SafeRelative(path)) {
        if (error) *error = "refused path: " + path;
        return false;
    }
    const std::filesystem::path native = tools::NativeUnder(root, path);
    std::error_code ec;
    // The error code is not looked at: if the directory could not be made, opening the file fails
    // and is reported below.
    std::filesystem::create_directories(native.parent_path(), ec);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a write that fails only at that moment, as on
    // a full disk, is noticed too. A failed open also leaves the stream in the failed state.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}

// Every path the model writes, checked before the first file is written.
bool CheckPaths(const GeneratedModel& model, const std::string& descriptionPath, bool binary, std::string* error)
{
    // Files named after the stem lie beside the description, whereas the object, missile, target
    // and stick paths are relative to the root and are taken as they stand.
    const std::string dir = DirectoryOf(descriptionPath);
    const std::string stem = StemOf(descriptionPath);
    std::vector<std::string> paths = {descriptionPath, dir + SkeletonFile(stem, binary), dir + MeshFile(stem, binary)};
    for (const GeneratedAnimation& a : model.animations) {
        // An animation's name is part of its file names: a plain name only.
        if (a.name.empty() || a.name.find_first_of("\\/:") != std::string::npos || a.name == "..") {
            if (error) *error = "refused animation name: " + a.name;
            return false;
        }
        paths.push_back(dir + AnimationFile(stem, a, binary));
    }
    for (std::size_t b = 0; b < model.boxes.size(); ++b) paths.push_back(dir + TextureOf(model, stem, b));
    if (!model.objectPath.empty()) paths.push_back(model.objectPath);
    for (const GeneratedStick& stick : model.sticks) {
        // A stick is a whole model with files of its own, so it goes through the same checks. The
        // recursion ends there, since StickModel adds no sticks.
        std::string stickError;
        if (!CheckPaths(StickModel(stick), stick.descriptionPath, binary, &stickError)) {
            if (error) *error = stickError;
            return false;
        }
    }
    for (const GeneratedMissile& m : model.missiles) paths.push_back(m.path);
    for (const GeneratedTarget& t : model.targets) paths.push_back(t.path);
    for (const std::string& p : paths)
        if (!tools::SafeRelative(p)) {
            if (error) *error = "refused path: " + p;
            return false;
        }
    return true;
}

// Both writers call this last, once CheckPaths has passed and the skeleton, mesh and animations
// are written. It stops at the first failure and does not remove files written before it.
bool WriteCommon(const GeneratedModel& model, const std::string& root, const std::string& descriptionPath, bool binary,
                 std::string* error)
{
    const std::string dir = DirectoryOf(descriptionPath);
    const std::string stem = StemOf(descriptionPath);
    if (!WriteBytes(root, descriptionPath, GenerateModelDescription(model, binary, stem), error)) return false;
    // Without an animation PoseModel gives the rest pose, whose bounds become the single box of
    // the model's own box file.
    const GeneratedPose rest = PoseModel(model, nullptr, 0.0f);
    const std::array<float, 6> restBox{rest.boxMin[0], rest.boxMin[1], rest.boxMin[2],
                                       rest.boxMax[0], rest.boxMax[1], rest.boxMax[2]};
    if (!WriteBytes(root, dir + stem + ".box", MakeBoxFile({restBox}), error)) return false;
    for (const GeneratedAnimation& a : model.animations)
        if (!WriteBytes(root, dir + AnimationBoxFile(stem, a), MakeBoxFile(AnimationFrameBoxes(model, a)), error))
            return false;
    // Boxes may share a texture name. The file is then written once, in the colour of the first
    // box that uses it; the colours of later boxes with that name have no effect.
    std::set<std::string> done;
    for (std::size_t b = 0; b < model.boxes.size(); ++b) {
        const std::string texture = TextureOf(model, stem, b);
        if (done.insert(texture).second &&
            !WriteBytes(root, dir + texture, MakeGuiSolidTga(8, 8, model.boxes[b].colour), error))
            return false;
    }
    for (const GeneratedStick& stick : model.sticks) {
        const GeneratedModel m = StickModel(stick);
        // The stick is written in the same form as its host. The call runs the whole writer again,
        // including this function, for the stick's own description and textures.
        if (!(binary ? WriteGeneratedModelBinary(m, root, stick.descriptionPath, error)
                     : WriteGeneratedModel(m, root, stick.descriptionPath, error)))
            return false;
    }
    if (!model.objectPath.empty() &&
        !WriteBytes(root, model.objectPath, GenerateObjectDefinition(model, descriptionPath), error))
        return false;
    for (const GeneratedMissile& m : model.missiles)
        if (!WriteBytes(root, m.path, GenerateMissileDefinition(m, descriptionPath), error)) return false;
    for (const GeneratedTarget& t : model.targets)
        if (!WriteBytes(root, t.path, GenerateTargetDefinition(t, descriptionPath), error)) return false;
    return true;
}

// Cal3D rotates a vector by the conjugate of the standard quaternion (v *= q turns by q's
// inverse), so the Cal3D form of a turn is the conjugated standard quaternion.
CalQuaternion CalAboutZ(float degrees)
{
    // For 90 degrees this gives (0, 0, -0.7071, 0.7071). The text files take AboutZ directly,
    // without the change of sign, so the two must not be swapped.
    const std::array<float, 4> q = AboutZ(degrees);
    return CalQuaternion(-q[0], -q[1], -q[2], q[3]);
}

// Translations are relative to the parent bone. The parent's x axis runs along its box, so a child
// sits at (length of the parent's box, 0, 0); only the root is placed in model space.
CalVector BoneTranslation(const GeneratedModel& model, std::size_t b)
{
    if (b == 0) return CalVector(model.origin[0], model.origin[1], model.origin[2]);
    return CalVector(model.boxes[b - 1].length, 0.0f, 0.0f);
}

} // namespace

// Walks the chain from the root, adding up angles and moving the joint to the end of each box.
// With the origin at 0, lengths 2 and 1 and angles 0 and -90, the joints are (0, 0), (0, 2) and
// (1, 2). The result holds one joint more than there are boxes, the last being the free end.
GeneratedPose PoseModel(const GeneratedModel& model, const GeneratedAnimation* animation, float time)
{
    GeneratedPose pose;
    const std::vector<float> angles = AnglesAt(model, animation, time);
    std::array<float, 3> joint = model.origin;
    // A heading of 90 degrees points along +y, matching the 90 degree turn the root bone gets in
    // the skeleton and in the animations.
    float heading = 90.0f;
    bool first = true;
    // The first point sets both bounds outright. Starting from zeros instead would draw the model
    // origin into boxes that do not contain it.
    auto grow = [&](const std::array<float, 3>& p) {
        for (std::size_t a = 0; a < 3; ++a) {
            pose.boxMin[a] = first ? p[a] : std::min(pose.boxMin[a], p[a]);
            pose.boxMax[a] = first ? p[a] : std::max(pose.boxMax[a], p[a]);
        }
        first = false;
    };
    for (std::size_t b = 0; b < model.boxes.size(); ++b) {
        pose.joints.push_back(joint);
        const GeneratedBox& box = model.boxes[b];
        // Angles are relative to the parent, so they add up: turning one bone swings every box
        // after it.
        heading += angles[b];
        const float c = std::cos(heading * kDegrees), s = std::sin(heading * kDegrees);
        // Both are unit vectors in the xy plane at right angles to each other. Depth needs no
        // turning, as the rotation about z leaves it alone.
        const std::array<float, 3> along{c, s, 0.0f}, across{-s, c, 0.0f};
        // Goes through the box's eight corners: e picks the near or far end, w and d the sides of
        // width and depth. The turned corners are measured, so the bounds are exact for the pose.
        for (int e = 0; e < 2; ++e)
            for (int w = -1; w <= 1; w += 2)
                for (int d = -1; d <= 1; d += 2) {
                    std::array<float, 3> p;
                    for (std::size_t a = 0; a < 3; ++a)
                        p[a] = joint[a] + along[a] * box.length * static_cast<float>(e) +
                               across[a] * box.width * 0.5f * static_cast<float>(w);
                    p[2] += box.depth * 0.5f * static_cast<float>(d);
                    grow(p);
                }
        // The joint moves only after the corners are taken, since they are measured from the near
        // end.
        for (std::size_t a = 0; a < 3; ++a) joint[a] += along[a] * box.length;
    }
    pose.joints.push_back(joint);
    // A model without boxes has added no point; its bounds then shrink to the origin.
    if (first) grow(model.origin);
    return pose;
}

std::string GenerateSkeletonText(const GeneratedModel& model)
{
    std::string t = "# skeleton of " + std::to_string(model.boxes.size()) + " bones\n(Skeleton\n";
    t += "  SkeletonName " + ParconQuote(model.skeletonName) + "\n  SkeletonId 0\n";
    t += "  BonesCount " + std::to_string(model.boxes.size()) + "\n";
    // Ties each of the 24 vertices of a box fully to that box's bone, so boxes stay rigid and do
    // not bend at the joints. The count must match what RestBoxVertices returns.
    for (std::size_t b = 0; b < model.boxes.size(); ++b)
        for (int v = 0; v < 24; ++v)
            t += "  Influence " + std::to_string(b) + " vertex " + std::to_string(v) + " bone " + std::to_string(b) +
                 " weight 1 spare 0\n";
    t += "  (Bones\n";
    const GeneratedPose rest = PoseModel(model, nullptr, 0.0f);
    for (std::size_t b = 0; b < model.boxes.size(); ++b) {
        // Rotations are relative to the parent: the root carries the upright turn and the others
        // are the identity. The origins written beside them are absolute joint positions from the
        // rest pose.
        const std::array<float, 4> q = AboutZ(b == 0 ? 90.0f : 0.0f);
        const std::array<float, 3>& o = rest.joints[b];
        t += "    origin " + Nums({o[0], o[1], o[2]}) + " len " + Num(model.boxes[b].length);
        t += " QUATERNION " + Nums({q[0], q[1], q[2], q[3]}) + " QUATERNIONabsmatrix 0 0 0 1";
        t += " QUATERNION-PRISM 0 0 0 1 end\n";
    }
    return t + "  ))\n";
}

// The skeleton name and bone count repeat those of GenerateSkeletonText, and frames follow the
// order of the keys in the model.
std::string GenerateAnimationText(const GeneratedModel& model, const GeneratedAnimation& animation)
{
    std::string t = "(Animation\n  duration " + Num(animation.duration) + "\n";
    t += "  SkeletonName " + ParconQuote(model.skeletonName) + "\n  SkeletonId 0\n";
    // Without keys the animation has no frames at all ("Frames" must be at least 1).
    if (!animation.keys.empty()) t += "  Frames " + std::to_string(animation.keys.size()) + "\n";
    t += "  BonesCount " + std::to_string(model.boxes.size()) + "\n";
    for (const GeneratedKey& key : animation.keys) {
        t += "  (Frame time " + Num(key.time) + "\n";
        for (std::size_t b = 0; b < model.boxes.size(); ++b) {
            // The key's angle is added to the rest rotation. A root angle of 10 is written as a
            // turn of 100 degrees, while the same angle on another bone stays 10.
            const std::array<float, 4> q = AboutZ((b == 0 ? 90.0f : 0.0f) + AngleOf(key, b));
            t += "    origin " + Nums({model.origin[0], model.origin[1], model.origin[2]});
            t += " len " + Num(model.boxes[b].length) + " QUATERNION " + Nums({q[0], q[1], q[2], q[3]});
            t += " QUATERNIONabsmatrix 0 0 0 1 end\n";
        }
        t += "  )\n";
    }
    return t + ")\n";
}

// Writes one submesh for each box, with vertex numbers starting again at 0, so the face table
// serves every submesh unchanged. Texture names are part of this file; the binary form puts them
// in the description instead.
std::string GenerateMeshText(const GeneratedModel& model, const std::string& stem)
{
    std::string t = "SubMeshCount " + std::to_string(model.boxes.size()) + "\n";
    for (std::size_t b = 0; b < model.boxes.size(); ++b) {
        t += "(SubMesh\n  id " + std::to_string(b) + "\n  FacesCount 12\n  VertexCount 24\n  Material\n";
        t += "  TextureName " + ParconQuote(TextureOf(model, stem, b));
        t += " (properties " + model.boxes[b].properties + ")\n  TextureCoordinateCount 1\n";
        const std::vector<BoxVertex> vertices = RestBoxVertices(model, b);
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            const BoxVertex& x = vertices[v];
            t += "  (vertex v " + std::to_string(v) + " OryginalId " + std::to_string(v);
            t += " position " + Nums({x.position[0], x.position[1], x.position[2]});
            t += " normal " + Nums({x.normal[0], x.normal[1], x.normal[2]}) + " uv " + Nums({x.u, x.v}) + ")\n";
        }
        for (const auto& f : kBoxTriangles)
            t += "  (face vertices " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) +
                 ")\n";
        t += ")\n";
    }
    return t;
}

// The order of materials must stay that of the boxes, because BuildCoreMesh gives submesh b the
// material thread id b. Properties, events and entries are copied without quoting, so they must
// already be valid description text.
std::string GenerateModelDescription(const GeneratedModel& model, bool binary, const std::string& stem)
{
    std::string t = "(skeleton " + ParconQuote(SkeletonFile(stem, binary)) + ")\n";
    t += "(mesh " + ParconQuote(MeshFile(stem, binary));
    if (binary)
        for (std::size_t b = 0; b < model.boxes.size(); ++b)
            t += "\n    (material " + ParconQuote(TextureOf(model, stem, b)) + " " + model.boxes[b].properties + ")";
    t += ")\n";
    for (const GeneratedAnimation& a : model.animations) {
        t += "(animation " + ParconQuote(AnimationFile(stem, a, binary)) + " " + ParconQuote(a.name);
        // Speed and pr are optional and are written only when set, so an explicit 0 still appears
        // in the file.
        if (a.speed) t += " (speed " + Num(*a.speed) + ")";
        if (a.pr) t += " (pr " + std::to_string(*a.pr) + ")";
        for (const std::string& e : a.events) t += "\n    " + e;
        t += ")\n";
    }
    for (const std::string& e : model.entries) t += e + "\n";
    t += "(scale " + Num(model.scale) + ")\n";
    t += "(pivot " + Nums({model.pivot[0], model.pivot[1], model.pivot[2]}) + ")\n";
    t += "(rotate90 " + std::string(model.rotate90 ? "1" : "0") + ")\n";
    return t;
}

std::string GenerateObjectDefinition(const GeneratedModel& model, const std::string& descriptionPath)
{
    std::string t = "(model " + ParconQuote(descriptionPath) + ")\n";
    if (!model.standardAnim.empty()) t += "(standardAnim " + ParconQuote(model.standardAnim) + ")\n";
    for (const GeneratedStick& s : model.sticks) {
        // "stick_0" is the stick's root bone: BuildCoreSkeleton joins the skeleton name and the
        // bone index, and StickModel names its skeleton "stick". Changing either breaks the
        // attachment.
        t += "(attachedModel " + ParconQuote(s.descriptionPath) + " \"stick_0\" " + ParconQuote(s.hostBone);
        // The visibility flag comes after the name by position, so without a name it is not
        // written at all.
        if (!s.name.empty()) t += " " + ParconQuote(s.name) + (s.visible ? " 1" : " 0");
        t += ")\n";
    }
    for (const std::string& k : model.objectKeys) t += k + "\n";
    return t;
}

// The stick is a chain of two bones: the grip moves the visible part away from the attachment
// point by its length. Both boxes take the stick's colour and generated texture names.
GeneratedModel StickModel(const GeneratedStick& stick)
{
    GeneratedModel m;
    m.skeletonName = "stick";
    // The grip has no width or depth: its faces have no area and draw nothing.
    m.boxes = {{stick.grip, 0.0f, 0.0f, stick.colour, "", ""},
               {stick.length, stick.width, stick.depth, stick.colour, "", ""}};
    GeneratedAnimation idle;
    idle.name = "idle";
    idle.duration = 1.0f;
    // Two equal keys, at the start and at the end of the one second, hold both bones still
    // throughout.
    idle.keys = {{0.0f, {0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f}}};
    m.animations = {idle};
    return m;
}

std::string GenerateMissileDefinition(const GeneratedMissile& m, const std::string& descriptionPath)
{
    char line[160];
    std::string t = "(model " + ParconQuote(descriptionPath) + ")\n";
    // At most 13 characters for a %g number and 11 for an int keep these five lines under 140
    // characters, within the buffer. Make it larger when adding a line, as snprintf would cut the
    // text off.
    std::snprintf(line, sizeof line, "(speed %g %g)\n(lifeTime %g)\n(raduis %g)\n(maxDamageCount %d)\n(skew %d %g)\n",
                  m.speed, m.speedMax, m.lifeTime, m.radius, m.maxDamageCount, m.skew ? 1 : 0, m.skewAngle);
    t += line;
    if (!m.targetTypes.empty()) {
        t += "(targetType";
        for (const std::string& name : m.targetTypes) t += " " + ParconQuote(name);
        t += ")\n";
    }
    // The phase becomes the name of the list and is not quoted, so it has to be a single plain
    // word; the file name is quoted.
    for (const auto& [phase, file] : m.effects) t += "(" + phase + " " + ParconQuote(file) + ")\n";
    return t;
}

std::string GenerateTargetDefinition(const GeneratedTarget& target, const std::string& descriptionPath)
{
    char line[96];
    std::string t = "(model " + ParconQuote(descriptionPath) + ")\n";
    std::snprintf(line, sizeof line, "(hp %g)\n", target.hp);
    t += line;
    // A radius of 0 stands for none given, and the line is left out.
    if (target.boundingRadius != 0.0f) {
        std::snprintf(line, sizeof line, "(boundingRadius %g)\n", target.boundingRadius);
        t += line;
    }
    for (const std::string& k : target.keys) t += k + "\n";
    return t;
}

// The layout is a count, a zero word and six floats for each box, so one box makes 8 + 24 = 32
// bytes. A given count replaces the real number in the header only; the boxes written stay the
// same.
std::string MakeBoxFile(const std::vector<std::array<float, 6>>& boxes, std::optional<std::uint32_t> count)
{
    std::string out;
    auto u32 = [&out](std::uint32_t v) {
        // Writes the lowest byte first whatever the machine's own byte order: 1 becomes 01 00 00
        // 00. Floats pass through here as their bit patterns.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    u32(count ? *count : static_cast<std::uint32_t>(boxes.size()));
    u32(0);
    for (const auto& box : boxes)
        for (float f : box) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            u32(bits);
        }
    return out;
}

std::vector<std::array<float, 6>> AnimationFrameBoxes(const GeneratedModel& model, const GeneratedAnimation& animation)
{
    // A count below 1 is raised to 1, so the result is never empty.
    const int n = std::max(1, animation.frameBoxes);
    std::vector<std::array<float, 6>> boxes;
    for (int i = 0; i < n; ++i) {
        // Samples are spread evenly with both ends included: a duration of 2 with 5 boxes gives
        // times 0, 0.5, 1, 1.5 and 2. A single box is taken at time 0, as n - 1 would be a
        // division by zero.
        const float time = n > 1 ? animation.duration * static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        const GeneratedPose p = PoseModel(model, &animation, time);
        boxes.push_back({p.boxMin[0], p.boxMin[1], p.boxMin[2], p.boxMax[0], p.boxMax[1], p.boxMax[2]});
    }
    return boxes;
}

bool WriteGeneratedModel(const GeneratedModel& model, const std::string& root, const std::string& descriptionPath,
                         std::string* error)
{
    // Checking comes first so that a refused path leaves nothing half written, neither of this
    // model nor of its sticks.
    if (!CheckPaths(model, descriptionPath, false, error)) return false;
    const std::string dir = DirectoryOf(descriptionPath);
    const std::string stem = StemOf(descriptionPath);
    if (!WriteBytes(root, dir + SkeletonFile(stem, false), GenerateSkeletonText(model), error)) return false;
    if (!WriteBytes(root, dir + MeshFile(stem, false), GenerateMeshText(model, stem), error)) return false;
    for (const GeneratedAnimation& a : model.animations)
        if (!WriteBytes(root, dir + AnimationFile(stem, a, false), GenerateAnimationText(model, a), error))
            return false;
    return WriteCommon(model, root, descriptionPath, false, error);
}

CalCoreSkeletonPtr BuildCoreSkeleton(const GeneratedModel& model)
{
    CalCoreSkeletonPtr skeleton = new CalCoreSkeleton();
    for (std::size_t b = 0; b < model.boxes.size(); ++b) {
        CalCoreBone* bone = new CalCoreBone(model.skeletonName + "_" + std::to_string(b));
        // The root gets parent -1, Cal3D's mark for no parent. This is set before addCoreBone,
        // which looks at it to list the bone among the roots.
        bone->setParentId(static_cast<int>(b) - 1);
        bone->setCoreSkeleton(skeleton.get());
        bone->setTranslation(BoneTranslation(model, b));
        bone->setRotation(CalAboutZ(b == 0 ? 90.0f : 0.0f));
        const int id = skeleton->addCoreBone(bone);
        // Bones are added in chain order, so the id equals b and the parent is the bone added just
        // before.
        if (b > 0) skeleton->getCoreBone(id - 1)->addChildId(id);
    }
    // This works out the absolute transforms from the relative ones through the child links, so it
    // must follow the loop above and precede the bone space below.
    skeleton->calculateState();
    // The bone space is the inverse of the bone's absolute rest transform.
    for (CalCoreBone* bone : skeleton->getVectorCoreBone()) {
        CalQuaternion inverse = bone->getRotationAbsolute();
        inverse.conjugate();
        CalVector t = bone->getTranslationAbsolute();
        t *= -1.0f;
        // Inverting p = R v + T gives v = R' p - R' T, so the negated translation is turned by the
        // inverse too. For a root at (0, 1, 0) turned by 90 degrees it becomes (-1, 0, 0), and the
        // point (0, 3, 0) maps to (2, 0, 0), two units along the bone.
        t *= inverse;
        bone->setRotationBoneSpace(inverse);
        bone->setTranslationBoneSpace(t);
    }
    return skeleton;
}

CalCoreMeshPtr BuildCoreMesh(const GeneratedModel& model)
{
    CalCoreMeshPtr mesh = new CalCoreMesh();
    for (std::size_t b = 0; b < model.boxes.size(); ++b) {
        CalCoreSubmesh* sub = new CalCoreSubmesh();
        const std::vector<BoxVertex> vertices = RestBoxVertices(model, b);
        // Makes room for the vertices, one set of texture coordinates, 12 faces and no springs.
        // The set calls below write into these slots by index, so this has to come first.
        sub->reserve(static_cast<int>(vertices.size()), 1, 12, 0);
        sub->setCoreMaterialThreadId(static_cast<int>(b));
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            CalCoreSubmesh::Vertex vertex;
            const BoxVertex& x = vertices[v];
            vertex.position = CalVector(x.position[0], x.position[1], x.position[2]);
            vertex.normal = CalVector(x.normal[0], x.normal[1], x.normal[2]);
            // No vertex collapses into another; with the level of detail count of 0 below, the
            // submesh is always drawn in full.
            vertex.collapseId = -1;
            vertex.faceCollapseCount = 0;
            vertex.vectorInfluence.push_back({static_cast<int>(b), 1.0f});
            sub->setVertex(static_cast<int>(v), vertex);
            sub->setTextureCoordinate(static_cast<int>(v), 0, {x.u, x.v});
        }
        for (int f = 0; f < 12; ++f) {
            CalCoreSubmesh::Face face;
            for (int k = 0; k < 3; ++k) face.vertexId[k] = kBoxTriangles[f][k];
            sub->setFace(f, face);
        }
        sub->setLodCount(0);
        mesh->addCoreSubmesh(sub);
    }
    return mesh;
}

CalCoreAnimationPtr BuildCoreAnimation(const GeneratedModel& model, const GeneratedAnimation& animation)
{
    CalCoreAnimationPtr core = new CalCoreAnimation();
    core->setDuration(animation.duration);
    // Without keys no track is made and only the duration remains, just as the text form then has
    // no frames.
    for (std::size_t b = 0; b < model.boxes.size() && !animation.keys.empty(); ++b) {
        CalCoreTrack* track = new CalCoreTrack();
        track->create();
        track->setCoreBoneId(static_cast<int>(b));
        for (const GeneratedKey& key : animation.keys) {
            CalCoreKeyframe* frame = new CalCoreKeyframe();
            frame->create();
            frame->setTime(key.time);
            // Keyframes hold the full transform relative to the parent, so the rest translation is
            // repeated in each one; leaving it out would pull the bones together.
            frame->setTranslation(BoneTranslation(model, b));
            frame->setRotation(CalAboutZ((b == 0 ? 90.0f : 0.0f) + AngleOf(key, b)));
            track->addCoreKeyframe(frame);
        }
        core->addCoreTrack(track);
    }
    return core;
}

// Frees the tracks that BuildCoreAnimation allocated; destroy releases a track's keyframes before
// the track itself is deleted. Clearing the list afterwards keeps the animation from holding
// pointers to freed tracks.
void FreeAnimationTracks(CalCoreAnimation& animation)
{
    for (CalCoreTrack* track : animation.getListCoreTrack()) {
        track->destroy();
        delete track;
    }
    animation.getListCoreTrack().clear();
}

bool WriteGeneratedModelBinary(const GeneratedModel& model, const std::string& root, const std::string& descriptionPath,
                               std::string* error)
{
    if (!CheckPaths(model, descriptionPath, true, error)) return false;
    const std::string dir = DirectoryOf(descriptionPath);
    const std::string stem = StemOf(descriptionPath);
    // CalSaver opens the file itself and so does not pass through WriteBytes; the directories must
    // be made here, and the path check rests on CheckPaths above.
    auto prepare = [&](const std::string& path) {
        const std::filesystem::path native = tools::NativeUnder(root, path);
        std::error_code ec;
        std::filesystem::create_directories(native.parent_path(), ec);
        return native.string();
    };
    auto fail = [&](const std::string& path) {
        if (error) *error = "cannot write " + tools::NativeUnder(root, path).string();
        return false;
    };
    const CalCoreSkeletonPtr skeleton = BuildCoreSkeleton(model);
    if (!CalSaver::saveCoreSkeleton(prepare(dir + SkeletonFile(stem, true)), skeleton.get()))
        return fail(dir + SkeletonFile(stem, true));
    const CalCoreMeshPtr mesh = BuildCoreMesh(model);
    if (!CalSaver::saveCoreMesh(prepare(dir + MeshFile(stem, true)), mesh.get()))
        return fail(dir + MeshFile(stem, true));
    for (const GeneratedAnimation& a : model.animations) {
        const CalCoreAnimationPtr core = BuildCoreAnimation(model, a);
        const bool ok = CalSaver::saveCoreAnimation(prepare(dir + AnimationFile(stem, a, true)), core.get());
        // The tracks are freed before the result is looked at, so a failed save releases them as
        // well.
        FreeAnimationTracks(*core);
        if (!ok) return fail(dir + AnimationFile(stem, a, true));
    }
    return WriteCommon(model, root, descriptionPath, true, error);
}

// ---------------------------------------------------------------- the description-file front

namespace {

// A null string from the cursor becomes an empty one, since a std::string must not be built from
// null.
std::string Text(ParconCursor& c)
{
    const char* t = c.NextString();
    return t ? t : "";
}

GeneratedAnimation ReadAnimation(const ParconNode& list)
{
    ParconCursor c(&list, 0);
    GeneratedAnimation a;
    a.name = Text(c);
    a.duration = c.NextFloat();
    // The name and duration come first by position, and the loop starts behind them. Items that
    // are not named lists and names not known here are skipped without an error.
    for (std::size_t i = c.Index() + 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "key") {
            // The first number is the time and the rest are angles in bone order: (key 0.5 10 -20)
            // turns bone 0 by 10 and bone 1 by -20 at time 0.5.
            GeneratedKey frame;
            frame.time = k.NextFloat();
            while (k.HasNext()) frame.angles.push_back(k.NextFloat());
            a.keys.push_back(frame);
        } else if (key == "event") {
            a.events.push_back(Text(k));
        } else if (key == "speed") {
            a.speed = k.NextFloat();
        } else if (key == "pr") {
            a.pr = k.NextInt();
        } else if (key == "frameBoxes") {
            // The limit keeps a mistaken number from producing a huge box file, and each box costs
            // a full pose of the model.
            a.frameBoxes = std::clamp(k.NextInt(), 1, 1000);
        }
    }
    return a;
}

GeneratedMissile ReadMissile(const ParconNode& list)
{
    GeneratedMissile m;
    ParconCursor c(&list, 0);
    m.path = Text(c);
    for (std::size_t i = c.Index() + 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "speed") {
            // One number sets both speeds and a second replaces the upper one: (speed 5) gives 5
            // and 5, (speed 5 8) gives 5 and 8.
            m.speed = m.speedMax = k.NextFloat();
            if (k.HasNext()) m.speedMax = k.NextFloat();
        } else if (key == "lifeTime") {
            m.lifeTime = k.NextFloat();
        } else if (key == "raduis") {
            m.radius = k.NextFloat();
        } else if (key == "maxDamageCount") {
            m.maxDamageCount = k.NextInt();
        } else if (key == "skew") {
            m.skew = k.NextInt() != 0;
            if (k.HasNext()) m.skewAngle = k.NextFloat();
        } else if (key == "targetType") {
            while (k.HasNext()) m.targetTypes.push_back(Text(k));
        } else if (key == "fx") {
            // The phase is read in a statement of its own because C++ does not fix the order in
            // which arguments are evaluated; two reads in one call could swap phase and file.
            std::string phase = Text(k);
            m.effects.emplace_back(std::move(phase), Text(k));
        }
    }
    return m;
}

GeneratedTarget ReadTarget(const ParconNode& list)
{
    GeneratedTarget t;
    ParconCursor c(&list, 0);
    t.path = Text(c);
    for (std::size_t i = c.Index() + 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "hp")
            t.hp = k.NextFloat();
        else if (key == "boundingRadius")
            t.boundingRadius = k.NextFloat();
        else if (key == "key")
            t.keys.push_back(Text(k));
    }
    return t;
}

// Boxes, animations, sticks, missiles and targets add up in the order listed, and the order of the
// boxes decides the bone numbers. For single values such as scale, a later entry replaces an
// earlier one.
ModelDescription ReadModel(const ParconNode& list)
{
    ModelDescription d;
    ParconCursor c(&list, 0);
    d.path = Text(c);
    GeneratedModel& m = d.model;
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode* sub = list.At(i);
        if (!sub->IsList() || !sub->Name()) continue;
        ParconCursor k(sub, 0);
        const std::string key = sub->Name();
        if (key == "skeleton") {
            m.skeletonName = Text(k);
        } else if (key == "origin" || key == "pivot") {
            std::array<float, 3>& v = key == "origin" ? m.origin : m.pivot;
            for (float& f : v) f = k.NextFloat();
        } else if (key == "scale") {
            m.scale = k.NextFloat();
        } else if (key == "rotate90") {
            m.rotate90 = k.NextInt() != 0;
        } else if (key == "box") {
            GeneratedBox box;
            box.length = k.NextFloat();
            box.width = k.NextFloat();
            box.depth = k.NextFloat();
            const int r = k.NextInt(), g = k.NextInt(), b = k.NextInt();
            // Packs the colour as 0xRRGGBB, so 255, 128, 0 becomes 0xFF8000. Only the low 8 bits
            // of each part count: 300 becomes 44 and cannot spill into its neighbour.
            box.colour = static_cast<std::uint32_t>((r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff));
            // Texture and properties are optional but read by position, so properties can only
            // follow a texture. An empty texture string keeps the generated name.
            if (k.HasNext()) box.texture = Text(k);
            if (k.HasNext()) box.properties = Text(k);
            m.boxes.push_back(box);
        } else if (key == "animation") {
            m.animations.push_back(ReadAnimation(*sub));
        } else if (key == "entry") {
            m.entries.push_back(Text(k));
        } else if (key == "object") {
            m.objectPath = Text(k);
            // Items 0 and 1 are the list's name and the path already read, so the nested lists
            // begin at 2.
            for (std::size_t j = 2; j < sub->Count(); ++j) {
                const ParconNode* o = sub->At(j);
                if (!o->IsList() || !o->Name()) continue;
                ParconCursor oc(o, 0);
                if (std::strcmp(o->Name(), "standardAnim") == 0)
                    m.standardAnim = Text(oc);
                else if (std::strcmp(o->Name(), "key") == 0)
                    m.objectKeys.push_back(Text(oc));
            }
        } else if (key == "stick") {
            GeneratedStick stick;
            stick.descriptionPath = Text(k);
            stick.hostBone = Text(k);
            stick.name = Text(k);
            // The values of a stick have no optional parts: name and visibility must be given even
            // when the name is empty, or the numbers after them shift.
            stick.visible = k.NextInt() != 0;
            stick.grip = k.NextFloat();
            stick.length = k.NextFloat();
            stick.width = k.NextFloat();
            stick.depth = k.NextFloat();
            const int r = k.NextInt(), g = k.NextInt(), b = k.NextInt();
            stick.colour = static_cast<std::uint32_t>((r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff));
            m.sticks.push_back(stick);
        } else if (key == "missile") {
            m.missiles.push_back(ReadMissile(*sub));
        } else if (key == "target") {
            m.targets.push_back(ReadTarget(*sub));
        } else if (key == "binary") {
            d.binary = k.NextInt() != 0;
        }
    }
    return d;
}

} // namespace

// Passes ReadModel to the shared description parser for the lists named "model"; the result and
// any error text come from that parser.
bool ParseModelDescriptions(const std::string& text, const char* fileName, std::vector<ModelDescription>* out,
                            std::string* error)
{
    return tools::ParseDescriptions(text, fileName, "model", ReadModel, out, error);
}
