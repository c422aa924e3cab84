// Object3D's model layers, attached and static effects, sounds, floating, script animation
// events and saved state.
#include "objects/Object3DLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <cal3d/bone.h>
#include <cal3d/corebone.h>

#include "core/engine/FrameTiming.h"
#include "core/io/TextUtil.h"
#include "core/math/Geometry.h"
#include "fx/Fx.h"
#include "fx/FxList.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "location/WalkArea.h"
#include "models/Cal3DModel.h"
#include "models/SubmeshVertexCache.h"
#include "objects/Object3D.h"
#include "objects/Trajectory.h"
#include "scene/ModelLayer.h"
#include "scene/ObjectState.h"
#include "sound/SoundSystem.h"

namespace {

// Stands for an open end in RemoveLayer's minimum, so that a layer with no end of its own takes
// the end of its fade-out.
constexpr float kNoEnd = 1000000.0f;

float FrameTime() { return static_cast<float>(actFrameTime); }

// Records keep this pair instead of the pointer, so an effect that has left its list is found
// missing by Get rather than followed. A null effect gives an empty handle.
FxHandle HandleOf(const Fx* fx) { return fx ? FxHandle{fx->ListSerial(), fx->id} : FxHandle{}; }

// The bone as a saved record names it. No bone gives an empty string, which RestoreState reads
// back as an effect without a bone.
std::string BoneName(CalBone* bone)
{
    if (!bone || !bone->getCoreBone()) return std::string();
    return bone->getCoreBone()->getName();
}

// Gives an empty name rather than null for an instance without a definition, so the name
// comparisons in FindLayer and AddLayer can use it unchecked.
const char* LayerName(const ModelLayerInstance& layer)
{
    return layer.definition ? layer.definition->name.c_str() : "";
}

// The shell of a model's cached submeshes, built for the layer that is drawn over it.
class ModelShell final : public LayerShellModel {
public:
    explicit ModelShell(Cal3DModel& model) : model_(model) {}

    // Brings the cache up to date first, then makes one block for each drawable submesh that has
    // both vertices and faces. Blocks of an earlier call are dropped, so pointers taken from them
    // end here.
    void BuildShellVertices(const Matrix43& world, float distance, std::uint32_t colour, float shiftU,
                            float shiftV) override
    {
        model_.UpdateVertexCache();
        blocks_.clear();
        for (auto& list : model_.VertexCaches()) {
            for (SubmeshVertexCache& cache : list) {
                if (!cache.drawable || cache.vertexCount <= 0 || cache.faceCount <= 0) continue;
                model_.BuildShellVertices(cache, world, distance, colour, shiftU, shiftV);
                OwnedBlock block;
                // The vertices are the block's own copy, but the indices below stay a pointer into
                // the cache's face list. A block can be drawn only while the model lives and that
                // list stays in place.
                block.vertices.resize(static_cast<std::size_t>(cache.vertexCount));
                std::memcpy(block.vertices.data(), cache.copy.data(),
                            static_cast<std::size_t>(cache.vertexCount) * sizeof(PrimVertex));
                block.indices = cache.faces.data();
                block.triangleCount = cache.faceCount;
                blocks_.push_back(std::move(block));
            }
        }
    }
    int ShellBlockCount() const override { return static_cast<int>(blocks_.size()); }
    Block ShellBlock(int i) const override
    {
        // There is no range check: i must be at least 0 and below ShellBlockCount().
        const OwnedBlock& b = blocks_[static_cast<std::size_t>(i)];
        return Block{b.vertices.data(), static_cast<int>(b.vertices.size()), b.indices, b.triangleCount};
    }

private:
    static_assert(sizeof(PrimVertex) == sizeof(CacheVertex), "the shell copies cached vertices as they are");
    struct OwnedBlock {
        std::vector<PrimVertex> vertices;
        const std::uint16_t* indices = nullptr;
        int triangleCount = 0;
    };
    Cal3DModel& model_;
    std::vector<OwnedBlock> blocks_;
};

// The flight's dynamic type decides what the two settings mean: launch angle, apex height with
// landing limit, or speed. CreateTrajectory has to read them the same way, so a new flight type
// needs a branch in both.
std::optional<Object3DState::Throw> StoreThrow(const Trajectory* flight)
{
    if (!flight) return std::nullopt;
    Object3DState::Throw saved{flight->kind, flight->start, flight->target, flight->gravity, flight->elapsed,
                               0.0f,         0.0f};
    if (const auto* b = dynamic_cast<const BallisticTrajectory*>(flight)) {
        // The angle goes from radians to degrees, so pi/4 is saved as 45, and CreateTrajectory
        // hands that number to Setup unchanged.
        saved.setting = b->launchAngle * 180.0f / static_cast<float>(M_PI);
    } else if (const auto* v = dynamic_cast<const VerticalThrowTrajectory*>(flight)) {
        saved.setting = v->apexHeight;
        saved.setting2 = v->landingLimit;
    } else if (const auto* l = dynamic_cast<const LinearTrajectory*>(flight)) {
        saved.setting = l->speed;
    } else {
        saved.kind = 0;
    }
    return saved;
}

// The saved flight built again and advanced by its elapsed time; none when it cannot fly.
std::unique_ptr<Trajectory> CreateTrajectory(const Object3DState::Throw& saved)
{
    // Stays null for an unknown kind or when Setup refuses the values. The caller then sets no
    // flight.
    std::unique_ptr<Trajectory> made;
    switch (saved.kind) {
    case Trajectory::kBallistic: {
        auto t = std::make_unique<BallisticTrajectory>();
        if (t->Setup(saved.start, saved.target, saved.setting, saved.gravity)) made = std::move(t);
        break;
    }
    case Trajectory::kVerticalThrow: {
        auto t = std::make_unique<VerticalThrowTrajectory>();
        // A vertical throw has no target: its apex height and landing limit take that place.
        if (t->Setup(saved.start, saved.setting, saved.setting2, saved.gravity)) made = std::move(t);
        break;
    }
    case Trajectory::kLinear: {
        auto t = std::make_unique<LinearTrajectory>();
        if (t->Setup(saved.start, saved.target, saved.setting, saved.gravity)) made = std::move(t);
        break;
    }
    default: break;
    }
    // Setup builds the flight at its start; one Advance by the whole elapsed time brings it to
    // where it was saved.
    if (made && saved.elapsed > 0.0f) made->Advance(saved.elapsed);
    return made;
}

} // namespace

// ---------------------------------------------------------------- records

bool ModelLayerInstance::Advance(float dt)
{
    // Returns whether the layer stays. An end of 0 or less sets no limit, and a layer exactly at
    // its end still stays: with end 2.0, a step from 1.9 to 2.0 keeps it and one to 2.1 does not.
    elapsed += dt;
    return end <= 0.0f || end >= elapsed;
}

// With timeStart 0.5, timeStop 1 and end 4, the alpha is 0.5 at 0.25, 1 from 0.5 to 3, and 0.75 at
// 3.25.
float ModelLayerInstance::GetAlpha() const
{
    if (!definition) return 1.0f;
    const float in = definition->timeStart;
    const float out = definition->timeStop;
    // The fade-in is tested first, so a layer that is ending while still fading in keeps rising
    // until timeStart is over.
    if (in != 0.0f && elapsed < in) return elapsed / in;
    // No fade-out time means full alpha up to the end; it also keeps the division below from
    // dividing by zero.
    if (out == 0.0f) return 1.0f;
    if (end != 0.0f && end - elapsed < out) return std::max(0.0f, end - elapsed) / out;
    return 1.0f;
}

void ModelLayerInstance::Render(LayerShellModel& model, const Matrix43& world, float alpha) const
{
    if (definition) definition->Render(model, world, elapsed, alpha);
}

// The old effect is released before the new one is held, so setting the same effect again still
// leaves it with its automatic removal off.
void AttachedFx::Set(Fx* fx, CalBone* newBone, float newHeight)
{
    Release();
    effect = HandleOf(fx);
    if (fx) fx->SetAutoRemove(false);
    bone = newBone;
    height = newHeight;
}

// Does not stop the effect. It gives automatic removal back and forgets the handle, so the effect
// can play out in its list without following the object.
void AttachedFx::Release()
{
    bone = nullptr;
    if (Fx* fx = effect.Get()) fx->SetAutoRemove(true);
    effect = FxHandle{};
}

// False tells UpdateAttachedFx to drop the record, because the effect is gone or no longer
// running. Without a model the effect is kept where it is.
bool AttachedFx::Update(Cal3DModel* model)
{
    Fx* fx = effect.Get();
    if (!fx || !fx->IsRunning()) return false;
    if (!model) return true;
    if (bone) {
        Vector3 p, d;
        model->GetBoneWorld(bone, p, d);
        // A height replaces the bone's own y and is measured from the model's position: at model y
        // 10, height 1.5 puts the effect at 11.5 wherever the bone is. Height 0 leaves the bone's
        // y.
        if (height != 0.0f) p.y = model->Position().y + height;
        fx->SetDirection(d);
        fx->SetPosition(p);
    } else {
        const Vector3& m = model->Position();
        fx->SetPosition(Vector3(m.x, m.y + height, m.z));
    }
    return true;
}

void StaticFx::Set(const std::string& newFile, const std::optional<std::string>& newName, float newHeight,
                   CalBone* newBone)
{
    // Free clears every field, so the model and the bone name, which AddStaticFx and CloneFor fill
    // in before calling this, are carried across it. The file and name passed in must not be this
    // entry's own strings, which Free empties before they are read.
    Cal3DModel* keptModel = model;
    std::optional<std::string> keptBoneName = boneName;
    Free();
    model = keptModel;
    boneName = keptBoneName;
    file = newFile;
    height = newHeight;
    name = newName;
    bone = newBone;
}

// Copies the description only, not the running effect: the copy has none until StartStaticFx runs.
StaticFx StaticFx::CloneFor(Cal3DModel* newModel) const
{
    StaticFx copy;
    copy.model = newModel;
    copy.boneName = boneName;
    // A bone pointer belongs to one model, so the bone is looked up again by name. If the new
    // model lacks it, the effect follows the model's position at the entry's height.
    CalBone* newBone = boneName && newModel ? newModel->FindBone(boneName->c_str()) : nullptr;
    copy.Set(file, name, height, newBone);
    return copy;
}

bool StaticFx::Update(Cal3DModel* owner)
{
    Fx* fx = effect.Get();
    if (!fx || !fx->IsRunning()) return false;
    if (!owner) return true;
    // With a bone the height plays no part, unlike in AttachedFx::Update; it counts only for an
    // effect that follows the model's position.
    if (bone) {
        Vector3 p, d;
        owner->GetBoneWorld(bone, p, d);
        fx->SetDirection(d);
        fx->MoveTo(p);
    } else {
        const Vector3& m = owner->Position();
        fx->MoveTo(Vector3(m.x, m.y + height, m.z));
    }
    return true;
}

// Ends the effect but keeps the file, name, bone and height, so StartStaticFx can start the entry
// again. Kill is the fallback when Stop reports false.
void StaticFx::StopEffect()
{
    if (Fx* fx = effect.Get()) {
        if (!fx->Stop()) fx->Kill(true);
        // Let go, or a stopped effect that fades out would stay in its list for good.
        fx->SetAutoRemove(true);
    }
    effect = FxHandle{};
}

// Empties the whole entry, yet only lets a running effect go. To end the effect as well,
// StopEffect must come first, as in FreeStaticFx, because the handle is lost here.
void StaticFx::Free()
{
    height = 0.0f;
    bone = nullptr;
    file.clear();
    name.reset();
    boneName.reset();
    model = nullptr;
    if (Fx* fx = effect.Get()) fx->SetAutoRemove(true);
    effect = FxHandle{};
}

float FloatingMotion::Step()
{
    // The phase counts in whole turns and moves by a thirtieth of the speed at each call, whatever
    // the frame time: at speed 0.3 a turn takes 100 calls. A phase of 0.25 gives offset plus
    // amplitude, 0.75 offset minus amplitude.
    phase = std::fmod(phase + speed / 30.0f, 1.0f);
    return offset + std::sin(2.0f * static_cast<float>(M_PI) * phase) * amplitude;
}

// ---------------------------------------------------------------- model layers

ModelLayerInstance* Object3D::FindLayer(const char* name) const
{
    if (!name) return nullptr;
    // Case is ignored, matching the order AddLayer sorts by.
    for (const auto& layer : layers)
        if (EqualNoCase(LayerName(*layer), name)) return layer.get();
    return nullptr;
}

// An object holds at most one instance of a layer name added here. The returned instance stays the
// object's, and its address survives later insertions because the list holds pointers; it ends
// when the layer is erased.
ModelLayerInstance* Object3D::AddLayer(const char* name, float time)
{
    const ModelLayer* definition = name ? ModelLayers().Find(name) : nullptr;
    if (!definition) return nullptr;
    ModelLayerInstance* layer = FindLayer(definition->name.c_str());
    if (layer) {
        // Adding a layer the object has restarts it: a new hit glows from the start again.
        layer->elapsed = 0.0f;
    } else {
        auto made = std::make_unique<ModelLayerInstance>();
        made->definition = definition;
        layer = made.get();
        // The list stays sorted by name without regard to case. This search relies on that order,
        // so layers must not be put in elsewhere.
        const auto at = std::upper_bound(layers.begin(), layers.end(), definition->name,
                                         [](const std::string& n, const std::unique_ptr<ModelLayerInstance>& l) {
                                             return CompareNoCase(n.c_str(), LayerName(*l)) < 0;
                                         });
        layers.insert(at, std::move(made));
    }
    // The end is a point on the layer's own clock, not a duration. A time of 0 or less is stored
    // as given, which Advance takes as no limit.
    layer->end = time > 0.0f ? layer->elapsed + time : time;
    return layer;
}

// Removes nothing yet: it brings the end forward, GetAlpha then fades the layer out, and
// SelectActiveLayer drops it once the end has passed.
void Object3D::RemoveLayer(const char* name)
{
    ModelLayerInstance* layer = FindLayer(name);
    if (!layer) return;
    const float fadeEnd = layer->elapsed + (layer->definition ? layer->definition->timeStop : 0.0f);
    // The earlier end wins, so removal never prolongs a layer. At elapsed 3 with timeStop 1 the
    // fade ends at 4; an end of 3.5 stays 3.5, and a layer without an end gets 4.
    layer->end = std::min(fadeEnd, layer->end > 0.0f ? layer->end : kNoEnd);
    // A layer removed in its first instant without a fade-out would get the end 0, which means
    // none; the smallest end instead lets the next step drop it.
    if (!(layer->end > 0.0f)) layer->end = std::numeric_limits<float>::min();
}

// Drops the layer at once, without the fade-out that RemoveLayer gives.
void Object3D::DeleteLayer(const char* name)
{
    ModelLayerInstance* layer = FindLayer(name);
    if (!layer) return;
    // The active layer is a plain pointer into the list and would dangle after the erase.
    if (activeLayer == layer) activeLayer = nullptr;
    layers.erase(std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.get() == layer; }));
    SelectActiveLayer();
}

void Object3D::RemoveLayersWithFlag(std::uint8_t flag)
{
    const auto marked = [&](const auto& l) { return l->definition && l->definition->HasFlag(flag); };
    const auto first = std::remove_if(layers.begin(), layers.end(), marked);
    // With nothing marked, the selection below is skipped, and with it the extra step of time it
    // would give the layers.
    if (first == layers.end()) return;
    activeLayer = nullptr;
    layers.erase(first, layers.end());
    SelectActiveLayer();
}

void Object3D::FreeLayers()
{
    activeLayer = nullptr;
    layers.clear();
}

// Takes over only permanent layers; timed ones stay with the other object. The copies start
// without an end. The other object must not be this one, whose layers are freed first.
void Object3D::CopyLayers(const Object3D& other)
{
    FreeLayers();
    for (const auto& layer : other.layers) {
        if (!layer->permanent || !layer->definition) continue;
        ModelLayerInstance* copy = AddLayer(layer->definition->name.c_str(), 0.0f);
        if (!copy) continue;
        copy->permanent = true;
        if (other.activeLayer == layer.get()) activeLayer = copy;
    }
}

// Both ages the layers and chooses the one to draw: each call adds a frame's time to every layer
// and drops those past their end. The old choice is cleared first, since its layer may be erased
// in the loop.
void Object3D::SelectActiveLayer()
{
    activeLayer = nullptr;
    int bestLevel = -1000;
    float bestElapsed = 0.0f;
    const float dt = FrameTime();
    for (auto it = layers.begin(); it != layers.end();) {
        ModelLayerInstance& layer = **it;
        if (!layer.Advance(dt)) {
            it = layers.erase(it);
            continue;
        }
        // Out of view no layer is active, but the layers still age and end.
        if (inView && layer.definition) {
            const int level = layer.definition->level;
            // The highest level wins, and among equal levels the youngest: of two layers at level
            // 2, aged 1.0 and 0.3, the second is drawn. The start value means a level must be
            // above -1000 to be chosen.
            if (level > bestLevel || (level == bestLevel && layer.elapsed < bestElapsed)) {
                activeLayer = &layer;
                bestLevel = level;
                bestElapsed = layer.elapsed;
            }
        }
        ++it;
    }
}

float Object3D::GetLayerDrawAlpha() const
{
    // A layer with this flag is drawn at its own alpha. Otherwise the strongest alpha of all the
    // layers counts: an active layer at 0.4 beside another at 0.9 is drawn at 0.9.
    if (activeLayer && activeLayer->definition && activeLayer->definition->HasFlag(ModelLayer::kForceAlpha))
        return activeLayer->GetAlpha();
    float best = 0.0f;
    for (const auto& layer : layers) best = std::max(best, layer->GetAlpha());
    return best;
}

void Object3D::DrawActiveLayer(const Matrix43& matrix)
{
    if (!activeLayer || !model) return;
    // The shell shows the layer's own colour: lit, it would take the light of whatever object
    // was drawn before it.
    if (Location* location = GetLocation()) location->ApplyLighting(nullptr);
    const float drawAlpha = GetLayerDrawAlpha();
    ModelShell shell(*model);
    activeLayer->Render(shell, matrix, drawAlpha);
    // Only a definition that asks for it covers the attached models too, each with a shell of its
    // own and its own matrix.
    if (!activeLayer->definition || !activeLayer->definition->onAttached) return;
    for (const auto& record : attachedModels) {
        if (record->hidden || !record->model) continue;
        ModelShell attached(*record->model);
        activeLayer->Render(attached, AttachedMatrix(*record, matrix), drawAlpha);
    }
}

// ---------------------------------------------------------------- attached effects

AttachedFx* Object3D::AttachFx(Fx* effect, CalBone* bone, float height)
{
    if (!effect) return nullptr;
    // The record is allocated on its own, so the pointer returned stays good while the list grows.
    // It ends when UpdateAttachedFx or ClearAttachedFx drops the record.
    auto record = std::make_unique<AttachedFx>();
    record->Set(effect, bone, height);
    attachedFx.push_back(std::move(record));
    return attachedFx.back().get();
}

void Object3D::UpdateAttachedFx()
{
    if (attachedFx.empty()) return;
    // An object hidden for more than 5 seconds lets its effects go. They are not attached again
    // when it comes back into view, where UpdateTransformsBody sets the time to 0.
    if (hiddenTime > 5.0f) {
        ClearAttachedFx();
        return;
    }
    for (auto it = attachedFx.begin(); it != attachedFx.end();) {
        if ((*it)->Update(model.get())) {
            ++it;
        } else {
            (*it)->Release();
            it = attachedFx.erase(it);
        }
    }
}

void Object3D::ClearAttachedFx()
{
    for (auto& record : attachedFx) record->Release();
    attachedFx.clear();
}

// The effects take three quarters of the displacement, so a move of 4 shifts them by 3, and only
// those marked to move with the model.
void Object3D::MoveAttachedFx(const Vector3& displacement)
{
    const Vector3 step(displacement.x * 0.75f, displacement.y * 0.75f, displacement.z * 0.75f);
    for (auto& record : attachedFx)
        if (Fx* fx = record->effect.Get())
            if (fx->moveWithModel) fx->Translate(step);
}

// ---------------------------------------------------------------- static effects

StaticFx* Object3D::AddStaticFx(const char* file, const std::optional<std::string>& name, float height,
                                const char* boneName)
{
    if (!file || !*file) return nullptr;
    auto entry = std::make_unique<StaticFx>();
    entry->model = model.get();
    // The name is kept even if this model has no such bone, so a copy made for another model can
    // still find it there.
    if (boneName) entry->boneName = boneName;
    CalBone* bone = boneName && model ? model->FindBone(boneName) : nullptr;
    entry->Set(file, name, height, bone);
    staticFx.push_back(std::move(entry));
    return staticFx.back().get();
}

// The other object must not be this one, because the own entries are freed before the copying. The
// copies wait for StartStaticFx.
void Object3D::CopyStaticFx(const Object3D& other)
{
    FreeStaticFx();
    for (const auto& entry : other.staticFx)
        staticFx.push_back(std::make_unique<StaticFx>(entry->CloneFor(model.get())));
}

void Object3D::StartStaticFx(const Vector3& at, const Vector3& towards)
{
    // The effects play in the object's own location: the game's active location may be another
    // one, or none yet while a location loads its objects.
    Location* location = GetLocation();
    FxList* list = location ? FxList::OfLocation(location) : nullptr;
    if (!list) return;
    for (auto& entry : staticFx) {
        // Entering again restarts the entry instead of leaving its old effect behind.
        entry->StopEffect();
        Fx* fx = list->Create(entry->file);
        // An entry whose effect cannot be created keeps its empty handle and is tried again at the
        // next start.
        if (!fx) continue;
        fx->staticEffect = true;
        fx->Start(at, towards, location);
        // Holds the effect for the entry until StopEffect or Free gives automatic removal back.
        fx->SetAutoRemove(false);
        entry->effect = HandleOf(fx);
    }
}

void Object3D::UpdateStaticFx()
{
    // The result is ignored on purpose of the entry's lifetime: an effect that has ended leaves
    // its entry in place, ready for the next StartStaticFx.
    for (auto& entry : staticFx) entry->Update(model.get());
}

void Object3D::StopStaticFx(const char* name)
{
    if (!name) return;
    // Stops every entry of that name, with case counting here, unlike layer names. Entries without
    // a name are reached only by StopAllStaticFx.
    for (auto& entry : staticFx)
        if (entry->name && *entry->name == name) entry->StopEffect();
}

void Object3D::StopAllStaticFx()
{
    for (auto& entry : staticFx) entry->StopEffect();
}

void Object3D::FreeStaticFx()
{
    for (auto& entry : staticFx) {
        entry->StopEffect();
        entry->Free();
    }
    staticFx.clear();
}

// Effects start at the object's position facing up; bones and heights take hold at the next
// UpdateStaticFx.
void Object3D::OnAddedToLocation() { StartStaticFx(position, Vector3(0.0f, 1.0f, 0.0f)); }

void Object3D::OnRemovedFromLocation() { StopAllStaticFx(); }

// ---------------------------------------------------------------- sounds

std::int32_t Object3D::PlaySound(const char* file, bool loop, float range, float gain, bool useCache,
                                 std::int32_t priority)
{
    if (!file) return 0;
    const std::int32_t sound = soundSystem.Play(file, loop, &position, range, gain, useCache, priority);
    // The ids are kept sorted for the binary search in StopSound. An id of 0 means nothing was
    // started and is not recorded.
    if (sound != 0) sounds.insert(std::upper_bound(sounds.begin(), sounds.end(), sound), sound);
    return sound;
}

bool Object3D::StopSound(std::int32_t sound)
{
    // Only a sound this object started and still lists can be stopped here; another id returns
    // false and its source is left alone.
    const auto at = std::lower_bound(sounds.begin(), sounds.end(), sound);
    if (at == sounds.end() || *at != sound) return false;
    soundSystem.DeleteSource(sound);
    sounds.erase(at);
    return true;
}

void Object3D::UpdateSounds()
{
    // A sound whose position can no longer be set is forgotten. The removal keeps the order of the
    // rest, so the list stays sorted.
    sounds.erase(std::remove_if(sounds.begin(), sounds.end(),
                                [&](std::int32_t sound) { return !soundSystem.SetSourcePosition(sound, position); }),
                 sounds.end());
}

void Object3D::StopAllSounds()
{
    for (std::int32_t sound : sounds) soundSystem.DeleteSource(sound);
    sounds.clear();
}

// ---------------------------------------------------------------- floating

void Object3D::StartFloating(float speed, float amplitude, float offset, float phase)
{
    floatOffset = 0.0f;
    floating = FloatingMotion{speed, amplitude, offset, phase};
}

void Object3D::StopFloating()
{
    floating.reset();
    floatOffset = 0.0f;
}

// Update calls this only while the object is in view, so the motion pauses out of view and goes on
// from the same phase.
void Object3D::UpdateFloating()
{
    if (!floating) return;
    floatOffset = floating->Step();
    UpdateTransform();
}

// ---------------------------------------------------------------- script animation events

void Object3D::AddScriptAnimEvent(float /*time*/, const char* function)
{
    scriptAnimEvents.push_back(ScriptAnimEvent{function ? function : "", true, 0.0f});
}

void Object3D::ClearScriptAnimEvents() { scriptAnimEvents.clear(); }

// ---------------------------------------------------------------- walk-area queries

int Object3D::GetWalkAreaIndex() const
{
    if (!areaPosition || !areaPosition->triangle) return -1;
    return areaPosition->triangle->groundType;
}

// Gives 0 for level ground down to -90. For a slope of 45 degrees along x the unit normal is about
// (0.707, 0.707, 0), so acos(0.707) is 45 and the result -45.
float Object3D::GetAreaSlope() const
{
    Location* location = GetLocation();
    if (!location || !areaPosition || !areaPosition->triangle) return 0.0f;
    const AreaTriangle& t = *areaPosition->triangle;
    const Vector3& a = location->area.Corner(t, 0);
    const Vector3& b = location->area.Corner(t, 1);
    const Vector3& c = location->area.Corner(t, 2);
    const Vector3 u = b - a;
    const Vector3 v = c - a;
    Vector3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle without area has no normal. The negated test also catches a length that is not a
    // number.
    if (!(length > 0.0f)) return 0.0f;
    const float s = (std::fabs(n.x) + std::fabs(n.z)) / length;
    if (s == 0.0f) return 0.0f;
    // |n.x| + |n.z| exceeds 1 for a steep triangle whose normal points diagonally; acos would
    // give NaN there, so the value is held at 1 (a wall: -90).
    return std::acos(std::min(s, 1.0f)) * 180.0f / static_cast<float>(M_PI) - 90.0f;
}

// ---------------------------------------------------------------- saved state

namespace {

// Tests for a direction at all: finite and not zero. The length need not be 1.
bool UsableVector(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
           (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f);
}

// A vector as the object list holds it (three decimals, FormatObject3DStateLines) and reads it
// back.
Vector3 AsWritten(const Vector3& v)
{
    // Rounds by printing and reading back, so the value is the very one a load would get:
    // 0.70710678 becomes 0.707.
    const auto kept = [](float value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
        return std::strtof(text, nullptr);
    };
    return Vector3(kept(v.x), kept(v.y), kept(v.z));
}

} // namespace

float Object3D::WrittenAngle() const
{
    if (!UsableVector(direction)) return angle;
    // What the object faces: a load turns it to the written direction and the angle follows that,
    // so an object never turned does not keep angle 0 while its direction says 90, and a save, a
    // load and a save again write the same lines. The object list writes the direction to three
    // decimals (a saved game's record keeps it whole, which that rounding leaves as it is read
    // back). To three decimals, without a sign on zero ("-0.000" for a heading along x).
    const float a = std::round(DirectionToAngle(AsWritten(direction)) * 1000.0f) / 1000.0f;
    // Minus zero compares equal to zero, so this returns a plain 0 for both.
    return a == 0.0f ? 0.0f : a;
}

std::unique_ptr<GameObjectState> Object3D::CreateStateRecord() const { return std::make_unique<Object3DState>(); }

// A record of another type, or without the Object3D flag, is left untouched. Optional parts and
// lists are emptied before they are filled, so a record used again keeps nothing from an earlier
// save.
void Object3D::SaveState(GameObjectState& record) const
{
    auto* r = dynamic_cast<Object3DState*>(&record);
    if (!r || (r->flags & Object3DState::kObject3DFlag) == 0) return;
    r->definitionFile = FilePath() ? FilePath() : "";
    r->object = const_cast<Object3D*>(this);
    r->id = scriptId;
    r->angleUp = angleUp;
    r->angle = WrittenAngle();
    r->scale = scale;
    r->position = position;
    r->direction = direction;
    r->up = up;
    r->anim.reset();
    if (model && model->Slot(0).animationName) {
        // The model keeps a time limit a millisecond short of the one asked for, and the restore
        // asks for the saved one again: kept to its tenth, as the key always had it, the limit is
        // the one asked for (-1, none, stays -1) instead of losing a millisecond at every save.
        const float limit = std::round(model->Slot(0).timeLimit * 10.0f) / 10.0f;
        r->anim =
            Object3DState::Anim{model->Slot(0).animationName, model->Slot(0).elapsed, limit, model->Slot(0).speed};
    }
    r->flight = StoreThrow(flight.get());
    r->fxAt.clear();
    for (const auto& held : attachedFx) {
        const Fx* fx = held->effect.Get();
        if (!fx || !fx->IsSaved()) continue;
        Object3DState::FxAt saved;
        // Numbers the saved effects 1, 2, 3 by their place in the record; effects passed over
        // leave no gap.
        saved.adr = static_cast<std::int64_t>(r->fxAt.size()) + 1;
        saved.fileName = fx->fileName;
        saved.position = fx->GetPosition();
        saved.direction = fx->GetDirection();
        saved.elapsed = fx->elapsed;
        saved.bone = BoneName(held->bone);
        saved.height = held->height;
        r->fxAt.push_back(std::move(saved));
    }
    r->alphaTarget = alphaFade.target;
    r->alphaFadeTime = alphaFade.time;
    r->layerAlphaTarget = layerAlphaFade.target;
    r->layerAlphaFadeTime = layerAlphaFade.time;
    r->alpha = alpha;
    r->removeTime = removeTime;
    r->removeElapsed = removeElapsed;
    r->hiddenTime = hiddenTime;
    r->animMotion = animMotion;
    r->animMotionTarget = animMotionTarget;
    r->animMotionFadeTime = animMotionFadeTime;
    r->animMotionHold = animMotionHold;
    r->walkRadius.reset();
    if (areaPosition) r->walkRadius = areaPosition->size;
    r->drawShadow = drawShadow;
    r->spinSpeed = spinSpeed;
    r->layers.clear();
    for (const auto& layer : layers)
        if (layer->end != 0.0f && layer->definition)
            r->layers.push_back(Object3DState::Layer{layer->definition->name, layer->end, layer->elapsed});
}

// The placement comes first, because effects that cannot restore themselves start from the
// object's position and heading, or from a bone of its model.
void Object3D::RestoreState(const GameObjectState& record)
{
    const auto* r = dynamic_cast<const Object3DState*>(&record);
    if (!r || (r->flags & Object3DState::kObject3DFlag) == 0) return;
    if (std::isfinite(r->angleUp)) SetAngleUp(std::clamp(r->angleUp, -89.0f, 89.0f));
    if (std::isfinite(r->angle)) angle = r->angle;
    if (std::isfinite(r->scale)) SetScale(r->scale);
    Vector3 walk;
    AreaTriangle* triangle = nullptr;
    Location* location = GetLocation();
    // The saved position is moved onto the walk area where that succeeds; otherwise it is taken as
    // it is.
    if (location && location->SnapToWalkArea(r->position, &walk, &triangle))
        SetPosition(walk);
    else
        SetPosition(r->position);
    // A zero or broken vector has no direction: the object keeps its own.
    if (UsableVector(r->direction)) SetDirectionExact(r->direction);
    if (UsableVector(r->up)) SetUpVector(r->up);
    // The elapsed time is set only if the animation really started, or it would shift whatever
    // else slot 0 is playing.
    if (r->anim && model && PlayNamedAnim(r->anim->name.c_str(), 0.0f, r->anim->timeLimit, r->anim->speed))
        model->SetAnimTime(0, r->anim->elapsed);
    if (r->flight)
        if (std::unique_ptr<Trajectory> restored = CreateTrajectory(*r->flight)) SetFlight(std::move(restored));
    FxList* list = location ? FxList::OfLocation(location) : nullptr;
    for (const Object3DState::FxAt& saved : r->fxAt) {
        Fx* fx = list && !saved.fileName.empty() ? list->Create(saved.fileName) : nullptr;
        if (!fx) continue;
        CalBone* bone = model && !saved.bone.empty() ? model->FindBone(saved.bone.c_str()) : nullptr;
        if (!fx->Restore(saved, location)) {
            Vector3 at = position, towards = heading;
            if (bone) model->GetBoneWorld(bone, at, towards);
            fx->Start(at, towards, location);
        }
        // Comes after both ways of starting, so the saved age has the last word. A negative or
        // broken time leaves the effect's own.
        if (std::isfinite(saved.elapsed) && saved.elapsed > 0.0f) fx->elapsed = saved.elapsed;
        AttachFx(fx, bone, saved.height);
    }
    alphaFade.target = r->alphaTarget;
    alphaFade.time = r->alphaFadeTime;
    layerAlphaFade.target = r->layerAlphaTarget;
    layerAlphaFade.time = r->layerAlphaFadeTime;
    SetAlpha(r->alpha);
    removeTime = r->removeTime;
    removeElapsed = r->removeElapsed;
    hiddenTime = r->hiddenTime;
    animMotion = r->animMotion;
    animMotionTarget = r->animMotionTarget;
    animMotionFadeTime = r->animMotionFadeTime;
    animMotionHold = r->animMotionHold;
    // The radius applies only to an object that already stands on the walk area. The cylinder is
    // derived from it, so it is worked out again at once.
    if (areaPosition && r->walkRadius) {
        areaPosition->size = *r->walkRadius;
        UpdateBounds();
    }
    drawShadow = r->drawShadow;
    spinSpeed = r->spinSpeed;
    for (const Object3DState::Layer& saved : r->layers) {
        // Added without a limit, then both times are overwritten, since the saved end lies on the
        // layer's own clock: end 5 with elapsed 3 leaves 2. A name with no definition is skipped.
        ModelLayerInstance* layer = AddLayer(saved.name.c_str(), 0.0f);
        if (!layer) continue;
        layer->end = saved.end;
        layer->elapsed = saved.elapsed;
    }
    SelectActiveLayer();
}
