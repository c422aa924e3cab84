/*
 * Implements the shared base behaviour of placed objects: the loaded flag, the map marker's
 * texture and ground quad, and copying. A marker needs SetTexture before Build, which takes the
 * quad's proportions from the texture, and Draw then uses the stored corners. The marker holds one
 * texture registry reference until ReleaseTexture or its destructor.
 */
#include "scene/WorldObject.h"

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "graphics/TextureRegistry.h"
#include "scene/SceneLocation.h"

// ---------------------------------------------------------------- Loadable

Loadable::~Loadable() { loaded_ = false; }

void Loadable::MarkLoaded()
{
    // Free comes first because it clears loaded_, which would undo a flag set earlier.
    Free();
    loaded_ = true;
}

// ---------------------------------------------------------------- MapMarker

MapMarker::~MapMarker() { MapMarker::ReleaseTexture(); }

bool MapMarker::SetTexture(const char* name)
{
    MapMarker::ReleaseTexture();
    if (!name) return false;
    markerTexture = textureRegistry.Acquire(0, name);
    // Loaded at once, so that the quad is built from the texture's size.
    LoadPendingRegistryTextures();
    return true;
}

void MapMarker::ReleaseTexture()
{
    if (markerTexture) textureRegistry.Release(markerTexture);
    // Nulling the pointer lets the destructor run after an explicit release without releasing
    // twice.
    markerTexture = nullptr;
}

void MapMarker::Draw()
{
    if (!IsShown() || !renderDevice) return;
    renderDevice->SetTexture(0, markerTexture->handle);
    DrawPrimQuadFlat(corners, colour);
}

void MapMarker::Build(const Vector3& position, float angle, float sizeFactor, const SceneLocation* location)
{
    if (!markerTexture) return;
    BuildQuad(position, angle, sizeFactor, static_cast<float>(markerTexture->width),
              static_cast<float>(markerTexture->height), location);
}

void MapMarker::BuildQuad(const Vector3& position, float angle, float sizeFactor, float width, float height,
                          const SceneLocation* location)
{
    if (!location) return;
    // The default is stored, so later builds keep it even with another location.
    if (colour == 0) colour = location->DefaultMapColour();
    const float s = location->CellSize();
    // At factor 1, eight pixels span one cell: 32 pixels with cell size 2 give 8 units.
    const float w = sizeFactor * s * width / 8.0f;
    const float h = sizeFactor * s * height / 8.0f;
    const Vector3 c(position.x, 0.0f, position.z);
    const Vector3 m = PointAtAngle(c, angle, h / 2.0f);
    // Starts on the edge whose midpoint is m, then walks the outline in quarter turns.
    corners[0] = RotatePointY(PointAtAngle(m, angle, w / 2.0f), -90.0f, m);
    corners[1] = PointAtAngle(corners[0], angle + 90.0f, w);
    corners[2] = PointAtAngle(corners[1], angle + 180.0f, h);
    corners[3] = PointAtAngle(corners[2], angle + 270.0f, w);
}

// ---------------------------------------------------------------- WorldObject

WorldObject::~WorldObject() { owner = nullptr; }

std::unique_ptr<WorldObject> WorldObject::Clone() const
{
    // The type is fixed here, so a derived class must override Clone to keep its own.
    auto copy = std::make_unique<WorldObject>();
    copy->CopyFrom(*this);
    return copy;
}

void WorldObject::CopyFrom(const WorldObject& other)
{
    MarkLoaded();
    owner = other.owner;
    familyBits = other.familyBits;
    cameraDistance = other.cameraDistance;
    id = other.id;
}

int WorldObject::GetSelectionState() const { return owner && owner->EditorObject() == this ? 1 : 0; }
