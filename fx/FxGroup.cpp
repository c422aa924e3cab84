/*
 * Plays several effects as one by passing each call on to the members it owns. Load makes the
 * members from the group's file, and CopyFrom clones them, so no two groups share one. Start sets
 * them going at the same place, and UpdateEffect then counts the group's time down and updates
 * them until it runs out. That time alone decides the end, not the members' own answers.
 */
#include "fx/FxGroup.h"

#include <cstring>

#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "fx/FxNesting.h"

FxGroup::FxGroup() = default;

FxGroup::~FxGroup() = default; // members go with their own destructors (lights, loop sounds)

void FxGroup::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* source = dynamic_cast<const FxGroup*>(&other);
    // Copying a group onto itself must stop here, since clearing the members below would destroy
    // the very effects about to be cloned.
    if (!source || source == this) return;
    lifeTime = source->lifeTime;
    members_.clear();
    for (const auto& m : source->members_) {
        std::unique_ptr<WorldObject> made = m->Clone();
        if (auto* fx = dynamic_cast<Fx*>(made.get())) {
            // Ownership passes from the WorldObject pointer to the member list; a clone that is
            // not an Fx stays with made and is freed.
            made.release();
            members_.emplace_back(fx);
        }
    }
}

void FxGroup::Load(const std::string& name)
{
    SetFileName(name);
    Parcon parcon;
    parcon.ParseWhole(name.c_str(), true);
    // Must live until the loop ends, so that members made below, including nested groups, count
    // against the nesting budget.
    const FxNesting level;
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list->IsList() ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor c(list);
        if (std::strcmp(key, "lifeTime") == 0) {
            lifeTime = c.NextFloat();
        } else if (std::strcmp(key, "Fx") == 0) {
            const char* member = c.NextString();
            if (!member) continue;
            if (std::unique_ptr<Fx> fx = FxNesting::MakeMember(name, member)) members_.push_back(std::move(fx));
        }
    }
}

void FxGroup::Start(const Vector3& position, const Vector3& direction, Location* where)
{
    Fx::Start(position, direction, where);
    const FxNesting level; // spirals among the members make theirs now, within this budget
    running_ = true;
    for (const auto& m : members_) {
        m->Start(position, direction, where);
        m->SetAutoRemove(false);
    }
}

void FxGroup::SetPosition(const Vector3& position)
{
    position_ = position;
    for (const auto& m : members_) m->SetPosition(position);
}

void FxGroup::SetDirection(const Vector3& direction)
{
    for (const auto& m : members_) m->SetDirection(direction);
}

void FxGroup::Update()
{
    // The members' answers are dropped: one that reports its end stays in the group and goes on
    // being updated and drawn.
    for (const auto& m : members_) m->UpdateEffect();
}

bool FxGroup::UpdateEffect()
{
    // The test comes before the subtraction, so the frame that crosses zero still counts: 0.05 s
    // at 0.02 s a frame goes to 0.03, 0.01 and -0.01, answering true three times, and the fourth
    // update answers false.
    if (lifeTime >= 0.0f) {
        lifeTime -= static_cast<float>(actFrameTime);
        Update();
        return true;
    }
    // Finished, members or not: a holder waiting for the end lets the group go.
    running_ = false;
    return false;
}

void FxGroup::DetailHidden()
{
    for (const auto& m : members_) m->DetailHidden();
}

void FxGroup::Render(int pass, std::uint32_t tint)
{
    for (const auto& m : members_) m->Render(pass, tint);
}

bool FxGroup::Restore(const FxState& state, Location* where)
{
    Start(state.position, state.direction, where);
    // Start leaves lifeTime as loaded, so the time already played comes off here: 5 s with 2 s
    // elapsed leaves 3 s.
    lifeTime -= state.elapsed;
    return true;
}
