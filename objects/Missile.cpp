#include "objects/Missile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/Geometry.h"
#include "core/math/Random.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Parcon.h"
#include "fx/FxCache.h"
#include "fx/FxList.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "location/LocationCell.h"
#include "location/ObjectLists.h"
#include "objects/DelayedDamage.h"
#include "objects/ObjectRegistry.h"
#include "objects/StateKeys.h"
#include "objects/ToDestroy.h"
#include "scene/ActorsPort.h"
#include "scene/SceneObject.h"

namespace {

ScriptClassMethods* missileMethods = nullptr;

constexpr float kNoHit = 1e9f;
constexpr float kThrowGravity = 300.0f;

Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f) || !std::isfinite(length)) return Vector3();
    return Vector3(v.x / length, v.y / length, v.z / length);
}

float Distance(const Vector3& a, const Vector3& b) { return Vector3::Distance(a, b); }

// The body a missile tests an object against: the cylinder of the object's box where it stands
// now, widened by the missile's thickness. The box is taken afresh from the model, since the view
// test keeps an object's box only while it is in view, and a missile must hit out of view too.
Cylinder HitCylinder(const Object3D& o, float thickness)
{
    Vector3 boxMin, boxMax;
    o.GetBoundingBox(boxMin, boxMax);
    Matrix43 m;
    if (!o.GetModelMatrix(m)) m.SetIdentity();
    Vector3 corners[8];
    object3d::BoxCorners(boxMin, boxMax, m, corners);
    const object3d::BoxCylinder box = object3d::CylinderOfBox(corners);
    Cylinder body;
    body.centre = box.centre;
    body.axis = box.axis;
    body.height = box.height;
    const float collision = o.areaPosition && o.cylinderFromPathPos > 0.0f
                                ? o.areaPosition->size * o.cylinderFromPathPosCol
                                : box.radius * o.cylinderFromPathPosCol;
    body.radius = collision + thickness;
    return body;
}

} // namespace

// The nearest crossing of one step: the hit point and what was crossed there.
struct Missile::StepHit {
    Vector3 point;
    float nearest = kNoHit;
    bool wall = false;            // a terrain cell or a scene object
    GameObject* object = nullptr; // a target object nearer than (or as near as) every wall
};

// ---------------------------------------------------------------- saved state

// ---------------------------------------------------------------- life cycle

Missile::Missile() { typeMask |= kClassBit; }

Missile::~Missile() { Missile::Free(); }

void Missile::Free()
{
    if (loaded_) {
        FreeFxLists();
        FinishFxList(flyingFx);
    }
    Object3D::Free();
}

void Missile::FreeFxLists()
{
    for (std::vector<std::string>* list : {&fxFire, &fxFly, &fxHit, &fxBlock, &fxMiss, &fxStop}) {
        for (const std::string& name : *list) fxCache.Release(name);
        list->clear();
        list->shrink_to_fit();
    }
}

std::unique_ptr<WorldObject> Missile::Clone() const
{
    // An unregistered copy: the launcher registers it (the registry takes the ownership).
    auto copy = std::make_unique<Missile>();
    copy->CopyFrom(*this);
    return copy;
}

void Missile::CopyFrom(const WorldObject& other)
{
    Object3D::CopyFrom(other);
    if (const auto* o = dynamic_cast<const Missile*>(&other)) CopyPart(*o);
}

void Missile::CopyPart(const Missile& other)
{
    targetType = other.targetType;
    lifeTime = other.lifeTime;
    speed = other.speed;
    speedMax = other.speedMax;
    damageCount = other.damageCount;
    maxDamageCount = other.maxDamageCount;
    damage = other.damage;
    radius = other.radius;
    skew = other.skew;
    skewAngle = other.skewAngle;
    FreeFxLists();
    const std::vector<std::string>* from[] = {&other.fxFire,  &other.fxFly,  &other.fxHit,
                                              &other.fxBlock, &other.fxMiss, &other.fxStop};
    std::vector<std::string>* to[] = {&fxFire, &fxFly, &fxHit, &fxBlock, &fxMiss, &fxStop};
    for (int i = 0; i < 6; ++i)
        for (const std::string& name : *from[i])
            if (fxCache.Acquire(name)) to[i]->push_back(name);
}

std::vector<std::string>* Missile::FxListNamed(const char* keyword)
{
    // clang-format off
    struct Row { const char* keyword; std::vector<std::string> Missile::*list; };
    static const Row rows[] = {
        {"fxFire", &Missile::fxFire}, {"fxFly", &Missile::fxFly}, {"fxHit", &Missile::fxHit},
        {"fxBlock", &Missile::fxBlock}, {"fxMiss", &Missile::fxMiss}, {"fxStop", &Missile::fxStop},
    };
    // clang-format on
    for (const Row& row : rows)
        if (std::strcmp(keyword, row.keyword) == 0) return &(this->*row.list);
    return nullptr;
}

bool Missile::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return Object3D::ReadKeyword(record);
    if (std::strcmp(key, "lifeTime") == 0) {
        lifeTime = record.NextFloat();
    } else if (std::strcmp(key, "speed") == 0) {
        speed = record.NextFloat();
        speedMax = record.HasNext() ? record.NextFloat() : speed;
    } else if (std::strcmp(key, "raduis") == 0) {
        radius = record.NextFloat();
    } else if (std::vector<std::string>* list = FxListNamed(key)) {
        const char* file = record.NextString();
        if (file && fxCache.Acquire(file)) list->emplace_back(file);
    } else if (std::strcmp(key, "maxDamageCount") == 0) {
        maxDamageCount = record.NextInt();
    } else if (std::strcmp(key, "skew") == 0) {
        skew = record.NextInt() != 0;
        if (record.HasNext()) skewAngle = record.NextFloat();
    } else if (std::strcmp(key, "targetType") == 0) {
        targetType = 0;
        while (record.HasNext()) {
            const char* name = record.NextString();
            if (name) targetType |= GetTypeBit(name);
        }
    } else {
        return Object3D::ReadKeyword(record);
    }
    return true;
}

ScriptMethod* Missile::FindScriptMethod(const char* name)
{
    if (missileMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(missileMethods, name)) return m;
    return Object3D::FindScriptMethod(name);
}

void Missile::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    missileMethods = r.BeginClass();
    missileMethods->className = "Missile";
    ScriptMethodRegistry::SortClass(missileMethods);
}

void Missile::InstallScriptMethods()
{
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Missile, RegisterScriptMethods);
}

// ---------------------------------------------------------------- effects

FxList* Missile::Effects() const
{
    Location* location = GetLocation();
    return location ? dynamic_cast<FxList*>(location->effects.get()) : nullptr;
}

void Missile::Spawn(const std::vector<std::string>& names, const Vector3& at, const Vector3& dir)
{
    if (names.empty()) return;
    if (FxList* list = Effects()) list->SpawnNamed(names, at, dir, true, nullptr);
}

void Missile::Finish()
{
    Spawn(fxStop, position, heading);
    remove = true;
}

// ---------------------------------------------------------------- launch and flight

bool Missile::Launch(const Vector3& from, const Vector3& aim, GameObject* target)
{
    SetPosition(from);
    if (target) targetType = target->GetClassBit();
    // For an arced missile the "speed" values are gravity factors: the greater the gravity, the
    // faster the same arc is flown.
    const bool started = skew ? ThrowBallistic(aim, kThrowGravity * RandomFloat(speed, speedMax), skewAngle)
                              : ThrowLinear(aim, RandomFloat(speed, speedMax), kThrowGravity);
    if (!started || !flight) {
        // No flight reaches the aim point: the missile would hang in the location for ever.
        StopFlight();
        Finish();
        return false;
    }
    if (FxList* list = Effects())
        if (!fxFly.empty()) list->SpawnNamed(fxFly, from, flight->delta, false, &flyingFx);
    PlayAnimation("fly", 0.0f, -1.0f, 1.0f, 0, 0, -1, -1);
    return true;
}

void Missile::Update() { Object3D::Update(); }

Vector3 Missile::ReversedStep() const
{
    const Vector3 d = flight ? flight->delta : Vector3();
    return Normalised(Vector3(-d.x, -d.y, -d.z));
}

bool Missile::OnFlightStep()
{
    Object3D::OnFlightStep();
    if (!flight) {
        // The update handler stopped the flight: without one the missile would never end.
        Finish();
        return false;
    }
    if (!GetLocation()) return false;

    StepHit hit;
    if (!remove && TestStep(hit)) {
        if (hit.object)
            HitObject(*hit.object, hit.point);
        else if (hit.wall)
            Block(hit.point);
    }
    MoveFxList(flyingFx, &position, &direction);
    return flight && flight->elapsed < lifeTime;
}

bool Missile::TestStep(StepHit& hit)
{
    Location& location = *GetLocation();
    const Vector3 p = flight->previous, c = flight->current;
    const Vector3 boxMin(std::min(p.x, c.x), std::min(p.y, c.y), std::min(p.z, c.z));
    const Vector3 boxMax(std::max(p.x, c.x), std::max(p.y, c.y), std::max(p.z, c.z));

    // Terrain cells under the step's box.
    LocationGrid::GridRange range;
    if (location.grid.CellRange(boxMin.x, boxMin.z, boxMax.x, boxMax.z, &range)) {
        for (int row = range.firstRow; row <= range.lastRow; ++row)
            for (int column = range.firstColumn; column <= range.lastColumn; ++column)
                if (LocationCell* cell = location.grid.CellAtColumnRow(column, row))
                    if (cell->HitSegment(p, c, boxMin, boxMax, &hit.point, &hit.nearest)) hit.wall = true;
    }

    // Scene objects of the clusters under the box, each once.
    if (location.grid.ClusterRange(boxMin.x, boxMin.z, boxMax.x, boxMax.z, &range)) {
        // Scratch lists kept between steps: the per-frame pass runs on the main thread only.
        static std::vector<SceneObject*> objects;
        objects.clear();
        for (int row = range.firstRow; row <= range.lastRow; ++row)
            for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
                const std::size_t index = static_cast<std::size_t>(row * location.grid.sectorColumns + column);
                // Every scene object listed in the cluster (CollectObjects gathers the bridge parts
                // only), merged in id order, each once.
                if (index < location.grid.clusters.size())
                    MergeById(objects, location.grid.clusters[index]->sceneObjects);
            }
        for (SceneObject* o : objects)
            if (o->IntersectRay(p, c, &hit.point, false, false, &hit.nearest)) hit.wall = true;
    }

    // Game objects of the target classes, in ascending id order; the nearest crossing wins and an
    // object as near as the nearest wall is hit rather than the wall.
    static std::vector<WorldObject*> found;
    found.clear();
    // The sectors keep their objects' class bits: objects of other classes are passed over there.
    location.QueryObjectsOfType(boxMin, boxMax, targetType, found, [this](WorldObject* w) {
        if (w == this || !(w->familyBits & WorldObject::kFamilyObject)) return false;
        if (!(static_cast<const Object*>(w)->typeMask & targetType)) return false;
        const auto* g = dynamic_cast<const GameObject*>(w);
        return g && AcceptsTarget(*g);
    });
    std::sort(found.begin(), found.end(), [](const WorldObject* a, const WorldObject* b) { return a->id < b->id; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (WorldObject* w : found) {
        auto* o = dynamic_cast<Object3D*>(w);
        if (!o) continue;
        if (SegmentHitsCylinder(p, c, HitCylinder(*o, radius), &hit.point, &hit.nearest) > 0) hit.object = o;
    }
    return hit.object || hit.wall;
}

void Missile::HitObject(GameObject& object, const Vector3& at)
{
    MarkDamaged(object.id);
    GameObject* attacker = nullptr;
    if (registry) {
        attacker = registry->Find(ownerId, true, kActorBit);
        if (!attacker) attacker = registry->Find(fallbackAttackerId, true, kActorBit);
    }
    float dealt = 0.0f;
    if (object.typeMask & ToDestroy::kClassBit) {
        if (auto* target = dynamic_cast<ToDestroy*>(&object))
            dealt = target->TakeDamage(damage, &flight->start, attacker, energy, fightSkill, false);
    }
    if (dealt != 0.0f && energy != 0) {
        const char* kind = EnergyKindName(energy);
        auto* body = dynamic_cast<Object3D*>(&object);
        if (body && kind && *kind) body->AddLayer(("hit_" + std::string(kind)).c_str(), kHitLayerSeconds);
    }
    ++damageCount;
    Spawn(fxHit, at, ReversedStep());
    if (damageCount >= maxDamageCount) {
        SetPosition(at);
        Finish();
    }
}

void Missile::Block(const Vector3& at)
{
    NotifyOwnerOfMiss();
    Spawn(fxBlock, at, ReversedStep());
    SetPosition(at);
    Finish();
}

bool Missile::OnFlightEnd()
{
    if (!flight || flight->elapsed < lifeTime) return false;
    NotifyOwnerOfMiss();
    Spawn(fxMiss, position, heading);
    Finish();
    return true;
}

void Missile::NotifyOwnerOfMiss()
{
    if (!flight || targetId == 0 || !registry) return;
    const float flown = Distance(flight->current, flight->start);
    const float aimed = Distance(flight->target, flight->start);
    if (flown > aimed) return;
    GameObject* shooter = registry->Find(ownerId, true, 0);
    if (shooter && (shooter->typeMask & kActorBit)) ports::Actors().AiAttacked(*shooter, targetId);
}

bool Missile::WasDamaged(std::int32_t objectId) const
{
    return std::binary_search(except.begin(), except.end(), objectId);
}

bool Missile::MarkDamaged(std::int32_t objectId)
{
    const auto at = std::lower_bound(except.begin(), except.end(), objectId);
    if (at != except.end() && *at == objectId) return false;
    except.insert(at, objectId);
    return true;
}

bool Missile::AcceptsTarget(const GameObject& object) const
{
    return object.visibleForMissiles && (object.typeMask & targetType) != 0 && !WasDamaged(object.id);
}

// ---------------------------------------------------------------- saved state

std::unique_ptr<GameObjectState> Missile::CreateStateRecord() const { return std::make_unique<MissileState>(); }

void Missile::SaveState(GameObjectState& record) const
{
    Object3D::SaveState(record);
    auto* r = dynamic_cast<MissileState*>(&record);
    if (!r || !(r->flags & MissileState::kMissileFlag)) return;
    // The key of the visible object of that id in the location; 0 for none.
    auto keyOf = [this](std::int32_t objectId) -> std::int64_t {
        if (objectId <= 0 || !registry) return 0;
        GameObject* found = registry->Find(objectId, true, 0);
        return found ? StateKeyOf(found) : 0;
    };
    r->targetType = targetType;
    r->targetId = keyOf(targetId);
    r->damage = damage;
    r->damageCount = damageCount;
    r->owner = keyOf(ownerId);
    r->fightSkill = fightSkill;
    r->except.clear();
    for (std::int32_t e : except)
        if (const std::int64_t key = keyOf(e)) r->except.push_back(key);
    r->energy = energy;
    r->lifeTime = lifeTime;
    r->flyFx.clear();
    for (const FxHandle& h : flyingFx)
        if (const Fx* fx = h.Get()) r->AddFlyFx(*fx);
}

void Missile::RestoreState(const GameObjectState& record)
{
    Object3D::RestoreState(record);
    const auto* r = dynamic_cast<const MissileState*>(&record);
    if (!r || !(r->flags & MissileState::kMissileFlag)) return;
    // A missile is where it flew, not on the walk area under it; its flight came back with the
    // Object3D part.
    SetPosition(r->position);
    targetType = r->targetType;
    damage = r->damage;
    damageCount = r->damageCount;
    fightSkill = r->fightSkill;
    energy = r->energy;
    lifeTime = r->lifeTime;
    FinishFxList(flyingFx);
    if (FxList* list = Effects()) r->RestoreFlyFx(*list, flyingFx);
}

void Missile::ResolveStateLinks(GameObjectState& record, const std::vector<std::unique_ptr<GameObjectState>>& records)
{
    Object3D::ResolveStateLinks(record, records);
    const auto* r = dynamic_cast<const MissileState*>(&record);
    if (!r || !(r->flags & MissileState::kMissileFlag)) return;
    // The id of the object made again from the record of that key; 0 when there is none.
    auto restoredId = [&records](std::int64_t key) -> std::int32_t {
        if (key == 0) return 0;
        for (const auto& s : records)
            if (s && s->id == key && s->object) return s->object->id;
        return 0;
    };
    targetId = restoredId(r->targetId);
    ownerId = restoredId(r->owner);
    except.clear();
    for (std::int64_t key : r->except)
        if (const std::int32_t now = restoredId(key)) MarkDamaged(now);
}
