/*
 * Plays a sequence of key frame meshes by turning elapsed time into two neighbouring frames and a
 * blend factor. Read or CopyFrom fills the sequence, Start or StartFrom sets the play length, and
 * Advance moves the time and chooses frameA, frameB and t, which ApplyFrame and InterpolatedBox
 * then use. cycleTime is the place within one pass and wraps at duration, while playedTime runs on
 * to end. The sounds follow the same changes of state.
 */
#include "scene/MdlFrameAnim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Log.h"
#include "core/engine/EffectsPort.h"
#include "core/text/Parcon.h"
#include "scene/AnimSounds.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "scene/TextureAnim.h"

namespace {

constexpr float kEpsilon = 1e-6f;

bool IsKey(const ParconNode* list, const char* key) { return list->Name() && std::strcmp(list->Name(), key) == 0; }

} // namespace

MdlFrameAnim::MdlFrameAnim() : sounds(ports::Effects().NewAnimSounds())
{
    if (!sounds) sounds = std::make_unique<AnimSounds>();
}

MdlFrameAnim::~MdlFrameAnim() { Clear(); }

void MdlFrameAnim::Clear()
{
    // One reference is given back per entry, so a mesh listed twice is released twice. frameA and
    // frameB borrow from this list and must become null along with it.
    for (MdlMesh* m : keyFrames) MdlMeshCache::Release(m);
    keyFrames.clear();
    name.reset();
    if (sounds) sounds->StopLoop();
    playing = false;
    frameTime = duration = end = cycleTime = playedTime = 0.0f;
    newBlend = false;
    frameA = frameB = nullptr;
    t = 0.0f;
    speed = 1.0f;
    soundPosition = Vector3();
    updateOutOfScreen = false;
}

bool MdlFrameAnim::SameShape(const MdlMesh& mesh) const
{
    if (keyFrames.empty()) return true;
    const MdlMesh& first = *keyFrames.front();
    if (mesh.SubMeshCount() != first.SubMeshCount()) return false;
    for (int i = 0; i < mesh.SubMeshCount(); ++i)
        if (mesh.subMeshes[static_cast<std::size_t>(i)]->vertexCount !=
            first.subMeshes[static_cast<std::size_t>(i)]->vertexCount)
            return false;
    return true;
}

void MdlFrameAnim::AddKeyFrame(const char* file)
{
    // A file that cannot be acquired is skipped, so later frames move up one place and the
    // animation gets shorter.
    if (MdlMesh* mesh = MdlMeshCache::Acquire(file)) keyFrames.push_back(mesh);
}

bool MdlFrameAnim::Read(const ParconCursor& cursor)
{
    const ParconNode* list = cursor.List();
    // Reading starts at the item after the cursor; items that are not lists are passed over.
    for (std::size_t i = cursor.Index() + 1; list && i < list->Count(); ++i) {
        const ParconNode* item = list->At(i);
        if (!item->IsList()) continue;
        ParconCursor c(item, 0);
        if (sounds->ReadKeyword(c)) continue;
        if (IsKey(item, "name")) {
            const char* text = c.NextString();
            name = std::string(text ? text : "");
        } else if (IsKey(item, "frameRate")) {
            const float fps = c.NextFloat();
            // A rate of 25 gives 0.04 seconds per frame. Zero, negative or unusable rates leave
            // frameTime as it was; of several valid frameRate and frameTime lists the last one
            // counts.
            if (fps > 0.0f && std::isfinite(1.0f / fps)) frameTime = 1.0f / fps;
        } else if (IsKey(item, "frameTime")) {
            const float seconds = c.NextFloat();
            if (seconds > 0.0f && std::isfinite(seconds)) frameTime = seconds;
        } else if (IsKey(item, "frame")) {
            AddKeyFrame(c.NextString());
        } else if (IsKey(item, "frames")) {
            const char* mask = c.NextString();
            for (int index : MaskIndexes(c)) {
                std::string file;
                if (!FormatIndexMask(mask, index, file)) {
                    traceLog->Printf("Frame mask \"%s\" refused: it needs one integer conversion\n", mask ? mask : "");
                    break;
                }
                AddKeyFrame(file.c_str());
            }
        } else if (IsKey(item, "updateOutOfScreen")) {
            updateOutOfScreen = c.NextInt() != 0;
        } else if (IsKey(item, "updateBox")) {
            updateBox = c.NextInt() != 0;
        }
    }
    // Blending walks frame B in step with frame A: key frames of another structure would be
    // read past their ends.
    for (const MdlMesh* m : keyFrames)
        if (!SameShape(*m)) {
            traceLog->Printf("Frame animation \"%s\" refused: its key frames differ in structure\n",
                             Name() ? Name() : "");
            return false;
        }
    // A refusal leaves the acquired key frames in the list; Clear or the destructor releases them.
    if (keyFrames.size() < 2 || !name) return false;
    // The time runs between frames, so there is one interval fewer than frames: 5 frames of 0.04
    // seconds last 0.16.
    duration = static_cast<float>(keyFrames.size() - 1) * frameTime;
    Stop();
    return true;
}

void MdlFrameAnim::CopyFrom(const MdlFrameAnim& other)
{
    // Copying onto itself must stop here, since Clear would release the very frames that are to be
    // copied.
    if (&other == this) return;
    Clear();
    for (MdlMesh* m : other.keyFrames) {
        // The source's own reference keeps the mesh alive, so raising the count is enough; Clear
        // gives this reference back through the cache.
        ++m->refCount;
        keyFrames.push_back(m);
    }
    name = other.name;
    sounds->CopyFrom(*other.sounds);
    updateOutOfScreen = other.updateOutOfScreen;
    updateBox = other.updateBox;
    frameTime = other.frameTime;
    duration = other.duration;
    end = cycleTime = playedTime = 0.0f;
    Stop();
}

void MdlFrameAnim::Start(const Vector3& position, float cycles, float playSpeed)
{
    // An endless start switches updateOutOfScreen off, and later starts do not switch it on again.
    if (updateOutOfScreen) updateOutOfScreen = cycles < kEndlessCycles;
    soundPosition = position;
    // With zero or fewer cycles only the position and the playing flag change; end, the times and
    // the speed stay as they were.
    if (cycles > 0.0f) {
        end = cycles * duration;
        cycleTime = playedTime = 0.0f;
        speed = playSpeed;
        sounds->Start(position);
    }
    playing = true;
}

void MdlFrameAnim::StartFrom(const MdlFrameAnim* current, const Vector3& position, float cycles, float playSpeed)
{
    if (!current) {
        Start(position, cycles, playSpeed);
        return;
    }
    if (updateOutOfScreen) updateOutOfScreen = cycles < kEndlessCycles;
    soundPosition = position;
    end = cycles * duration;
    // Where the current animation's pose lies among this one's key frames; nothing found
    // starts from the beginning.
    float start = 0.0f;
    // Both pointers are read before the loop, which writes frameA and frameB and would change them
    // if current is this animation.
    const MdlMesh* a = current->frameA;
    const MdlMesh* b = current->frameB;
    for (int next = 1; next < KeyFrameCount(); ++next) {
        MdlMesh* prev = keyFrames[static_cast<std::size_t>(next - 1)];
        MdlMesh* nextFrame = keyFrames[static_cast<std::size_t>(next)];
        frameA = prev;
        frameB = nextFrame;
        // Frames match by mesh pointer. If the current pose lies a quarter of the way from this
        // list's frame 2 to frame 3, with frameTime 0.04, start is 0.08 + 0.01 = 0.09.
        if (prev == a && (a == b || nextFrame == b)) {
            t = a == b ? 0.0f : current->t;
            start = static_cast<float>(next - 1) * frameTime + frameTime * t;
            break;
        }
        // The same pair in the opposite order: a quarter of the way from frame 3 to frame 2 is
        // three quarters from 2 to 3, so start is 2.75 * 0.04 = 0.11.
        if (nextFrame == a && prev == b) {
            t = 1.0f - current->t;
            start = (static_cast<float>(next - 1) + t) * frameTime;
            break;
        }
    }
    if (start == 0.0f || start > end) {
        Start(position, cycles, playSpeed);
        return;
    }
    // The skipped part counts as played: with end 0.16 and start 0.09 only 0.07 seconds remain.
    cycleTime = playedTime = start;
    speed = playSpeed;
    playing = true;
    sounds->StartLoop(position);
}

void MdlFrameAnim::Stop()
{
    if (playing) {
        // A pass that has reached its last frame gets the end sound; one cut off earlier only has
        // its loop silenced.
        if (std::fabs(cycleTime - duration) < kEpsilon)
            sounds->PlayEnd(soundPosition);
        else
            sounds->StopLoop();
    }
    frameA = keyFrames.empty() ? nullptr : keyFrames[0];
    frameB = keyFrames.size() < 2 ? frameA : keyFrames[1];
    t = 0.0f;
    newBlend = true;
    playing = false;
}

bool MdlFrameAnim::Advance(float dt, bool editorOn)
{
    if (!editorOn && !(effectsDetailMask & 4u) && IsEndless()) return false;
    const float step = dt * speed;
    if (!playing || !(step > kEpsilon)) {
        newBlend = false;
        return false;
    }
    // The end is noticed on the call after the last step, so the final pose is still reported as a
    // new blend before playing stops.
    if (!(playedTime < end)) {
        playing = false;
        newBlend = false;
        if (std::fabs(cycleTime - duration) < kEpsilon)
            sounds->PlayEnd(soundPosition);
        else
            sounds->StopLoop();
        return false;
    }
    // The step is cut to what is left, so playedTime cannot run past end.
    const float d = std::min(step, end - playedTime);
    if (std::fabs(d) >= kEpsilon) {
        playedTime += d;
        cycleTime += d;
    } else {
        // cycleTime takes the remainder first, because the next line makes that difference zero.
        cycleTime += end - playedTime;
        playedTime = end;
    }
    // Exactly duration is not wrapped, so the last frame is shown and the end sound test can
    // succeed. With duration 0.16, a time of 0.17 becomes 0.01.
    if (duration > 0.0f && cycleTime > duration + kEpsilon) cycleTime = std::fmod(cycleTime, duration);
    const int last = KeyFrameCount() - 1;
    if (last < 0 || !(frameTime > 0.0f)) return false;
    const float f = cycleTime / frameTime;
    // At 0.09 seconds with frameTime 0.04, f is 2.25, so frames 2 and 3 are blended with t 0.25.
    // On a whole frame both indexes are equal and t is 0.
    const int a = std::clamp(static_cast<int>(std::floor(f)), 0, last);
    const int b = std::clamp(static_cast<int>(std::ceil(f)), 0, last);
    t = a == b ? 0.0f : std::clamp((cycleTime - static_cast<float>(a) * frameTime) / frameTime, 0.0f, 1.0f);
    frameA = keyFrames[static_cast<std::size_t>(a)];
    frameB = keyFrames[static_cast<std::size_t>(b)];
    newBlend = true;
    return true;
}

void MdlFrameAnim::ApplyFrame(MdlVertexCopies& copies) const
{
    if (frameA && frameB) InterpolateVertices(copies, *frameA, *frameB, t);
}

void MdlFrameAnim::InterpolatedBox(Vector3& boxMin, Vector3& boxMax) const
{
    if (!frameA || !frameB) return;
    boxMin = frameA->boxMin + (frameB->boxMin - frameA->boxMin) * t;
    boxMax = frameA->boxMax + (frameB->boxMax - frameA->boxMax) * t;
}

void MdlFrameAnim::SetPosition(const Vector3& position)
{
    soundPosition = position;
    sounds->UpdatePosition(position);
}
