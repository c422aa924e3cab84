/*
 * Places an animated mesh in the scene and passes drawing, picking and turning on to its mesh
 * instance. Load reads a definition whose lists build on each other: the model has to come before
 * the scale and sub-mesh lists, which need the mesh or its animation slots. Afterwards the frame
 * updates advance anims_, and Render and ComputeLighting hand its arrays to the mesh. Changes of
 * position, scale or direction clear transformValid and then call UpdateCells. Baked light lives
 * in litColours and blockSizes, which are computed, read or written together.
 */
#include "terrain_effects/TeAnimMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ScriptDraw.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"
#include "scene/DefinitionFile.h"
#include "scene/LightPoint.h"
#include "scene/MdlMesh.h"
#include "scene/SceneLocation.h"
#include "terrain_effects/TerrainEffect.h"

namespace {

// A list without a name matches no keyword.
bool Is(const ParconNode& list, const char* key)
{
    const char* name = list.Name();
    return name && std::strcmp(name, key) == 0;
}

// The force-alpha word of a definition: the owner's level for "vhi", "hi" and "lo", else never
// faded (255).
std::uint8_t ForceAlphaOf(const SceneLocation& owner, const char* word)
{
    if (!word) return 255;
    if (std::strcmp(word, "vhi") == 0) return owner.ForceAlpha(SceneLocation::kForceAlphaVhi);
    if (std::strcmp(word, "hi") == 0) return owner.ForceAlpha(SceneLocation::kForceAlphaHi);
    if (std::strcmp(word, "lo") == 0) return owner.ForceAlpha(SceneLocation::kForceAlphaLo);
    return 255;
}

} // namespace

TeAnimMesh::TeAnimMesh() { classBits |= TerrainEffect::kClassMdlAnim; }

TeAnimMesh::~TeAnimMesh() { Release(); }

void TeAnimMesh::Release()
{
    MdlMeshInstance::Free();
    fileName_.clear();
    anims_.Clear();
    alwaysUpdate_ = false;
}

bool TeAnimMesh::Load(const char* path)
{
    // Every path check and file open of this load looks up the same directories: one batch.
    platform::LookupBatch batch;
    Release();
    // Set after Release, which clears it, so path must not point into fileName_ itself. The name
    // stays even when the read below fails.
    fileName_ = path ? path : "";
    const bool read = ReadDefinitionLists(path, true, "Animated mesh definition", [&](const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (Is(list, "model")) {
            const char* name = c.NextString();
            // The mesh itself, through the mesh instance: on this object SetMesh reads a
            // definition, which would read this file again.
            if (CheckDataPath(name, "Animated mesh model")) MdlMeshInstance::SetMesh(name);
            // One animation slot per sub-mesh, or none without a mesh. A "subMesh" list handled
            // before this finds no slot, and Render compares the two counts.
            anims_.Resize(mesh ? mesh->SubMeshCount() : 0);
        } else if (Is(list, "alwaysUpdate"))
            alwaysUpdate_ = c.NextInt() != 0;
        else if (Is(list, "scale")) {
            // Declarators are evaluated left to right, so x, y and z match the file. As arguments
            // of one call, the three reads could run in any order.
            const float x = c.NextFloat(), y = c.NextFloat(), z = c.NextFloat();
            if (mesh) {
                scale.Set(x, y, z);
                transformValid = false;
            }
        } else if (Is(list, "subMesh")) {
            const int n = c.NextInt();
            anims_.ReadSubMesh(n, c); // an index outside the mesh's sub-meshes is ignored
        } else if (Is(list, "collide"))
            collides = (c.NextInt() & 0xFF) != 0;
        else if (Is(list, "_maxForceAlpha")) {
            // Only with an owner: its levels are what the words name.
            if (owner) forceAlpha = ForceAlphaOf(*owner, c.NextString());
        }
    });
    if (!read) return false;
    // Left until all lists are in, since each "subMesh" list may change the animations.
    anims_.RefreshFlags();
    LoadPendingTextures();
    return true;
}

// ---------------------------------------------------------------- drawing and updates

void TeAnimMesh::Render(int pass, std::uint32_t tint)
{
    // The arrays hold one element per sub-mesh and are passed without a length, so they go along
    // only when the counts agree; otherwise the mesh draws without them.
    const bool anims = anims_.Count() > 0 && anims_.Count() == (mesh ? mesh->SubMeshCount() : 0);
    MdlMeshInstance::Render(pass, tint, fadeAlpha, 0, false, anims ? anims_.currentTextures.data() : nullptr,
                            anims ? anims_.offsets.data() : nullptr, nullptr, false,
                            anims ? anims_.colours.data() : nullptr, nullptr);
}

void TeAnimMesh::RenderBounds()
{
    if (!renderDevice) return;
    // Unbinds the texture so that the box comes out in plain white.
    renderDevice->SetTexture(0, 0);
    DrawPrimBox(meshMin, meshMax, 0xFFFFFFFFu);
}

void TeAnimMesh::UpdateFrame()
{
    // The two update methods test the flag in opposite ways, so an object that gets both calls in
    // a frame advances only once.
    if (alwaysUpdate_) anims_.Update(static_cast<float>(actFrameTime));
}

void TeAnimMesh::UpdateFrameVisible()
{
    if (!alwaysUpdate_) anims_.Update(static_cast<float>(actFrameTime));
}

// ---------------------------------------------------------------- copies

std::unique_ptr<SceneObject> TeAnimMesh::Duplicate() const
{
    auto copy = std::make_unique<TeAnimMesh>();
    copy->Assign(*this);
    return copy;
}

void TeAnimMesh::Assign(const SceneObject& other)
{
    // Copying an object onto itself returns here, before any state is touched. The cast below
    // confirms the type behind the class bit.
    if (!other.HasClass(TerrainEffect::kClassMdlAnim) || &other == this) return;
    const auto* source = dynamic_cast<const TeAnimMesh*>(&other);
    if (!source) return;
    CopyProperties(*source);
    MdlMeshInstance::CopyFrom(*source);
    fileName_ = source->fileName_;
    anims_.CopyFrom(source->anims_);
    alwaysUpdate_ = source->alwaysUpdate_;
}

// ---------------------------------------------------------------- placement

bool TeAnimMesh::IsInView()
{
    if (!renderDevice) return false;
    // The box is in mesh space, so the world matrix must be set before the test. screenRect
    // changes only when the box is in view.
    renderDevice->SetWorld(GetTransform());
    if (renderDevice->TestBox(&meshMin.x, &meshMax.x, nullptr) == 0) return false;
    GetBoxScreenRect(meshMin, meshMax, &screenRect);
    return true;
}

void TeAnimMesh::SetPosition(const Vector3& p)
{
    position = p;
    // Cleared before UpdateCells, so that a transform fetched from there on is built from the new
    // position. The scale and direction setters keep the same order.
    transformValid = false;
    UpdateCells();
}

void TeAnimMesh::SetScale(const Vector3& s)
{
    scale = s;
    transformValid = false;
    UpdateCells();
}

void TeAnimMesh::SetDirection(const Vector3& d)
{
    direction = d;
    transformValid = false;
    UpdateCells();
}

bool TeAnimMesh::IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxFlag, bool honour,
                              float* distance)
{
    // The box alone for a plain box test; the triangles when picking.
    return MdlMeshInstance::IntersectRay(start, end, hit, boxFlag && !honour, distance);
}

// The sign of keys gives the direction and the bits of its magnitude the step: 2, 4 and 8 together
// snap to a quarter turn, 4 with 2 turns 22.5 degrees, 4 without 2 turns nothing, and 1 without 4
// turns 3 degrees. The fullest combination is tested first, as the later tests would match it too.
// Keys of -6 give -22.5. Returns the angle applied.
float TeAnimMesh::RotateStep(int keys)
{
    if (keys == 0) return 0.0f;
    const float s = keys > 0 ? 1.0f : -1.0f;
    // The bits are tested on the magnitude, because a negative number has others set: -6 has bit 4
    // clear.
    const int f = std::abs(keys);
    float angle = 0.0f;
    if ((f & 4) && (f & 2) && (f & 8)) {
        // Snap: turn to the next multiple of 90 degrees of heading in the direction asked.
        float a = DirectionToAngle(direction);
        if (s > 0.0f) {
            // Heading 100 leaves 10 and turns 80, reaching 180; heading 90 leaves 0 and turns a
            // full 90.
            if (static_cast<int>(a) != 0) a -= std::floor(a / 90.0f) * 90.0f;
            angle = 90.0f - a;
        } else {
            a -= std::floor(a / 90.0f) * 90.0f;
            // Heading 100 leaves 10 and turns -10. A remainder below 1 counts as standing on the
            // multiple, so heading 180 turns -90 instead of 0.
            angle = static_cast<int>(a) == 0 ? -90.0f : -a;
        }
    } else if ((f & 4) && (f & 2)) {
        angle = 22.5f * s;
    } else if (f & 4) {
        angle = 0.0f;
    } else if (f & 1) {
        angle = 3.0f * s;
    }
    // The base version is called by name; this class's Rotate would run UpdateDirection a second
    // time.
    MdlMeshInstance::Rotate(angle);
    UpdateDirection();
    return angle;
}

void TeAnimMesh::Rotate(float angle)
{
    MdlMeshInstance::Rotate(angle);
    UpdateDirection();
}

void TeAnimMesh::Turn(float angle)
{
    // Unlike Rotate, this skips UpdateDirection and only refreshes the cells.
    MdlMeshInstance::Rotate(angle);
    UpdateCells();
}

void TeAnimMesh::ScaleStep(int keys)
{
    // Works on a copy and stores it once at the end, so the cells are updated once however many
    // axes change.
    Vector3 s = GetScale();
    const bool axes[3] = {(keys & 4) != 0, (keys & 8) != 0, (keys & 16) != 0};
    for (int i = 0; i < 3; ++i) {
        if (!axes[i]) continue;
        // Bit 1 wins when both 1 and 2 are set. Shrinking stops at 0.5: 0.8 becomes 0.5, and an
        // axis already below that is raised to it.
        if (keys & 1)
            s[i] += 0.5f;
        else if (keys & 2)
            s[i] = std::max(s[i] - 0.5f, 0.5f);
    }
    SetScale(s);
}

bool TeAnimMesh::GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& m)
{
    // The box is given in mesh space; m carries it to the world.
    outMin = meshMin;
    outMax = meshMax;
    m = GetTransform();
    return true;
}

// ---------------------------------------------------------------- lighting

void TeAnimMesh::ComputeLighting(const std::vector<SceneObject*>* objects)
{
    // Returning here keeps the present colours, so litColours may still be empty afterwards;
    // AddPointLight tests for that.
    if (updateSuspended || !mesh) return;
    const Matrix43 m = GetTransform();
    FreeLighting();
    const bool anims = anims_.Count() == mesh->SubMeshCount();
    litColours = mesh->ComputeLighting(m, &blockSizes, this, objects, anims ? anims_.noShading.data() : nullptr,
                                       anims ? anims_.greyLight.data() : nullptr, nullptr, 0, 0.1f);
}

void TeAnimMesh::ComputeLighting(const Matrix43& /*m*/)
{
    // The matrix is not used: the overload called here takes the object's own transform. The cast
    // selects that overload.
    ComputeLighting(static_cast<const std::vector<SceneObject*>*>(nullptr));
}

void TeAnimMesh::AddPointLight(const LIGHT_POINT& light)
{
    if (!mesh) return;
    // Measures from the light to the bounding sphere's surface: a centre 50 away with radius 10 is
    // 40 away, so a light of range 30 is skipped.
    if (Vector3::Distance(light.position, centre) - radius > light.range) return;
    // A point light adds to existing colours, so the base lighting has to be there first.
    if (litColours.empty()) ComputeLighting(static_cast<const std::vector<SceneObject*>*>(nullptr));
    if (litColours.empty()) return;
    mesh->AddPointLight(light, GetTransform(), litColours, nullptr, 0);
}

bool TeAnimMesh::LoadLighting(Stream* file)
{
    {
        // While updates are suspended ComputeLighting returns at once, so bringing the transform
        // up to date does not compute light that the stored record is about to replace. The hold
        // ends with this block.
        SuspendUpdates hold(*this);
        GetTransform();
    }
    // The old lighting goes even when there is no file to read from.
    FreeLighting();
    if (!file) return false;
    // The record is consumed even without a mesh, so the next object reads its own.
    MdlMesh empty;
    litColours = (mesh ? *mesh : empty).ReadLighting(file, &blockSizes);
    return true;
}

void TeAnimMesh::SaveLighting(Stream* file)
{
    if (file) MdlMesh::WriteLighting(file, &litColours, blockSizes);
}

// ---------------------------------------------------------------- file entry

std::string TeAnimMesh::GetCreateArgument() const { return "\"" + fileName_ + "\""; }

bool TeAnimMesh::ReadCreateArgument(ParconCursor& init) { return LoadChecked(init.NextString()); }

bool TeAnimMesh::LoadChecked(const char* path)
{
    // The load and the parser's second try of a file that did not open look up the same directories.
    platform::LookupBatch batch;
    std::string why;
    if (!TerrainEffect::CheckFileName(path, &why)) {
        traceLog->Printf("TE_MDL_ANIM \"%s\" refused: %s\n", path ? path : "", why.c_str());
        return false;
    }
    // Load may run more than once here; each run starts with Release, so nothing of a failed try
    // is carried over.
    return LoadDefinitionOrRefuse("TE_MDL_ANIM", path, [&] { return Load(path); });
}

// The outcome is dropped because the override returns nothing; callers that need it use Load or
// LoadChecked.
void TeAnimMesh::SetMesh(const char* fileName) { Load(fileName); }
