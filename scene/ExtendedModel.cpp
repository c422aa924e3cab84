/*
 * Connects a placed model to the definition and variant it was configured from. The pair is saved
 * as a file name and variant index, and reading it back goes through the definition cache and
 * SetVariant. Placement questions are answered from the variant, with defaults when there is none.
 * Cleanup gives the model's single use back and clears the pointers.
 */
#include "scene/ExtendedModel.h"

#include <cmath>

#include "core/text/Parcon.h"
#include "scene/ExtModelDef.h"

EXTENDED_MODEL::EXTENDED_MODEL() { classBits |= kClassExtendedModel; }

EXTENDED_MODEL::~EXTENDED_MODEL() { EXTENDED_MODEL::Cleanup(); }

void EXTENDED_MODEL::Cleanup()
{
    MODEL::Cleanup();
    // Only a use this model holds is given back: a model that never got a variant must not
    // release a definition other models still use.
    if (holdsUse) ExtModelDefCache::Remove(definition);
    // Cleared so that the destructor, which runs Cleanup again, does not give the same use back
    // twice.
    holdsUse = false;
    definition = nullptr;
    variant = nullptr;
}

std::string EXTENDED_MODEL::GetCreateArgument() const
{
    return FormatText("%s %d", ParconQuote(definition ? definition->name : std::string()).c_str(),
                      definition ? definition->VariantIndex(variant) : -1);
}

bool EXTENDED_MODEL::ReadCreateArgument(ParconCursor& init)
{
    const char* file = init.NextString();
    const int index = init.NextInt();
    // The owner has to be set by now, since a first load takes cell size and alpha levels from it.
    definition = ExtModelDefCache::GetOrLoad(file, owner);
    if (definition) definition->SetVariant(*this, index);
    return true;
}

bool EXTENDED_MODEL::ClearsGroundPath() const { return variant && variant->clearPath; }

bool EXTENDED_MODEL::ShouldRemoveOutOfTerrain() const { return variant ? variant->removeOutOfTrn : true; }

bool EXTENDED_MODEL::AcceptGridNode(int x, int z, GridNodeList* list, bool freeFlag, bool fillFlag)
{
    if (!owner) return false;
    // Nodes lie half a cell apart, so a grid 10 cells wide has node columns 0 to 20.
    const int maxX = 2 * owner->GridWidth(), maxZ = 2 * owner->GridHeight();
    if (x < 0 || x > maxX || z < 0 || z > maxZ) return false;
    if (variant && !freeFlag) {
        // Parity tells the kinds apart: (4, 2) is main, (3, 5) is midle and (4, 5) is edge.
        const bool evenX = x % 2 == 0, evenZ = z % 2 == 0;
        const std::uint8_t kind = evenX && evenZ     ? ExtModelVariant::kPlaceMain
                                  : !evenX && !evenZ ? ExtModelVariant::kPlaceMidle
                                                     : ExtModelVariant::kPlaceEdge;
        if (!(variant->placeOnVertex & kind)) return false;
    }
    auto append = [list](int i, int j) {
        if (list) list->push_back(GridNode{static_cast<std::int16_t>(i), static_cast<std::int16_t>(j)});
    };
    if (!variant || variant->fillType == ExtModelVariant::kFillNone || !fillFlag) {
        append(x, z);
        return true;
    }
    if (variant->fillType != ExtModelVariant::kFillCircle && variant->fillType != ExtModelVariant::kFillModel)
        return false;
    const Vector3 at = owner->GridNodePosition(x, z);
    float r = 0.0f;
    if (variant->fillType == ExtModelVariant::kFillCircle) {
        // scale.x / size is the drawn partition factor: fillValue 10, scale 9 and size 12 give a
        // radius of 7.5. AddVariant keeps size above 0.
        r = variant->fillValue * scale.x / variant->size;
    } else {
        // Brings worldCorners up to date before they are read.
        GetTransform();
        for (const Vector3& corner : worldCorners) r = std::max(r, Vector3::Distance(at, corner));
    }
    const float h = owner->CellSize() / 2.0f;
    const double reach = h > 0.0f ? std::floor(static_cast<double>(r) / h) : 0.0;
    // Limited before the cast, because a double too large for int has no defined conversion.
    // Radius 7.5 with half-cells of 6 gives n = 1.
    const int n = reach > maxX + maxZ ? maxX + maxZ : static_cast<int>(std::max(reach, 0.0));
    for (int j = std::max(z - n, 0); j <= std::min(z + n, maxZ); ++j) {
        for (int i = std::max(x - n, 0); i <= std::min(x + n, maxX); ++i) {
            const Vector3 p = owner->GridNodePosition(i, j);
            if (variant->fillType == ExtModelVariant::kFillCircle) {
                const float dx = p.x - at.x, dz = p.z - at.z;
                if (std::sqrt(dx * dx + dz * dz) <= r) append(i, j);
            } else {
                // A node counts as covered when a ray from above it down through it hits the mesh.
                // A positive fillValue lowers the start, so parts of the mesh higher than that are
                // ignored.
                const float top = variant->fillValue > 0.0f ? variant->fillValue : 10000.0f;
                if (MdlMeshInstance::IntersectRay(p + Vector3(0.0f, top, 0.0f), p - Vector3(0.0f, 10000.0f, 0.0f),
                                                  nullptr, false, nullptr))
                    append(i, j);
            }
        }
    }
    return true;
}

std::unique_ptr<EXTENDED_MODEL> EXTENDED_MODEL::NewVariant()
{
    if (!definition) return nullptr;
    std::unique_ptr<EXTENDED_MODEL> n = definition->CreateModel(owner);
    if (!n) return nullptr;
    n->SetPosition(position);
    n->moveX = moveX;
    n->moveY = moveY;
    n->moveZ = moveZ;
    // The old direction is kept unless this model's variant turns at random, in which case the
    // newly drawn turn stays.
    if (!variant || !variant->changeDir) {
        n->SetDirection(direction);
        n->SetAngUp(angUp);
    }
    // The scale carries over only when the partition is a single value; with a range, the new
    // model keeps its own draw.
    if (variant && variant->partitionMin == variant->partitionMax) n->SetScale(scale);
    return n;
}
