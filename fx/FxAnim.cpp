/*
 * Loads, advances and draws a textured sprite. Load turns the definition into settings, a shared
 * frame set, one time per frame and a local bounding box; Start or Restore then sets it running.
 * UpdateEffect moves the clocks, size, colours and frame, and Render draws the result in one of
 * four shapes. The world matrix is cached behind transformValid_, so code that changes position,
 * direction, up or scale must clear that flag. Load and DrawQuad test the shape flags in the same
 * order, which keeps box and picture on the same shape.
 */
#include "fx/FxAnim.h"

#include <algorithm>
#include <cstring>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "fx/FxAnimFrames.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"
#include "rendev/RDevice.h"

namespace {

// The components are read in separate declarators because those run left to right, while the order
// of calls inside an argument list is unspecified and could swap channels.
std::uint32_t ReadColour(ParconCursor& c)
{
    const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
    return PackColor(r, g, b, a);
}

// Each 8-bit channel moved the fraction f of the way toward transparent white, truncated.
std::uint32_t FadeToWhite(std::uint32_t colour, float f)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float c = static_cast<float>((colour >> shift) & 0xFF);
        // The top byte is alpha and falls to 0 while the colour bytes rise to 255. At f 0.5 a
        // colour byte of 100 becomes 177 (177.5 truncated) and an alpha of 200 becomes 100.
        const float target = shift == 24 ? 0.0f : 255.0f;
        const float x = c + (target - c) * f;
        const auto v = x == x ? static_cast<std::uint32_t>(std::clamp(x, 0.0f, 255.0f)) : 0u; // NaN: 0
        out |= v << shift;
    }
    return out;
}

// A size as the whole number it is kept in: NaN gives 0, and values beyond any sprite are held
// at +-1e6 (a float out of the int range has no conversion).
int ToSize(float v)
{
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f));
}

} // namespace

FxAnim::FxAnim() = default;

FxAnim::~FxAnim() { sound.Stop(); }

int FxAnim::FrameCount() const { return frames_.Count(); }

// Takes over the definition but not the progress: animTime, frame, the timers, angle, scroll
// offsets and running keep the target's values. colors and globalLifeTime change while an effect
// runs, so a copy of a running sprite gets them as they are at that moment, not as the file gave
// them.
void FxAnim::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* s = dynamic_cast<const FxAnim*>(&other);
    if (!s || s == this) return;
    frames_ = s->frames_;
    frameTimes = s->frameTimes;
    lifeTime = s->lifeTime;
    scale = s->scale;
    direction = s->direction;
    position = s->position;
    up = s->up;
    boxMin = s->boxMin;
    boxMax = s->boxMax;
    transparent = s->transparent;
    width = s->width;
    height = s->height;
    sourceSize = s->sourceSize;
    destSize = s->destSize;
    quadHalfWidth = s->quadHalfWidth;
    quadHeight = s->quadHeight;
    randomanim = s->randomanim;
    moveDown = s->moveDown;
    moveSide = s->moveSide;
    defaultFrameTime = s->defaultFrameTime;
    rotate = s->rotate;
    alwaysUpdate = s->alwaysUpdate;
    billboard = s->billboard;
    twosided = s->twosided;
    colors = s->colors;
    flat = s->flat;
    blink = s->blink;
    sequenced = s->sequenced;
    verticalBillboard = s->verticalBillboard;
    sequencedAnim = s->sequencedAnim;
    globalLifeTime = s->globalLifeTime;
    hasGlobalLifeTime = s->hasGlobalLifeTime;
    dontChangePos = s->dontChangePos;
    alphaBlendable = s->alphaBlendable;
    sound.CopyFrom(s->sound);
    // Position, direction, up and scale have just been replaced, so the cached matrix no longer
    // matches them.
    transformValid_ = false;
}

void FxAnim::Load(const std::string& name)
{
    SetFileName(name);
    // A reload gets a fresh set instead of refilling the old one, because clones may still share
    // the old one. Adopt takes over the new set's reference and drops this sprite's hold on the
    // previous set.
    frames_.Adopt(new TextureSet());
    frameTimes.clear();
    frameTimer = 0.0f;
    // The colour keywords apply in file order: "color" overwrites all four corners, so a single
    // corner's colour must come after it to last.
    colors.fill(PackColor(1, 1, 1, 1));
    // This stands unless frameRate replaces it with its reciprocal; a frameRate of 25 gives 0.04
    // seconds.
    defaultFrameTime = 0.05f;
    Parcon parcon;
    parcon.ParseWhole(name.c_str(), true);
    std::vector<std::string> names;
    const ParconNode* root = parcon.Root();
    // Element 0 is passed over, and so are elements that are not lists or have no name.
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list->IsList() ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor c(list);
        // The sound sees each keyword first, and one it accepts does not reach the chain below.
        if (sound.ReadKeyword(c)) continue;
        const std::string k = key;
        if (k == "width")
            width = c.NextInt();
        else if (k == "height")
            height = c.NextInt();
        else if (k == "lifeTime")
            lifeTime = c.NextFloat();
        else if (k == "frameRate")
            defaultFrameTime = 1.0f / c.NextFloat();
        else if (k == "moveDown")
            moveDown = c.NextFloat();
        else if (k == "moveSide")
            moveSide = c.NextFloat();
        else if (k == "sourceSize")
            sourceSize = c.NextFloat();
        else if (k == "destSize")
            destSize = c.NextFloat();
        else if (k == "transparent")
            transparent = c.NextInt() != 0;
        else if (k == "randomanim")
            randomanim = c.NextInt() != 0;
        else if (k == "alwaysUpdate")
            alwaysUpdate = c.NextInt() != 0;
        else if (k == "billboard")
            billboard = c.NextInt() != 0;
        else if (k == "rotate")
            rotate = c.NextFloat();
        else if (k == "twosided")
            twosided = c.NextInt() != 0;
        else if (k == "blink")
            blink = c.NextInt();
        else if (k == "sequenced")
            sequenced = c.NextInt() != 0;
        else if (k == "verticalBillboard")
            verticalBillboard = c.NextInt() != 0;
        else if (k == "sequencedAnim")
            sequencedAnim = c.NextInt() != 0;
        else if (k == "flat")
            flat = c.NextInt() != 0;
        else if (k == "globalLifeTime") {
            // The flag makes UpdateEffect count this value down and hold the sprite past lifeTime
            // while it lasts. A later "immortal" overwrites the value, and a later globalLifeTime
            // overwrites that in turn.
            globalLifeTime = c.NextFloat();
            hasGlobalLifeTime = true;
        } else if (k == "dontChangePos")
            dontChangePos = c.NextInt() != 0;
        else if (k == "immortal")
            MakeImmortal();
        else if (k == "color")
            colors.fill(ReadColour(c));
        else if (k == "colorLeftTop")
            colors[0] = ReadColour(c);
        else if (k == "colorRightTop")
            colors[1] = ReadColour(c);
        else if (k == "colorRightBottom")
            colors[2] = ReadColour(c);
        else if (k == "colorLeftBottom")
            colors[3] = ReadColour(c);
        else if (k == "alphaBlendable")
            alphaBlendable = c.NextFloat();
        else if (k == "fileNameMask") {
            std::string error;
            // A refused mask is only logged; names from earlier masks stay and loading goes on.
            if (!ReadFrameMask(*list, &names, &error)) traceLog->Printf("%s: %s\n", name.c_str(), error.c_str());
            // Makes a slot per name, with 0 meaning that no time was given. A frameTime line can
            // only fill slots that exist, so one placed before its mask is dropped.
            frameTimes.resize(names.size(), 0.0f);
        } else if (k == "frameTime") {
            const int index = c.NextInt();
            const float seconds = c.NextFloat();
            if (index >= 0 && static_cast<std::size_t>(index) < frameTimes.size())
                frameTimes[static_cast<std::size_t>(index)] = seconds;
        } else if (k == "moveWithModel")
            moveWithModel = c.NextInt() != 0;
    }
    std::string text;
    for (const std::string& n : names) text += n + ";";
    frames_->Load(text.c_str());
    // One time per texture the set holds (names the set merges or drops leave no time behind).
    frameTimes.resize(static_cast<std::size_t>(frames_->Count()), 0.0f);
    // Defaults go in after the whole file is read, so frameRate works wherever it stands. A
    // frameTime of 0 also ends up as the default.
    for (float& t : frameTimes)
        if (t == 0.0f) t = defaultFrameTime;
    if (!names.empty()) LoadPendingRegistryTextures();

    // The halves are integer divisions: a width of 5 gives a box from -2 to 2 and a quadHalfWidth
    // of 2. The flat shape uses the full width on each side instead, and a box 4 thick.
    const int w = width, h = height;
    if (verticalBillboard) {
        boxMin = Vector3(static_cast<float>(-(w / 2)), static_cast<float>(-(w / 2)), 0.0f);
        boxMax = Vector3(static_cast<float>(w / 2), static_cast<float>(w / 2), static_cast<float>(h));
    } else if (billboard) {
        boxMin = Vector3(static_cast<float>(-(w / 2)), static_cast<float>(-(w / 2)), static_cast<float>(-(h / 2)));
        boxMax = Vector3(static_cast<float>(w / 2), static_cast<float>(w / 2), static_cast<float>(h / 2));
    } else if (flat) {
        boxMin = Vector3(static_cast<float>(-w), static_cast<float>(-w), 0.0f);
        boxMax = Vector3(static_cast<float>(w), static_cast<float>(w), 4.0f);
    } else {
        boxMin = Vector3(static_cast<float>(-(w / 2)), 0.0f, 0.0f);
        boxMax = Vector3(static_cast<float>(w / 2), 0.0f, static_cast<float>(h));
    }
    position = Vector3();
    direction = Vector3(0, 0, 1);
    up = Vector3(0, 1, 0);
    quadHalfWidth = static_cast<float>(w / 2);
    quadHeight = static_cast<float>(h);
    transformValid_ = false;
}

// Builds orientation times local matrix. The local part turns the sprite's x-z plane upright: x
// runs along the side axis s, z along u, and y against the direction. With the default axes and
// scale and the position at the origin, local (2, 0, 10) lands at (2, 10, 0). The result is kept
// until transformValid_ is cleared, so a direct write to scale or up goes unnoticed while the flag
// is set.
const Matrix43& FxAnim::GetTransform()
{
    if (transformValid_) return worldTransform_;
    Matrix43 local;
    local.SetIdentity();
    local.R[0][0] = scale.x;
    local.R[1][1] = 0.0f;
    local.R[2][2] = 0.0f;
    local.R[1][2] = scale.y;
    local.R[2][1] = -scale.z;
    // A zero direction, or one along up, has no side: face +z, and stand on +y, instead.
    Vector3 d = direction;
    if (!d.NormalizeSafe()) d = Vector3(0, 0, 1);
    Vector3 s = Vector3::Cross(up, d);
    if (!s.NormalizeSafe()) {
        s = Vector3::Cross(Vector3(0, 1, 0), d);
        // A vertical direction is parallel to +y as well, so the side becomes +x. For d = (0, 1,
        // 0) that gives u = (0, 0, -1), and the quad lies level.
        if (!s.NormalizeSafe()) s = Vector3(1, 0, 0);
    }
    const Vector3 u = Vector3::Cross(d, s);
    Matrix43 orient;
    for (int j = 0; j < 3; ++j) {
        orient.R[j][0] = s[j];
        orient.R[j][1] = u[j];
        orient.R[j][2] = d[j];
    }
    orient.t = position;
    Matrix43::Multiply(worldTransform_, orient, local);
    transformValid_ = true;
    return worldTransform_;
}

bool FxAnim::TestVisible()
{
    RDevice* d = renderDevice;
    if (!d) return false;
    // The box is in local coordinates, so the sprite's world must be set before it is tested.
    d->SetWorld(GetTransform());
    const float mn[3] = {boxMin.x, boxMin.y, boxMin.z}, mx[3] = {boxMax.x, boxMax.y, boxMax.z};
    const std::int32_t r = d->TestBox(mn, mx, nullptr);
    // The rectangle is refreshed only when the test succeeds; otherwise it keeps its last value.
    if (r != 0) GetBoxScreenRect(boxMin, boxMax, &screenRect);
    return r != 0;
}

// Runs in two phases: animation until animTime reaches lifeTime, then an unchanged hold while
// globalLifeTime is not negative. The update that crosses lifeTime still returns true and plays
// the end sound; the next one ends or holds. With lifeTime 1 and steps of 0.4, animTime goes 0.4,
// 0.8, 1.2, and the fourth update reports the end if there is no hold.
bool FxAnim::UpdateEffect()
{
    const float dt = static_cast<float>(actFrameTime);
    // Counts during the animation too, so lifeTime 1 with globalLifeTime 3 leaves about 2 seconds
    // of hold. A shorter globalLifeTime does not cut the animation short.
    if (hasGlobalLifeTime) globalLifeTime -= dt;
    if (animTime >= lifeTime) {
        if (hasGlobalLifeTime && globalLifeTime >= 0.0f) return true;
        running = false;
        return false;
    }
    animTime += dt;
    if (destSize != 0.0f) {
        // animTime starts at 0, so a zero lifeTime has already returned above and is not divided
        // by. The last step can pass 1 slightly, taking the size a little beyond destSize.
        const float t = animTime / lifeTime;
        height = ToSize(sourceSize + (destSize - sourceSize) * t);
        width = height;
    }
    if (alphaBlendable != 0.0f) {
        const float f = std::clamp(animTime / lifeTime * alphaBlendable, 0.0f, 1.0f);
        // The fade is written back, so each update works on already faded colours. An alpha of 200
        // becomes 100 at f 0.5, then 25 at f 0.75.
        for (std::uint32_t& c : colors) c = FadeToWhite(c, f);
    }
    Animate(dt);
    if (animTime >= lifeTime) sound.PlayEnd(GetPosition());
    return true;
}

// Advances at most one frame per update, and frameTimer restarts at 0 without keeping the excess.
// With a frame time of 0.05 and steps of 0.02, the frame changes on the third update. frameTimes
// holds one entry per texture, so frame must stay below the count.
void FxAnim::Animate(float dt)
{
    const int count = FrameCount();
    if (count > 1 && !sequencedAnim) {
        frameTimer += dt;
        if (frameTimes[static_cast<std::size_t>(frame)] <= frameTimer) {
            frameTimer = 0.0f;
            frame = randomanim ? RandomInt(0, count - 1) : (frame + 1) % count;
        }
    }
    if (blink != 0 && sequenced) {
        // The counter climbs to 101, which Render treats as hidden, and the next update restarts
        // it from a random value. Without "sequenced" it does not move.
        if (blinkCounter <= 100.0f)
            blinkCounter += 1.0f;
        else
            blinkCounter = static_cast<float>(RandomInt(0, 80));
    }
    if (rotate != 0.0f) angle += rotate * dt;
    if (moveSide != 0.0f) uOffset += moveSide * dt;
    if (moveDown != 0.0f) vOffset += moveDown * dt;
}

void FxAnim::SetPosition(const Vector3& point)
{
    // With dontChangePos the sprite stays put, yet the sound below still follows the point given.
    if (!dontChangePos) position = point;
    transformValid_ = false;
    sound.UpdatePosition(point);
    // These frames advance per call, not by time, so Translate and MoveTo step them too. The count
    // test avoids a remainder by zero.
    if (sequencedAnim) {
        const int count = FrameCount();
        frame = count > 0 ? (frame + 1) % count : 0;
    }
}

void FxAnim::SetDirection(const Vector3& vector)
{
    direction = vector;
    transformValid_ = false;
}

// Writes the position directly, so dontChangePos does not block the first placement and no
// sequencedAnim frame is used up. The direction argument is not stored; the sprite keeps its
// current one. animTime is not reset, so a sprite whose lifeTime has run out does not replay.
void FxAnim::Start(const Vector3& p, const Vector3& d, Location* where)
{
    Fx::Start(p, d, where);
    sound.Start(p);
    position = p;
    transformValid_ = false;
    running = true;
}

bool FxAnim::Restore(const FxState& state, Location* where)
{
    location = where;
    position = state.position;
    transformValid_ = false;
    sound.Start(position);
    running = true;
    // Both clocks skip the time already played: lifeTime 2 with 1.5 elapsed leaves 0.5 seconds.
    // Frame, turn and scroll are not moved forward.
    if (hasGlobalLifeTime) globalLifeTime -= state.elapsed;
    animTime += state.elapsed;
    return true;
}

// Only cancels the hold: a sprite still animating plays on to lifeTime, and one already holding
// ends at its next update.
bool FxAnim::Stop()
{
    hasGlobalLifeTime = true;
    globalLifeTime = -1.0f;
    return true;
}

void FxAnim::Render(int pass, std::uint32_t tint)
{
    std::uint32_t cornerColours[4];
    // A tint of 0 means the sprite's own corner colours; another value replaces all four.
    for (int i = 0; i < 4; ++i) cornerColours[i] = tint != 0 ? tint : colors[static_cast<std::size_t>(i)];
    RDevice* d = renderDevice;
    if (pass != 1 || !d) return;
    if (twosided) {
        // renderStateWord mirrors the device's cull mode so that it is set only on a change. Bit
        // and state must be changed together, or later draws cull wrongly.
        if ((renderStateWord & kStateTwoSided) == 0) {
            d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            renderStateWord |= kStateTwoSided;
        }
    } else if (renderStateWord & kStateTwoSided) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
        renderStateWord &= ~kStateTwoSided;
    }
    // A larger blink hides the sprite more often: at 30 it is drawn only on a roll above 30. The
    // roll is made anew at each call that gets here.
    if (blink != 0 && !(RandomInt(0, 100) > blink && blinkCounter <= 100.0f)) return;
    DrawQuad(cornerColours);
}

void FxAnim::DrawQuad(const std::uint32_t colours[4])
{
    RDevice* d = renderDevice;
    // Without frames nothing is left bound from whatever was drawn before.
    if (FrameCount() > 0)
        frames_->Bind(frame);
    else
        d->SetTexture(0, 0);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (verticalBillboard) {
        // The corners are built from the world position, so the sprite's own matrix must not apply
        // a second time.
        d->SetWorld(Matrix43());
        DrawPrimStandingQuadColors(position, w, h, colours);
        d->SetWorld(GetTransform());
    } else if (billboard) {
        // Only the left top colour is used for this shape.
        DrawSpriteBillboard(position, w, h, angle, colours[0]);
    } else if (flat) {
        // Half extents, not full ones: width 10 at scale 1 reaches from -10 to 10 around the
        // position. scale.y stretches the z side.
        const float ex = w * scale.x, ez = h * scale.y;
        const Vector3& p = position;
        const Vector3 q[4] = {Vector3(p.x - ex, p.y, p.z - ez), Vector3(p.x - ex, p.y, p.z + ez),
                              Vector3(p.x + ex, p.y, p.z + ez), Vector3(p.x + ex, p.y, p.z - ez)};
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        d->SetWorld(Matrix43());
        DrawPrimQuad(q, colours, uv);
    } else {
        DrawPlainQuad(colours);
    }
}

void FxAnim::DrawPlainQuad(const std::uint32_t colours[4])
{
    // The corners go out in world space under the identity world: every plain sprite of a frame
    // then draws under the same transform, so the device gathers the consecutive ones that share
    // a texture and states into one draw, where a world per sprite made each its own draw.
    RDevice* d = renderDevice;
    const Matrix43& m = GetTransform();
    if (!primVertexBuffer) {
        // The early exits set the sprite's world too, so the state left behind is the same whether
        // or not the quad was drawn.
        d->SetWorld(m);
        return;
    }
    std::uint32_t first = 0;
    auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, 4));
    if (!v) { // nothing locked: nothing to unlock or draw
        d->SetWorld(m);
        return;
    }
    // The normal as the device would transform it (inverse transpose), so lit sprites shade alike.
    Matrix33 inverse;
    // A matrix without an inverse, such as one with a zero scale, leaves the normal at this value.
    Vector3 normal(0, 0, 1);
    if (Matrix33::Inverse(m.R, inverse)) Matrix33::Transform(Matrix33::Transpose(inverse), normal, Vector3(0, 0, 1));
    const float hw = quadHalfWidth, qh = quadHeight, u = uOffset, vv = vOffset;
    const auto corner = [&](float x, float z, std::uint32_t c, float tu, float tv) {
        const Vector3 p = m.Apply(Vector3(x, 0, z));
        return PrimVertex{p.x, p.y, p.z, normal.x, normal.y, normal.z, c, tu, tv};
    };
    // The strip order is left bottom, left top, right bottom, right top, so the two triangles
    // share the diagonal. colours is stored as left top, right top, right bottom, left bottom,
    // hence the indices 3, 0, 2, 1.
    v[0] = corner(-hw, 0, colours[3], u + 0.99f, vv + 0.99f);
    v[1] = corner(-hw, qh, colours[0], u + 0.99f, vv + 0.01f);
    v[2] = corner(hw, 0, colours[2], u + 0.01f, vv + 0.99f);
    v[3] = corner(hw, qh, colours[1], u + 0.01f, vv + 0.01f);
    d->UnlockVertexBuffer(primVertexBuffer);
    d->SetWorld(Matrix43());
    d->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, primVertexBuffer, first, 4);
    // The sprite's own transform stays set, as before; the device applies it only at a draw that
    // still has it, so the next sprite's identity costs nothing.
    d->SetWorld(m);
}

void FxAnim::RenderBounds()
{
    RDevice* d = renderDevice;
    if (!d) return;
    d->SetWorld(GetTransform());
    // Unbinds the texture so that the white box does not pick up the last one bound.
    d->SetTexture(0, 0);
    DrawPrimBox(boxMin, boxMax, 0xFFFFFFFFu);
}
