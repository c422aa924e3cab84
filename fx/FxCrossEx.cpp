/*
 * Draws a trail as one mesh of five-vertex cross sections, a centre and four corners, linked by
 * indexed triangles. SetPosition places nodes along the way through Emit, and UpdateEffect fades
 * them and removes those whose life is over. Render writes the vertices to the shared buffer anew
 * for every draw, while the index list is kept between draws and rebuilt by SetPosition when nodes
 * were added. That list may be longer than the current nodes need, so the draw count comes from
 * the nodes.
 */
#include "fx/FxCrossEx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "fx/FxAnimFrames.h"
#include "graphics/TextureSet.h"

namespace {

constexpr float kDefaultFrameTime = 0.05f;
constexpr float kEmitSpacing = 2.0f;

std::uint32_t LerpColour(std::uint32_t a, std::uint32_t b, float t)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The bytes become floats before the subtraction, so a falling channel gives a negative
        // difference instead of an unsigned wrap: from 200 to 100 at t = 0.25 gives 175. The
        // fourth round treats alpha the same way.
        const float ca = static_cast<float>((a >> shift) & 0xFFu);
        const float cb = static_cast<float>((b >> shift) & 0xFFu);
        const auto c = static_cast<std::uint32_t>(ca + (cb - ca) * t);
        out |= (std::min(c, 255u) & 0xFFu) << shift;
    }
    return out;
}

std::uint32_t ReadColour(ParconCursor& cursor)
{
    // Reading into named values fixes the order r, g, b, a, which function arguments would leave
    // open.
    const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat(), a = cursor.NextFloat();
    return PackColor(r, g, b, a);
}

} // namespace

void FxCrossExNode::Build(const Vector3& centre, const Vector3& direction, float size)
{
    Vector3 n = direction;
    // A direction without length or with a value that is not finite would spoil all corners, so z
    // stands in for it. Summing the three parts tests them together, since an infinity or NaN in
    // one carries into the sum.
    if (!n.NormalizeSafe() || !std::isfinite(n.x + n.y + n.z)) n = Vector3(0.0f, 0.0f, 1.0f);
    Vector3 side = Vector3::Cross(Vector3(0.0f, 1.0f, 0.0f), n);
    // Along the vertical the up reference gives no side: lean it toward z.
    if (side.Length() < 1e-4f) side = Vector3::Cross(Vector3(0.0f, 1.0f, 0.1f), n);
    side.NormalizeSafe();
    // Being at right angles to both unit vectors, up needs no normalizing of its own.
    const Vector3 up = Vector3::Cross(n, side);
    // Corners 1 and 3 lie opposite each other, as do 2 and 4, and these two diagonals are the
    // widths of the crossed quads. Only positions are written, so Emit can turn an existing node
    // without losing its colours and texture coordinates.
    vertices[0].position = centre;
    vertices[1].position = centre - side * size + up * size;
    vertices[2].position = centre - side * size - up * size;
    vertices[3].position = centre + side * size - up * size;
    vertices[4].position = centre + side * size + up * size;
}

bool FxCrossExNode::Update(float dt)
{
    if (time < lifeTime) {
        time += dt;
        // The step may run past the end of the life: a life of 0.5 at time 0.55 gives 1.1, which
        // is clamped to 1 so that no channel passes its destination.
        const float t = std::clamp(time / lifeTime, 0.0f, 1.0f);
        insideColor = LerpColour(sourceInside, destInside, t);
        outsideColor = LerpColour(sourceOutside, destOutside, t);
    }
    // A node is given up in the same update that reaches its life, so UpdateEffect removes it
    // before it is drawn again.
    return time < lifeTime; // not below also takes a NaN life
}

FxCrossEx::FxCrossEx() = default;

FxCrossEx::~FxCrossEx()
{
    nodes.clear();
    // Deleting the effect cuts the sound off here, without the end sound that End plays.
    sound.Stop();
}

void FxCrossEx::Load(const std::string& file)
{
    SetFileName(file);
    frames.Adopt(nullptr);
    frameTimer = 0.0f;
    defaultFrameTime = kDefaultFrameTime;
    FxFrameReader reader;
    Parcon parcon;
    parcon.ParseWhole(file.c_str(), true);
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor cursor(list);
        if (sound.ReadKeyword(cursor)) continue;
        if (std::strcmp(key, "frameRate") == 0)
            defaultFrameTime = 1.0f / cursor.NextFloat();
        else if (std::strcmp(key, "lifeTime") == 0)
            lifeTime = cursor.NextFloat();
        else if (std::strcmp(key, "sourceColorInside") == 0)
            sourceColorInside = ReadColour(cursor);
        else if (std::strcmp(key, "destColorInside") == 0)
            destColorInside = ReadColour(cursor);
        else if (std::strcmp(key, "sourceColorOutside") == 0)
            sourceColorOutside = ReadColour(cursor);
        else if (std::strcmp(key, "destColorOutside") == 0)
            destColorOutside = ReadColour(cursor);
        else if (std::strcmp(key, "size") == 0)
            size = cursor.NextFloat();
        else if (std::strcmp(key, "step") == 0)
            step = cursor.NextFloat();
        else if (std::strcmp(key, "flyDeviation") == 0)
            flyDeviation = cursor.NextFloat();
        else if (std::strcmp(key, "fileNameMask") == 0)
            reader.ReadMask(cursor);
        else if (std::strcmp(key, "frameTime") == 0)
            reader.ReadFrameTime(cursor);
        else if (std::strcmp(key, "globalLifeTime") == 0) {
            globalLifeTime = cursor.NextFloat();
            hasGlobalLifeTime = true;
        } else if (std::strcmp(key, "bunch") == 0)
            bunch = cursor.NextInt() != 0;
    }
    // Compared after the loop, as the four colours may come in any order. When centre and corners
    // agree at both ends of the fade they agree throughout, and BuildIndices can leave the centre
    // vertex out.
    uniformColor = sourceColorOutside == sourceColorInside && destColorOutside == destColorInside;
    frames.Adopt(reader.Make(defaultFrameTime, &frameTimes));
}

void FxCrossEx::Emit(const Vector3& point, const Vector3& nodeDirection)
{
    if (nodes.size() >= kMaxNodes) nodes.pop_front(); // the buffer holds no more: drop the oldest
    FxCrossExNode node;
    node.Build(point, nodeDirection, size);
    node.sourceInside = sourceColorInside;
    node.destInside = destColorInside;
    node.sourceOutside = sourceColorOutside;
    node.destOutside = destColorOutside;
    // Set here as well, so that a node drawn before its first Update already shows its source
    // colours.
    node.insideColor = sourceColorInside;
    node.outsideColor = sourceColorOutside;
    node.lifeTime = lifeTime;
    // The centre lies at 0.5, corners 1 and 2 at 1, and corners 3 and 4 at 0, so the texture spans
    // the full width of both diagonals.
    const float us[5] = {0.5f, 1.0f, 1.0f, 0.0f, 0.0f};
    for (int k = 0; k < 5; ++k) {
        node.vertices[k].u = us[k];
        node.vertices[k].v = textureV;
    }
    // The newest node turns to face the mean of its two segments, unless it is the oldest.
    if (nodes.size() >= 2) {
        // The new node is not in the list yet, so back() is the one before it. The new node keeps
        // the direction of its own segment until the next Emit turns it in the same way.
        FxCrossExNode& last = nodes.back();
        const Vector3 c = last.vertices[0].position;
        const Vector3 before = nodes[nodes.size() - 2].vertices[0].position;
        last.Build(c, LerpDirection(c - before, point - c, 0.5f), size);
    }
    nodes.push_back(node);
}

void FxCrossEx::BuildIndices()
{
    indices.clear();
    if (nodes.size() < 2) return;
    indices.reserve((nodes.size() - 1) * IndicesPerSegment());
    // kMaxNodes x 5 vertices stay below 65536: every index fits 16 bits.
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
        // Offsets 0 to 4 name this node's vertices and 5 to 9 those of the next: for k = 2 they
        // are 10 to 14 and 15 to 19.
        const auto b = static_cast<std::uint16_t>(5 * k);
        auto add = [&](int o0, int o1, int o2) {
            indices.push_back(static_cast<std::uint16_t>(b + o0));
            indices.push_back(static_cast<std::uint16_t>(b + o1));
            indices.push_back(static_cast<std::uint16_t>(b + o2));
        };
        if (uniformColor) {
            // Two quads of two triangles each: one joins diagonal 3-1 to 8-6, the other 4-2 to
            // 9-7, which makes 12 indices.
            add(3, 1, 8), add(8, 1, 6), add(4, 2, 9), add(9, 2, 7);
        } else {
            // Each quad is split along the line from centre 0 to centre 5, so that the inside
            // colour shows in the middle and blends toward the edges. That takes 8 triangles, or
            // 24 indices.
            add(0, 1, 5), add(5, 1, 6), add(0, 2, 5), add(5, 2, 7);
            add(3, 0, 5), add(8, 3, 5), add(4, 0, 9), add(9, 0, 5);
        }
    }
}

void FxCrossEx::SetPosition(const Vector3& asked)
{
    const Vector3 travel = asked - previousPosition;
    textureV += travel.Length() * step;
    previousPosition = position;
    lastTarget = asked;
    Vector3 p = asked; // the holder's point stays as it is: other effects get it too
    // Until two nodes exist the asked point is used exactly; later ones are shifted by up to
    // flyDeviation on each axis.
    if (nodes.size() > 1 && flyDeviation != 0.0f) {
        p.x += RandomFloat(-flyDeviation, flyDeviation);
        p.y += RandomFloat(-flyDeviation, flyDeviation);
        p.z += RandomFloat(-flyDeviation, flyDeviation);
    }
    const Vector3 d = p - previousPosition;
    const float len = d.Length();
    // Without a usable length the last good direction is kept, and Emit gets that one.
    if (len > 0.0f && std::isfinite(len)) direction = d * (1.0f / len);
    const std::size_t before = nodes.size();
    if (bunch) {
        Emit(p, direction);
    } else if (len > kEmitSpacing && std::isfinite(len)) {
        // The length of u does not matter, since Build normalizes it; all nodes of this move face
        // along the move.
        const Vector3 u = d * (kEmitSpacing / len);
        // A move of 7 gives ceil(3.5) - 1 = 3 nodes, at 2, 4 and 6 units.
        const double whole = std::ceil(static_cast<double>(len) / kEmitSpacing) - 1.0;
        const auto steps = static_cast<long long>(whole);
        // Only the newest kMaxNodes of a huge move could be kept anyway.
        const long long skipped =
            steps > static_cast<long long>(kMaxNodes) ? steps - static_cast<long long>(kMaxNodes) : 0;
        const Vector3 start = previousPosition;
        for (long long k = skipped + 1; k <= steps; ++k) {
            // Each place is computed from the start, so rounding does not add up. The head stays
            // at the last node, and the rest, 1 unit of a move of 7, is part of the next call's
            // distance.
            position = start + d * static_cast<float>(static_cast<double>(k) * kEmitSpacing / len);
            Emit(position, u);
        }
    }
    // The index list depends on the node count only: rebuilt once per move, not once per node.
    if (nodes.size() != before) BuildIndices();
    // The sound follows the asked point, without the random deviation and without the lag of the
    // head.
    sound.UpdatePosition(asked);
}

// Measured from the last asked point rather than from the head, so the head keeps its distance
// behind the target.
void FxCrossEx::MoveTo(const Vector3& point) { Translate(point - lastTarget); }

void FxCrossEx::Translate(const Vector3& offset)
{
    // All three reference points shift together, so the next SetPosition does not take the jump
    // for travel and fill it with nodes. Nodes already placed stay where they are.
    previousPosition += offset;
    lastTarget += offset;
    position += offset;
}

void FxCrossEx::End()
{
    running = false;
    sound.PlayEnd(GetPosition());
}

void FxCrossEx::StepFrame(float dt)
{
    const int count = frames.Count();
    if (count <= 1) return;
    frameTimer += dt;
    // The whole trail shares one frame and one timer. As the timer restarts at 0, a call advances
    // one frame at most, from the last back to the first.
    const float showFor = static_cast<std::size_t>(frame) < frameTimes.size()
                              ? frameTimes[static_cast<std::size_t>(frame)]
                              : defaultFrameTime;
    if (showFor <= frameTimer) {
        frameTimer = 0.0f;
        frame = frame + 1 < count ? frame + 1 : 0;
    }
}

bool FxCrossEx::UpdateEffect()
{
    const float dt = static_cast<float>(actFrameTime);
    if (hasGlobalLifeTime) globalLifeTime -= dt;
    // Nodes may still be left when the effect ends here; they go on fading. End clears running, so
    // the second check below does not play the end sound again.
    if (running && (!hasGlobalLifeTime || globalLifeTime < 0.0f)) End();
    // Removing from the front keeps the index list's first segments valid for the smaller count.
    std::erase_if(nodes, [dt](FxCrossExNode& n) { return !n.Update(dt); });
    StepFrame(dt);
    // Still running at this point means that the global life is counting; an update that finds no
    // nodes ends the effect all the same.
    if (nodes.empty() && running) End();
    return !nodes.empty();
}

void FxCrossEx::Start(const Vector3& where, const Vector3& /*dir*/, Location* loc)
{
    Fx::Start(where, Vector3(), loc);
    previousPosition = position;
    // lastTarget is set too, as the next MoveTo measures its offset from it.
    position = lastTarget = where;
    sound.Start(position);
    running = true;
}

bool FxCrossEx::Restore(const FxState& state, Location* /*loc*/)
{
    lastTarget = position = state.position;
    // With the points equal, the first move after a restore starts from the restored place.
    previousPosition = position;
    sound.Start(position);
    running = true;
    // The time already played comes off the trail's countdown: 10 seconds with 4 elapsed leave 6.
    if (hasGlobalLifeTime) globalLifeTime -= state.elapsed;
    return true;
}

void FxCrossEx::Render(int pass, std::uint32_t /*tint*/)
{
    RDevice* d = renderDevice;
    if ((pass != 1 && pass != 2) || !d) return;
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    // One node makes no segment, and without the shared buffer there is nowhere to write the
    // vertices.
    if (nodes.size() < 2 || !primVertexBuffer) return;
    if (frames)
        frames->Bind(frame);
    else
        d->SetTexture(0, 0);
    // The vertices are in world coordinates.
    d->SetWorld(Matrix43());
    const auto vertexCount = static_cast<std::uint32_t>(nodes.size() * 5);
    std::uint32_t first = 0;
    // The lock reports in first where these vertices begin in the shared buffer. The draw call
    // gets that start, so the indices can go on counting from 0.
    auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, vertexCount));
    if (!v) return;
    for (const FxCrossExNode& n : nodes)
        for (int k = 0; k < 5; ++k) {
            const FxCrossExVertex& x = n.vertices[k];
            *v++ = PrimVertex{
                x.position.x, x.position.y, x.position.z, 0.0f, 0.0f, 1.0f, k == 0 ? n.insideColor : n.outsideColor,
                x.u,          x.v};
        }
    d->UnlockVertexBuffer(primVertexBuffer);
    // After UpdateEffect has taken 3 of 10 nodes the list still describes 9 segments, but only the
    // first 6 are drawn. The minimum below keeps the draw from reading past the end of the list.
    const auto indexCount = static_cast<std::uint32_t>((nodes.size() - 1) * IndicesPerSegment());
    d->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first, vertexCount, indices.data(),
                              std::min(indexCount, static_cast<std::uint32_t>(indices.size())));
}

void FxCrossEx::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* source = dynamic_cast<const FxCrossEx*>(&other);
    if (!source) return;
    // Only the definition is taken over, along with the current direction: nodes, indices,
    // positions and the running flag stay those of the target, so a fresh clone has no trail until
    // it is moved.
    direction = source->direction;
    frames = source->frames;
    frameTimes = source->frameTimes;
    defaultFrameTime = source->defaultFrameTime;
    size = source->size;
    sourceColorInside = source->sourceColorInside;
    destColorInside = source->destColorInside;
    sourceColorOutside = source->sourceColorOutside;
    destColorOutside = source->destColorOutside;
    lifeTime = source->lifeTime;
    step = source->step;
    flyDeviation = source->flyDeviation;
    sound.CopyFrom(source->sound);
    uniformColor = source->uniformColor;
    globalLifeTime = source->globalLifeTime;
    hasGlobalLifeTime = source->hasGlobalLifeTime;
    bunch = source->bunch;
}

std::unique_ptr<Fx> MakeFxCrossEx() { return std::make_unique<FxCrossEx>(); }
