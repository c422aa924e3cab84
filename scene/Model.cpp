/*
 * Ties a shared mesh instance to a scene object and adds animations, baked lighting, triggers and
 * saved state to it. Placement setters only store the value and mark the transform invalid;
 * GetTransform rebuilds it later and comes back through the virtual SetTransform and
 * ComputeLighting here. Each frame, UpdateFrame advances the texture and frame animations, and a
 * new pose goes into private vertex copies, which may also change the mesh box and so the bounds
 * and cells. Render then passes the current textures, colours and sway to the mesh instance.
 * currentAnim is a plain pointer to an animation that frameAnims owns.
 */
#include "scene/Model.h"

#include <algorithm>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/Engine.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "graphics/LightManager.h"
#include "scene/LightPoint.h"

namespace {

struct AnimByName {
    bool operator()(const std::unique_ptr<MdlFrameAnim>& a, const char* name) const
    {
        return CompareNoCase(a->Name() ? a->Name() : "", name) < 0;
    }
};

} // namespace

MODEL::MODEL() { classBits |= kClassModel; }

MODEL::~MODEL() { MODEL::Cleanup(); }

void MODEL::Cleanup()
{
    MdlMeshInstance::Free();
    SceneObject::Cleanup();
    textureAnims.reset();
    // currentAnim points into frameAnims, so it is stopped and cleared before the list destroys
    // its animations.
    if (currentAnim) currentAnim->Stop();
    currentAnim = nullptr;
    frameAnims.clear();
    triggers.clear();
}

// ---------------------------------------------------------------- drawing and updates

void MODEL::Render(int pass, std::uint32_t tint)
{
    LightManager* lights = owner ? owner->Lights() : nullptr;
    if (lights) lights->CollectLocalLights(centre, radius, 3);
    // The animation arrays are indexed by sub-mesh, so they are used only when their count matches
    // the mesh; otherwise null pointers are passed and the mesh draws without them.
    const bool anims = textureAnims && textureAnims->Count() == (mesh ? mesh->SubMeshCount() : 0);
    MdlMeshInstance::Render(pass, tint, fadeAlpha, 0, false, anims ? textureAnims->currentTextures.data() : nullptr,
                            anims ? textureAnims->offsets.data() : nullptr, vMoveFrequency != 0.0f ? &motion : nullptr,
                            vMoveType == kMotionDown, anims ? textureAnims->colours.data() : nullptr, lights);
    if (lights) lights->ClearLocalLights();
}

void MODEL::RenderBounds()
{
    if (!renderDevice) return;
    renderDevice->SetTexture(0, 0);
    renderDevice->SetWorld(GetTransform());
    DrawPrimBox(meshMin, meshMax, 0xFFFFFFFFu);
}

void MODEL::UpdateFrame()
{
    const float dt = static_cast<float>(actFrameTime);
    if (textureAnims) textureAnims->Update(dt);
    // Because of the short circuit, Advance is not called for a hidden model unless
    // updateOutOfScreen is set, so its animation stands still meanwhile.
    if (currentAnim && (visible || currentAnim->updateOutOfScreen) &&
        currentAnim->Advance(dt, owner && owner->EditorOn()))
        ApplyAnimFrame();
    for (const auto& trigger : triggers) trigger->Update(owner, this, true);
}

void MODEL::ApplyAnimFrame()
{
    // Callers make sure that currentAnim is set. The pose is written to this model's own vertex
    // copies, which leaves the shared mesh untouched for its other users.
    currentAnim->ApplyFrame(EnsureVertexCopies());
    if (!currentAnim->updateBox) return;
    // The order matters: the world box is computed from meshMin and meshMax, so they must hold the
    // new box before ApplyTransform, and the bounds and cells follow after it.
    currentAnim->InterpolatedBox(meshMin, meshMax);
    ApplyTransform();
    UpdateBounds();
    UpdateCells();
}

void MODEL::UpdateFrameVisible()
{
    // Sways along x between minus and plus vMoveAmplitude. At frequency 0 motion keeps its last
    // value, but Render then passes no bend.
    if (vMoveFrequency != 0.0f)
        motion.Set(std::sin(vMoveFrequency * static_cast<float>(gameTime)) * vMoveAmplitude, 0.0f, 0.0f);
}

// ---------------------------------------------------------------- copies

std::unique_ptr<SceneObject> MODEL::Duplicate() const
{
    auto copy = std::make_unique<MODEL>();
    copy->CopyModel(*this);
    return copy;
}

void MODEL::Assign(const SceneObject& other)
{
    if (other.HasClass(kClassModel))
        if (const auto* model = dynamic_cast<const MODEL*>(&other)) CopyModel(*model);
}

void MODEL::CopyModel(const MODEL& other)
{
    CopyProperties(other);
    MdlMeshInstance::CopyFrom(other);
}

// ---------------------------------------------------------------- placement

bool MODEL::IsInView()
{
    if (!renderDevice) return false;
    // The box is given in mesh coordinates, so the world matrix must be set before the test.
    // screenRect is refreshed only when the box is in view.
    renderDevice->SetWorld(GetTransform());
    if (renderDevice->TestBox(&meshMin.x, &meshMax.x, nullptr) == 0) return false;
    GetBoxScreenRect(meshMin, meshMax, &screenRect);
    return true;
}

void MODEL::SetPosition(const Vector3& p)
{
    position = p;
    transformValid = false;
    UpdateMapMarker();
    UpdateCells();
    if (currentAnim) currentAnim->SetPosition(p);
}

bool MODEL::IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                         float* distance)
{
    // Without boxFlag the ray is tested against the mesh. With it the box alone counts, except
    // that honour leaves the choice to shadowFromBox.
    const bool boxOnly = boxFlag ? (honour ? shadowFromBox : true) : false;
    return MdlMeshInstance::IntersectRay(start, end, hit, boxOnly, distance);
}

// The sign of keys gives the direction and the bits of its magnitude the step: 14 (0x2, 0x4 and
// 0x8) snaps to a quarter turn, 6 turns by 22.5 degrees, 1 by 3 degrees. So -1 gives -3, while 0x4
// without 0x2 turns nothing. Returns the turn made.
float MODEL::RotateStep(int keys)
{
    if (keys == 0) return 0.0f;
    const float s = keys > 0 ? 1.0f : -1.0f;
    const int m = keys > 0 ? keys : -keys;
    float turn = 0.0f;
    if ((m & 0x4) && (m & 0x2) && (m & 0x8)) {
        // Snap to the next multiple of 90 degrees in the direction of the key.
        float h = DirectionToAngle(direction);
        // r is the part past the last multiple of 90. At 120 degrees it is 30, so the turn is 60
        // forwards or -30 backwards; at exactly 90 it is 0 and a whole quarter turn is made either
        // way.
        const float r = h - std::floor(h / 90.0f) * 90.0f;
        if (s > 0.0f) {
            if (static_cast<int>(h) != 0) h = r;
            turn = 90.0f - h;
        } else {
            turn = static_cast<int>(r) != 0 ? -r : -90.0f;
        }
    } else if ((m & 0x4) && (m & 0x2)) {
        turn = 22.5f * s;
    } else if (!(m & 0x4) && (m & 0x1)) {
        turn = 3.0f * s;
    }
    if (turn != 0.0f) MdlMeshInstance::Rotate(turn);
    UpdateDirection();
    return turn;
}

void MODEL::Rotate(float angle)
{
    MdlMeshInstance::Rotate(angle);
    UpdateDirection();
}

void MODEL::Turn(float angle)
{
    MdlMeshInstance::Rotate(angle);
    UpdateCells();
}

void MODEL::SetScale(const Vector3& s)
{
    // The scale is stored first because UpdateMapMarker reads it.
    scale = s;
    transformValid = false;
    UpdateMapMarker();
    UpdateCells();
}

void MODEL::SetDirection(const Vector3& d)
{
    direction = d;
    transformValid = false;
    UpdateMapMarker();
    UpdateCells();
}

bool MODEL::AcceptGridNode(int x, int z, GridNodeList* list, bool /*freeFlag*/, bool /*fillFlag*/)
{
    if (!owner) return false;
    // Both limits are inclusive: a grid width of 10 accepts x from 0 to 20. A null list only asks
    // whether the node is acceptable.
    if (x < 0 || x > 2 * owner->GridWidth() || z < 0 || z > 2 * owner->GridHeight()) return false;
    if (list) list->push_back(GridNode{static_cast<std::int16_t>(x), static_cast<std::int16_t>(z)});
    return true;
}

void MODEL::ScaleStep(int keys)
{
    Vector3 s = GetScale();
    const bool axes[3] = {(keys & 0x4) != 0, (keys & 0x8) != 0, (keys & 0x10) != 0};
    for (int i = 0; i < 3; ++i) {
        if (!axes[i]) continue;
        // Growing wins when both bits are set. Shrinking stops at 0.5, so 0.75 becomes 0.5; a
        // scale of zero would make the transform impossible to invert for picking.
        if (keys & 0x1)
            s[i] += 0.5f;
        else if (keys & 0x2)
            s[i] = std::max(s[i] - 0.5f, 0.5f);
    }
    SetScale(s);
}

// ---------------------------------------------------------------- lighting

void MODEL::ComputeLighting(const std::vector<SceneObject*>* objects)
{
    if (updateSuspended || !mesh) return;
    // Fetched before FreeLighting, since a rebuild of the transform may itself bake colours, which
    // are then dropped and replaced by this bake with the given objects.
    const Matrix43 m = GetTransform();
    FreeLighting();
    const bool anims = textureAnims && textureAnims->Count() == mesh->SubMeshCount();
    litColours = mesh->ComputeLighting(m, &blockSizes, this, objects, anims ? textureAnims->noShading.data() : nullptr,
                                       anims ? textureAnims->greyLight.data() : nullptr, nullptr, 0, shadowTolerance);
    if (textureAnims) textureAnims->ApplyAverageColours(litColours, blockSizes);
}

void MODEL::ComputeLighting(const Matrix43& m)
{
    // Runs while the transform is being rebuilt, so it works from the matrix passed in and does
    // not call GetTransform. With no object list no shadow rays are cast.
    if (!mesh) return;
    const bool anims = textureAnims && textureAnims->Count() == mesh->SubMeshCount();
    litColours =
        mesh->ComputeLighting(m, &blockSizes, nullptr, nullptr, anims ? textureAnims->noShading.data() : nullptr,
                              anims ? textureAnims->greyLight.data() : nullptr, nullptr, 0, 0.1f);
    if (textureAnims) textureAnims->ApplyAverageColours(litColours, blockSizes);
}

void MODEL::AddPointLight(const LIGHT_POINT& light)
{
    if (!mesh) return;
    // Skips lights that cannot reach the bounding sphere: at distance 120 with radius 30 the
    // nearest point is 90 away, beyond a range of 80.
    if (Vector3::Distance(light.position, centre) - radius > light.range) return;
    // Point lights only brighten existing colours, so a base bake must exist first. It can still
    // be empty afterwards, for example while updates are suspended, hence the second check.
    if (litColours.empty()) ComputeLighting(static_cast<const std::vector<SceneObject*>*>(nullptr));
    if (litColours.empty()) return;
    mesh->AddPointLight(light, GetTransform(), litColours, nullptr, 0);
    if (textureAnims) textureAnims->ApplyAverageColours(litColours, blockSizes);
}

bool MODEL::LoadLighting(Stream* file)
{
    {
        // Rebuilds the transform without baking, as the colours are about to come from the file.
        // The hold ends with this block; otherwise the fallback bake below would return at once.
        SuspendUpdates hold(*this);
        GetTransform();
    }
    FreeLighting();
    if (file) {
        // The record is consumed even without a mesh, so the next model reads its own.
        MdlMesh empty;
        litColours = (mesh ? *mesh : empty).ReadLighting(file, &blockSizes);
        if (!litColours.empty()) return true;
    }
    // The record was missing or did not fit the mesh, so light is baked without shadows. False
    // tells the caller that nothing was loaded.
    ComputeLighting(static_cast<const std::vector<SceneObject*>*>(nullptr));
    return false;
}

void MODEL::SaveLighting(Stream* file)
{
    // A model without colours writes a count of 0, which LoadLighting rejects and answers with a
    // fresh bake.
    if (file) MdlMesh::WriteLighting(file, &litColours, blockSizes);
}

// ---------------------------------------------------------------- file entry

std::string MODEL::GetCreateArgument() const { return ParconQuote(mesh ? mesh->fileName : std::string()); }

bool MODEL::ReadCreateArgument(ParconCursor& init)
{
    SetMesh(init.NextString());
    return true;
}

bool MODEL::GetBounds(Vector3& boxMinOut, Vector3& boxMaxOut, Matrix43& m)
{
    boxMinOut = meshMin;
    boxMaxOut = meshMax;
    m = GetTransform();
    return true;
}

void MODEL::UpdateMapMarker()
{
    // The marker has one scale, so x and z are averaged: scales 2 and 4 with size 1.5 give 2.
    Build(position, DirectionToAngle(direction) - 180.0f, (scale.x + scale.z) / 2.0f / size, owner);
}

void MODEL::Activate(int value, int triggersFlag, bool restoring)
{
    // The base gets 0 for the trigger flag because the triggers are run here, after the transform
    // is up to date.
    SceneObject::Activate(value, 0, false);
    if (!restoring && value != 0) {
        SuspendUpdates hold(*this);
        UpdateTransform();
    }
    if (triggersFlag)
        for (const auto& trigger : triggers) trigger->Update(owner, this, false);
}

// ---------------------------------------------------------------- saved state

bool MODEL::HasSavedState() const
{
    return !frameAnims.empty() || !triggers.empty() || GetTextureSetName() || SceneObject::HasSavedState();
}

std::unique_ptr<SceneObjectState> MODEL::CreateStateRecord()
{
    if (!HasSavedState()) return nullptr;
    return std::make_unique<SceneObjectState>(SceneObjectState::kModel);
}

void MODEL::SaveState(SceneObjectState& record)
{
    SceneObject::SaveState(record);
    record.SetAnim(currentAnim);
    record.SetTexture(GetTextureSetName());
}

void MODEL::RestoreState(const SceneObjectState& record)
{
    SceneObject::RestoreState(record);
    if (record.anim) {
        // The animation must be started before its time is set, since SetAnimTime acts on
        // currentAnim.
        PlayAnim(record.anim->name.c_str(), record.anim->cycles, record.anim->speed);
        SetAnimTime(record.anim->time);
    } else {
        StopAnim();
    }
    if (record.txr) textureSets.Apply(*this, textureAnims, record.txr->c_str());
}

void MODEL::ResetRuntime()
{
    for (const auto& trigger : triggers) trigger->ClearInside();
}

// ---------------------------------------------------------------- mesh instance

void MODEL::SetMesh(const char* fileName)
{
    MdlMeshInstance::SetMesh(fileName);
    // Depends on the mesh, so it is worked out again here and in ShareMesh whenever the mesh
    // changes.
    alwaysTransparent = mesh && mesh->IsTransparent();
}

void MODEL::ShareMesh(MdlMesh* shared)
{
    MdlMeshInstance::ShareMesh(shared);
    alwaysTransparent = mesh && mesh->IsTransparent();
}

void MODEL::SetTransform(const Matrix43& m)
{
    MdlMeshInstance::SetTransform(m);
    // The shadow is flattened onto a single height, taken under the model's position and raised by
    // half a unit: a surface at 12 gives a plane at 12.5.
    if (groundShadowOn && owner)
        BuildGroundShadow(m, owner->LightDirection(), owner->SurfaceHeightAt(position.x, position.z) + 0.5f);
}

// ---------------------------------------------------------------- frame animations and texture sets

MdlFrameAnim* MODEL::FindFrameAnim(const char* name) const
{
    if (!name) return nullptr;
    const auto at = std::lower_bound(frameAnims.begin(), frameAnims.end(), name, AnimByName{});
    // lower_bound gives the first name that is not smaller, which may be a different one, so
    // equality is checked as well.
    if (at == frameAnims.end() || !(*at)->Name() || !EqualNoCase((*at)->Name(), name)) return nullptr;
    return at->get();
}

void MODEL::AddFrameAnim(std::unique_ptr<MdlFrameAnim> anim)
{
    const auto at =
        std::lower_bound(frameAnims.begin(), frameAnims.end(), anim->Name() ? anim->Name() : "", AnimByName{});
    // A duplicate name goes in front of the earlier one, so FindFrameAnim returns the animation
    // added last. Moving the owning pointers leaves the animations in place, and currentAnim stays
    // valid.
    frameAnims.insert(at, std::move(anim));
}

bool MODEL::PlayAnim(const char* name, float cycles, float speed)
{
    MdlFrameAnim* anim = FindFrameAnim(name);
    return anim ? StartAnim(anim, cycles, speed) : false;
}

bool MODEL::StartAnim(MdlFrameAnim* anim, float cycles, float speed)
{
    MdlFrameAnim* previous = currentAnim;
    // StartFrom needs the previous animation before it is stopped. Restarting the same animation
    // does not call Stop on it.
    anim->StartFrom(previous, GetPosition(), cycles, speed);
    // The animation that gives way ends its sounds (its pose was taken over above).
    if (previous && previous != anim) previous->Stop();
    currentAnim = anim;
    return true;
}

void MODEL::SetAnimTime(float seconds)
{
    if (!currentAnim) return;
    // The saved time is time played, which Advance counts at the animation's speed.
    const float dt = currentAnim->speed > 0.0f ? seconds / currentAnim->speed : seconds;
    // With 6 seconds saved at speed 2, dt is 3, which Advance counts as 6 again. Its result is not
    // needed, as the pose is applied in either case.
    currentAnim->Advance(dt, true);
    ApplyAnimFrame();
    // An animation restored at or past its end shows that pose but does not go on playing.
    const bool running = currentAnim->playedTime < currentAnim->end;
    currentAnim->playing = running;
    currentAnim->newBlend = running;
}

bool MODEL::StopAnim()
{
    if (!currentAnim) return false;
    currentAnim->Stop();
    currentAnim = nullptr;
    DropVertexCopies();
    if (mesh) {
        // An animation may have replaced the box, so the mesh's own box is put back before the
        // world box, bounds and cells are derived from it.
        meshMin = mesh->boxMin;
        meshMax = mesh->boxMax;
    }
    ApplyTransform();
    UpdateBounds();
    UpdateCells();
    return true;
}

// A null or unknown name returns false and leaves the present textures and set name as they are.
bool MODEL::SetTextureSet(const char* name) { return textureSets.Apply(*this, textureAnims, name); }
