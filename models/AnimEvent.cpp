/*
 * Turns one parsed event list into an AnimEvent with the payload its keyword calls for.
 * ReadAnimEvent takes the optional key and the time, then passes the same cursor to ReadPayload,
 * which reads the remaining arguments in their fixed order, so reads must not be reordered. The
 * two effect payloads each hold one reference in the effect cache from a successful Load until
 * Free, which their destructors also call.
 */
#include "models/AnimEvent.h"

#include <cstring>

#include "core/engine/EffectsPort.h"
#include "core/engine/GameFlowPort.h"
#include "core/text/Parcon.h"
#include "core/text/TextNumber.h"

// "ab" gives 0x6261. Text beyond four characters is ignored, so "walk1" and "walk2" share one
// code. The cast to unsigned char keeps characters above 127 from spreading sign bits over the
// higher bytes.
std::uint32_t PackCode(const char* text)
{
    std::uint32_t code = 0;
    if (!text) return 0;
    for (int i = 0; i < 4 && text[i]; ++i)
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return code;
}

// ---------------------------------------------------------------- effect payloads

bool AnimEventFx::Load(const char* file, const char* text)
{
    // The new reference is taken before the old one is given up. A failed load thus leaves the
    // payload intact, and reloading the same file does not let go of it in between.
    if (!file || !ports::Effects().AcquireEffect(file)) return false;
    Free();
    hasFile_ = true;
    file_ = file;
    text_ = text ? text : "";
    return true;
}

void AnimEventFx::Free()
{
    // The release needs the name, so it comes before the clearing. hasFile_ records that a
    // reference is held, which makes a second Free do nothing.
    if (hasFile_) ports::Effects().ReleaseEffect(file_.c_str());
    hasFile_ = false;
    file_.clear();
    text_.clear();
}

bool AnimEventFxValue::Load(const char* file, const char* bone, float height)
{
    if (!file || !ports::Effects().AcquireEffect(file)) return false;
    Free();
    hasFile_ = true;
    file_ = file;
    // Kept apart from the name, so that a missing bone differs from an empty bone name.
    hasBone_ = bone != nullptr;
    bone_ = bone ? bone : "";
    height_ = height;
    return true;
}

void AnimEventFxValue::Free()
{
    if (hasFile_) ports::Effects().ReleaseEffect(file_.c_str());
    hasFile_ = false;
    hasBone_ = false;
    file_.clear();
    bone_.clear();
    height_ = 0.0f;
}

// Neither the bone nor the height is applied here; the caller has to work them into the position
// it passes.
std::uintptr_t AnimEventFxValue::Spawn(const Vector3& position, const Vector3& direction) const
{
    if (!hasFile_) return 0;
    return ports::Effects().SpawnEffect(file_.c_str(), position, direction, ports::GameFlow().ActiveLocation());
}

// ---------------------------------------------------------------- reading

namespace {

float LeafFloat(const ParconNode* node)
{
    if (!node || !node->IsLeaf() || !node->Text()) return 0.0f;
    return static_cast<float>(ParseDecimalPrefix(node->Text()));
}

struct NoPayloadKind {
    const char* keyword;
    int kind;
};

// clang-format off
constexpr NoPayloadKind kNoPayloadKinds[] = {
    {"die", kAnimEventDie},
    {"shaft_begin", kAnimEventShaftBegin},
    {"shaft_end", kAnimEventShaftEnd},
    {"missile_hide", kAnimEventMissileHide},
    {"missile_weapon", kAnimEventMissileWeapon},
    {"missile_hand", kAnimEventMissileHand},
};
// clang-format on

// Kind and payload of the keyword, reading its arguments after the time; false for no kind.
bool ReadPayload(const char* keyword, ParconCursor& cursor, AnimEvent& event)
{
    if (std::strcmp(keyword, "step") == 0) {
        auto step = std::make_unique<AnimEventStep>();
        // Without an argument the payload keeps its default of -1.
        if (cursor.HasNext()) step->value = cursor.NextInt();
        event.kind = kAnimEventStep;
        event.payload = std::move(step);
    } else if (std::strcmp(keyword, "water") == 0) {
        auto fx = std::make_unique<AnimEventFx>();
        // Read in separate statements because C++ does not fix the order in which call arguments
        // are evaluated.
        const char* file = cursor.NextString();
        const char* text = cursor.NextString();
        // The result is not needed: the event is kept even when the effect fails to load, so users
        // of the payload must check HasFile.
        fx->Load(file, text);
        event.kind = kAnimEventWater;
        event.payload = std::move(fx);
    } else if (std::strcmp(keyword, "attack") == 0 || std::strcmp(keyword, "rotate") == 0) {
        const float value = cursor.HasNext() ? cursor.NextFloat() : 1.0f;
        // Just two keywords reach this branch, so the first letter tells them apart.
        if (keyword[0] == 'a') {
            auto attack = std::make_unique<AnimEventAttack>();
            attack->value = value;
            event.kind = kAnimEventAttack;
            event.payload = std::move(attack);
        } else {
            auto rotate = std::make_unique<AnimEventRotate>();
            rotate->value = value;
            event.kind = kAnimEventRotate;
            event.payload = std::move(rotate);
        }
    } else if (std::strcmp(keyword, "sound") == 0) {
        auto sound = std::make_unique<AnimEventText>();
        sound->SetText(cursor.NextString());
        // The optional arguments go by position, so a gain can be given only after a priority.
        if (cursor.HasNext()) sound->priority = cursor.NextInt();
        if (cursor.HasNext()) sound->gain = cursor.NextFloat();
        event.kind = kAnimEventSound;
        event.payload = std::move(sound);
    } else if (std::strcmp(keyword, "fx") == 0) {
        auto fx = std::make_unique<AnimEventFxValue>();
        const char* file = cursor.NextString();
        const char* bone = nullptr;
        float height = 0.0f;
        // One optional element serves two purposes: a number is the height, any other leaf is the
        // bone name. A list can therefore set one of them but not both, and an element that is not
        // a leaf leaves the effect without a bone.
        if (cursor.HasNext()) {
            cursor.NextNode();
            if (cursor.IsNumber()) {
                height = LeafFloat(cursor.Current());
            } else {
                bone = cursor.Current()->IsLeaf() ? cursor.Current()->Text() : nullptr;
            }
        }
        fx->Load(file, bone, height);
        event.kind = kAnimEventFx;
        event.payload = std::move(fx);
    } else {
        // These kinds have no payload, so it stays null and further elements in the list are
        // ignored.
        for (const NoPayloadKind& k : kNoPayloadKinds) {
            if (std::strcmp(keyword, k.keyword) == 0) {
                event.kind = k.kind;
                return true;
            }
        }
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<AnimEvent> ReadAnimEvent(const ParconNode& list, int animationId)
{
    const char* keyword = list.Name();
    if (!keyword) return nullptr;
    auto event = std::make_unique<AnimEvent>();
    event->animation = animationId;
    ParconCursor cursor(&list, 0);
    if (cursor.HasNext()) cursor.NextNode();
    // A first element that is not a plain number is the key ("-1" is not one either).
    if (!cursor.IsNumber()) {
        const ParconNode* keyNode = cursor.Current();
        // A key element that is not a leaf counts as no key, but is still stepped over below.
        event->key = keyNode && keyNode->IsLeaf() ? PackCode(keyNode->Text()) : 0;
        if (cursor.HasNext()) cursor.NextNode();
    }
    // The cursor now stands on the time, with or without a key. For a "step" list of ab, 0.5 and
    // 2, the key is 0x6261, the time 0.5 and the step value 2. A time that is not a leaf reads as
    // 0.
    event->time = LeafFloat(cursor.Current());
    if (!ReadPayload(keyword, cursor, *event)) return nullptr;
    return event;
}
