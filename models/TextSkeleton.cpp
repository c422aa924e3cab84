/*
 * Builds a Cal3D skeleton from chains of bones, making each chain as soon as its "Bones" list is
 * met. SkeletonReader walks the tree, ReadBones collects the bone records, and BuildChain turns
 * them into bones through ChainBoneTransform and SetBoneSpace. The running bone count ties the
 * steps together: it gives parent and child ids and shifts the influences' bone numbers. A chain's
 * name, bone count and influences therefore have to stand before its bones. On a fault, Undo cuts
 * the shared influence list back to its starting length.
 */
#include "models/TextSkeleton.h"

#include <cstring>

#include <cal3d/corebone.h>

#include "core/text/Parcon.h"
#include "models/TextFormat.h"

namespace {

using textmodel::NextFinite;
using textmodel::ThrowFault;

constexpr const char* kKind = "Text skeleton";

CalVector NextVector(ParconCursor& c, const char* what)
{
    // Separate declarators are evaluated from left to right, which fixes the order in which the
    // numbers are read; as constructor arguments their order would be unspecified.
    const float x = NextFinite(c, what), y = NextFinite(c, what), z = NextFinite(c, what);
    return CalVector(x, y, z);
}

CalQuaternion NextQuaternion(ParconCursor& c, const char* what)
{
    const float x = NextFinite(c, what), y = NextFinite(c, what), z = NextFinite(c, what), w = NextFinite(c, what);
    return CalQuaternion(x, y, z, w);
}

// The state of one "Skeleton" list while it is read.
struct ChainHeader {
    // Both fields must be filled before the "Bones" list, since BuildChain uses them at that
    // moment.
    std::string name;
    int bonesCount = 0;
};

// Serves one file. It appends straight to the caller's influence list, so after a fault Undo has
// to be called.
class SkeletonReader {
public:
    SkeletonReader(std::vector<InfluenceRecord>& influences) : influences_(influences), first_(influences.size()) {}

    void Read(const ParconNode& root)
    {
        skeleton_ = new CalCoreSkeleton();
        // Starts at 1 to pass over the root's element 0.
        for (std::size_t i = 1; i < root.Count(); ++i) {
            const ParconNode* item = root.At(i);
            if (item->IsList() && item->Name() && std::strcmp(item->Name(), "Skeleton") == 0) ReadChain(*item);
        }
        // Possible only now: influences stand before the bones they name, so their ids can be
        // checked once the chains are built.
        CheckInfluenceBones();
        // Cal3D computes the absolute transforms from the roots down through the child ids, so all
        // bones and links must be in place.
        skeleton_->calculateState();
    }

    CalCoreSkeletonPtr Result() const { return skeleton_; }

    // A refused file leaves the influence list as it was.
    void Undo()
    {
        influences_.resize(first_);
        skeleton_ = nullptr;
    }

private:
    void ReadChain(const ParconNode& list)
    {
        ChainHeader header;
        ParconCursor c(&list, 0);
        while (c.HasNext()) {
            const ParconNode* node = c.NextNode();
            if (node->IsList()) {
                if (node->Name() && std::strcmp(node->Name(), "Bones") == 0) BuildChain(header, ReadBones(*node));
                continue;
            }
            const char* key = node->Text();
            if (!key) continue;
            if (std::strcmp(key, "SkeletonName") == 0) {
                const char* text = c.NextString();
                header.name = text ? text : "";
            } else if (std::strcmp(key, "SkeletonId") == 0) {
                c.NextInt();
            } else if (std::strcmp(key, "BonesCount") == 0) {
                header.bonesCount = c.NextInt();
                // Checked at once, so a bad count is refused before any bone of the chain is made.
                if (header.bonesCount < 1 || header.bonesCount > textmodel::kMaxChainBones)
                    ThrowFault("BonesCount %d lies outside 1 to %d", header.bonesCount, textmodel::kMaxChainBones);
            } else if (std::strcmp(key, "Influence") == 0) {
                ReadInfluence(c);
            }
        }
    }

    void ReadInfluence(ParconCursor& c)
    {
        InfluenceRecord r;
        r.submeshId = c.NextInt();
        c.NextNode();
        r.sourceVertexId = c.NextInt();
        c.NextNode();
        const int bone = c.NextInt();
        if (bone < 0 || bone >= textmodel::kMaxChainBones)
            ThrowFault("an influence names bone %d of a chain, outside 0 to %d", bone, textmodel::kMaxChainBones - 1);
        // The chain's bones do not exist yet, so the count so far is the id its first bone will
        // get: after 3 bones, bone 2 of the next chain becomes 5.
        r.boneId = bone + boneCount_;
        c.NextNode();
        r.weight = NextFinite(c, "an influence's weight");
        c.NextNode();
        r.spare = NextFinite(c, "an influence's fifth value");
        influences_.push_back(r);
    }

    // Here closed is both the number of finished groups and the index of the open one. The first
    // known keyword of a group creates its record, and "end" moves on to the next. A group closed
    // without any keyword still counts and gets a default record.
    static std::vector<TextBoneRecord> ReadBones(const ParconNode& list)
    {
        std::vector<TextBoneRecord> records;
        std::size_t closed = 0;
        ParconCursor c(&list, 0);
        while (c.HasNext()) {
            const ParconNode* node = c.NextNode();
            const char* key = node->IsLeaf() ? node->Text() : nullptr;
            if (!key) continue;
            if (std::strcmp(key, "end") == 0) {
                ++closed;
                // Catches a 17th "end" even when the groups were empty and created no record; the
                // test further down catches a 17th group at its first keyword.
                if (closed > static_cast<std::size_t>(textmodel::kMaxChainBones))
                    ThrowFault("a Bones list holds more than %d bones", textmodel::kMaxChainBones);
                continue;
            }
            TextBoneRecord scratch;
            TextBoneRecord& record = closed < records.size() ? records[closed] : scratch;
            // An unknown keyword is passed over, and its values then go through the loop as
            // unknown leaves themselves.
            if (!ReadTextBoneKeyword(key, c, record)) continue;
            if (&record == &scratch) {
                if (closed >= static_cast<std::size_t>(textmodel::kMaxChainBones))
                    ThrowFault("a Bones list holds more than %d bones", textmodel::kMaxChainBones);
                records.resize(closed + 1);
                records[closed] = scratch;
            }
        }
        // For "len 2 end len 3" closed is 1 while two records exist, so the second is cut. Empty
        // groups at the end work the other way and add default records.
        records.resize(closed); // a group never closed is no bone
        return records;
    }

    void BuildChain(const ChainHeader& header, const std::vector<TextBoneRecord>& records)
    {
        // An exact match is required, so a missing or surplus "end" refuses the file instead of
        // shifting the bones.
        if (static_cast<int>(records.size()) != header.bonesCount)
            ThrowFault("a Bones list closes %zu bones where BonesCount is %d", records.size(), header.bonesCount);
        for (std::size_t b = 0; b < records.size(); ++b) {
            CalCoreBone* bone = new CalCoreBone(header.name + "_" + std::to_string(b));
            // The parent is set before the bone is added: Cal3D lists a bone added without a
            // parent among the skeleton's roots.
            bone->setParentId(b == 0 ? -1 : boneCount_ - 1);
            bone->setCoreSkeleton(skeleton_.get());
            const int id = skeleton_->addCoreBone(bone);
            // With 3 bones already made, the next chain's root gets id 3 and parent -1, and its
            // second bone gets id 4 and parent 3.
            boneCount_ = id + 1;
            // Names the child before it exists; the next pass of this loop adds the bone that
            // takes this id.
            if (b + 1 < records.size()) bone->addChildId(id + 1);
            CalVector translation;
            CalQuaternion rotation;
            ChainBoneTransform(records, b, translation, rotation);
            bone->setRotation(rotation);
            bone->setTranslation(translation);
            // Needs the rest transforms of all ancestors, which are set because a chain is built
            // from its root outwards.
            SetBoneSpace(*bone, translation, rotation);
        }
    }

    // The bone space: the inverse of the bone's absolute rest transform, built up through its
    // ancestors, nearest first.
    void SetBoneSpace(CalCoreBone& bone, CalVector t, CalQuaternion q)
    {
        for (int parent = bone.getParentId(); parent != -1;) {
            CalCoreBone* ancestor = skeleton_->getCoreBone(parent);
            // The position is turned by the ancestor's rotation before its translation is added;
            // the other order would turn that translation too.
            t *= ancestor->getRotation();
            t += ancestor->getTranslation();
            q *= ancestor->getRotation();
            parent = ancestor->getParentId();
        }
        q.conjugate();
        t *= -1.0f;
        // Uses the rotation already inverted above. Without any turning, a root at (1, 0, 0) and a
        // length of 2 put bone 1 at (3, 0, 0), so its bone space translation is (-3, 0, 0).
        t *= q;
        bone.setTranslationBoneSpace(t);
        bone.setRotationBoneSpace(q);
    }

    void CheckInfluenceBones() const
    {
        // Entries before first_ were there before this file and are not checked against its bones.
        // Negative ids cannot occur, as ReadInfluence refuses a bone below 0.
        for (std::size_t i = first_; i < influences_.size(); ++i)
            if (influences_[i].boneId >= boneCount_)
                ThrowFault("an influence names bone %d, but the skeleton has %d bones", influences_[i].boneId,
                           boneCount_);
    }

    std::vector<InfluenceRecord>& influences_;
    // Length of the list when the reader was made; the entries from here on are this file's own.
    const std::size_t first_;
    CalCoreSkeletonPtr skeleton_;
    int boneCount_ = 0; // bones made so far: the id the next bone gets
};

} // namespace

void ChainBoneTransform(const std::vector<TextBoneRecord>& chain, std::size_t k, CalVector& translation,
                        CalQuaternion& rotation)
{
    // Built in locals: the results may be the records' own fields.
    CalVector t;
    CalQuaternion q;
    // Requires k to be below the chain's size. With lengths 2 and 3 in the first two records, bone
    // 1 sits at (2, 0, 0) and bone 2 at (3, 0, 0), each in its parent's frame.
    if (k == 0) {
        t = chain[0].origin;
        q = CalQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
        q *= chain[0].absoluteRotation;
        q *= chain[0].rotation;
    } else {
        t = CalVector(chain[k - 1].length, 0.0f, 0.0f);
        q = chain[k].rotation;
    }
    q.conjugate();
    translation = t;
    rotation = q;
}

bool ReadTextBoneKeyword(const char* keyword, ParconCursor& c, TextBoneRecord& record)
{
    // Whole words are compared, so "QUATERNION" does not catch the longer keywords that begin with
    // it. On an unknown keyword the cursor has not moved.
    if (std::strcmp(keyword, "origin") == 0)
        record.origin = NextVector(c, "an origin");
    else if (std::strcmp(keyword, "len") == 0)
        record.length = NextFinite(c, "a length");
    else if (std::strcmp(keyword, "QUATERNION") == 0)
        record.rotation = NextQuaternion(c, "a rotation");
    else if (std::strcmp(keyword, "QUATERNIONabsmatrix") == 0)
        record.absoluteRotation = NextQuaternion(c, "an absolute rotation");
    else if (std::strcmp(keyword, "QUATERNION-PRISM") == 0)
        record.prismRotation = NextQuaternion(c, "a prism rotation");
    else
        return false;
    return true;
}

CalCoreSkeletonPtr LoadCal3DSkeletonText(const std::string& bytes, const std::string& name,
                                         std::vector<InfluenceRecord>& influences)
{
    SkeletonReader reader(influences);
    const bool ok = textmodel::RunTextReader(kKind, name, [&] {
        Parcon parser;
        textmodel::ParseBytes(parser, bytes, name);
        reader.Read(*parser.Root());
    });
    if (!ok) {
        // Also right when parsing itself failed: nothing was appended then, and the resize changes
        // nothing.
        reader.Undo();
        return nullptr;
    }
    return reader.Result();
}

CalCoreSkeletonPtr LoadCal3DSkeletonTextFile(const char* path, std::vector<InfluenceRecord>& influences)
{
    const std::optional<std::string> bytes = textmodel::ReadFileBytes(kKind, path);
    // Returns before a reader exists, so the influence list is left as it was, whereas the mesh
    // loader empties it here.
    if (!bytes) return nullptr;
    return LoadCal3DSkeletonText(*bytes, path, influences);
}
