// The item in the location: dropping onto a free cell, the fall, the name label and the highlight.
#include <algorithm>
#include <cmath>
#include <vector>

#include "actors/Item.h"
#include "actors/ItemDropSpot.h"
#include "actors/ItemPrices.h"
#include "core/base/Keyboard.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Random.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "models/Cal3DModel.h"
#include "objects/ObjectRegistry.h"
#include "rendev/RDevice.h"

namespace {

constexpr float kSoundReach = 500.0f;
// The size of the names shown over the items while alt is held, against the main font's own: the
// size of the tooltips' letters, which the player reads beside them (at half size the names are
// a few pixels high, hard to read and harder to aim a click at).
constexpr float kLabelTextScale = 0.75f;

ObjectRegistry* RegistryOf(Location* location)
{
    return location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
}

} // namespace

bool Item::FindDropSpot(Vector3& spot, int rings, const Vector3* from) const
{
    Location* location = GetLocation();
    if (!location) return false;
    return FindFreeDropCell(*location, spot, rings, from, this);
}

bool Item::Drop(const Vector3& at, float height, int rings, const Vector3* from)
{
    // An item that lies nowhere goes to the active location; with none there is nowhere to drop,
    // and the item stays where it is (its holder keeps it).
    Location* location = GetLocation() ? GetLocation() : ActiveLocation();
    ObjectRegistry* target = RegistryOf(location);
    if (!target) return false;
    if (holder) holder->LetGoOfItem(*this);
    holder = nullptr;
    holderId = -1;
    // A holder that owned the item has handed it to its location's registry. An item in none
    // belongs to the caller: see the static Drop.
    if (!registry) return false;

    Vector3 spot = at;
    FindDropSpot(spot, rings, from);
    if (hideMissileOnGround) HideAttached("missile");
    if (hasDropAnim) {
        SetPosition(spot);
        hasDropAnim = PlayAnimation("drop", 0.0f, 1.0f, 1.0f, 0, 0, -1, -1);
    }
    bool thrown = false;
    if (!hasDropAnim) {
        // Rises a little from 0.8 of the height and lands on the spot.
        const float h = height * 0.8f;
        SetPosition(Vector3(spot.x, spot.y + h, spot.z));
        thrown = ThrowVertical(0.3f * h, 300.0f, -h);
        dropSpinSpeed = RandomFloat(400.0f, 600.0f);
        PlayAnimation("ground", 0.0f, 1.0f, 1.0f, 0, 0, -1, -1);
    }
    dropState = 1;
    if (dropThrowSnd) {
        StopFallSound();
        const std::int32_t sound = PlaySound(dropThrowSnd->c_str(), true, kSoundReach, 1.0f, true, 0);
        throwSoundId = sound != 0 ? sound : -1;
    }
    // A throw with no height is no flight: the item lands at once.
    if (!hasDropAnim && !thrown) {
        SetPosition(spot);
        OnFlightEnd();
    }
    return true;
}

bool Item::Drop(std::unique_ptr<Item>& item, const Vector3& at, float height, int rings, const Vector3* from)
{
    if (!item) return false;
    Item* self = item.get();
    Location* location = self->GetLocation() ? self->GetLocation() : ActiveLocation();
    ObjectRegistry* target = RegistryOf(location);
    if (!target) return false;
    if (self->holder) {
        // The caller owns the item: the holder only lets go of it.
        self->holder->LetGoOfItem(*self);
        self->SetHolder(nullptr, -1);
    }
    if (!self->registry) target->Add(std::unique_ptr<GameObject>(item.release()));
    item.release();
    return self->Drop(at, height, rings, from);
}

bool DropItemObject(std::unique_ptr<GameObject>& object, const Vector3& position, float height, int mode,
                    const Vector3* toward)
{
    auto* item = dynamic_cast<Item*>(object.get());
    if (!item) return false;
    std::unique_ptr<Item> owned(item);
    object.release();
    const bool dropped = Item::Drop(owned, position, height > 0.0f ? height : 50.0f, mode == 2 ? 2 : 1, toward);
    if (owned) object.reset(owned.release());
    return dropped;
}

void Item::FillView(Object3DView& view)
{
    Object3D::FillView(view);
    if (holder || dropState != 0 || !view.pickable || view.pick.radius <= 0.0f) return;
    const float ground = Position().y;
    // The top of the box's cylinder, however the item lies (its axis may lie along the ground).
    const float upright = std::min(std::fabs(view.pick.axis.y), 1.0f);
    const float reach = 0.5f * view.pick.height * upright + view.pick.radius * std::sqrt(1.0f - upright * upright);
    const float top = std::max(view.pick.centre.y + reach, ground + kPickHeight);
    view.pick.centre = Vector3(view.pick.centre.x, 0.5f * (ground + top), view.pick.centre.z);
    view.pick.axis = Vector3(0.0f, 1.0f, 0.0f);
    view.pick.height = top - ground;
    view.pick.radius = std::max(view.pick.radius, kPickRadius);
}

void Item::StopFallSound()
{
    if (throwSoundId != -1) StopSound(throwSoundId);
    throwSoundId = -1;
}

bool Item::OnFlightStep()
{
    const bool going = Object3D::OnFlightStep();
    if (dropState != 1) return going;
    // The sound moves with the item by itself (Object3D's sounds follow it).
    TurnBy(dropSpinSpeed * static_cast<float>(actFrameTime));
    return true;
}

bool Item::OnFlightEnd()
{
    if (flying) Object3D::OnFlightEnd();
    if (dropState == 1) {
        dropState = 0;
        StopFallSound();
        if (dropGroundSnd) PlaySound(dropGroundSnd->c_str(), false, kSoundReach, 1.0f, true, 0);
    }
    return true;
}

void Item::OnRemovedFromLocation()
{
    Object3D::OnRemovedFromLocation();
    StopFallSound();
}

void Item::Update()
{
    Object3D::Update();
    if (remove) return;
    // A drop by animation ends when the model no longer plays it.
    if (dropState == 1 && hasDropAnim && !flying && (!model || !model->IsAnimating(0))) {
        OnFlightEnd();
        PlayAnimation("ground", 0.0f, 10.0f, 1.0f, 0, 0, -1, -1);
    }
    UpdateLabel();
    UpdateBounds();
}

void Item::UpdateLabel()
{
    labelRect[2] = 0;
    const char* name = VisibleName();
    if (!inView || editorEnabled || !keyboard.IsDown(Keyboard::kAlt) || !name || !*name) return;
    const BitmapFont* font = engineMainFont;
    if (!font) return;
    const float w = font->TextWidth(-1.0f, name) * kLabelTextScale + 7.0f;
    const float h = font->Height() * kLabelTextScale + 3.0f;
    const float left = std::trunc(screenPoint.x - 3.0f - w / 2.0f);
    const float bottom = std::trunc(screenPoint.y + 3.0f + h);
    labelRect[0] = ClampToInt32(left);
    labelRect[3] = ClampToInt32(bottom);
    labelRect[2] = ClampToInt32(left + w);
    labelRect[1] = ClampToInt32(bottom - h);
}

std::string Item::NameWithQuantity() const
{
    const char* name = VisibleName();
    if (!name || !*name) return std::string();
    std::string text = name;
    if (quantity > 1) text += " (" + std::to_string(quantity) + ")";
    return text;
}

void Item::RenderOverlay()
{
    const char* name = VisibleName();
    if (labelRect[2] == 0 || !name || !*name || !engineMainFont) return;
    if (renderDevice) renderDevice->SetTexture(0, 0);
    // The label the location's mouse control found under the cursor is drawn in the hover colours.
    const Location* location = GetLocation();
    const bool hover = location && location->editorState.itemUnderCursor == this;
    const float width = static_cast<float>(labelRect[2] - labelRect[0] + 1);
    const float height = static_cast<float>(labelRect[3] - labelRect[1] + 1);
    const float left = static_cast<float>(labelRect[0]);
    const float bottom = static_cast<float>(labelRect[3]);
    DrawPrimRect(Vector3(left, bottom - height, 0.0f), width, height, hover ? 0x880022AAu : 0x33002299u);
    // The name is the player's text, never a format.
    DrawTextf(engineMainFont, Vector3(left + 4.0f, bottom + 2.0f - height, 0.0f), kLabelTextScale, kLabelTextScale,
              -1.0f, hover ? 0x88000000u : 0x66000000u, "%s", name);
    DrawTextf(engineMainFont, Vector3(left + 3.0f, bottom + 3.0f - height, 0.0f), kLabelTextScale, kLabelTextScale,
              -1.0f, hover ? 0xDDFFEECCu : 0x88EEDD99u, "%s", name);
}

void Item::DrawModel(int pass, std::uint32_t tint)
{
    // The object the location picked under the cursor is drawn highlighted.
    Location* location = GetLocation();
    if (tint == 0 && location && location->lists.pickedObject3D == this) tint = 0xFFFFFFFFu;
    Object3D::DrawModel(pass, tint);
}
