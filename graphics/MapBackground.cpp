/*
 * Keeps one registry texture and one camera point and renders the overhead view of a location from
 * them. UpdatePosition derives the point and, while needsPrepare is set, has the location work out
 * what that camera sees; Draw reuses the stored point, so it shows the view of the last update.
 * Both borrow the location's own camera and the shared far distance through FromMapCamera.
 */
#include "graphics/MapBackground.h"

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "graphics/Background.h"
#include "graphics/TextureRegistry.h"

MapBackground::~MapBackground() { Free(); }

void MapBackground::Free()
{
    if (texture) textureRegistry.Release(texture);
    texture = nullptr;
}

void MapBackground::SetTexture(const char* name)
{
    if (texture && name && EqualNoCase(texture->name, name)) return;
    Free();
    if (!name || !*name) return;
    texture = textureRegistry.Acquire(0, name);
    LoadPendingRegistryTextures();
}

void MapBackground::Rotate90(int quarters)
{
    quarters = quarters < -3 ? -3 : (quarters > 3 ? 3 : quarters);
    // From a rotation in 0..3 the sum stays within -3..6, so one correction by 4 is enough: 3 + 2
    // = 5 becomes 1, and 0 - 1 becomes 3.
    rotation += quarters;
    if (rotation > 3)
        rotation -= 4;
    else if (rotation < 0)
        rotation += 4;
}

template <typename Fn>
void MapBackground::FromMapCamera(MapLocation& location, Fn fn)
{
    const float keepFar = background.cs.zFar;
    const Vector3 keepPosition = location.CameraPosition();
    background.cs.zFar = 2.0f * distance;
    location.SetCameraPosition(cameraPoint);
    fn();
    background.cs.zFar = keepFar;
    location.SetCameraPosition(keepPosition);
}

void MapBackground::UpdatePosition(MapLocation& location)
{
    const Vector3 c = location.CameraPosition();
    const Vector3 v = location.CameraDirection();
    // A far second point turns the view into a line that is cut with y = 0. Looking straight down
    // from height 500, f.y is -99500 and t = -500 / -100000 = 0.005.
    const Vector3 f = c + v * 100000.0f;
    if (f.y == c.y) return; // a horizontal view meets no ground
    Vector3 ground = c;
    if (c.y != 0.0f) {
        const float t = (0.0f - c.y) / (f.y - c.y);
        ground = Vector3(c.x + (f.x - c.x) * t, 0.0f, c.z + (f.z - c.z) * t);
    }
    // The distance counts from the ground point, not from the game camera, so the game camera's
    // height does not change the map's scale.
    cameraPoint = ground - v * distance;
    if (!needsPrepare) return;
    needsPrepare = false;
    FromMapCamera(location, [&location] { location.PrepareMapView(); });
}

void MapBackground::Draw(MapLocation& location)
{
    if (!enabled) return;
    FromMapCamera(location, [this, &location] {
        DrawPlane(location);
        location.RenderMapView();
    });
}

void MapBackground::DrawPlane(MapLocation& location)
{
    if (!texture || !renderDevice) return;
    ParseBlending("sa 1-sa");
    ParseRenderState("zf0 zw0 cm0");
    renderDevice->SetTexture(0, texture->handle);
    Vector3 lo, hi;
    location.GetBounds(&lo, &hi);
    const Vector3 corners[4] = {Vector3(lo.x, 0, lo.z), Vector3(hi.x, 0, lo.z), Vector3(hi.x, 0, hi.z),
                                Vector3(lo.x, 0, hi.z)};
    const std::uint32_t c = (static_cast<std::uint32_t>(alpha) << 24) | 0x00ffffffu;
    // The corners run round the rectangle, and each row of kUV starts one corner further on, so
    // rotation turns the picture while the plane stays put.
    const std::uint32_t colours[4] = {c, c, c, c};
    // clang-format off
    static const float kUV[4][8] = {
        {0, 0,  1, 0,  1, 1,  0, 1},
        {1, 0,  1, 1,  0, 1,  0, 0},
        {1, 1,  0, 1,  0, 0,  1, 0},
        {0, 1,  0, 0,  1, 0,  1, 1},
    };
    // clang-format on
    DrawPrimQuad2(corners, colours, kUV[rotation & 3]);
    // What the location draws next is not blended with the plane's states.
    ParseBlending("1 0");
    ParseRenderState("zf1 zw1 cm1");
}
