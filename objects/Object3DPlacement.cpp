// Object3D: alpha and fades, the removal timer, placement on the walk area, orientation, scale,
// and the view and picking tests on the box.
#include <cmath>
#include <utility>

#include "core/engine/Display.h"
#include "core/math/Geometry.h"
#include "graphics/LightManager.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "models/Cal3DModel.h"
#include "objects/Object3D.h"
#include "rendev/RDevice.h"

using namespace object3d;

// ---------------------------------------------------------------- alpha and removal

void Object3D::SetAlpha(float a)
{
    // NaN needs its own test because NaN < 0 is false; both NaN and negative values become 0,
    // while values above 1 are stored as given. The stored alpha stays apart from the layer
    // factor: 0.5 with a layerAlpha of 0.5 gives an effective 0.25.
    alpha = a < 0.0f || std::isnan(a) ? 0.0f : a;
    effectiveAlpha = alpha * layerAlpha;
    alphaByte = AlphaByteOf(effectiveAlpha);
    ApplyAlphaToModel();
}

void Object3D::ApplyAlphaToModel()
{
    if (!model) return;
    // The alpha byte sits in the top eight bits over white, so a byte of 128 gives 0x80FFFFFF.
    const std::uint32_t modelColour = (static_cast<std::uint32_t>(alphaByte) << 24) | 0xFFFFFFu;
    model->SetAppliedColour(modelColour);
    for (auto& mesh : model->VertexCaches())
        for (SubmeshVertexCache& cache : mesh) model->SetMaterialAlpha(cache, modelColour);
}

float Object3D::FadeAlpha(float target, float seconds)
{
    bool now = false;
    const float duration = alphaFade.Start(alpha, target, seconds, &now);
    // When Start reports an immediate change, the target goes through SetAlpha here, so the byte
    // and the model colour follow without waiting for UpdateAlphaFade.
    if (now) SetAlpha(alphaFade.target);
    return duration;
}

void Object3D::UpdateAlphaFade(float dt)
{
    if (alphaFade.Running()) SetAlpha(alphaFade.Step(alpha, dt));
}

float Object3D::FadeLayerAlpha(float target, float seconds)
{
    bool now = false;
    const float duration = layerAlphaFade.Start(layerAlpha, target, seconds, &now);
    if (now) {
        layerAlpha = layerAlphaFade.target;
        // Passing the unchanged alpha back in recomputes its product with the new layerAlpha and
        // pushes it to the model.
        SetAlpha(alpha);
    }
    return duration;
}

void Object3D::UpdateLayerAlphaFade(float dt)
{
    if (!layerAlphaFade.Running()) return;
    layerAlpha = layerAlphaFade.Step(layerAlpha, dt);
    SetAlpha(alpha);
}

void Object3D::StartRemoveTimer(float seconds)
{
    removeTime = seconds;
    removeElapsed = 0.0;
}

// Unlike StartRemoveTimer this keeps removeElapsed, so time already counted is not given back. A
// limit above 0 also ends persistence; setting 0 or less does not restore it.
void Object3D::SetRemoveTime(float seconds)
{
    if (seconds > 0.0f) persistent = false;
    removeTime = seconds;
}

// ---------------------------------------------------------------- placement

void Object3D::ReleaseAreaPosition()
{
    // The member is cleared first, so the object no longer points at the record while it is
    // unlisted or deleted.
    AreaPosition* p = std::exchange(areaPosition, nullptr);
    if (!p) return;
    // The area that lists it, whichever location the object is in now; a position no area lists
    // any more (its area went first) is only given back.
    Area* area = p->listedIn;
    // The held position is reused by EnsureAreaPosition, so it is only unlisted and its path
    // reset, never deleted here.
    if (p == HeldAreaPosition()) {
        if (area) area->UnlistPosition(*p);
        p->ResetPath();
    } else if (area) {
        area->DeletePosition(p);
    } else {
        delete p;
    }
}

// Gives up the walk area link, so the point is taken without a ground probe; Place is the variant
// that keeps the link.
void Object3D::SetPosition(const Vector3& p)
{
    if (areaPosition) ReleaseAreaPosition();
    position = p;
    UpdateTransform();
    transformDirty = true;
}

void Object3D::EnsureAreaPosition()
{
    Location* location = GetLocation();
    if (!location) return;
    if (!areaPosition) {
        if (AreaPosition* held = HeldAreaPosition()) {
            // Unlisting has to come before the assignment below, which overwrites the whole record
            // including the listedIn link needed to find its area.
            if (held->listedIn) held->listedIn->UnlistPosition(*held);
            *held = AreaPosition();
            location->area.ListPosition(*held);
            areaPosition = held;
        } else {
            areaPosition = location->area.NewPosition();
        }
    }
    // Set on every call, also for a position that already existed, so later changes of typeMask or
    // walkRadius reach it.
    areaPosition->walkFilter = static_cast<std::int32_t>(typeMask);
    areaPosition->size = walkRadius;
}

void Object3D::Place(const Vector3& p, bool exact)
{
    Location* location = GetLocation();
    if (!location) {
        // Without a walk area the point is taken as it is.
        position = p;
        UpdateTransform();
        transformDirty = true;
        return;
    }
    // Read before EnsureAreaPosition, which would otherwise make the pointer non-null and hide
    // that the position is new.
    const bool fresh = areaPosition == nullptr;
    EnsureAreaPosition();
    if (!areaPosition) return;
    if (fresh || !exact) {
        AreaTriangle* triangle = nullptr;
        Vector3 walk = p;
        // A successful probe supplies the ground point and its triangle; a failed one leaves the
        // requested point with no triangle.
        if (location->ProbeGround(p.x, p.y, p.z, &walk, &triangle)) {
            areaPosition->position = walk;
            areaPosition->triangle = triangle;
        } else {
            areaPosition->position = p;
            areaPosition->triangle = nullptr;
        }
    }
    // An exact placement overrides whatever the probe found: the point stays as given, the old
    // path is dropped and no triangle is claimed for it.
    if (exact) {
        areaPosition->position = p;
        areaPosition->ResetPath();
        areaPosition->triangle = nullptr;
        position = p;
    } else {
        position = areaPosition->position;
    }
    UpdateTransform();
    transformDirty = true;
}

void Object3D::FollowAreaPosition()
{
    if (!areaPosition) return;
    position = areaPosition->position;
    UpdateTransform();
}

void Object3D::RebuildMapMarker()
{
    if (!markerTexture || !model) return;
    Build(model->Position(), DirectionToAngle(heading) - 180.0f, 1.0f, GetLocation());
}

void Object3D::UpdateTransform()
{
    // The height and floating offsets go only into the drawn place, so position itself does not
    // drift: y 10 with offsets 2 and 0.5 draws at 12.5.
    const Vector3 place(position.x, position.y + heightOffset + floatOffset, position.z);
    if (model) {
        // Must run before the model moves, since the shift for the attached effects is measured
        // from the model's old position.
        MoveAttachedFx(place - model->Position());
        model->SetPosition(place);
        RebuildMapMarker();
    } else if (markerTexture) {
        Build(place, DirectionToAngle(heading) - 180.0f, 1.0f, GetLocation());
    }
}

// ---------------------------------------------------------------- orientation and scale

void Object3D::SetAngle(float degrees)
{
    const float a = std::isfinite(degrees) ? degrees : 0.0f;
    const AnglePose& last = anglePose;
    // The current vectors are compared as well as the angle, because SetDirection,
    // SetDirectionExact or SetAngleUp may have changed them since the pose was recorded.
    if (last.valid && a == last.angle && angle == a && angleUp == last.angleUp && SameVector(heading, last.heading) &&
        SameVector(direction, last.heading) && (!model || SameVector(model->Direction(), last.modelDirection))) {
        // Everything SetDirection would set already holds.
        if (model) RebuildMapMarker();
        transformDirty = true;
        return;
    }
    angle = a;
    SetDirection(DirectionOfAngle(angle));
    // Recorded after SetDirection, so it holds the resulting heading and model direction rather
    // than the ones before the turn.
    anglePose = AnglePose{true, a, angleUp, heading, model ? model->Direction() : Vector3()};
}

// The tilt by angleUp reaches only the model; heading and direction stay untilted. The stored
// angle is not updated, which is what SetDirectionAndAngle adds.
void Object3D::SetDirection(const Vector3& v)
{
    heading = HeadingOf(v, heading);
    direction = heading;
    if (model) {
        model->SetDirection(TiltedDirection(heading, angleUp));
        RebuildMapMarker();
    }
    transformDirty = true;
}

void Object3D::SetDirectionAndAngle(const Vector3& v)
{
    SetDirection(v);
    angle = DirectionToAngle(heading);
}

// Takes the vector as it is, without HeadingOf or the angleUp tilt, so the model gets the same
// vector as heading and direction.
void Object3D::SetDirectionExact(const Vector3& v)
{
    direction = v;
    heading = v;
    if (model) model->SetDirection(v);
    angle = DirectionToAngle(heading);
    RebuildMapMarker();
    transformDirty = true;
}

void Object3D::SetUpVector(const Vector3& v)
{
    up = v;
    if (model) model->SetUp(v);
    transformDirty = true;
}

void Object3D::SetAngleUp(float degrees)
{
    angleUp = ClampAngleUp(degrees);
    // Setting the same heading again is what applies the new tilt to the model.
    SetDirection(heading);
}

void Object3D::LookAlong(const Vector3& v)
{
    // A straight flight looks along the same step every frame. While nothing else turned the
    // object since, the pose that step gave last time stands: only the links are renewed.
    const LookAlongPose& last = lookAlongPose;
    if (last.valid && SameVector(v, last.step) && SameVector(direction, v) && SameVector(heading, v) &&
        angleUp == last.angleUp && angle == last.angle && (!model || SameVector(model->Direction(), v))) {
        transformDirty = true;
        return;
    }
    // The order matters: SetAngleUp goes through SetDirection and rewrites heading and model
    // direction, so the exact vector has to be set after it.
    SetAngleUp(AngleUpAlong(v));
    SetDirectionExact(v);
    lookAlongPose = LookAlongPose{true, v, angleUp, angle};
}

// Starts from the heading, not the stored angle, which SetDirection can leave behind: a heading at
// 90 degrees turned by 30 gives 120.
void Object3D::TurnBy(float degrees) { SetAngle(DirectionToAngle(heading) + degrees); }

void Object3D::TurnToward(const Vector3& point)
{
    if (model) SetAngle(AngleToPoint(position, point));
}

void Object3D::SetScale(float s)
{
    transformDirty = true;
    // Only NaN and infinities fall back to 1; zero and negative scales pass through.
    scale = std::isfinite(s) ? s : 1.0f;
    if (model) model->SetScale(Vector3(scale, scale, scale));
}

// ---------------------------------------------------------------- view and picking

bool Object3D::UpdateVisibility()
{
    Vector3 boxMin, boxMax;
    GetBoundingBox(boxMin, boxMax);
    return UpdateVisibility(boxMin, boxMax);
}

bool Object3D::UpdateVisibility(const Vector3& boxMin, const Vector3& boxMax)
{
    // Without a render device the object counts as out of view.
    inView = renderDevice && renderDevice->TestBox(&boxMin.x, &boxMax.x, nullptr) != 0;
    if (inView) {
        GetBoxScreenRect(boxMin, boxMax, &screenRect);
    } else {
        // An inverted rectangle, with left beyond right and top beyond bottom, so no screen point
        // lies between its edges.
        screenRect.left = 10000000;
        screenRect.top = 10000000;
        screenRect.right = 1000000;
        screenRect.bottom = 1000000;
    }
    return inView;
}

void Object3D::SelectLights(LightManager* lights)
{
    if (lights) lights->SelectLights(position, (cylinder.height + cylinder.radius) * 0.5f, 8);
}

bool Object3D::IntersectSegment(const Vector3& from, const Vector3& to, Vector3& hit, float& nearest)
{
    return SegmentNearestBoxHit(from, to, boxCorners_, &hit, &nearest) > 0;
}

Vector3 Object3D::GetBoxPoint(float fraction) const
{
    // Within 0.0001 of one half the answer is the midpoint of corners 0 and 6, without going
    // through BoxPointAt.
    if (std::fabs(fraction - 0.5f) < 0.0001f) return (boxCorners_[0] + boxCorners_[6]) * 0.5f;
    return BoxPointAt(boxCorners_, fraction);
}

// The radius comes from the walk area position, not the box, so it is 0 without one even when
// walkRadius is set.
float Object3D::GetBoundingRadius() const { return areaPosition ? areaPosition->size : 0.0f; }
