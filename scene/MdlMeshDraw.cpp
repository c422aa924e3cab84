// Drawing of MDL2 meshes: each sub-mesh is copied into the shared dynamic vertex buffer (after the
// data already written in the frame) with its baked or fixed colours and drawn with the mesh's own
// 16-bit indices. The opaque pass draws the sub-meshes without blending, the translucent pass the
// blended ones (or every one while the object fades), so a model drawn in both passes draws
// nothing twice.
#include <algorithm>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "graphics/LightManager.h"
#include "graphics/Material.h"
#include "graphics/TextureRegistry.h"
#include "scene/MdlMesh.h"

namespace {

// Scales only the alpha byte and keeps the RGB bytes. The product is truncated, so alpha 255 at
// factor 0.5 becomes 127, and a result above 255 is capped so it cannot overflow the byte.
std::uint32_t ScaleAlpha(std::uint32_t colour, float factor)
{
    const auto a = static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * factor);
    return (std::min(a, 255u) << 24) | (colour & 0x00FFFFFFu);
}

} // namespace

void MdlMesh::Draw(const Matrix43& transform, const MdlDrawParams& params) const
{
    RDevice* device = renderDevice;
    if (!device || !primVertexBuffer) return;
    // Pass 2 counts as pass 1. A value other than 0, 1 or 2 matches neither skip test below, so
    // every sub-mesh is drawn.
    const int pass = params.pass == 2 ? 1 : params.pass;
    const bool translucent = params.alpha != 255;
    const float alphaFactor = static_cast<float>(params.alpha) / 255.0f;
    // The bend is measured against the box of the whole mesh, not of the sub-mesh, so touching
    // sub-meshes bend by the same amount where they meet.
    const float height = boxMax.z - boxMin.z;
    device->SetWorld(transform);

    for (std::size_t i = 0; i < subMeshes.size(); ++i) {
        const MdlSubMesh& sub = *subMeshes[i];
        // A copy is taken only when its vertex count equals the sub-mesh's, because the vertex
        // loop indexes it up to that count. Otherwise the frame-0 positions are drawn.
        const MdlVertexCopy* copy = params.vertexCopies && i < params.vertexCopies->size() &&
                                            (*params.vertexCopies)[i].VertexCount() == sub.vertexCount
                                        ? &(*params.vertexCopies)[i]
                                        : nullptr;
        const std::uint32_t flags = params.flagsOverride ? params.flagsOverride : sub.material.flags;
        const bool blended = (flags & kMaterialBlend) != 0;
        // At alpha 255 each sub-mesh passes exactly one of these two tests. At any other alpha the
        // opaque pass draws nothing and the translucent pass draws them all.
        if (pass == 0 && (blended || translucent)) continue;
        if (pass == 1 && !blended && !translucent) continue;
        if (params.frustumTest) {
            // Copied vertices may have moved away from the stored ones, so the copy's own box
            // decides visibility.
            const Vector3& lo = copy ? copy->boxMin : sub.boxMin;
            const Vector3& hi = copy ? copy->boxMax : sub.boxMax;
            if (device->TestBox(&lo.x, &hi.x, nullptr) == 0) continue;
        }
        const TextureEntry* texture = params.textureOverrides ? params.textureOverrides[i] : nullptr;
        ApplyMaterialFlags(&sub.material, params.flagsOverride, translucent, texture);
        if (params.untextured) device->SetTexture(0, 0);
        std::uint32_t tint = params.tint;
        // A tint for the whole mesh wins over the per-sub-mesh colours, and an entry of 0 leaves
        // that sub-mesh untinted.
        if (params.subMeshColours && tint == 0) tint = params.subMeshColours[i];
        const float du = params.textureOffsets ? params.textureOffsets[i * 2] : 0.0f;
        const float dv = params.textureOffsets ? params.textureOffsets[i * 2 + 1] : 0.0f;
        // A colour block shorter than the vertex count is ignored, and the sub-mesh is then drawn
        // white unless tinted.
        const std::vector<std::uint32_t>* lit =
            params.litColours && i < params.litColours->size() &&
                    static_cast<int>((*params.litColours)[i].size()) >= sub.vertexCount
                ? &(*params.litColours)[i]
                : nullptr;
        const bool shade = params.lights && params.lights->LocalCount() > 0;

        std::uint32_t first = 0;
        auto* v = static_cast<PrimVertex*>(
            device->LockVertexBuffer(primVertexBuffer, &first, static_cast<std::uint32_t>(sub.vertexCount)));
        // Without a lock there is nothing to write to, so this sub-mesh is left out and the loop
        // goes on with the next.
        if (!v) continue;
        const std::vector<float>& uv = sub.uvs[0];
        for (int k = 0; k < sub.vertexCount; ++k, ++v) {
            Vector3 p = copy ? copy->positions[static_cast<std::size_t>(k)] : sub.Position(k);
            const Vector3& n = sub.Normal(k);
            std::uint32_t colour;
            // A tint replaces the baked colour and is written as it stands, its own alpha
            // included.
            if (!lit || tint != 0) {
                colour = tint ? tint : 0xFFFFFFFFu;
            } else {
                colour = (*lit)[static_cast<std::size_t>(k)];
                if (params.bend && height > 0.0f) {
                    // A flat mesh has nothing to bend (and would divide by zero).
                    const float h = params.bendFromTop ? (boxMax.z - p.z) / height : (p.z - boxMin.z) / height;
                    // The share of the bend grows with the square of the height: in a box from z 0
                    // to 10, a vertex at z 5 has h 0.5 and moves by a quarter of the vector, while
                    // the fixed end stays put.
                    p += *params.bend * (h * h);
                }
                // The lights are given the world position of the vertex, after bending, so the
                // transform is applied here although the buffer receives mesh coordinates.
                if (shade) colour = params.lights->ShadeColour(transform.Apply(p), colour);
                if (translucent) colour = ScaleAlpha(colour, alphaFactor);
            }
            v->x = p.x;
            v->y = p.y;
            v->z = p.z;
            v->nx = n.x;
            v->ny = n.y;
            v->nz = n.z;
            v->colour = colour;
            // A sub-mesh without texture coordinates samples the texture's corner.
            v->u = du + (uv.empty() ? 0.0f : uv[static_cast<std::size_t>(k) * 2]);
            v->v = (1.0f - (uv.empty() ? 1.0f : uv[static_cast<std::size_t>(k) * 2 + 1])) + dv;
        }
        device->UnlockVertexBuffer(primVertexBuffer);
        // Indices that do not complete a triangle are dropped, so 8 indices draw 6.
        const int indexCount = sub.indexCount - sub.indexCount % 3;
        // The indices count from the sub-mesh's own first vertex; first tells the device where
        // that vertex landed in the shared buffer.
        device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first,
                                       static_cast<std::uint32_t>(sub.vertexCount), sub.indices.data(),
                                       static_cast<std::uint32_t>(indexCount));
    }
}
