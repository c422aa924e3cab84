/*
 * Turns a parsed model description into a filled core model: the Cal3D skeleton, meshes, materials
 * and animations, plus the engine's own boxes, animation records and groups. Both load functions
 * parse into a tree and hand its root to a DescriptionReader, which visits the entries in file
 * order and picks a method by keyword. The order in the description matters: a text skeleton must
 * come before the text meshes that use its influences and before text animations, which are read
 * against its bone count, and animations must come before the groups that name them. Bone ids are
 * checked once at the end, when everything is loaded.
 */
#include "models/ModelDescription.h"

#include <algorithm>
#include <cstring>

#include <cal3d/coreanimation.h>
#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>

#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/text/Parcon.h"
#include "core/text/TextNumber.h"
#include "graphics/Material.h"
#include "models/Cal3DBinary.h"
#include "models/Cal3DModelCache.h"
#include "models/TextAnimation.h"
#include "models/TextMesh.h"
#include "models/TextSkeleton.h"

// The result keeps its trailing backslash, so a file name can be appended directly: "npc\wolf.txt"
// gives "npc\". Only backslashes separate; a path without one gives an empty string.
std::string DescriptionDirectory(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Only the last extension is replaced: "wolf.run.raw" gives "wolf.run.box". A path without a dot
// just gets ".box" appended.
std::string BoxFileName(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".box";
}

namespace {

float F32At(const unsigned char* bytes, std::size_t size, std::size_t offset)
{
    if (offset + 4 > size) return 0.0f; // past the end of a short file: zero
    const unsigned char* p = bytes + offset;
    // The bytes are little-endian whatever the machine. The top byte is widened to unsigned first,
    // so that its shift cannot run into the sign bit of an int. For example 00 00 80 3F gives
    // 0x3F800000, which is 1.0.
    const std::uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

FrameBox BoxAt(const unsigned char* bytes, std::size_t size, std::size_t offset)
{
    FrameBox box;
    // A record is 24 bytes: three floats for the minimum corner, then three for the maximum.
    box.min.Set(F32At(bytes, size, offset), F32At(bytes, size, offset + 4), F32At(bytes, size, offset + 8));
    box.max.Set(F32At(bytes, size, offset + 12), F32At(bytes, size, offset + 16), F32At(bytes, size, offset + 20));
    return box;
}

} // namespace

// The count is in bytes 0 to 3, bytes 4 to 7 are passed over and the records start at byte 8. A
// file of 80 bytes that claims 5 boxes has room for (80 - 8) / 24 = 3, so three are returned. A
// negative count, or a file too short to hold a count, is taken as zero.
std::vector<FrameBox> ReadBoxRecords(const unsigned char* bytes, std::size_t size, bool atLeastOne)
{
    std::int32_t count = 0;
    if (size >= 4)
        count = static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                          (static_cast<std::uint32_t>(bytes[3]) << 24));
    // Never more boxes than the bytes hold, whatever the count claims.
    const std::size_t fit = size >= 8 ? (size - 8) / 24 : 0;
    std::size_t n = count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), fit) : 0;
    // The model's box is the first record whatever the count says.
    if (atLeastOne && n == 0) n = 1;
    // When atLeastOne forces a record the file does not fully hold, F32At fills the missing floats
    // with zero, so the caller still gets one box.
    std::vector<FrameBox> boxes(n);
    for (std::size_t i = 0; i < n; ++i) boxes[i] = BoxAt(bytes, size, 8 + i * 24);
    return boxes;
}

std::uint32_t MaterialListFlags(const ParconNode& list)
{
    std::uint32_t flags = kModelMaterialDefaultFlags;
    ParconCursor cursor(&list, 1);
    while (cursor.HasNext()) {
        const char* option = cursor.NextString();
        if (!option) continue;
        if (std::strcmp(option, "blendFunc") == 0) {
            const char* source = cursor.NextString();
            const char* dest = cursor.NextString();
            const std::uint32_t s = source ? BlendFactorFromName(source) : 0;
            const std::uint32_t d = dest ? BlendFactorFromName(dest) : 0;
            if (s == 0 || d == 0) {
                // An unknown name has no code to put in four bits: keep the default and say so.
                console.Printf("Unknown blendFunc %s %s in %s\n", source ? source : "", dest ? dest : "",
                               list.FileName());
                continue;
            }
            // The source code goes to bits 20 to 23 and the destination code to bits 16 to 19,
            // after the mask has cleared both fields. Codes 5 and 6 give 0x00560000 together with
            // kMaterialBlend. The pair 2 and 1 leaves the flags as they are, so it does not turn
            // blending on.
            if (s != 2 || d != 1) flags = kMaterialBlend | (flags & ~0x00ff0000u) | (s << 20) | (d << 16);
        } else if (std::strcmp(option, "sort") == 0) {
            flags |= kMaterialSort;
        } else if (std::strcmp(option, "twosided") == 0) {
            flags |= kMaterialTwoSided;
        }
    }
    return flags;
}

namespace {

// Serves one description and is used as a temporary. It copies the path but holds references to
// the cache, the core model and its CalCoreModel, so calCoreModel must exist before it is
// constructed, as ReadCoreModel sees to.
class DescriptionReader {
public:
    DescriptionReader(Cal3DModelCache& cache, const char* path, Cal3DCoreModel& core)
        : cache_(cache), path_(path), directory_(DescriptionDirectory(path)), core_(core), model_(*core.calCoreModel)
    {}

    bool Read(const ParconNode& root);

private:
    // The test covers the whole joined path and is case-sensitive: "walk.raw" goes to the text
    // readers, "walk.RAW" to the binary ones.
    static bool IsText(const std::string& joined) { return joined.find(".raw") != std::string::npos; }
    // Element 1, or element 0 without one.
    static const ParconNode* FileElement(const ParconNode& entry) { return entry.At(entry.Count() > 1 ? 1 : 0); }
    std::string Joined(const ParconNode& entry) const
    {
        // An entry whose file element is missing, or is not a leaf with text, yields the directory
        // alone.
        const ParconNode* file = FileElement(entry);
        return directory_ + (file && file->IsLeaf() && file->Text() ? file->Text() : "");
    }
    // The file's bytes; a file that does not open is fatal.
    static std::vector<unsigned char> RequiredBytes(const std::string& joined)
    {
        std::vector<unsigned char> bytes;
        if (!ReadFileBytes(joined.c_str(), bytes)) FatalError("Cal3d file: %s load error.", joined.c_str());
        return bytes;
    }
    int SkeletonBoneCount() const
    {
        // Counts the bones of the skeleton read so far, so it gives 0 until the skeleton entry has
        // been handled.
        CalCoreSkeleton* skeleton = model_.getCoreSkeleton();
        return skeleton ? static_cast<int>(skeleton->getVectorCoreBone().size()) : 0;
    }

    void ReadModelBox();
    bool ReadSkeleton(const ParconNode& entry);
    bool ReadMesh(const ParconNode& entry);
    void AddMaterial(const ParconNode& list);
    bool ReadAnimation(const ParconNode& entry);
    void ReadMaterial(const ParconNode& entry);
    void ReadGroup(const ParconNode& entry);
    bool BonesValid();

    Cal3DModelCache& cache_;
    std::string path_;
    std::string directory_;
    Cal3DCoreModel& core_;
    CalCoreModel& model_;
};

void DescriptionReader::ReadModelBox()
{
    std::vector<unsigned char> bytes;
    // The model's box file is optional: without it the core model's box and hasBox are left
    // untouched.
    if (!ReadFileBytes(BoxFileName(path_).c_str(), bytes)) return;
    // Passing true guarantees at least one record, which front() needs.
    core_.box = ReadBoxRecords(bytes.data(), bytes.size(), true).front();
    core_.hasBox = true;
}

bool DescriptionReader::ReadSkeleton(const ParconNode& entry)
{
    const std::string joined = Joined(entry);
    if (IsText(joined)) {
        // The text reader reports its own faults.
        CalCoreSkeletonPtr skeleton = LoadCal3DSkeletonTextFile(joined.c_str(), cache_.Influences());
        if (!skeleton) return false;
        // The core model takes its own reference, so the skeleton outlives the local smart
        // pointer.
        model_.setCoreSkeleton(skeleton.get());
        return true;
    }
    const std::vector<unsigned char> bytes = RequiredBytes(joined);
    if (!LoadSkeletonBytes(model_, bytes.data(), bytes.size(), joined))
        FatalError("Cal3d parser skeleton: %s load error.", joined.c_str());
    return true;
}

bool DescriptionReader::ReadMesh(const ParconNode& entry)
{
    const std::string joined = Joined(entry);
    const bool text = IsText(joined);
    int dropped = 0;
    if (text) {
        // Its materials come from the text file; the entry's material lists are not read.
        CalCoreMeshPtr mesh = LoadCal3DMeshTextFile(joined.c_str(), model_, cache_.Influences());
        if (!mesh) return false;
        // Cal3D draws every face it is given: whatever reader made the mesh, none may name a
        // vertex its submesh lacks (the text reader drops them itself).
        dropped = DropBadFaces(*mesh);
        mesh->setFilename(joined);
        model_.addCoreMesh(mesh.get());
    } else {
        const std::vector<unsigned char> bytes = RequiredBytes(joined);
        // LoadMeshBytes adds the mesh to the model itself, hence no addCoreMesh here; a negative
        // result means it failed.
        if (LoadMeshBytes(model_, bytes.data(), bytes.size(), joined, &dropped) < 0)
            FatalError("Cal3d parser mesh: %s load error.", joined.c_str());
    }
    if (dropped)
        console.Printf("Cal3d mesh %s: %d faces name missing vertices and are dropped\n", joined.c_str(), dropped);
    // Elements from 2 on are the material lists of a binary mesh. Each adds one core material, and
    // the order of adding sets the material ids that PrepareMaterials ties to threads of the same
    // number, so reordering the lists changes which submesh gets which texture.
    for (std::size_t i = 2; !text && i < entry.Count(); ++i) {
        const ParconNode* list = entry.At(i);
        // AddMaterial reads element 1 without checking that it exists, so shorter lists must be
        // held back here.
        if (list->IsList() && list->Count() >= 2) AddMaterial(*list);
    }
    return true;
}

void DescriptionReader::AddMaterial(const ParconNode& list)
{
    const ParconNode* texture = list.At(1);
    CalCoreMaterialPtr material(new CalCoreMaterial());
    const CalCoreMaterial::Color grey = {128, 128, 128, 255};
    material->setAmbientColor(grey);
    material->setDiffuseColor(grey);
    // Cal3D's setMap refuses an index beyond the reserved maps, so the one slot has to be made
    // before map 0 is set.
    material->reserve(1);
    CalCoreMaterial::Map map;
    map.strFilename = texture->IsLeaf() && texture->Text() ? texture->Text() : "";
    // Until the first instance the map's user data holds the packed flags.
    map.userData = reinterpret_cast<Cal::UserData>(static_cast<std::uintptr_t>(MaterialListFlags(list)));
    material->setMap(0, map);
    model_.addCoreMaterial(material.get());
}

bool DescriptionReader::ReadAnimation(const ParconNode& entry)
{
    const std::string joined = Joined(entry);
    int id = -1;
    if (IsText(joined)) {
        // The bone count comes from the skeleton already loaded, so the skeleton entry has to
        // stand before text animations.
        CalCoreAnimationPtr text = LoadCal3DAnimationTextFile(joined.c_str(), SkeletonBoneCount());
        if (!text) return false;
        text->setFilename(joined);
        id = model_.addCoreAnimation(text.get());
    } else {
        const std::vector<unsigned char> bytes = RequiredBytes(joined);
        id = LoadAnimationBytes(model_, bytes.data(), bytes.size(), joined);
        if (id < 0) FatalError("Cal3d parser animation: %s load error.", joined.c_str());
    }
    auto animation = std::make_unique<Cal3DAnimation>();
    const ParconNode* nameNode = entry.At(2);
    const ParconNode* fileNode = FileElement(entry);
    // A leaf in element 2 is the animation's name. If that element is missing or is a list such as
    // speed, the file text as written in the entry serves instead, without the directory:
    // "walk.raw", not "npc\walk.raw".
    const ParconNode* named = nameNode && nameNode->IsLeaf() ? nameNode : fileNode;
    animation->name = named && named->IsLeaf() && named->Text() ? named->Text() : "";
    animation->file = joined;
    animation->id = id;
    animation->coreAnimation = model_.getCoreAnimation(id);
    // Starts at 2 because the name is optional and a list may already stand there; a name is a
    // leaf and is skipped by the list test.
    for (std::size_t i = 2; i < entry.Count(); ++i) {
        const ParconNode* list = entry.At(i);
        if (!list->IsList()) continue;
        const char* keyword = list->Name();
        ParconCursor cursor(list, 0);
        if (keyword && std::strcmp(keyword, "speed") == 0) {
            animation->speed = cursor.NextFloat();
        } else if (keyword && std::strcmp(keyword, "pr") == 0) {
            animation->pr = cursor.NextInt();
        } else if (auto event = ReadAnimEvent(*list, id)) {
            // Speed and pr are matched first, so lists with those names are not tried as events. A
            // list that ReadAnimEvent answers null for is passed over without a message.
            animation->events.push_back(std::move(event));
        }
    }
    // Taken before the move, which leaves animation empty. The record stays at its address when
    // the vector grows, so the index can keep the pointer. It is inserted only now because pr is
    // final only after the loop.
    Cal3DAnimation* record = animation.get();
    core_.animations.push_back(std::move(animation));
    core_.animationIndex.Insert(record, record->pr);
    std::vector<unsigned char> box;
    // The frame boxes are optional. Without the file, or with a count of zero, the list is empty,
    // so users of frameBoxes must allow for that.
    if (ReadFileBytes(BoxFileName(joined).c_str(), box))
        record->frameBoxes = ReadBoxRecords(box.data(), box.size(), false);
    return true;
}

void DescriptionReader::ReadMaterial(const ParconNode& entry)
{
    const std::string joined = Joined(entry);
    std::vector<unsigned char> bytes;
    // Unlike a skeleton, mesh or animation file, a material file that does not open is skipped
    // without a message. It then takes no material id, so the materials after it get lower ones.
    if (!ReadFileBytes(joined.c_str(), bytes)) return;
    LoadMaterialBytes(model_, bytes.data(), bytes.size(), joined);
}

void DescriptionReader::ReadGroup(const ParconNode& entry)
{
    auto group = std::make_unique<Cal3DAnimationGroup>();
    ParconCursor cursor(&entry, 0);
    const char* name = cursor.NextString();
    group->name = name ? name : "";
    // After the group's name the entries come in pairs: an animation name, then its weight entry.
    while (cursor.HasNext()) {
        const char* animationName = cursor.NextString();
        // Only animations from earlier entries of the description can be found here.
        Cal3DAnimation* animation = core_.FindAnimationRecord(animationName);
        if (!animation) {
            console.Printf("Animation in animationGroup not found. %s\n", animationName ? animationName : "");
            // The weight entry of the unknown animation is consumed too; otherwise it would be
            // read as the next animation's name and every later pair would be shifted by one.
            if (cursor.HasNext()) cursor.NextNode();
            continue;
        }
        const char* weightEntry = cursor.NextString();
        const std::string text = weightEntry ? weightEntry : "";
        Cal3DGroupMember member;
        member.animation = animation;
        // A weight entry is "weight:value" or just "weight". "3:2.5" gives weight 3 and value 2.5.
        // For "3" no colon is found, so substr takes the whole text and the value defaults to 5.
        const std::size_t colon = text.rfind(':');
        member.weight = ParseIntPrefix(text.substr(0, colon).c_str());
        member.value =
            colon == std::string::npos ? 5.0f : static_cast<float>(ParseDecimalPrefix(text.c_str() + colon + 1));
        // The total grows only with members that are kept, so it stays the sum of the weights in
        // members.
        group->weightTotal += member.weight;
        group->members.push_back(member);
    }
    // The group is stored even when none of its names was found, so a group can have no members
    // and a total of 0.
    core_.groups.push_back(std::move(group));
}

// Cal3D indexes the skeleton's bones with the ids in tracks and influences unchecked.
bool DescriptionReader::BonesValid()
{
    // Runs after the last entry, so meshes and animations are checked against the final skeleton
    // wherever its entry stands. The first bad mesh or animation ends the check and fails the
    // whole description.
    CalCoreSkeleton* skeleton = model_.getCoreSkeleton();
    // Cal3D cannot make an instance of a model without a skeleton.
    if (!skeleton) {
        console.Printf("Cal3d model %s has no skeleton\n", path_.c_str());
        return false;
    }
    for (int i = 0; i < model_.getCoreMeshCount(); ++i) {
        CalCoreMesh* mesh = model_.getCoreMesh(i);
        if (mesh && !MeshBonesValid(*mesh, skeleton)) {
            console.Printf("Cal3d mesh %d of %s names a bone the skeleton does not have\n", i, path_.c_str());
            return false;
        }
    }
    for (const auto& a : core_.animations) {
        if (a->coreAnimation && !AnimationBonesValid(*a->coreAnimation, skeleton)) {
            console.Printf("Cal3d animation %s names a bone the skeleton does not have\n", a->file.c_str());
            return false;
        }
    }
    return true;
}

bool DescriptionReader::Read(const ParconNode& root)
{
    ReadModelBox();
    // Element 0 of the root is not examined as an entry.
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode& entry = *root.At(i);
        const char* keyword = entry.IsList() ? entry.Name() : nullptr;
        // Leaves and lists without a name are passed over, and so are keywords that match no
        // branch below; none of them makes the read fail.
        if (!keyword) continue;
        ParconCursor cursor(&entry, 0);
        if (std::strcmp(keyword, "skeleton") == 0) {
            if (!ReadSkeleton(entry)) return false;
        } else if (std::strcmp(keyword, "mesh") == 0) {
            if (!ReadMesh(entry)) return false;
        } else if (std::strcmp(keyword, "animation") == 0) {
            if (!ReadAnimation(entry)) return false;
        } else if (std::strcmp(keyword, "material") == 0) {
            ReadMaterial(entry);
        } else if (std::strcmp(keyword, "animationGroup") == 0) {
            ReadGroup(entry);
        } else if (std::strcmp(keyword, "rotate90") == 0) {
            core_.rotate90 = cursor.NextInt() != 0;
        } else if (std::strcmp(keyword, "scale") == 0) {
            core_.scale = cursor.NextFloat();
        } else if (std::strcmp(keyword, "pivot") == 0) {
            // Each read moves the cursor on, so the three statements must stay in the order x, y,
            // z.
            core_.pivot.x = cursor.NextFloat();
            core_.pivot.y = cursor.NextFloat();
            core_.pivot.z = cursor.NextFloat();
        }
    }
    return BonesValid();
}

} // namespace

bool LoadModelDescriptionText(Cal3DModelCache& cache, const char* path, const std::string& text, Cal3DCoreModel& core)
{
    // The path is not opened for the description itself, but it still supplies the directory for
    // the files the text names and the name of the model's box file.
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), path);
    return DescriptionReader(cache, path, core).Read(*parser.Root());
}

bool LoadModelDescription(Cal3DModelCache& cache, const char* path, Cal3DCoreModel& core)
{
    Parcon parser;
    parser.ParseWhole(path, true);
    // The nodes are reached through the parser's root, so the parser has to live until Read
    // returns.
    return DescriptionReader(cache, path, core).Read(*parser.Root());
}
