/*
 * Turns a parsed animation text into a Cal3D core animation. AnimationReader collects the frames
 * of one list in a ListState, checks them against the declared counts, and only then builds tracks
 * from them. The bone id counter and the animation live in the reader, so successive lists add to
 * the same result. A fault leaves through an exception, after which the loader has the reader undo
 * the tracks already added.
 */
#include "models/TextAnimation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include "core/text/Parcon.h"
#include "models/TextFormat.h"
#include "models/TextSkeleton.h"

namespace {

using textmodel::NextFinite;
using textmodel::ThrowFault;

constexpr const char* kKind = "Text animation";

struct TextFrameRecord {
    float time = 0.0f;
    std::vector<TextBoneRecord> bones;
};

class AnimationReader {
public:
    explicit AnimationReader(int skeletonBoneCount) : skeletonBoneCount_(skeletonBoneCount) {}

    void Read(const ParconNode& root)
    {
        animation_ = new CalCoreAnimation();
        // Cal3D leaves a new animation's duration unset: an animation without frames lasts 0.
        animation_->setDuration(0.0f);
        for (std::size_t i = 1; i < root.Count(); ++i) {
            const ParconNode* item = root.At(i);
            if (item->IsList() && item->Name() && std::strcmp(item->Name(), "Animation") == 0) ReadList(*item);
        }
    }

    CalCoreAnimationPtr Result() const { return animation_; }

    // The tracks must go before the reference is dropped, since the core animation does not free
    // them. A fault raised before the animation exists leaves nothing to undo.
    void Undo()
    {
        if (animation_) FreeCoreAnimationTracks(*animation_);
        animation_ = nullptr;
    }

private:
    // The state of one "Animation" list while it is read.
    struct ListState {
        float duration = 0.0f;
        int bonesCount = 0;
        int frames = 0; // 0: "Frames" not given yet
        std::vector<TextFrameRecord> table;
    };

    // Keywords act as they are met, so their order matters: BonesCount looks at the duration read
    // so far, and ReadFrame needs both counts already set.
    void ReadList(const ParconNode& list)
    {
        ListState s;
        ParconCursor c(&list, 0);
        while (c.HasNext()) {
            const ParconNode* node = c.NextNode();
            if (node->IsList()) {
                if (node->Name() && std::strcmp(node->Name(), "Frame") == 0) ReadFrame(*node, s);
                continue;
            }
            const char* key = node->Text();
            if (!key) continue;
            if (std::strcmp(key, "duration") == 0) {
                s.duration = NextFinite(c, "the duration");
                if (s.duration < 0.0f) ThrowFault("the duration %g is negative", static_cast<double>(s.duration));
            } else if (std::strcmp(key, "SkeletonName") == 0) {
                // The value is consumed so that a skeleton name spelled like a keyword is not
                // taken for one on the next turn.
                c.NextNode();
            } else if (std::strcmp(key, "SkeletonId") == 0) {
                c.NextInt();
            } else if (std::strcmp(key, "Frames") == 0) {
                if (s.frames != 0) ThrowFault("Frames is given twice in one Animation list");
                s.frames = c.NextInt();
                if (s.frames < 1) ThrowFault("Frames %d is below 1", s.frames);
            } else if (std::strcmp(key, "BonesCount") == 0) {
                s.bonesCount = c.NextInt();
                if (s.bonesCount < 1 || s.bonesCount > textmodel::kMaxChainBones)
                    ThrowFault("BonesCount %d lies outside 1 to %d", s.bonesCount, textmodel::kMaxChainBones);
                if (s.duration == 0.0f) SkipBones(s.bonesCount);
            }
        }
        // A list without frames leaves the animation's duration alone; among lists with frames,
        // the last one sets it.
        if (!s.table.empty()) BuildTracks(s);
    }

    // A chain skipped while the duration is 0: its bone ids are passed over. Past the skeleton's
    // last bone every id is as wrong as the next, so the count stops there (no overflow however
    // many chains a file skips).
    void SkipBones(int count)
    {
        // With 20 skeleton bones and the next id at 16, skipping 16 bones stops at 20 rather than
        // 32. A later track then still fails the bone check in BuildTracks.
        const long long next = static_cast<long long>(nextBoneId_) + count;
        nextBoneId_ = static_cast<int>(std::min<long long>(next, std::max(skeletonBoneCount_, 0)));
    }

    static void ReadFrame(const ParconNode& list, ListState& s)
    {
        if (s.frames == 0) ThrowFault("a Frame list comes before Frames");
        if (static_cast<int>(s.table.size()) >= s.frames) ThrowFault("more Frame lists than Frames %d", s.frames);
        TextFrameRecord frame;
        // This is both the number of finished groups and the index of the group being filled.
        std::size_t closed = 0;
        ParconCursor c(&list, 0);
        while (c.HasNext()) {
            const ParconNode* node = c.NextNode();
            const char* key = node->IsLeaf() ? node->Text() : nullptr;
            if (!key) continue;
            if (std::strcmp(key, "time") == 0) {
                frame.time = NextFinite(c, "a frame's time");
                continue;
            }
            if (std::strcmp(key, "end") == 0) {
                ++closed;
                if (closed > static_cast<std::size_t>(textmodel::kMaxChainBones))
                    ThrowFault("a Frame list holds more than %d bones", textmodel::kMaxChainBones);
                // Resizing here also makes a default record for a group that holds no keywords
                // before its "end".
                frame.bones.resize(closed);
                continue;
            }
            // Once 16 groups are closed, a further bone keyword is a fault, while a word that
            // ReadTextBoneKeyword does not accept is passed over.
            if (closed >= static_cast<std::size_t>(textmodel::kMaxChainBones)) {
                TextBoneRecord ignored;
                if (ReadTextBoneKeyword(key, c, ignored))
                    ThrowFault("a Frame list holds more than %d bones", textmodel::kMaxChainBones);
                continue;
            }
            // The first word after an "end" opens the next record. The resize may move the
            // records, so the reference is taken only afterwards.
            if (frame.bones.size() <= closed) frame.bones.resize(closed + 1);
            ReadTextBoneKeyword(key, c, frame.bones[closed]);
        }
        frame.bones.resize(closed); // a group never closed is no bone
        // If BonesCount has not been read yet it is still 0, and a frame with a closed group is
        // refused here.
        if (static_cast<int>(closed) != s.bonesCount)
            ThrowFault("a Frame list closes %zu bones where BonesCount is %d", closed, s.bonesCount);
        s.table.push_back(std::move(frame));
    }

    void BuildTracks(ListState& s)
    {
        if (static_cast<int>(s.table.size()) != s.frames)
            ThrowFault("%zu Frame lists where Frames is %d", s.table.size(), s.frames);
        // The transforms are written back into the records before the first track is built,
        // because the keyframes below take their values from there.
        for (TextFrameRecord& frame : s.table)
            for (std::size_t b = 0; b < frame.bones.size(); ++b)
                ChainBoneTransform(frame.bones, b, frame.bones[b].translation, frame.bones[b].rotation);
        animation_->setDuration(s.duration);
        for (int b = 0; b < s.bonesCount; ++b) {
            // Valid ids end one below the count: a skeleton of 20 bones takes ids 0 to 19, and id
            // 20 is refused.
            if (nextBoneId_ >= skeletonBoneCount_)
                ThrowFault("a track moves bone %d, but the skeleton has %d bones", nextBoneId_, skeletonBoneCount_);
            // The pointer owns the track until the animation accepts it, so a fault or a refused
            // track destroys it along with its keyframes.
            std::unique_ptr<CalCoreTrack, TrackDeleter> track(new CalCoreTrack());
            track->create();
            track->setCoreBoneId(nextBoneId_);
            for (const TextFrameRecord& frame : s.table) {
                std::unique_ptr<CalCoreKeyframe, KeyframeDeleter> keyframe(new CalCoreKeyframe());
                keyframe->create();
                keyframe->setTime(frame.time);
                const TextBoneRecord& bone = frame.bones[static_cast<std::size_t>(b)];
                keyframe->setTranslation(bone.translation);
                keyframe->setRotation(bone.rotation);
                // Ownership passes only when the track accepts the keyframe; otherwise the deleter
                // frees it at the end of the turn.
                if (track->addCoreKeyframe(keyframe.get())) keyframe.release();
            }
            if (animation_->addCoreTrack(track.get())) track.release();
            // The counter outlives the list: after a list of 16 bones, one of 4 bones gets ids 16
            // to 19.
            ++nextBoneId_;
        }
    }

    const int skeletonBoneCount_;
    CalCoreAnimationPtr animation_;
    int nextBoneId_ = 0;
};

} // namespace

void TrackDeleter::operator()(CalCoreTrack* track) const
{
    // Destroying first releases the track's keyframes, which deleting the track alone would not
    // do.
    track->destroy();
    delete track;
}

void KeyframeDeleter::operator()(CalCoreKeyframe* keyframe) const
{
    keyframe->destroy();
    delete keyframe;
}

void FreeCoreAnimationTracks(CalCoreAnimation& animation)
{
    for (CalCoreTrack* track : animation.getListCoreTrack()) {
        track->destroy();
        delete track;
    }
    // Emptying the list keeps the animation from holding pointers to deleted tracks.
    animation.getListCoreTrack().clear();
}

CalCoreAnimationPtr LoadCal3DAnimationText(const std::string& bytes, const std::string& name, int skeletonBoneCount)
{
    // The reader stands outside the guarded call so that its partly built animation can still be
    // reached for Undo after a fault. The parser is needed only while reading and goes with the
    // call.
    AnimationReader reader(skeletonBoneCount);
    const bool ok = textmodel::RunTextReader(kKind, name, [&] {
        Parcon parser;
        textmodel::ParseBytes(parser, bytes, name);
        reader.Read(*parser.Root());
    });
    if (!ok) {
        reader.Undo();
        return nullptr;
    }
    return reader.Result();
}

CalCoreAnimationPtr LoadCal3DAnimationTextFile(const char* path, int skeletonBoneCount)
{
    const std::optional<std::string> bytes = textmodel::ReadFileBytes(kKind, path);
    // ReadFileBytes has already reported the refusal, so nothing more is logged here.
    if (!bytes) return nullptr;
    return LoadCal3DAnimationText(*bytes, path, skeletonBoneCount);
}
