/*
 * Runs one instance of a skeletal model: plays animations in slots, places the model in the world,
 * reports animation events and bone positions, and draws the skinned vertices. Starting an
 * animation hands it to the mixer and records it per slot. Update then advances the mixer, copies
 * the slot times that NextAnimEvent compares with event times, and marks the vertex caches dirty
 * when something changed. Reading a submesh while they are dirty fetches its vertices from Cal3D
 * again, so BuildVertexCache has to run before a submesh can be drawn. After ReleaseModel,
 * starting or updating an animation does nothing.
 */
#include "models/Cal3DModel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <cal3d/bone.h>
#include <cal3d/corebone.h>
#include <cal3d/coremodel.h>
#include <cal3d/matrix.h>
#include <cal3d/model.h>
#include <cal3d/quaternion.h>
#include <cal3d/renderer.h>
#include <cal3d/skeleton.h>
#include <cal3d/vector.h>

#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/Material.h"
#include "location/Location.h"
#include "models/Cal3DModelCache.h"
#include "models/SlotMixer.h"
#include "rendev/RDevice.h"

namespace {

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The vector at unit length; fallback when it has none (zero, or not finite).
Vector3 NormalisedOr(const Vector3& v, const Vector3& fallback)
{
    const float length = Length(v);
    // Components around 1e20 can overflow when squared, so a huge but finite vector may get an
    // infinite length and take the fallback too.
    if (!(length > 1e-12f) || !std::isfinite(length)) return fallback;
    return Vector3(v.x / length, v.y / length, v.z / length);
}

} // namespace

// core must not be null, since it is used here unchecked. cache may be null; ReleaseModel then has
// nowhere to hand the core back and skips that step.
Cal3DModel::Cal3DModel(Cal3DModelCache* cache, Cal3DCoreModel* core) : cache_(cache), core_(core)
{
    ++core_->referenceCount;
    if (core_->hasBox) box_ = core_->box;
    calModel_ = std::make_unique<CalModel>(core_->calCoreModel.get());
    // Our own mixer in place of Cal3D's: the CalModel deletes the mixer it holds, not one it was
    // given in place of another, so the default goes first.
    delete calModel_->getAbstractMixer();
    mixer_ = new SlotMixer(calModel_.get());
    calModel_->setAbstractMixer(mixer_);
}

Cal3DModel::~Cal3DModel()
{
    ReleaseModel();
    FreeVertexCaches();
}

// May run more than once: the first run leaves core_ null, so the destructor's call after an
// explicit release does not give up the core's reference a second time.
void Cal3DModel::ReleaseModel()
{
    for (int s = 0; s < kSlotCount; ++s) ResetEventCounters(nullptr, s);
    // The Cal3D model goes before its core model can.
    calModel_.reset();
    // The mixer was deleted along with the CalModel that held it, so the plain pointer has to be
    // cleared before NotePlaying looks at it. With a null mixer NotePlaying marks every slot as
    // not playing.
    mixer_ = nullptr;
    NotePlaying();
    if (cache_ && core_) cache_->Release(core_);
    core_ = nullptr;
    matrixValid_ = frameValid_ = false;
    syncedAnimation_ = nullptr;
}

// ---------------------------------------------------------------- placement

void Cal3DModel::SetPosition(const Vector3& p)
{
    position_ = p;
    // frameValid_ stays set because neither the rotation nor the turned pivot depends on the
    // position. The setters for direction, up and scale change one or both, so they clear both
    // flags and force the full computation.
    matrixValid_ = false;
}

void Cal3DModel::SetDirection(const Vector3& d)
{
    direction_ = d;
    matrixValid_ = frameValid_ = false;
}

void Cal3DModel::SetUp(const Vector3& u)
{
    up_ = u;
    matrixValid_ = frameValid_ = false;
}

void Cal3DModel::SetScale(const Vector3& s)
{
    scale_ = s;
    matrixValid_ = frameValid_ = false;
}

const Matrix43& Cal3DModel::GetModelMatrix()
{
    if (matrixValid_) return matrix_;
    if (frameValid_) {
        // Only the position moved (a walking actor, every frame): the rotation and the turned
        // pivot stand, and the translation is their sum as the full product makes it.
        matrix_.t = turnedPivot_;
        matrix_.t += position_;
        matrixValid_ = true;
        return matrix_;
    }
    Matrix43 base;
    base.SetIdentity();
    if (core_ && core_->rotate90) {
        // -90 degrees about x: model +z becomes +y, +y becomes -z.
        base.R.m[1][1] = 0.0f;
        base.R.m[1][2] = 1.0f;
        base.R.m[2][1] = -1.0f;
        base.R.m[2][2] = 0.0f;
    }
    const float coreScale = core_ ? core_->scale : 1.0f;
    const Vector3 pivot = core_ ? core_->pivot : Vector3();
    for (int k = 0; k < 3; ++k) {
        // Row k produces output axis k, so scale_ stretches along the axes as they are after the
        // quarter turn. The pivot takes scale_ but not the core's scale: a pivot y of 2 with
        // scale_ y of 3 and a core scale of 0.5 gives base.t y = 6.
        for (int c = 0; c < 3; ++c) base.R.m[k][c] *= coreScale * scale_[k];
        base.t[k] = pivot[k] * scale_[k];
    }
    // A direction without length faces +z; an up along the direction is replaced by the axis
    // least along it, so the frame never degenerates into NaN.
    const Vector3 d = NormalisedOr(direction_, Vector3(0.0f, 0.0f, 1.0f));
    Vector3 s = Cross(up_, d);
    if (!(Length(s) > 1e-6f)) {
        const Vector3 other = std::fabs(d.y) < 0.9f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, -1.0f);
        s = Cross(other, d);
    }
    s = NormalisedOr(s, Vector3(1.0f, 0.0f, 0.0f));
    // d and s are perpendicular unit vectors, so u needs no normalising. With d = (0, 0, 1) and up
    // = (0, 1, 0) the frame is s = (1, 0, 0), u = (0, 1, 0), which is no rotation. With d and up
    // both (0, 1, 0) the replacement axis gives s = (1, 0, 0), u = (0, 0, -1).
    const Vector3 u = Cross(d, s);
    Matrix43 orientation;
    orientation.R.SetColumn(0, s);
    orientation.R.SetColumn(1, u);
    orientation.R.SetColumn(2, d);
    orientation.t = position_;
    // The order matters: a vertex is first turned, scaled and shifted by the pivot through base,
    // and only then oriented and moved to the position.
    Matrix43::Multiply(matrix_, orientation, base);
    // Kept without the position added, so that the short path above can add a new one to it.
    Matrix33::Transform(orientation.R, turnedPivot_, base.t);
    matrixValid_ = frameValid_ = true;
    return matrix_;
}

// ---------------------------------------------------------------- time and animation

bool Cal3DModel::Update(float seconds)
{
    if (!calModel_) return false;
    calModel_->update(seconds);
    NotePlaying();              // a slot past its time limit has stopped
    syncedAnimation_ = nullptr; // the box is taken again at the next SyncBox
    const bool changed = mixer_->Changed();
    // Stays dirty until the caches have been refreshed.
    dirty_ = dirty_ || changed;
    if (changed) {
        // NextAnimEvent works from these copied times and does not ask the mixer, so an event
        // comes due only once Update or SetAnimTime has refreshed them.
        for (int s = 0; s < kSlotCount; ++s) {
            if (current_[s]) slots_[s].elapsed = mixer_->SlotTime(s);
        }
        SyncBox();
    }
    return changed;
}

void Cal3DModel::ExecuteAnimation(int slot, Cal3DAnimation* animation, float blend, float time, float speed)
{
    if (!animation || !ValidSlot(slot) || !mixer_) return;
    StopAnimation(slot);
    // The slot record gets speed and time as passed in. The mixer gets the product with the
    // animation's own speed, so 2 on an animation of speed 0.5 plays at 1, and a negative time
    // reaches it as the huge limit set below.
    slots_[slot].Set(animation->name.c_str(), speed, time);
    // A negative time means no limit, expressed as one too large to be reached in practice.
    if (time < 0.0f) time = 1000000000.0f;
    const float duration = animation->Duration();
    // A blend longer than the animation is cut to its length; for a zero-length animation that
    // leaves a blend of at most 0.
    if (blend >= duration) blend = duration;
    mixer_->ExecuteAction(slot, animation->id, blend, 0.0f, speed * animation->speed, time, nullptr);
    NotePlaying();
    current_[slot] = animation;
    syncedAnimation_ = nullptr;
    // Gives the slot one zeroed counter per event of the new animation. Counts left from the
    // previous animation would hold back or wrongly release events here.
    ResetEventCounters(animation, slot);
}

bool Cal3DModel::PlayNamedAnimation(int slot, const char* name, float blend, float time, float speed)
{
    if (!core_ || !ValidSlot(slot)) return false;
    Cal3DAnimation* animation = FindAnimationRecord(name);
    // A single animation record wins over a group of the same name; the group is tried only when
    // no record matches.
    if (!animation) animation = core_->FindGroupMember(name, nullptr, nullptr);
    if (!animation) return false;
    // Taking off a thousandth turns a time of 0 into -0.001, which ExecuteAnimation treats as no
    // limit, while a time of 2 merely becomes 1.999.
    ExecuteAnimation(slot, animation, blend, time - 0.001f, speed);
    return true;
}

// current_ is left alone, so CurrentAnimation still returns the animation after it has stopped.
// That is why SyncBox and NextAnimEvent ask IsAnimating as well.
void Cal3DModel::StopAnimation(int slot)
{
    if (mixer_) mixer_->Stop(slot);
    NotePlaying();
    syncedAnimation_ = nullptr;
}

void Cal3DModel::NotePlaying()
{
    for (int s = 0; s < kSlotCount; ++s) playing_[s] = mixer_ && mixer_->IsAnimating(s);
}

bool Cal3DModel::SetAnimTime(int slot, float seconds)
{
    if (!mixer_ || !ValidSlot(slot) || !mixer_->SetTime(slot, seconds)) return false;
    dirty_ = true;
    syncedAnimation_ = nullptr;
    if (current_[slot]) {
        slots_[slot].elapsed = mixer_->SlotTime(slot);
        SyncBox();
        UpdateVertexCache();
        // Has to follow the update of elapsed, which it reads. Without the recount a jump forward
        // would fire the events jumped over, and a jump back would silence events until the old
        // time was reached again.
        RecountEvents(slot);
    }
    return true;
}

void Cal3DModel::HoldLastFrame(int slot, Cal3DAnimation* animation)
{
    if (!animation || !ValidSlot(slot) || !mixer_) return;
    // Speed 0 makes time stand still, the negative time lifts the limit, and blend 0 asks for no
    // fade-in. The counters are set after SetAnimTime because its recount would overwrite them.
    // For a duration of 2 held at time 2, an event at 0 with count 1 would be due (1 * 2 + 0 <=
    // 2); with count 2 it is not (4 > 2).
    ExecuteAnimation(slot, animation, 0.0f, -1.0f, 0.0f);
    SetAnimTime(slot, animation->Duration());
    // At its end the animation has played once: with the time standing still no event is due,
    // and a count one loop ahead keeps even an event at the very start from firing again.
    counters_[slot].assign(animation->events.size(), 2);
}

void Cal3DModel::SyncBox()
{
    const Cal3DAnimation* animation = current_[0];
    // Every change of the mixer (update, start, stop, time set) forgets the animation the box was
    // taken for: while it is still this one, nothing can have moved the box. A walking model is
    // placed every frame and asks here each time; this spares it the mixer's questions below.
    if (animation && syncedAnimation_ == animation) return;
    // When nothing plays in slot 0, or the animation has no frame boxes, the model keeps the box
    // it had last.
    if (!animation || !IsAnimating(0) || animation->frameBoxes.empty()) return;
    // The box follows the animation's time alone: objects are placed every frame, animated far
    // less often, and the same time gives the same box as last time.
    const float slotTime = mixer_->SlotTime(0);
    if (syncedAnimation_ == animation && syncedTime_ == slotTime) return;
    syncedAnimation_ = animation;
    syncedTime_ = slotTime;
    const auto n = static_cast<long long>(animation->frameBoxes.size());
    const float duration = animation->Duration();
    // A zero-length animation stands at its first frame.
    const double f = duration > 0.0f ? static_cast<double>(mixer_->AnimationTime(0)) / duration * (n - 1) : 0.0;
    // Converting a NaN or an infinity to an integer is undefined, so such a time leaves the box as
    // it is.
    if (!std::isfinite(f)) return;
    // Picks the nearest frame, a tie going to the lower one. The boxes span the whole duration
    // with the last one at its end: 11 boxes over 2 seconds at time 0.5 give f = 2.5 and frame 2,
    // and time 0.52 gives 2.6 and frame 3.
    const double low = std::floor(f);
    const double high = std::ceil(f);
    const long long i = static_cast<long long>(f - low <= high - f ? low : high);
    // A time outside the animation gives an index outside the list and keeps the previous box.
    if (i >= 0 && i < n) box_ = animation->frameBoxes[static_cast<std::size_t>(i)];
}

Cal3DAnimation* Cal3DModel::FindAnimationRecord(const char* name) const
{
    return core_ ? core_->FindAnimationRecord(name) : nullptr;
}

Cal3DAnimation* Cal3DModel::CurrentAnimation(int slot) const { return ValidSlot(slot) ? current_[slot] : nullptr; }

float Cal3DModel::AnimationTime() const { return mixer_ ? mixer_->AnimationTime(0) : 0.0f; }

void Cal3DModel::ResetEventCounters(const Cal3DAnimation* animation, int slot)
{
    if (!ValidSlot(slot)) return;
    counters_[slot].clear();
    if (animation) counters_[slot].assign(animation->events.size(), 0);
}

// Sets each counter to the number of times its event would have fired had the slot played from 0
// to elapsed, so NextAnimEvent carries on from there.
void Cal3DModel::RecountEvents(int slot)
{
    const Cal3DAnimation* animation = current_[slot];
    if (!animation) return;
    counters_[slot].assign(animation->events.size(), 0);
    const float elapsed = slots_[slot].elapsed;
    const float duration = animation->Duration();
    for (std::size_t j = 0; j < animation->events.size(); ++j) {
        const float time = animation->events[j]->time;
        if (!(duration > 0.0f)) {
            // One pose, one firing per start: fired once its time has passed.
            counters_[slot][j] = time <= elapsed ? 1 : 0;
            continue;
        }
        const double loops = std::floor(static_cast<double>(elapsed) / duration);
        // The upper clamp keeps d + 1 within an int, and a negative time counts as the first loop.
        const int d = loops >= INT_MAX - 1 ? INT_MAX - 1 : (loops < 0.0 ? 0 : static_cast<int>(loops));
        const double p = static_cast<double>(elapsed) - static_cast<double>(d) * duration;
        // With duration 2 and elapsed 5, d is 2 and p is 1: an event at 0.5 has fired 3 times and
        // one at 1.5 only twice. An event exactly at p is not counted, so it is still due at the
        // next NextAnimEvent.
        counters_[slot][j] = time < p ? d + 1 : d;
    }
}

// Returns one due event per call and counts it as fired, so a caller repeats the call until it
// gets null to collect them all. slotPosition is left at the slot where the search stopped, and
// the next call resumes there. The event pointer belongs to the animation record.
const AnimEvent* Cal3DModel::NextAnimEvent(int& eventPosition, int& slotPosition, std::uint32_t key)
{
    for (int s = std::max(slotPosition, 0); s < kSlotCount; ++s) {
        slotPosition = s;
        if (!IsAnimating(s) || !current_[s]) continue;
        const Cal3DAnimation& animation = *current_[s];
        const double duration = animation.Duration();
        const double elapsed = slots_[s].elapsed;
        if (!std::isfinite(elapsed)) continue;
        // Loops missed beyond this many are not replayed: a huge speed or a long pause would
        // otherwise hand out millions of events in one frame.
        constexpr double kMaxLoopsCaughtUp = 16.0;
        const double loops = duration > 0.0 ? std::floor(elapsed / duration) : 0.0;
        // At duration 1 and elapsed 100.5, loops is 100 and oldest 84: an event that has not fired
        // yet jumps from count 0 to 84, and only the loops from there on are handed out.
        const double oldest = std::min(loops - kMaxLoopsCaughtUp, static_cast<double>(INT_MAX - 1));
        std::vector<int>& counters = counters_[s];
        const std::size_t count = std::min(animation.events.size(), counters.size());
        for (std::size_t j = static_cast<std::size_t>(std::max(eventPosition, 0)); j < count; ++j) {
            const AnimEvent& event = *animation.events[j];
            // An event with key 0 goes to every caller. One with another key is passed over
            // without being counted, so it stays due for a call with the right key.
            if (event.key != 0 && event.key != key) continue;
            if (duration > 0.0 && counters[j] < oldest) counters[j] = static_cast<int>(oldest);
            // A zero-length animation does not loop: each event fires once per start.
            const bool due = duration > 0.0 ? counters[j] * duration + event.time <= elapsed
                                            : counters[j] == 0 && event.time <= elapsed;
            // Stopping at INT_MAX keeps the increment from overflowing.
            if (due && counters[j] < INT_MAX) {
                ++counters[j];
                return &event;
            }
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- bones

CalBone* Cal3DModel::FindBone(const char* name) const
{
    CalSkeleton* skeleton = calModel_ ? calModel_->getSkeleton() : nullptr;
    if (!skeleton || !name) return nullptr;
    for (CalBone* bone : skeleton->getVectorBone()) {
        // The first bone with exactly this name wins. The pointer belongs to the skeleton and goes
        // with the CalModel.
        if (bone->getCoreBone()->getName() == name) return bone;
    }
    return nullptr;
}

bool Cal3DModel::FindBones(std::vector<BoneStem>& stems) const
{
    CalSkeleton* skeleton = calModel_ ? calModel_->getSkeleton() : nullptr;
    if (!skeleton) return false;
    for (CalBone* bone : skeleton->getVectorBone()) {
        const std::string& name = bone->getCoreBone()->getName();
        const std::size_t underscore = name.rfind('_');
        if (underscore == std::string::npos) continue;
        // Only the last underscore splits the name: tail_0, tail_1 and tail_2 give the stem "tail"
        // with count 3. What follows it need not be a number, and the count adds to stems already
        // in the list, which is not cleared first.
        const std::string stem = name.substr(0, underscore);
        auto it = std::find_if(stems.begin(), stems.end(), [&](const BoneStem& b) { return b.stem == stem; });
        if (it != stems.end())
            ++it->count;
        else
            stems.push_back({stem, 1});
    }
    return true;
}

Matrix43 Cal3DModel::BoneMatrix(CalBone* bone)
{
    Matrix43 m;
    m.SetIdentity();
    // A null bone stands for the model's origin. GetAttachTransform relies on this when either
    // side names no bone.
    if (!bone) return m;
    // Cal3D turns a vector v by a matrix as (dxdx vx + dxdy vy + dxdz vz, ...): those are the rows.
    const CalMatrix r(bone->getRotationAbsolute());
    m.R.m[0][0] = r.dxdx;
    m.R.m[0][1] = r.dxdy;
    m.R.m[0][2] = r.dxdz;
    m.R.m[1][0] = r.dydx;
    m.R.m[1][1] = r.dydy;
    m.R.m[1][2] = r.dydz;
    m.R.m[2][0] = r.dzdx;
    m.R.m[2][1] = r.dzdy;
    m.R.m[2][2] = r.dzdz;
    const CalVector& t = bone->getTranslationAbsolute();
    m.t.Set(t.x, t.y, t.z);
    return m;
}

namespace {

void PositionAndDirection(const Matrix43& w, Vector3& position, Vector3& direction)
{
    position = w.t;
    // The direction is the matrix's x axis, normalised because the model's scale stretches it.
    direction = NormalisedOr(w.R.Column(0), Vector3(1.0f, 0.0f, 0.0f));
}

} // namespace

void Cal3DModel::GetBoneWorld(CalBone* bone, Vector3& position, Vector3& direction)
{
    Matrix43 w;
    Matrix43::Multiply(w, GetModelMatrix(), BoneMatrix(bone));
    PositionAndDirection(w, position, direction);
}

// Builds host bone times inverse own bone, the transform that carries the attached model's own
// bone exactly onto the host's bone. Both bones are taken in their own model's space, so the
// result still needs the host's model matrix in front of it.
void Cal3DModel::GetAttachTransform(Matrix43& out, CalBone* hostBone, CalBone* ownBone)
{
    const Matrix43 own = BoneMatrix(ownBone);
    Matrix43 inverse;
    inverse.SetIdentity();
    if (Matrix33::Inverse(own.R, inverse.R)) {
        const Vector3 negated(-own.t.x, -own.t.y, -own.t.z);
        Matrix43 rotation;
        rotation.R = inverse.R;
        rotation.t.Set(0.0f, 0.0f, 0.0f);
        // The inverse of "rotate by R, then add t" is the inverse of R with the translation R
        // inverse times -t.
        inverse.t = rotation.ApplyRotation(negated);
    } else {
        // A rotation that cannot be inverted drops the own bone's offset, so the attached model's
        // origin sits on the host bone.
        inverse.SetIdentity();
    }
    Matrix43::Multiply(out, BoneMatrix(hostBone), inverse);
}

void Cal3DModel::GetAttachedBoneWorld(CalBone* hostBone, CalBone* ownBone, CalBone* bone, Vector3& position,
                                      Vector3& direction)
{
    Matrix43 attach;
    GetAttachTransform(attach, hostBone, ownBone);
    Matrix43 w;
    // Read right to left: bone goes from its own pose to the attached model's space, then to this
    // model's space, then to the world. hostBone is therefore a bone of this model, while ownBone
    // and bone belong to the attached one.
    Matrix43::Multiply(w, GetModelMatrix(), attach);
    Matrix43::Multiply(w, w, BoneMatrix(bone));
    PositionAndDirection(w, position, direction);
}

bool Cal3DModel::CheckBoneRotations() const
{
    CalSkeleton* skeleton = calModel_ ? calModel_->getSkeleton() : nullptr;
    if (!skeleton) return false;
    bool ok = true;
    for (CalBone* bone : skeleton->getVectorBone()) {
        const CalQuaternion& q = bone->getCoreBone()->getRotation();
        const float magnitude = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // A rotation quaternion should have length 1, and 2 percent either way is accepted: (0, 0,
        // 0, 0.97) is reported. The loop goes on after a bad bone so that each one gets its line.
        if (magnitude >= 0.98f && magnitude <= 1.02f) continue;
        console.Printf("Bone <%s> in object <%s> has incorrect rotation, cant be animated!\n",
                       bone->getCoreBone()->getName().c_str(), core_ ? core_->fileName.c_str() : "");
        ok = false;
    }
    return ok;
}

// ---------------------------------------------------------------- vertex caches

SubmeshVertexCache* Cal3DModel::Cache(int mesh, int submesh)
{
    if (mesh < 0 || mesh >= static_cast<int>(caches_.size())) return nullptr;
    auto& list = caches_[static_cast<std::size_t>(mesh)];
    // submesh is a position in this list, which can differ from Cal3D's number when
    // BuildVertexCache skipped a submesh.
    if (submesh < 0 || submesh >= static_cast<int>(list.size())) return nullptr;
    return &list[static_cast<std::size_t>(submesh)];
}

void Cal3DModel::BuildVertexCache()
{
    CalRenderer* renderer = calModel_ ? calModel_->getRenderer() : nullptr;
    if (!renderer || !renderer->beginRendering()) return;
    for (int m = 0; m < renderer->getMeshCount(); ++m) {
        // Added even if none of the mesh's submeshes can be selected, so that a position in
        // caches_ is always Cal3D's mesh number.
        caches_.emplace_back();
        for (int s = 0; s < renderer->getSubmeshCount(m); ++s) {
            if (!renderer->selectMeshSubmesh(m, s)) continue;
            SubmeshVertexCache cache;
            cache.mesh = m;
            cache.submesh = s;
            cache.Allocate(renderer->getVertexCount());
            // Cal3D's indices are ints; the device's are 16 bits. Copied once, checked once.
            std::vector<CalIndex> indices(static_cast<std::size_t>(std::max(renderer->getFaceCount(), 0)) * 3);
            const int faces = indices.empty() ? 0 : renderer->getFaces(indices.data());
            if (!cache.SetFaces(indices.data(), std::max(faces, 0) * 3) && faces > 0) {
                console.Printf("Model %s: submesh %d of mesh %d is not drawn (%d vertices, the buffer holds %d, "
                               "or a face past its vertices)\n",
                               core_ ? core_->fileName.c_str() : "", s, m, cache.vertexCount, kSharedVertexBufferSize);
            }
            cache.material = static_cast<const Material*>(renderer->getMapUserData(0));
            // Until the core's material records are in place, the map's user data is not known to
            // point at a Material, so the cache goes without one.
            if (core_ && !core_->materialsReady) cache.material = nullptr;
            caches_.back().push_back(std::move(cache));
        }
    }
    renderer->endRendering();
    // Only the faces have been copied so far; the flag makes the first read fetch the vertices.
    dirty_ = true;
}

void Cal3DModel::FreeVertexCaches() { caches_.clear(); }

void Cal3DModel::RefreshCache(SubmeshVertexCache& cache)
{
    CalRenderer* renderer = calModel_ ? calModel_->getRenderer() : nullptr;
    if (!renderer || cache.vertices.empty() || !renderer->selectMeshSubmesh(cache.mesh, cache.submesh)) return;
    // Cal3D writes as many vertices as it has and knows nothing of the buffer's size, so a larger
    // count must not reach the calls below.
    if (renderer->getVertexCount() > static_cast<int>(cache.vertices.size())) return;
    // The stride is in bytes: each vertex is written 36 bytes after the one before it.
    constexpr int kStride = static_cast<int>(sizeof(CacheVertex));
    // Cal3D writes six floats per vertex from this address, position then normal, so the normal
    // has to follow the position directly in CacheVertex.
    const int written = renderer->getVerticesAndNormals(&cache.vertices[0].x, kStride);
    if (renderer->getTextureCoordinates(0, &cache.vertices[0].u, kStride) <= 0) {
        for (CacheVertex& v : cache.vertices) v.u = v.v = 0.0f;
    }
    // A negative result, Cal3D's sign of failure, becomes 0 vertices.
    cache.vertexCount = std::clamp(written, 0, static_cast<int>(cache.vertices.size()));
    cache.SetColour(GlobalVertexColor);
}

const CacheVertex* Cal3DModel::GetSubmeshVertices(int mesh, int submesh, int& vertexCount, const std::uint16_t** faces,
                                                  int* faceCount)
{
    SubmeshVertexCache* cache = Cache(mesh, submesh);
    if (!cache) return nullptr;
    // The flag covers all caches, so refreshing one submesh must not clear it: the others would
    // keep their old pose.
    if (dirty_) RefreshCache(*cache);
    vertexCount = cache->vertexCount;
    if (faces) *faces = cache->faces.empty() ? nullptr : cache->faces.data();
    if (faceCount) *faceCount = cache->faceCount;
    return cache->vertices.data();
}

int Cal3DModel::CopySubmeshVertices(void* destination, int mesh, int submesh, const std::uint16_t** faces,
                                    int* faceCount)
{
    int count = 0;
    const CacheVertex* vertices = GetSubmeshVertices(mesh, submesh, count, faces, faceCount);
    if (!vertices) return 0;
    // destination needs room for the submesh's full vertex count, since no size is passed to check
    // against.
    std::memcpy(destination, vertices, static_cast<std::size_t>(count) * sizeof(CacheVertex));
    return count;
}

int Cal3DModel::SubmeshVertexCount(int mesh, int submesh) const
{
    // The cast is harmless because Cache only looks the entry up. The count is the one from the
    // last refresh, even when the caches are dirty.
    const SubmeshVertexCache* cache = const_cast<Cal3DModel*>(this)->Cache(mesh, submesh);
    return cache ? cache->vertexCount : 0;
}

bool Cal3DModel::UpdateVertexCache()
{
    CalRenderer* renderer = calModel_ ? calModel_->getRenderer() : nullptr;
    // If rendering cannot begin, dirty_ keeps its value, so a change still waiting is not lost.
    if (!renderer || !renderer->beginRendering()) return false;
    dirty_ = true;
    for (auto& list : caches_) {
        for (SubmeshVertexCache& cache : list) RefreshCache(cache);
    }
    SyncBox();
    dirty_ = false;
    renderer->endRendering();
    return true;
}

bool Cal3DModel::HasBlendedMaterial() const
{
    for (const auto& list : caches_) {
        for (const SubmeshVertexCache& cache : list) {
            // A submesh without a material counts as opaque, just as in Draw.
            if (cache.material && (cache.material->flags & kMaterialBlend)) return true;
        }
    }
    return false;
}

void Cal3DModel::SetMaterialAlpha(SubmeshVertexCache& cache, std::uint32_t colour) { cache.SetColour(colour); }

void Cal3DModel::BuildShellVertices(SubmeshVertexCache& cache, const Matrix43& matrix, float distance,
                                    std::uint32_t colour, float du, float dv)
{
    cache.BuildShell(matrix, distance, colour, du, dv);
}

void Cal3DModel::ProjectGroundShadow(const Matrix43& matrix, const Vector3& direction, float groundHeight,
                                     std::uint32_t colour)
{
    for (auto& list : caches_) {
        for (SubmeshVertexCache& cache : list) cache.ProjectShadow(matrix, direction, groundHeight, colour);
    }
}

// ---------------------------------------------------------------- drawing

void Cal3DModel::Draw(const Matrix43& matrix, int pass)
{
    RDevice* device = renderDevice;
    if (!device) return;
    device->SetWorld(matrix);
    if (debugBoundsOn) {
        device->SetTexture(0, 0);
        DrawPrimBox(box_.min, box_.max, 0xffffffffu);
    }
    CalRenderer* renderer = calModel_ ? calModel_->getRenderer() : nullptr;
    if (!primVertexBuffer || !renderer || !renderer->beginRendering()) return;
    // A translucent global colour moves the whole model from pass 0 to pass 1; otherwise only
    // submeshes with a blended material go there. Any other pass number draws both kinds.
    const bool translucent = IsTranslucentColor(GlobalVertexColor);
    for (auto& list : caches_) {
        for (SubmeshVertexCache& cache : list) {
            const Material* material = cache.material;
            const bool blended = material && (material->flags & kMaterialBlend);
            if (pass == 0 && (translucent || blended)) continue;
            if (pass == 1 && !(translucent || blended)) continue;
            if (!cache.drawable) continue;
            const int n = cache.vertexCount;
            std::uint32_t first = 0;
            void* locked = device->LockVertexBuffer(primVertexBuffer, &first, static_cast<std::uint32_t>(n));
            // A failed lock costs only this submesh; the rest are still drawn.
            if (!locked) continue;
            const std::uint16_t* faces = nullptr;
            int faceCount = 0;
            // The position in the list is passed because Cache expects that and not Cal3D's
            // submesh number. The copy also refreshes a dirty cache, which is why it sits between
            // beginRendering and endRendering.
            CopySubmeshVertices(locked, cache.mesh, static_cast<int>(&cache - list.data()), &faces, &faceCount);
            device->UnlockVertexBuffer(primVertexBuffer);
            if (material)
                ApplyMaterialFlags(material, 0, translucent, nullptr);
            else
                device->SetTexture(0, 0);
            device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first, static_cast<std::uint32_t>(n),
                                           faces, static_cast<std::uint32_t>(faceCount) * 3);
        }
    }
    renderer->endRendering();
    dirty_ = false;
}

// Draws each cache's separate copy, not its live vertices, so the copies must have been filled
// first. No world matrix, texture or material is set here: the caller's device state applies.
void Cal3DModel::DrawVertexCopies()
{
    RDevice* device = renderDevice;
    if (!device || !primVertexBuffer) return;
    for (auto& list : caches_) {
        for (SubmeshVertexCache& cache : list) {
            if (!cache.drawable) continue;
            std::uint32_t first = 0;
            void* locked =
                device->LockVertexBuffer(primVertexBuffer, &first, static_cast<std::uint32_t>(cache.vertexCount));
            if (!locked) continue;
            std::memcpy(locked, cache.copy.data(), static_cast<std::size_t>(cache.vertexCount) * sizeof(CacheVertex));
            device->UnlockVertexBuffer(primVertexBuffer);
            device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first,
                                           static_cast<std::uint32_t>(cache.vertexCount), cache.faces.data(),
                                           static_cast<std::uint32_t>(cache.faceCount) * 3);
        }
    }
}

void Cal3DModel::DrawBoneChains()
{
    RDevice* device = renderDevice;
    if (!device) return;
    Matrix43 identity;
    identity.SetIdentity();
    // GetBoneWorld already returns world positions, so a model matrix here would move them twice.
    device->SetWorld(identity);
    device->SetTexture(0, 0);
    std::vector<BoneStem> stems;
    FindBones(stems);
    for (const BoneStem& stem : stems) {
        Vector3 previous;
        bool havePrevious = false;
        // Numbers run from 0 to count - 1. A name like hand_left also makes a stem, but hand_0 is
        // then not found and nothing is drawn. Across a gap in the numbers the line joins the
        // nearest bones that were found.
        for (int i = 0; i < stem.count; ++i) {
            char name[300];
            std::snprintf(name, sizeof(name), "%s_%d", stem.stem.c_str(), i);
            CalBone* bone = FindBone(name);
            if (!bone) continue;
            Vector3 position, direction;
            GetBoneWorld(bone, position, direction);
            if (havePrevious) DrawPrimLine(position, previous, 0xffffff00u);
            DrawPrimMarker(position, 0xffff0000u, 1.5f);
            previous = position;
            havePrevious = true;
        }
    }
}
