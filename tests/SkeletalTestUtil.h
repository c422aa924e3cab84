// Helpers shared by the tests of skeletal models: posing a Cal3D core model by its own
// skeleton and tracks, and the generated two-bone model most tests start from.
#pragma once

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <array>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "tools/models/ModelGenerator.h"

namespace testutil {

// Collects what the trace log writes while it lives (the log is switched on for its scope when
// it was off).
class ScopedTraceCapture {
public:
    ScopedTraceCapture() : wasEnabled_(traceLog->IsEnabled()), previous_(FileLog::GetDebugOutput())
    {
        Buffer().clear();
        if (!wasEnabled_) traceLog->Open(nullptr, 'c', true);
        FileLog::SetDebugOutput(&Capture);
    }
    ~ScopedTraceCapture()
    {
        FileLog::SetDebugOutput(previous_);
        if (!wasEnabled_) traceLog->Close();
    }
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;

    const std::string& Text() const { return Buffer(); }
    void Clear() { Buffer().clear(); }

private:
    static std::string& Buffer()
    {
        static std::string text;
        return text;
    }
    static void Capture(const char* text) { Buffer() += text; }

    bool wasEnabled_;
    FileLog::DebugSink previous_;
};

// Poses the instance's skeleton by Cal3D itself: each track of the animation (null: none, the
// rest pose) sampled at the time and blended into the skeleton, whose state is then computed.
inline void PoseSkeleton(CalModel& model, CalCoreAnimation* animation, float time)
{
    CalSkeleton* skeleton = model.getSkeleton();
    skeleton->clearState();
    if (animation) {
        for (CalCoreTrack* track : animation->getListCoreTrack()) {
            CalVector t;
            CalQuaternion r;
            track->getState(time, t, r);
            skeleton->getBone(track->getCoreBoneId())->blendState(1.0f, t, r);
        }
    }
    skeleton->lockState();
    skeleton->calculateState();
}

// The absolute positions of every bone of the core model's skeleton (its start joint), posed by
// PoseSkeleton with the core model's animation animationId (-1: the rest pose).
inline std::vector<std::array<float, 3>> CalBonePositions(CalCoreModel& core, int animationId, float time)
{
    CalModel model(&core);
    PoseSkeleton(model, animationId >= 0 ? core.getCoreAnimation(animationId) : nullptr, time);
    std::vector<std::array<float, 3>> out;
    for (CalBone* bone : model.getSkeleton()->getVectorBone()) {
        const CalVector& p = bone->getTranslationAbsolute();
        out.push_back({p.x, p.y, p.z});
    }
    return out;
}

// A chain of two boxes standing on the origin (red 1.0 long, green 0.5 long) with an animation
// "raise" bending bone 1 from 0 to 90 degrees in one second and "wave" bending both.
inline GeneratedModel TwoBoneModel()
{
    GeneratedModel m;
    m.skeletonName = "arm";
    m.boxes = {{1.0f, 0.4f, 0.3f, 0xC02020, "", ""}, {0.5f, 0.2f, 0.2f, 0x20C020, "", ""}};
    GeneratedAnimation raise;
    raise.name = "raise";
    raise.duration = 1.0f;
    raise.keys = {{0.0f, {0.0f, 0.0f}}, {1.0f, {0.0f, 90.0f}}};
    GeneratedAnimation wave;
    wave.name = "wave";
    wave.duration = 2.0f;
    wave.keys = {{0.0f, {0.0f, 0.0f}}, {1.0f, {-30.0f, 60.0f}}, {2.0f, {0.0f, 0.0f}}};
    m.animations = {raise, wave};
    return m;
}

} // namespace testutil
