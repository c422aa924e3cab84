// Baked vertex lighting of MDL2 meshes, the lighting records of the ".col" file, and picking.
//
// Static light is computed on the processor once per placement and drawn as vertex colours: the
// active location's directional light scaled by the angle between the surface and the light,
// lowered to the location's shadow value where a ray towards the light hits an object of the
// list or the ground, then brightened by the location's light points.
#include "scene/MdlMesh.h"

#include <algorithm>
#include <cmath>

#include "core/engine/GameFlowPort.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/Stream.h"
#include "core/math/Geometry.h"
#include "scene/LightPoint.h"
#include "scene/SceneLocation.h"

float AngleBlendFactor(const Vector3& a, const Vector3& b, float low, float high)
{
    const float angle = AngleBetween(a, b);
    float t = std::max(0.0f, std::fabs(angle) - 0.7853981625f) / 1.5707964f;
    if (t > 1.0f) t = 1.0f;
    return low + (high - low) * t;
}

float ShadowRayFactor(const Vector3& point, const Vector3& direction, float shadowed, const SceneObject* owner,
                      const std::vector<SceneObject*>* objects, float offset)
{
    SceneLocation* location = ports::GameFlow().ActiveLocation();
    if (!location) return 1.0f;
    const Vector3 start = point - direction * offset;
    const Vector3 end = start - direction * 100000.0f;
    if (objects) {
        float limit = 1e9f;
        if (location->PickObject(*objects, start, end, nullptr, &limit, false, true, owner)) return shadowed;
    }
    return location->GroundShadowTest(start) ? shadowed : 1.0f;
}

std::uint32_t BrightenColour(std::uint32_t colour, std::uint32_t target, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t c = (colour >> shift) & 0xFFu;
        const std::uint32_t g = (target >> shift) & 0xFFu;
        std::uint32_t v = c;
        if (g > c) v = static_cast<std::uint32_t>(static_cast<float>(c) + static_cast<float>(g - c) * t);
        out |= std::min<std::uint32_t>(v, 255u) << shift;
    }
    return out;
}

namespace {

// The world position and unit normal of vertex v of sub-mesh i under the transform, or from the
// world-coordinate arrays when they cover sub-mesh i.
void WorldVertex(const MdlSubMesh& sub, int v, const Matrix43& transform, const MdlWorldVertices* world, Vector3& p,
                 Vector3& n)
{
    if (world) {
        p = world->positions[v];
        n = world->normals[v];
    } else {
        p = transform.Apply(sub.Position(v));
        n = transform.Apply(sub.Position(v) + sub.Normal(v)) - p;
    }
    n.NormalizeSafe(); // a vertex without a normal keeps (0, 0, 0) and lights as facing away
}

} // namespace

MdlLitColours MdlMesh::ComputeLighting(const Matrix43& transform, MdlBlockSizes* sizes, const SceneObject* owner,
                                       const std::vector<SceneObject*>* objects, const std::uint8_t* noShading,
                                       const std::uint8_t* greyLight, const MdlWorldVertices* worldVertices,
                                       int worldVertexCount, float shadowOffset) const
{
    if (sizes) sizes->clear();
    SceneLocation* location = ports::GameFlow().ActiveLocation();
    // Without a location there is no light to bake: full light in the light colour white.
    const Vector3 lightDir = location ? location->LightDirection() : Vector3(0.0f, -1.0f, 0.0f);
    const Vector3 lightColour = location ? location->LightColour() : Vector3(1.0f, 1.0f, 1.0f);
    const float shadowed = location ? location->ShadowValue() : 1.0f;

    MdlLitColours result(subMeshes.size());
    for (std::size_t i = 0; i < subMeshes.size(); ++i) {
        const MdlSubMesh& sub = *subMeshes[i];
        const bool flat = noShading && noShading[i];
        const bool grey = greyLight && greyLight[i];
        const MdlWorldVertices* world =
            worldVertices && static_cast<int>(i) < worldVertexCount ? &worldVertices[i] : nullptr;
        std::vector<std::uint32_t>& block = result[i];
        block.resize(static_cast<std::size_t>(sub.vertexCount));
        if (sizes) sizes->push_back(static_cast<std::uint32_t>(sub.ColourBytes()));
        for (int v = 0; v < sub.vertexCount; ++v) {
            Vector3 p, n;
            WorldVertex(sub, v, transform, world, p, n);
            float factor = 1.0f;
            if (location && !flat) {
                factor = AngleBlendFactor(n, lightDir, 0.3f, 1.0f);
                if (objects)
                    factor = std::min(factor, ShadowRayFactor(p, lightDir, shadowed, owner, objects, shadowOffset));
            }
            block[static_cast<std::size_t>(v)] =
                grey ? PackColor(factor, factor, factor, 1.0f)
                     : PackColor(factor * lightColour.x, factor * lightColour.y, factor * lightColour.z, 1.0f);
        }
    }
    return result;
}

void MdlMesh::AddPointLight(const LIGHT_POINT& light, const Matrix43& transform, MdlLitColours& colours,
                            const MdlWorldVertices* worldVertices, int worldVertexCount) const
{
    for (std::size_t i = 0; i < subMeshes.size() && i < colours.size(); ++i) {
        const MdlSubMesh& sub = *subMeshes[i];
        const MdlWorldVertices* world =
            worldVertices && static_cast<int>(i) < worldVertexCount ? &worldVertices[i] : nullptr;
        std::vector<std::uint32_t>& block = colours[i];
        const int n = std::min(sub.vertexCount, static_cast<int>(block.size()));
        for (int v = 0; v < n; ++v) {
            // Point lights do not depend on the surface's facing: only the distance counts.
            const Vector3 p = world ? world->positions[v] : transform.Apply(sub.Position(v));
            const float att = light.Attenuation(Vector3::Distance(p, light.position));
            if (att != 0.0f)
                block[static_cast<std::size_t>(v)] =
                    BrightenColour(block[static_cast<std::size_t>(v)], light.colour, att);
        }
    }
}

// ---------------------------------------------------------------- lighting records

MdlLitColours MdlMesh::ReadLighting(Stream* stream, MdlBlockSizes* sizes) const
{
    if (sizes) sizes->clear();
    if (!stream || !stream->IsOk() || stream->Remaining() < 4) return {};
    const std::uint32_t n = stream->ReadU32();
    bool accepted = n == subMeshes.size() && !subMeshes.empty();
    MdlLitColours blocks;
    MdlBlockSizes read;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (i >= subMeshes.size()) accepted = false;
        if (stream->Remaining() < 4) {
            accepted = false;
            break;
        }
        const std::uint32_t length = stream->ReadU32();
        const std::int64_t remaining = stream->Remaining();
        if (accepted && length != subMeshes[i]->ColourBytes()) accepted = false;
        if (static_cast<std::int64_t>(length) > remaining) {
            // The record runs past the file: nothing of it can be used.
            stream->Seek(stream->Size());
            accepted = false;
            break;
        }
        if (!accepted) {
            // A block that cannot be used is skipped, so the file stays at the next record; the
            // length the file claims is never allocated.
            stream->Seek(stream->Tell() + length);
            continue;
        }
        std::vector<std::uint32_t> block(length / 4);
        for (std::uint32_t& c : block) c = stream->ReadU32();
        blocks.push_back(std::move(block));
        read.push_back(length);
    }
    if (!accepted || !stream->IsOk()) return {};
    if (sizes) *sizes = std::move(read);
    return blocks;
}

void MdlMesh::WriteLighting(Stream* stream, const MdlLitColours* colours, const MdlBlockSizes& sizes)
{
    if (!stream) return;
    if (!colours || colours->empty() || sizes.empty()) {
        stream->WriteU32(0);
        return;
    }
    stream->WriteU32(static_cast<std::uint32_t>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::uint32_t length = sizes[i] & ~3u;
        stream->WriteU32(length);
        const std::vector<std::uint32_t>* block = i < colours->size() ? &(*colours)[i] : nullptr;
        for (std::uint32_t k = 0; k < length / 4; ++k) stream->WriteU32(block && k < block->size() ? (*block)[k] : 0u);
    }
}

// ---------------------------------------------------------------- picking

bool MdlMesh::IntersectRay(const Matrix43& transform, const Vector3& start, const Vector3& end, Vector3* hit,
                           float* distance, const MdlVertexCopies* copies) const
{
    Matrix43 inverse;
    // A transform that cannot be inverted (a zero scale) has collapsed the mesh: nothing to hit.
    if (!Matrix43::Inverse(transform, inverse)) return false;
    const Vector3 ls = inverse.Apply(start);
    const Vector3 le = inverse.Apply(end);
    bool found = false;
    float best = 1e9f;
    Vector3 bestPoint;
    for (std::size_t i = 0; i < subMeshes.size(); ++i) {
        const MdlSubMesh& sub = *subMeshes[i];
        const Vector3* positions = sub.positions.data();
        if (copies && i < copies->size() && (*copies)[i].VertexCount() == sub.vertexCount)
            positions = (*copies)[i].positions.data();
        // Edges count: a ray through the edge two triangles share must hit one of them.
        for (int t = 0; t + 2 < sub.indexCount; t += 3) {
            Vector3 p;
            if (!SegmentHitsTriangle(&p, positions[sub.indices[static_cast<std::size_t>(t)]],
                                     positions[sub.indices[static_cast<std::size_t>(t + 1)]],
                                     positions[sub.indices[static_cast<std::size_t>(t + 2)]], ls, le,
                                     /*edgesCount=*/true))
                continue;
            if (!hit) return true;
            const float d2 = (p - ls).LengthSquared();
            if (d2 < best) {
                best = d2;
                bestPoint = p;
                found = true;
            }
        }
    }
    if (!found) return false;
    const Vector3 world = transform.Apply(bestPoint);
    if (distance) {
        const float d = Vector3::Distance(start, world);
        if (!(d < *distance)) return false;
        *distance = d;
    }
    *hit = world;
    return true;
}
