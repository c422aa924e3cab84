// The engine's text animation file and its reader, which builds a Cal3D core animation of one
// track per bone and one keyframe per frame.
//
// The file is a Parcon text written against a text skeleton (models/TextSkeleton.h): each
// top-level "Animation" list moves one chain of that skeleton, frame by frame. Elements of an
// "Animation" list, in the order they stand:
//     duration <float>          the animation's duration (0 or more)
//     SkeletonName <name>, SkeletonId <int>   read, not used
//     Frames <int>              the number of "Frame" lists that follow (at least 1, given once)
//     BonesCount <int>          bone groups in every frame, 1 to 16; while the list's duration
//                               is still 0 here, the chain is skipped: the bone ids move on by it
//     (Frame time <t> <bone group> ...)       one frame: its time and one group per bone of the
//                               chain, with the bone keywords of the text skeleton, each closed
//                               by "end"; every group starts from a fresh record
// Track bone ids run on across the "Animation" lists from 0, the way the text skeleton hands
// out bone ids chain after chain. At the end of a list with frames, every frame is converted by
// the chain transform rule, the animation's duration becomes the list's, and one track per bone
// gets a keyframe per frame, in file order (Cal3D keeps a track's keyframes sorted by time).
//
// Ownership: Cal3D's core animation does not free its tracks; whoever drops the last reference
// to an animation first calls FreeCoreAnimationTracks (this holds for animations Cal3D's own
// loader made as well).
//
// Failures: a file that does not open or parse, a required value missing, a value that is not
// finite, a negative duration, "Frames" below 1 or given twice, a "Frame" list before "Frames" or
// beyond its count, fewer "Frame" lists than "Frames", a frame whose closed groups differ from
// "BonesCount", "BonesCount" outside 1 to 16, or a track for a bone the skeleton does not have
// (Cal3D would index past its bones): the file is refused with a line in the trace log naming it
// and the reason, and the reader yields nothing.
#pragma once

#include <string>

#include <cal3d/coreanimation.h>

class CalCoreKeyframe;
class CalCoreTrack;

// Builds the animation of a text animation file's bytes (name: the file's name, for messages),
// for a skeleton of skeletonBoneCount bones.
CalCoreAnimationPtr LoadCal3DAnimationText(const std::string& bytes, const std::string& name, int skeletonBoneCount);
// The same for a data file read through the file layer.
CalCoreAnimationPtr LoadCal3DAnimationTextFile(const char* path, int skeletonBoneCount);

// Destroys and deletes the animation's tracks (with their keyframes) and empties its track list.
void FreeCoreAnimationTracks(CalCoreAnimation& animation);

// Deleters of a track or keyframe being built (std::unique_ptr), until an animation or track
// takes it: destroy, then delete.
struct TrackDeleter {
    void operator()(CalCoreTrack* track) const;
};
struct KeyframeDeleter {
    void operator()(CalCoreKeyframe* keyframe) const;
};
