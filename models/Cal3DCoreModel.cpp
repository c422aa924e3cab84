/*
 * Finds a model's animation records, picks a member from a weighted group, and frees the model's
 * contents. FindGroupMember matches a group by name and leaves the pick to ChooseMember, which
 * passes a random number to ChooseMemberAt. The lookups return plain pointers to records this
 * object owns, so none may be used after FreeContents.
 */
#include "models/Cal3DCoreModel.h"

#include <cstdlib>
#include <cstring>

#include <cal3d/coreanimation.h>
#include <cal3d/coremodel.h>

#include "models/TextAnimation.h"

float Cal3DAnimation::Duration() const { return coreAnimation ? coreAnimation->getDuration() : 0.0f; }

Cal3DAnimation* Cal3DAnimationGroup::ChooseMember(float* value) const
{
    // rand() / (RAND_MAX + 1.0) lies in [0, 1) whatever the library's RAND_MAX is.
    return ChooseMemberAt(static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1.0), value);
}

Cal3DAnimation* Cal3DAnimationGroup::ChooseMemberAt(double r, float* value) const
{
    if (members.empty()) return nullptr;
    const Cal3DGroupMember* chosen = nullptr;
    if (weightTotal == 0) {
        chosen = &members.front();
    } else {
        // Weights 1 and 3 give running shares of 0.25 and 1.0, so r = 0.25 still takes the first
        // member and r = 0.26 the second.
        double share = 0.0;
        for (const Cal3DGroupMember& m : members) {
            share += static_cast<double>(m.weight) / static_cast<double>(weightTotal);
            if (share >= r) {
                chosen = &m;
                break;
            }
        }
        // The shares add up to 1 only up to rounding: a draw just below 1 takes the last member.
        if (!chosen) chosen = &members.back();
    }
    if (value) *value = chosen->value;
    return chosen->animation;
}

Cal3DCoreModel::Cal3DCoreModel() = default;

// Left to the members' own destructors, the Cal3D core model would go without its animations'
// tracks being freed.
Cal3DCoreModel::~Cal3DCoreModel() { FreeContents(); }

Cal3DAnimation* Cal3DCoreModel::FindAnimationRecord(const char* name) const
{
    if (!name) return nullptr;
    for (const auto& a : animations) {
        if (a->name == name) return a.get();
    }
    return nullptr;
}

Cal3DAnimation* Cal3DCoreModel::FindAnimation(const char* stem, std::int32_t code1, std::int32_t code2, int lowest,
                                              int highest) const
{
    return animationIndex.Find(stem, code1, code2, lowest, highest);
}

Cal3DAnimation* Cal3DCoreModel::FindGroupMember(const char* name, const Cal3DAnimationGroup** group, float* value) const
{
    if (!name) return nullptr;
    for (const auto& g : groups) {
        if (g->name == name) {
            // The first group of that name decides: if it has no members the result is null, yet
            // *group is already set.
            if (group) *group = g.get();
            return g->ChooseMember(value);
        }
    }
    return nullptr;
}

void Cal3DCoreModel::FreeContents()
{
    animationIndex.Free();
    animations.clear();
    groups.clear();
    materials.clear();
    materialsReady = false;
    // The loop reaches the animations through the core model, so reset() has to come last. It
    // leaves a null pointer, and a second call skips this block.
    if (calCoreModel) {
        // Cal3D's animations leave their tracks behind when they go (loaded or built alike).
        for (int i = 0; i < calCoreModel->getCoreAnimationCount(); ++i) {
            CalCoreAnimation* animation = calCoreModel->getCoreAnimation(i);
            if (!animation) continue;
            FreeCoreAnimationTracks(*animation);
        }
    }
    calCoreModel.reset();
}
