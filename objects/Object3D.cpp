/*
 * Builds a world object from its definition, gives it a model, copies it, writes and reads its
 * placement, and starts its animations. Load frees the old content, reads the definition and ends
 * in AfterLoad, which starts the standard animation on the model set by then. ApplyKeyword turns
 * parsed records into fields, attachments and layers, and some of these need the model to be there
 * first. A new model from a definition goes through SetModel, which gives it the object's scale,
 * alpha and pose. SetAnimMotion and UpdateAnimMotion share a small fade, hold and return cycle
 * that advances with the frame time.
 */
#include "objects/Object3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "fx/FxCache.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "objects/ObjectRegistry.h"

int shadowType = 3;

namespace {

// The dead flag of objects that can be destroyed.
constexpr std::uint32_t kDeadState = 0x100;

// clang-format off
const ClassStateFilter kShadowFilters[5] = {
    {0,           0},
    {0x1000,      kDeadState},
    {0x200,       kDeadState},
    {0x20,        kDeadState},
    {0xFFFFFFFFu, 0},
};
// clang-format on

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// One bad component replaces the whole vector, so a result never mixes read and fallback values.
Vector3 Finite(const Vector3& v, const Vector3& fallback)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : fallback;
}

} // namespace

// The states count only for objects with class bit 0x20. With mask 0x1000 and excluded states
// 0x100, class bits 0x1021 in state 0x100 are refused, but 0x1001 in the same state passes. A mask
// of 0 accepts nothing.
bool ClassStateFilter::Accepts(std::uint32_t classBits, std::uint32_t states) const
{
    if ((classBits & classMask) == 0) return false;
    return !(excludedStates != 0 && (classBits & 0x20) != 0 && (states & excludedStates) != 0);
}

const ClassStateFilter& ShadowFilter(int type)
{
    // Types outside the table are clamped: -1 gives filter 0, which accepts nothing, and 9 gives
    // filter 4, which accepts every class bit.
    if (type < 0) type = 0;
    if (type > 4) type = 4;
    return kShadowFilters[type];
}

// ---------------------------------------------------------------- life cycle

Object3D::Object3D()
{
    SetAlpha(1.0f);
    typeMask |= kClassBit;
}

Object3D::~Object3D()
{
    ClearAttachedFx();
    FreeStaticFx();
    StopAllSounds();
    FreeFxPreloads();
    ReleaseAreaPosition();
}

void Object3D::Free()
{
    // An object that was not loaded skips this block. The destructor does not depend on the flag
    // and releases effects, sounds, preloads and the area place itself.
    if (loaded_) {
        ClearAttachedFx();
        FreeStaticFx();
        FreeFxPreloads();
        // Null means every attached model. They hang on bones of the host model, so they go before
        // it.
        DeleteAttachedModel(nullptr);
        model.reset();
        RemoveAllBoneParticles();
        particleDefs.clear();
        StopFloating();
        ReleaseAreaPosition();
        StopFlight();
        StopAllSounds();
        standardAnim.reset();
        FreeLayers();
        ClearScriptAnimEvents();
    }
    GameObject::Free();
}

bool Object3D::Load(const char* file, bool nameOnly)
{
    Free();
    // The base always gets true here; the caller's nameOnly only decides whether the definition is
    // read in the next step.
    if (!Object::Load(file, true)) return false;
    if (!nameOnly) ReadDefinitionAndFinish(file);
    return loaded_;
}

void Object3D::ReadDefinitionAndFinish(const char* file)
{
    try {
        if (file) ReadDefinition(file);
    } catch (const Exception& e) {
        // Only the definition's own error: a quit or out-of-memory unwind goes on untouched.
        if (e.Code() == kErrorGeneral && e.Message()[0] != '\0') AfterLoad();
        // Thrown on whether or not the object was finished, so the caller still learns that the
        // definition is damaged.
        throw;
    }
    AfterLoad();
}

bool Object3D::ReadKeyword(ParconCursor& record)
{
    const Object3DKeyword keyword = ReadObject3DKeyword(record);
    // Only kNotMine goes on to the base class; an ignored record counts as handled and returns
    // true.
    if (keyword.kind == Object3DKeyword::kNotMine) return GameObject::ReadKeyword(record);
    ApplyKeyword(keyword);
    return true;
}

void Object3D::ApplyKeyword(const Object3DKeyword& k)
{
    switch (k.kind) {
    case Object3DKeyword::kModel: ApplyModel(k.text); break;
    case Object3DKeyword::kShadow:
        shadowKind = k.number;
        // The other kinds leave shadowValue as it was.
        if (k.number == 2) shadowValue = k.value;
        break;
    case Object3DKeyword::kDrawShadow: drawShadow = k.flag; break;
    case Object3DKeyword::kTransparent: transparent = k.flag; break;
    case Object3DKeyword::kStandardAnim: SetStandardAnim(k.text.c_str()); break;
    case Object3DKeyword::kParticle: particleDefs.push_back(k.particle); break;
    case Object3DKeyword::kCylinderFromPathPos: cylinderFromPathPos = k.value; break;
    case Object3DKeyword::kCylinderFromPathPosCol: cylinderFromPathPosCol = k.value; break;
    case Object3DKeyword::kManipModel: AddFxPreload(k.text); break;
    case Object3DKeyword::kAttachedModel:
        // Attaching does nothing while the object has no model, so the model record must come
        // earlier in the definition. The flag is negated because the last parameter is
        // startHidden.
        AttachModelFile(k.text.c_str(), k.bone.c_str(), k.hostBone.c_str(), k.name ? k.name->c_str() : nullptr,
                        !k.flag);
        break;
    case Object3DKeyword::kLayer:
        // An unknown layer leaves the active one as it was.
        if (ModelLayerInstance* layer = AddLayer(k.text.c_str(), 0.0f)) {
            // CopyLayers repeats permanent layers only, so this mark is what carries a
            // definition's layer over to a copy.
            layer->permanent = true;
            activeLayer = layer;
        }
        break;
    case Object3DKeyword::kFxStatic:
        AddStaticFx(k.text.c_str(), k.name, k.value, k.boneName ? k.boneName->c_str() : nullptr);
        break;
    case Object3DKeyword::kIgnored:
    case Object3DKeyword::kNotMine: break;
    }
}

// The stem is looked up by binary search without regard to case, so "a/Fire" and "b\fire" count as
// the same effect and the second is dropped. The list must stay sorted by the same comparison.
void Object3D::AddFxPreload(const std::string& file)
{
    const std::size_t slash = file.find_last_of("\\/");
    std::string stem = slash == std::string::npos ? file : file.substr(slash + 1);
    auto at =
        std::lower_bound(fxPreloads.begin(), fxPreloads.end(), stem, [](const FxPreload& p, const std::string& s) {
            return CompareNoCase(p.stem.c_str(), s.c_str()) < 0;
        });
    if (at != fxPreloads.end() && CompareNoCase(at->stem.c_str(), stem.c_str()) == 0) return;
    // Acquired only after the duplicate test, so each list entry stands for exactly one cache
    // reference, which FreeFxPreloads gives back under the same file name.
    if (!fxCache.Acquire(file)) return;
    fxPreloads.insert(at, FxPreload{std::move(stem), file});
}

void Object3D::FreeFxPreloads()
{
    for (const FxPreload& p : fxPreloads) fxCache.Release(p.file);
    fxPreloads.clear();
}

void Object3D::AfterLoad()
{
    SetDynamicName();
    // The model queued its textures; load them now so the first frame draws them.
    LoadPendingRegistryTextures();
    hudFlag = false;
    MakeBoneParticles();
    // Does nothing without a model or a standard animation. The blend of 0 first stops whatever
    // slot 0 is playing.
    PlayStandardAnim(0.0f, -1.0f, 1.0f);
}

void Object3D::ApplyModel(const std::string& file)
{
    std::unique_ptr<Cal3DModel> made;
    try {
        made = MakeModel(file.c_str());
    } catch (const Exception& e) {
        // A description, or a part it names, that does not open (missing, outside the game and
        // save directories, no regular file) or that Cal3D rejects: the object goes on without a
        // model, not drawn, and the records after this one are still read.
        if (!IsFileFault(e)) throw;
        if (traceLog) traceLog->Printf("%s\n", e.Message());
    }
    // Also reached after a caught fault, with a null pointer, so an earlier model is dropped
    // instead of staying on the object.
    SetModel(std::move(made));
}

// Null is a normal answer here, for an empty name or while there is no model cache, and callers
// have to allow for it.
std::unique_ptr<Cal3DModel> Object3D::MakeModel(const char* file)
{
    if (!file || !*file) return nullptr;
    if (!modelCache) return nullptr;
    return modelCache->CreateModel(file);
}

void Object3D::SetModel(std::unique_ptr<Cal3DModel> newModel)
{
    model = std::move(newModel);
    blendedMaterials = model && model->HasBlendedMaterial();
    if (!model) return;
    // The new model has not yet been given this object's pose, so everything it needs is passed on
    // again from the current fields.
    model->SetScale(Vector3(scale, scale, scale));
    ApplyAlphaToModel();
    UpdateTransform();
    SetDirection(heading);
    SetUpVector(up);
}

std::unique_ptr<WorldObject> Object3D::Clone() const
{
    auto copy = std::make_unique<Object3D>();
    copy->CopyFrom(*this);
    return copy;
}

void Object3D::CopyFrom(const WorldObject& other)
{
    GameObject::CopyFrom(other);
    // A source that is no Object3D hands over its GameObject part only.
    if (const auto* o = dynamic_cast<const Object3D*>(&other)) CopyPart(*o);
}

void Object3D::CopyPart(const Object3D& other)
{
    animateAlways = false;
    spinSpeed = 0.0f;
    DeleteAttachedModel(nullptr);
    model.reset();
    // The copy makes its own instance from the same description file, because each object owns its
    // model alone.
    if (other.model && other.model->CoreModel()) model = MakeModel(other.model->CoreModel()->fileName.c_str());
    // Needs the model made just above, since attached models hang on its bones.
    CopyAttachedModels(other);
    previousPosition = other.previousPosition;
    currentPosition = other.currentPosition;
    heightOffset = other.heightOffset;
    floatOffset = other.floatOffset;
    blendedMaterials = other.blendedMaterials;
    alpha = other.alpha;
    effectiveAlpha = other.effectiveAlpha;
    alphaByte = other.alphaByte;
    SetBoxCorners(other.boxCorners_);
    inView = other.inView;
    position = other.position;
    direction = other.direction;
    up = other.up;
    transparent = other.transparent;
    angleUp = other.angleUp;
    walkRadius = other.walkRadius;
    cylinderFromPathPos = other.cylinderFromPathPos;
    cylinderFromPathPosCol = other.cylinderFromPathPosCol;
    drawShadow = other.drawShadow;
    particleDefs.clear();
    if (model) {
        // Comes after up was copied, so the model gets the source's up vector and not the old one.
        model->SetUp(up);
        ApplyAlphaToModel();
    }
    SetDirectionAndAngle(other.heading);
    SetScale(other.scale);
    SetStandardAnim(other.StandardAnim());
    screenPoint = Vector3();
    screenExtra[0] = screenExtra[1] = 0;
    UpdateTransform();
    floating = other.floating;
    CopyLayers(other);
    CopyStaticFx(other);
}

// ---------------------------------------------------------------- object-list lines

void Object3D::WriteState(std::string& out) const
{
    GameObject::WriteState(out);
    Object3DStateLines lines;
    lines.angleUp = angleUp;
    lines.angle = WrittenAngle();
    lines.scale = scale;
    lines.up = up;
    lines.direction = direction;
    lines.position = position;
    out += FormatObject3DStateLines(lines);
}

bool Object3D::ReadStateKeyword(ParconCursor& record)
{
    const Object3DStateKeyword k = ReadObject3DStateKeyword(record);
    switch (k.kind) {
    case Object3DStateKeyword::kAngleUp: SetAngleUp(k.value); return true;
    // Stores the number without turning the object; the turn comes with the direction record.
    case Object3DStateKeyword::kAngle: angle = Finite(k.value, 0.0f); return true;
    case Object3DStateKeyword::kScale: SetScale(Finite(k.value, 1.0f)); return true;
    case Object3DStateKeyword::kPosition: {
        const Vector3 p = Finite(k.vector, Vector3());
        Vector3 walk;
        AreaTriangle* triangle = nullptr;
        Location* location = GetLocation();
        // A point that snaps to the walk area is replaced by the snapped one; without a location
        // or a match the position is used as read.
        if (location && location->SnapToWalkArea(p, &walk, &triangle))
            SetPosition(walk);
        else
            SetPosition(p);
        return true;
    }
    // The fallbacks here and for the up vector are the fields' initial values, so a NaN or
    // infinite component yields an unturned, upright object.
    case Object3DStateKeyword::kDirection: SetDirectionExact(Finite(k.vector, Vector3(0, 0, 1))); return true;
    case Object3DStateKeyword::kUp: SetUpVector(Finite(k.vector, Vector3(0, 1, 0))); return true;
    case Object3DStateKeyword::kNotMine: break;
    }
    return GameObject::ReadStateKeyword(record);
}

// ---------------------------------------------------------------- animation

void Object3D::SetStandardAnim(const char* name)
{
    if (name)
        standardAnim = name;
    else
        standardAnim.reset();
}

void Object3D::PlayStandardAnim(float blend, float time, float speed)
{
    if (model && standardAnim) PlayNamedAnim(standardAnim->c_str(), blend, time, speed);
}

bool Object3D::PlayNamedAnim(const char* name, float blend, float time, float speed)
{
    // The events a script added belong to the animation they were added for.
    ClearScriptAnimEvents();
    if (!name) return false;
    // Without a model the request is still recorded and answered with true. When the model refuses
    // the name, animName, animTime and animSpeed keep their earlier values.
    if (model) {
        if (blend == 0.0f && model->IsAnimating(0)) model->StopAnimation(0);
        if (!model->PlayNamedAnimation(0, name, blend, time, speed)) return false;
    }
    animName = name;
    animTime = time;
    animSpeed = speed;
    return true;
}

// Fades animMotion to the target, holds it, and lets UpdateAnimMotion bring it back to 1. From 1
// with target 0, fadeTime 0.5 and totalTime 3, the hold is 3 - 2 * 0.5 = 2 and the result is 0.5,
// the seconds the first fade takes.
float Object3D::SetAnimMotion(float target, float fadeTime, float totalTime)
{
    animMotionFadeTime = fadeTime;
    animMotionHold = totalTime - 2.0f * fadeTime;
    // A total time of two fades or less leaves no hold, and then the value stays at the target
    // instead of returning to 1.
    if (animMotionHold < 0.0f) animMotionHold = 0.0f;
    if (target < 0.0f) target = 0.0f;
    if (target > 1.0f) target = 1.0f;
    const float change = std::fabs(target - animMotion);
    if (fadeTime > 0.0f && change >= 0.001f) {
        animMotionTarget = target;
        return fadeTime * change;
    }
    animMotion = target;
    // A negative target means that no fade is running; real targets are clamped to 0 to 1, so the
    // two cannot be confused.
    animMotionTarget = -1.0f;
    return 0.0f;
}

// Each call advances either the fade or the hold, so the hold starts counting only in the call
// after the fade arrived.
void Object3D::UpdateAnimMotion(float dt)
{
    if (animMotionTarget >= 0.0f) {
        // A zero fade time arrives in one step instead of dividing by zero.
        const float step = animMotionFadeTime > 0.0f ? dt / animMotionFadeTime : INFINITY;
        // The step is measured against the full range of 1: a dt of 0.05 with a fade time of 0.5
        // moves the value by 0.1, and half the range takes half the fade time. The last step lands
        // exactly on the target.
        const float left = animMotionTarget - animMotion;
        if (step >= std::fabs(left)) {
            animMotion = animMotionTarget;
            animMotionTarget = -1.0f;
        } else {
            animMotion += left > 0.0f ? step : -step;
        }
    } else if (animMotionHold != 0.0f) {
        animMotionHold -= dt;
        // The negated test also ends the hold when the value is NaN, which a plain "less or equal"
        // would let run on forever.
        if (!(animMotionHold > 0.0f)) {
            animMotionHold = 0.0f;
            // Starts the way back to 1, with the fade time given to SetAnimMotion.
            animMotionTarget = 1.0f;
        }
    }
}
