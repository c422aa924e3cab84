/*
 * Implements objects that have hit points, take damage, die and may drop an item, along with the
 * holograms they make. Damage from scripts and from the delayed damage that Update advances goes
 * through TakeDamage, which calls Die when the hit points reach 0; an animation event can call Die
 * directly. The held item is made ahead of time by CreateItems and given away in Die. Holograms
 * are owned by the registry, while maker and hologram keep plain pointers to each other that must
 * be cleared from whichever side goes first. Saving and restoring happen in two steps, because
 * links to other objects can be resolved only once those objects exist again.
 */
#include "objects/ToDestroy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GameHooks.h"
#include "core/engine/GraphicsPort.h"
#include "core/math/Random.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Parcon.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "models/AnimEvent.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "rendev/RDevice.h"
#include "scene/ActorsPort.h"

namespace {

// Null until RegisterScriptMethods has run; FindScriptMethod then falls through to Object3D.
ScriptClassMethods* toDestroyMethods = nullptr;

// The position of the actor the location's camera follows; false when there is none.
bool FollowedHeroPosition(Location* location, Vector3& out)
{
    WorldObject* hero = location ? ports::Actors().Hero(*location) : nullptr;
    if (!hero) return false;
    out = ports::Actors().HeroPosition(hero);
    return true;
}

constexpr int kDieEvent = 12;
// An object made from an itemOnDie file must carry this class bit to be held.
constexpr std::uint32_t kItemClassBit = 0x2;
constexpr std::uint32_t kGrey = 0x333333u;

// The cast is unchecked: these script functions must be called on a ToDestroy only, which is why
// ToDestroy::FindScriptMethod looks them up.
ToDestroy& Self(Object* o) { return *static_cast<ToDestroy*>(o); }

// Replaces the top byte of the colour with alpha, given on a 0 to 255 scale: 0x333333 with 204
// becomes 0xCC333333.
std::uint32_t WithAlpha(std::uint32_t colour, float alpha)
{
    const auto a = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 255.0f));
    return (colour & 0x00FFFFFFu) | (a << 24);
}

int Damage(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).TakeDamage(ScriptMethodRegistry::GetFloat(params, 0));
    return 1;
}

int DelayDamage(Object* o, ScriptValueList& params, ScriptValueList&)
{
    // The kind is looked up by its whole name, so a text shorter than a tag is never read past.
    std::uint32_t kind = 0;
    if (ScriptMethodRegistry::GetType(params, 5) == kScriptString)
        kind = EnergyKindFromName(ScriptMethodRegistry::GetString(params, 5));
    Self(o).SetDelayedDamage(ScriptMethodRegistry::GetFloat(params, 0), ScriptMethodRegistry::GetFloat(params, 1),
                             ScriptMethodRegistry::GetFloat(params, 2), ScriptMethodRegistry::GetFloat(params, 3),
                             ScriptMethodRegistry::GetFloat(params, 4), kind);
    return 1;
}

int IsAlive(Object* o, ScriptValueList&, ScriptValueList& results)
{
    // A result is written only for a living object; for a dead one the result list is left as it
    // came.
    if (Self(o).IsLiving()) ScriptMethodRegistry::SetInt(results, 0, 1);
    return 1;
}

int Hologram(Object* o, ScriptValueList&, ScriptValueList&)
{
    ToDestroy& self = Self(o);
    self.CreateHologram(self.position);
    return 1;
}

} // namespace

// Sizes scale from a 1024 x 768 screen, where the bar is 44 by 9. There, sx 100 and sy 200 give
// left 78, right 121, top 208 and bottom 200, so top is the larger y. The inner span runs from 80
// to 119, and half the hit points fill 19 of its 39 columns (19.5 rounded down).
HealthBarLayout LayoutHealthBar(int screenWidth, int screenHeight, float sx, float sy, float hp, float maxHp)
{
    HealthBarLayout b;
    const float w = static_cast<float>(screenWidth) * 44.0f / 1024.0f;
    const float h = static_cast<float>(screenHeight) * 9.0f / 768.0f;
    const float left = sx - w / 2.0f;
    b.left = static_cast<std::int32_t>(left);
    b.top = static_cast<std::int32_t>(sy + h - 1.0f);
    b.right = static_cast<std::int32_t>(left + w - 1.0f);
    b.bottom = static_cast<std::int32_t>(sy);
    b.innerLeft = b.left + 2;
    b.innerRight = b.right - 2;
    // Without maximum hit points (no "hp" keyword) the bar stays empty rather than dividing by 0.
    if (maxHp > 0.0f && b.innerRight > b.innerLeft && std::isfinite(hp)) {
        const float fraction = std::clamp(hp / maxHp, 0.0f, 1.0f);
        const float span = static_cast<float>(b.innerRight - b.innerLeft) * fraction;
        b.filled = static_cast<std::int32_t>(std::ceil(span - 0.5f)); // halves round down
    }
    return b;
}

// ---------------------------------------------------------------- life cycle

ToDestroy::ToDestroy() { typeMask |= kClassBit; }

// The holograms point back here through source, and their destructor calls through it, so they
// must be unlinked before this object is gone.
ToDestroy::~ToDestroy() { DeleteHolograms(); }

void ToDestroy::Free()
{
    if (loaded_) {
        dieSounds.clear();
        heldItem.reset();
        itemOnDieFile.reset();
        DeleteHolograms();
        delayedDamage.reset();
    }
    Object3D::Free();
}

// Builds a plain ToDestroy, so a derived class needs its own override to keep its type.
std::unique_ptr<WorldObject> ToDestroy::Clone() const
{
    auto copy = std::make_unique<ToDestroy>();
    copy->CopyFrom(*this);
    return copy;
}

void ToDestroy::CopyFrom(const WorldObject& other)
{
    Object3D::CopyFrom(other);
    if (const auto* o = dynamic_cast<const ToDestroy*>(&other)) CopyDestroyPart(*o);
}

// The copy starts in state 1 and makes its own held item through CreateItems instead of sharing or
// duplicating the source's. The die sounds are appended to whatever the list already holds.
void ToDestroy::CopyDestroyPart(const ToDestroy& other)
{
    state = 1;
    walkRadius = other.walkRadius;
    itemChance = other.itemChance;
    itemLevelFactor = other.itemLevelFactor;
    timeRemoveAfterDie = other.timeRemoveAfterDie;
    targetHeight = other.targetHeight;
    hp = other.hp;
    canGetDamage = other.canGetDamage;
    visibleForMissiles = other.visibleForMissiles;
    dieSounds.insert(dieSounds.end(), other.dieSounds.begin(), other.dieSounds.end());
    itemOnDieFile = other.itemOnDieFile;
    EnsureAreaPosition();
    CreateItems();
}

// CreateItems depends on the file, chance and level factor that ReadKeyword sets, so it has to
// wait until all of them have been read.
void ToDestroy::AfterLoad()
{
    Object3D::AfterLoad();
    EnsureAreaPosition();
    CreateItems();
}

// Returns true for a keyword handled here and passes the others, nameless lists included, to
// Object3D.
bool ToDestroy::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return Object3D::ReadKeyword(record);
    if (std::strcmp(key, "boundingRadius") == 0) {
        walkRadius = record.NextFloat();
    } else if (std::strcmp(key, "dieSound") == 0) {
        if (const char* text = record.NextString()) dieSounds.emplace_back(text);
    } else if (std::strcmp(key, "hp") == 0) {
        float value = record.NextFloat();
        // A second number makes the value a range: "hp 50 80" draws one number between the two,
        // and it becomes both the current and the maximum hit points.
        if (record.NextIsLeaf()) value = RandomFloat(value, record.NextFloat());
        hp = maxHp = value;
        SetMaxHp(value);
    } else if (std::strcmp(key, "onDie") == 0) {
        onDie.SetFunction(record.NextString());
    } else if (std::strcmp(key, "itemOnDie") == 0) {
        // The same keyword takes either a number, the chance of a generated item, or a text, the
        // file of a fixed item. An optional second value is the level factor. IsNumber is asked
        // after NextString because it tests the value just read.
        const char* text = record.NextString();
        if (record.IsNumber())
            itemChance = text ? static_cast<float>(std::atof(text)) : 0.0f;
        else if (text)
            itemOnDieFile = std::string(text);
        if (record.NextIsLeaf()) itemLevelFactor = record.NextFloat();
    } else if (std::strcmp(key, "items") == 0) {
        // Sets the same chance as a numeric itemOnDie, but from a whole number, so 1 lets every
        // draw between 0 and 1 pass.
        itemChance = static_cast<float>(record.NextInt());
    } else if (std::strcmp(key, "timeRemoveAfterDie") == 0) {
        timeRemoveAfterDie = record.NextFloat();
    } else if (std::strcmp(key, "targetHeight") == 0) {
        targetHeight = record.NextFloat();
    } else if (std::strcmp(key, "visibleForMissiles") == 0) {
        visibleForMissiles = record.NextInt() != 0;
    } else if (std::strcmp(key, "canGetDamage") == 0) {
        canGetDamage = record.NextInt() != 0;
    } else {
        return Object3D::ReadKeyword(record);
    }
    return true;
}

// This class's table is searched first, so a method here hides one of the same name in Object3D.
ScriptMethod* ToDestroy::FindScriptMethod(const char* name)
{
    if (toDestroyMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(toDestroyMethods, name)) return m;
    return Object3D::FindScriptMethod(name);
}

void ToDestroy::SetPosition(const Vector3& p) { PlaceExact(p, false); }

void ToDestroy::PlaceExact(const Vector3& p, bool exact)
{
    Place(p, exact);
    // The area position keeps copies of the radius and class bits. Refreshing them on every
    // placement is what carries a changed walkRadius or typeMask over to it, so a change made
    // without a move stays unseen there until the next one.
    if (areaPosition) {
        areaPosition->size = walkRadius;
        areaPosition->walkFilter = static_cast<std::int32_t>(typeMask);
    }
    transformDirty = true;
}

// An object that is no longer living is not linked into the sectors again.
void ToDestroy::LinkToSectors()
{
    if (IsLiving()) Object3D::LinkToSectors();
}

void ToDestroy::OnAddedToLocation()
{
    Object3D::OnAddedToLocation();
    EnsureAreaPosition();
}

// The holograms are deleted and the delayed damage dropped before the base class does its own part
// of leaving.
void ToDestroy::OnRemovedFromLocation()
{
    DeleteHolograms();
    delayedDamage.reset();
    Object3D::OnRemovedFromLocation();
}

// Returning true marks the event as handled; other kinds go on to Object3D.
bool ToDestroy::OnAnimEvent(int kind, const AnimEvent& event)
{
    if (kind == kDieEvent) {
        Die();
        return true;
    }
    return Object3D::OnAnimEvent(kind, event);
}

// ---------------------------------------------------------------- damage and death

float ToDestroy::TakeDamage(float amount, const Vector3*, GameObject*, std::uint32_t, float, bool)
{
    // A refused hit returns 0. The isfinite test keeps a NaN or infinite amount from reaching hp,
    // where a NaN would upset every later comparison.
    if (!canGetDamage || !IsLiving() || !std::isfinite(amount)) return 0.0f;
    // hp stops at 0, but the return value is the amount asked for, not the points lost: 25 against
    // 10 hit points leaves 0 and returns 25.
    hp = std::max(0.0f, hp - amount);
    if (hp > 0.0f)
        OnHit(0.0f);
    else
        Die();
    return amount;
}

void ToDestroy::Die()
{
    if (heldItem) {
        Vector3 hero;
        const bool hasHero = FollowedHeroPosition(GetLocation(), hero);
        // Moving the item out first empties heldItem, so a second Die has nothing left to drop.
        // The raw pointer is kept because DropItem may take ownership, which shows as item being
        // null afterwards.
        std::unique_ptr<GameObject> item = std::move(heldItem);
        GameObject* raw = item.get();
        const bool dropped = ports::Actors().DropItem(item, position, 50.0f, 2, hasHero ? &hero : nullptr);
        if (!item) {
            // The drop registered it: the registry owns it now, and a failed drop removes it.
            if (!dropped) raw->remove = true;
        } else if (dropped && registry) {
            registry->Add(std::move(item));
        }
        // Otherwise the item is discarded with `item`.
    }
    animMotion = 1.0f;
    // Pending delayed damage ends with the death. Update can be in the middle of a tick of it, so
    // code there must not use delayedDamage after TakeDamage returns.
    delayedDamage.reset();
    // The quests are checked before the handler runs: a handler may remove the object, and
    // nothing of it is touched after the call.
    ports::GameFlow().CheckQuestTargets(*this);
    CallScriptEvent(onDie);
}

// The aim point lies on the line between the centres of two opposite box faces, corners 0 to 3 and
// corners 4 to 7, at the fraction targetHeight. With face centres at y 0 and y 2, a targetHeight
// of 0.75 gives y 1.5. Values outside 0 to 1 are not clamped and land beyond the faces.
void ToDestroy::GetAimPoint(Vector3& out) const
{
    const Vector3* c = BoxCornersInWorld();
    // At one half the midpoint of corners 0 and 6 is already the centre of the box, so the two
    // face centres need not be computed.
    if (std::fabs(targetHeight - 0.5f) <= 0.0001f) {
        out = Vector3((c[0].x + c[6].x) / 2, (c[0].y + c[6].y) / 2, (c[0].z + c[6].z) / 2);
        return;
    }
    const Vector3 a((c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, (c[0].z + c[2].z) / 2);
    const Vector3 b((c[4].x + c[6].x) / 2, (c[4].y + c[6].y) / 2, (c[4].z + c[6].z) / 2);
    out = Vector3(a.x + (b.x - a.x) * targetHeight, a.y + (b.y - a.y) * targetHeight, a.z + (b.z - a.z) * targetHeight);
}

void ToDestroy::SetDelayedDamage(float duration, float shortest, float longest, float lowest, float highest,
                                 std::uint32_t energyKind)
{
    // There is one delayed damage per object: a new call sets the existing one anew instead of
    // stacking a second on top.
    if (!delayedDamage) delayedDamage = std::make_unique<DelayedDamage>();
    delayedDamage->Set(duration, shortest, longest, lowest, highest, energyKind);
}

void ToDestroy::CreateItems()
{
    // Any item held so far is discarded first, so calling this again rolls afresh.
    heldItem.reset();
    // A factor of 0, as when no level factor was given, counts as 1.
    const float factor = itemLevelFactor == 0.0f ? 1.0f : itemLevelFactor;
    const float level = ports::GameFlow().ItemGenerationLevel();
    // Loading runs before the object is registered: the location's registry makes the item.
    ObjectRegistry* maker = registry;
    if (!maker && GetLocation()) maker = dynamic_cast<ObjectRegistry*>(GetLocation()->objects.get());
    if (itemOnDieFile && maker) {
        std::unique_ptr<GameObject> item;
        CreateGameObject(*maker, itemOnDieFile->c_str(), nullptr, false, &item);
        // A file that makes nothing, or makes something without the item class bit, leaves the
        // object without a held item.
        if (!item || (item->typeMask & kItemClassBit) == 0) return;
        heldItem = std::move(item);
        ports::Actors().ApplyRandomItemParams(*heldItem, level, factor, 2.5f, 0.3f);
    }
    // The chance is a fraction, not a percentage: 0.25 yields an item in about one draw out of
    // four.
    if (RandomFloat(0.0f, 1.0f) <= itemChance) {
        std::unique_ptr<GameObject> item;
        if (ports::Actors().GenerateItem(level, GetLocation(), factor, 2.5f, 1.0f, item) && item)
            heldItem = std::move(item);
    }
}

void ToDestroy::FillView(Object3DView& view)
{
    Object3D::FillView(view);
    // The base fills the view first, so this overrides its choice and stops a dead object from
    // being picked.
    if (!IsLiving()) view.pickable = false;
}

void ToDestroy::Update()
{
    Object3D::Update();
    UpdateBounds();
    if (!delayedDamage) return;
    // TakeDamage refuses everything while canGetDamage is false. The flag is raised for the tick
    // so that delayed damage also works on an object closed to ordinary hits, and it is put back
    // at the end.
    const bool couldGetDamage = canGetDamage;
    canGetDamage = true;
    if (!IsLiving()) {
        delayedDamage.reset();
    } else {
        switch (delayedDamage->Advance(static_cast<float>(actFrameTime))) {
        case DelayedDamage::kOver: delayedDamage.reset(); break;
        case DelayedDamage::kTick: {
            const float amount = delayedDamage->RollDamage();
            // The energy kind is passed by value, so it stays valid even if this hit kills the
            // object and Die frees delayedDamage.
            TakeDamage(amount, nullptr, nullptr, delayedDamage->energyKind);
            break;
        }
        case DelayedDamage::kRunning: break;
        }
    }
    canGetDamage = couldGetDamage;
}

void ToDestroy::DrawHealthBar(std::uint32_t barColour, float opacity) const
{
    // Written as a negated test so that a NaN opacity also draws nothing.
    if (!(opacity > 0.0f)) return;
    opacity = std::min(opacity, 1.0f);
    const HealthBarLayout b =
        LayoutHealthBar(GetScreenWidth(), GetScreenHeight(), screenPoint.x, screenPoint.y, hp, maxHp);
    RDevice* device = renderDevice;
    if (device) device->SetTexture(0, 0);
    DrawPrimRectOutline(b.left, b.top, b.right, b.bottom, WithAlpha(barColour, 204.0f * opacity));
    DrawPrimRectOutline(b.left + 1, b.top - 1, b.right - 1, b.bottom + 1, WithAlpha(kGrey, 204.0f * opacity));
    if (device) device->SetTexture(0, hpBarImage ? ports::Graphics().ImageTexture(hpBarImage) : 0);
    const std::int32_t x0 = b.innerLeft, x1 = b.innerRight;
    const std::int32_t top = b.top - 2, bottom = b.bottom + 2;
    // The inner span runs from x0 up to x1, and a filled rectangle also covers its right column:
    // each part ends one column before its right edge, so half the hit points fill half the span.
    if (b.filled > 0)
        DrawPrimRectFilled(x0, top, x0 + b.filled - 1, bottom, WithAlpha(barColour, 255.0f * opacity), nullptr, 0);
    // The grey part starts one column past the coloured one. With x0 80, x1 119 and filled 19,
    // colour covers columns 80 to 98 and grey 100 to 118. A full bar draws no grey.
    if (x0 + b.filled + 1 < x1)
        DrawPrimRectFilled(x0 + b.filled + 1, top, x1 - 1, bottom, WithAlpha(kGrey, 204.0f * opacity), nullptr, 0);
    if (device) device->SetTexture(0, 0);
}

// ---------------------------------------------------------------- holograms

HologramBase* ToDestroy::CreateHologram(const Vector3& at)
{
    // A hologram needs a registry to own it, so an object outside a location makes none and null
    // is returned.
    if (!GetLocation() || !registry) return nullptr;
    std::unique_ptr<HologramBase> hologram;
    if (!ports::Actors().NewHologram(hologram) || !hologram) return nullptr;
    hologram->SetLocation(GetLocation());
    hologram->Load(nullptr, false);
    // The class bit is added before SetPosition, because placing the hologram copies typeMask into
    // the walk filter of its area position.
    hologram->typeMask |= GetClassBit();
    hologram->SetPosition(at);
    // Starts fully transparent and fades in over the hologram's own fadeInTime.
    hologram->SetAlpha(0.0f);
    hologram->FadeAlpha(1.0f, hologram->fadeInTime);
    // The raw pointer is taken before Add moves the ownership to the registry.
    HologramBase* made = hologram.get();
    registry->Add(std::move(hologram));
    AddHologram(*made);
    return made;
}

std::int32_t ToDestroy::AddHologram(HologramBase& hologram)
{
    // Must come before the renumbering below: the former maker finds the hologram in its list by
    // its old number.
    if (hologram.source && hologram.source != this) hologram.source->RemoveHologram(hologram);
    hologram.source = this;
    // Numbers only grow and new holograms go to the end, which keeps the list sorted for the
    // binary search in RemoveHologram.
    hologram.number = ++hologramCounter;
    holograms.push_back(&hologram);
    const int count = static_cast<int>(holograms.size());
    // A maxHolograms of 0 or less means no limit. Beyond it the oldest holograms still running get
    // their lifeTime set to 0: with a limit of 3, adding a fourth to three running ones ends the
    // first. They stay listed here until they are removed, so the loop never changes the vector it
    // walks.
    if (maxHolograms > 0 && maxHolograms < count) {
        int toEnd = count - maxHolograms;
        for (HologramBase* h : holograms) {
            if (toEnd == 0) break;
            if (h->lifeTime > 0.0f) {
                h->lifeTime = 0.0f;
                --toEnd;
            }
        }
    }
    return hologram.number;
}

// Finds the place by number and then compares the pointer, so a hologram that is not in this list
// gives false and keeps its source. On success the source is cleared, which makes a second removal
// from the hologram's side a no-op.
bool ToDestroy::RemoveHologram(HologramBase& hologram)
{
    auto at = std::lower_bound(holograms.begin(), holograms.end(), hologram.number,
                               [](const HologramBase* h, std::int32_t n) { return h->number < n; });
    if (at == holograms.end() || *at != &hologram) return false;
    holograms.erase(at);
    hologram.source = nullptr;
    return true;
}

void ToDestroy::DeleteHolograms()
{
    // Every link is cleared first, so a hologram deleted below never reaches back into this list.
    std::vector<HologramBase*> list;
    list.swap(holograms);
    for (HologramBase* h : list) h->source = nullptr;
    // Only a hologram still in a registry is removed; one the registry already took out (being
    // deleted by its pass or DeleteAll) belongs to the registry's disposal and is left alone.
    for (HologramBase* h : list)
        if (h->registry) h->registry->Remove(h, true);
}

// Covers a hologram destroyed without having left a location; after OnRemovedFromLocation the
// source is normally null already.
HologramBase::~HologramBase()
{
    if (source) source->RemoveHologram(*this);
}

void HologramBase::OnRemovedFromLocation()
{
    if (source) source->RemoveHologram(*this);
    ToDestroy::OnRemovedFromLocation();
}

// ---------------------------------------------------------------- saved state

std::unique_ptr<GameObjectState> ToDestroy::CreateStateRecord() const { return std::make_unique<ToDestroyState>(); }

// Writes only into a record of the matching type that has kSaveFlag set; RestoreState and
// ResolveStateLinks apply the same test.
void ToDestroy::SaveState(GameObjectState& record) const
{
    Object3D::SaveState(record);
    auto* r = dynamic_cast<ToDestroyState*>(&record);
    if (!r || (r->flags & kSaveFlag) == 0) return;
    r->state = state;
    r->StoreHolograms(*this);
    r->hp = hp;
    r->maxHp = maxHp;
    // The else branch matters for a record that is filled again: it clears delayed damage left
    // from before.
    if (delayedDamage)
        r->delayedDamage = *delayedDamage;
    else
        r->delayedDamage.reset();
    r->StoreOnDieItem(heldItem.get());
}

void ToDestroy::RestoreState(const GameObjectState& record)
{
    Object3D::RestoreState(record);
    const auto* r = dynamic_cast<const ToDestroyState*>(&record);
    if (!r || (r->flags & kSaveFlag) == 0) return;
    state = r->state;
    // The holograms of the record replace those the object has (a restore into a live object).
    DeleteHolograms();
    r->RestoreHolograms(*this);
    hp = r->hp;
    SetMaxHp(r->maxHp);
    if (r->delayedDamage)
        delayedDamage = std::make_unique<DelayedDamage>(*r->delayedDamage);
    else
        delayedDamage.reset();
    // Making the object anew may already have rolled an item in CreateItems. It is dropped here,
    // otherwise an object saved without one would come back with one.
    heldItem.reset();
    if (r->onDieItem) {
        std::unique_ptr<GameObject> item;
        if (r->onDieItem->Recreate(GetLocation(), item)) heldItem = std::move(item);
    }
}

// Runs after the objects of all records have been made, because a maker may belong to a record
// that comes later in the list.
void ToDestroy::ResolveStateLinks(GameObjectState& record, const std::vector<std::unique_ptr<GameObjectState>>& records)
{
    Object3D::ResolveStateLinks(record, records);
    const auto* r = dynamic_cast<const ToDestroyState*>(&record);
    if (!r || (r->flags & kSaveFlag) == 0) return;
    // A hologram's maker lying in the location comes back from its own record; a maker some
    // object carries was given back by that object's restore. A key no restored object has
    // leaves the hologram without a maker.
    for (HologramBase* hologram : holograms) {
        // A key of 0 means no maker to look for. The key is cleared after the search whether or
        // not it matched, so it is resolved once only.
        if (!hologram || hologram->savedMakerKey == 0) continue;
        for (const auto& other : records)
            if (other && other->id == hologram->savedMakerKey && other->object) {
                hologram->SetMaker(other->object);
                break;
            }
        hologram->savedMakerKey = 0;
    }
}

// ---------------------------------------------------------------- script methods

void ToDestroy::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    toDestroyMethods = r.BeginClass();
    toDestroyMethods->className = "ToDestroy";
    r.AddMethod("damage", Damage);
    r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("delayDamage", DelayDamage);
    // Five floats, then a string or nothing, in the order DelayDamage reads them: duration,
    // shortest, longest, lowest, highest and the energy kind.
    for (int i = 0; i < 5; ++i) r.AddParam(kScriptFloat, nullptr);
    r.AddParam(kScriptString, nullptr);
    r.AddParamAlternative(kScriptNone, nullptr);
    r.AddMethod("isAlive", IsAlive);
    r.AddResult(kScriptInt);
    r.AddMethod("hologram", Hologram);
    // Sorting comes last, once every method of the class has been added.
    ScriptMethodRegistry::SortClass(toDestroyMethods);
}

// Only hands over the registrar; the method table itself is built when RegisterScriptMethods is
// called.
void ToDestroy::InstallScriptMethods()
{
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::ToDestroy, RegisterScriptMethods);
}
