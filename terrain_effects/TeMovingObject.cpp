/*
 * Moves an object along, or jumps it between, named points of its location, with an optional
 * dynamic light in tow. ReadMovingKeyword takes the keywords of the moving part one list at a
 * time, and FinishMovingLoad then builds the points and draws a speed, which needs the whole file
 * read. MoveStep makes one move per call from points_, targetIndex_ and movingSpeed_. Subclasses
 * share the protected parts and read their own keywords from the same parsed lists. The light has
 * to be detached before it is deleted or replaced.
 */
#include "terrain_effects/TeMovingObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Log.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "fx/DynamicLight.h"
#include "location/Location.h"
#include "platform/PathResolver.h"
#include "scene/DefinitionFile.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObjectState.h"

namespace {

bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

} // namespace

TeMovingObject::TeMovingObject() : TerrainEffect(kClassMovingObject, 0, true, false) { placesFreely = true; }

TeMovingObject::~TeMovingObject()
{
    if (light_) light_->Detach();
}

bool TeMovingObject::ReadMovingKeyword(const ParconNode& list, const char* path)
{
    ParconCursor c(&list, 0);
    if (Is(list, "moving"))
        moving_ = c.NextInt() != 0;
    else if (Is(list, "movingSpeed"))
        movingSpeed_ = c.NextFloat();
    else if (Is(list, "maxSpeed"))
        maxSpeed_ = c.NextFloat();
    else if (Is(list, "minSpeed"))
        minSpeed_ = c.NextFloat();
    else if (Is(list, "randomSpeed"))
        randomSpeed_ = c.NextInt() != 0;
    else if (Is(list, "randomPoints"))
        randomPoints_ = c.NextInt() != 0;
    else if (Is(list, "movingToRandomPoints"))
        movingToRandomPoints_ = c.NextInt() != 0;
    else if (Is(list, "points")) {
        const char* prefix = c.NextString();
        const int first = c.NextInt();
        const int last = c.NextInt();
        // Widened before subtracting: a range from -2147483648 to 2147483647 would overflow an
        // int, while 5 to 8 simply gives 4.
        const long long count = static_cast<long long>(last) - first + 1;
        if (last < first || count > kMaxPoints) {
            Refuse(path, "its points must run from a first to a last number, at most 1024 of them");
            // A refused range does not fail the load. The empty prefix makes BuildPoints return
            // early, so no points are looked up.
            pointPrefix_.clear();
            firstPoint_ = lastPoint_ = 0;
        } else {
            pointPrefix_ = prefix ? prefix : "";
            firstPoint_ = first;
            lastPoint_ = last;
        }
    } else if (Is(list, "disable"))
        enabled_ = c.NextInt() == 0;
    else if (Is(list, "light")) {
        // One light follows the object: a second block replaces the first, which leaves the
        // light manager before it is deleted.
        if (light_) light_->Detach();
        light_ = std::make_unique<DynamicLight>();
        light_->ReadBlock(c);
        light_->Attach(owner, Vector3());
    } else
        return false;
    return true;
}

bool TeMovingObject::Load(const char* path)
{
    // The path check and the parser's open look up the same directories: one batch for both.
    platform::LookupBatch batch;
    Parcon parser;
    const ParconNode* root = ParseDefinition(parser, path, "Moving effect definition");
    if (!root) return false;
    LoadMovingFrom(*root, path);
    return true;
}

const ParconNode* TeMovingObject::ParseDefinition(Parcon& parser, const char* path, const char* what)
{
    if (!CheckDataPath(path, what)) return nullptr;
    if (!parser.ParseWhole(path, true)) return nullptr;
    return parser.Root();
}

void TeMovingObject::ForEachList(const ParconNode& root, const std::function<void(const ParconNode& list)>& each)
{
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode* item = root.At(i);
        if (item->IsList()) each(*item);
    }
}

void TeMovingObject::LoadMovingFrom(const ParconNode& root, const char* path)
{
    movingSpeed_ = 1.0f;
    ForEachList(root, [&](const ParconNode& list) { ReadMovingKeyword(list, path); });
    // Set before the points are built, because BuildPoints names the file in its log line.
    fileName_ = path;
    FinishMovingLoad();
}

void TeMovingObject::FinishMovingLoad()
{
    BuildPoints();
    if (randomSpeed_) DrawSpeed();
}

void TeMovingObject::DrawSpeed()
{
    // Tenths of the range, kept inside what an integer holds (a definition may give any float).
    auto tenths = [](float speed) {
        // Zero and NaN both fail the two comparisons on the next line and give 0, and clamping
        // keeps the cast to int defined. Speeds 0.5 to 2 become 5 to 20, so a draw of 13 gives
        // 1.3.
        const float t = speed * 10.0f;
        return t > 0.0f || t < 0.0f ? static_cast<int>(std::clamp(t, -1.0e9f, 1.0e9f)) : 0;
    };
    const int lo = tenths(minSpeed_), hi = tenths(maxSpeed_);
    movingSpeed_ = static_cast<float>(RandomInt(lo, hi)) / 10.0f;
}

void TeMovingObject::BuildPoints()
{
    // With no prefix, a zero number or no owner the present points_ stay as they are, which keeps
    // a list given through SetPoints.
    if (pointPrefix_.empty() || firstPoint_ == 0 || lastPoint_ == 0 || !owner) return;
    auto* location = dynamic_cast<Location*>(owner);
    std::vector<Vector3> points;
    // The counter is wider than int so that it can pass a last number of 2147483647 and the loop
    // ends.
    for (long long n = firstPoint_; n <= lastPoint_; ++n) {
        const std::string name = pointPrefix_ + "_" + std::to_string(n);
        // One name that is too long gives up the whole build; the points gather in a local list,
        // so the old ones survive.
        if (name.size() > kMaxPointName) {
            traceLog->Printf("%s \"%s\": point name \"%s\" is longer than 31 characters\n", GetClassName(),
                             fileName_.c_str(), name.c_str());
            return;
        }
        Vector3 p;
        // A point of the object's group comes before the location's own. If the owner is not a
        // Location, the point is the zero vector.
        if (!(group && group->FindPointPosition(name.c_str(), p)))
            p = location ? location->GetDevObjectPos(name.c_str()) : Vector3();
        points.push_back(p);
    }
    points_ = std::move(points);
}

void TeMovingObject::MoveStep()
{
    if (points_.empty()) return;
    const int count = static_cast<int>(points_.size());
    // Moves movingSpeed_ units along the line to t: speed 2 at distance 10 covers a fifth of it.
    // It is called only when d is greater than the speed, so a speed of 0 or more neither
    // overshoots nor divides by zero.
    auto toward = [&](const Vector3& p, const Vector3& t, float d) { SetPosition(p + (t - p) * (movingSpeed_ / d)); };
    if (moving_) {
        const Vector3 p = GetPosition();
        jumpClock_ += static_cast<float>(actFrameTime);
        if (randomPoints_) {
            // In this mode movingSpeed_ is the wait between jumps, measured in actFrameTime, and
            // not a distance.
            if (jumpClock_ >= movingSpeed_) {
                jumpClock_ = 0.0f;
                SetPosition(points_[static_cast<std::size_t>(RandomInt(0, count - 1))]);
            }
            return;
        }
        if (targetIndex_ < 0 || targetIndex_ >= count) targetIndex_ = 0;
        const Vector3 t = points_[static_cast<std::size_t>(targetIndex_)];
        const float d = Vector3::Distance(p, t);
        // Arrival means being within one step of the target. With three or more points this call
        // only picks the next target and leaves the object where it is.
        if (d <= movingSpeed_ + 1.0e-7f) {
            // With one point there is nowhere to go on to: the object stays on it.
            if (count < 2) return;
            ++targetIndex_;
            if (targetIndex_ >= count) {
                // Three or more points form a loop. Two points make a one-way run: on reaching
                // point 1 the object is put back on point 0 and heads for point 1 again.
                if (count >= 3) {
                    targetIndex_ = 0;
                } else {
                    SetPosition(points_[0]);
                    targetIndex_ = 1;
                }
            }
        } else {
            toward(p, t, d);
        }
    } else if (movingToRandomPoints_) {
        const Vector3 p = GetPosition();
        if (targetIndex_ < 0 || targetIndex_ >= count) targetIndex_ = 0;
        const Vector3 t = points_[static_cast<std::size_t>(targetIndex_)];
        const float d = Vector3::Distance(p, t);
        if (d <= movingSpeed_ + 1.0e-7f) {
            // Runs start from point 0: on arrival the object is put back there before the next
            // target is drawn.
            SetPosition(points_[0]);
            targetIndex_ = RandomInt(1, count - 1);
        } else {
            toward(p, t, d);
        }
    }
}

void TeMovingObject::OnMoved()
{
    BuildPoints();
    if (light_) light_->SetPosition(centre);
}

void TeMovingObject::RefreshLight()
{
    if (!light_) return;
    light_->Refresh();
    light_->SetPosition(centre);
}

void TeMovingObject::Activate(int value, int second, bool restoring)
{
    SceneObject::Activate(value, second, restoring);
    if (!restoring) BuildPoints();
}

std::unique_ptr<SceneObject> TeMovingObject::Duplicate() const
{
    auto copy = std::make_unique<TeMovingObject>();
    copy->Assign(*this);
    return copy;
}

void TeMovingObject::Assign(const SceneObject& other)
{
    if (!other.HasClass(kClassMovingObject) || &other == this) return;
    CopyMovingFrom(static_cast<const TeMovingObject&>(other));
    CopyProperties(other);
}

void TeMovingObject::CopyMovingFrom(const TeMovingObject& source)
{
    fileName_ = source.fileName_;
    moving_ = source.moving_, targetIndex_ = source.targetIndex_, movingSpeed_ = source.movingSpeed_;
    randomSpeed_ = source.randomSpeed_, points_ = source.points_;
    minSpeed_ = source.minSpeed_, maxSpeed_ = source.maxSpeed_;
    randomPoints_ = source.randomPoints_, movingToRandomPoints_ = source.movingToRandomPoints_;
    enabled_ = source.enabled_;
    position_ = source.position_;
    // The copy draws its own speed, so minSpeed_ and maxSpeed_ have to be copied first.
    if (randomSpeed_) DrawSpeed();
    if (light_) light_->Detach();
    light_.reset();
    if (source.light_) {
        light_ = std::make_unique<DynamicLight>();
        light_->CopyFrom(*source.light_);
        // A copy just made by Duplicate may have no owner yet, so its light goes to the source's.
        light_->Attach(owner ? owner : source.owner, GetPosition());
    }
}

// ---------------------------------------------------------------- saved state

std::unique_ptr<SceneObjectState> TeMovingObject::CreateStateRecord()
{
    if (!HasSavedState()) return nullptr;
    return std::make_unique<SceneObjectState>(SceneObjectState::kMovingEffect);
}

void TeMovingObject::SaveState(SceneObjectState& record)
{
    SceneObject::SaveState(record);
    record.enabled = enabled_;
}

void TeMovingObject::RestoreState(const SceneObjectState& record)
{
    SceneObject::RestoreState(record);
    // In TeParticle this call also starts or stops the particle effect.
    Enable(record.enabled);
}
