#include "game/quests/TalkViews.h"

#include "actors/Actor.h"
#include "core/engine/GameFlowPort.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"

namespace {
TalkViews defaultViews;
TalkViews* installed = nullptr;
} // namespace

TalkViews& GetTalkViews() { return installed ? *installed : defaultViews; }
void SetTalkViews(TalkViews* views) { installed = views; }

namespace {

// An actor of the active location by its registry id; null when it is gone.
Actor* FindActiveActor(std::int32_t id)
{
    auto* location = dynamic_cast<Location*>(ports::GameFlow().ActiveLocation());
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    if (!registry || id < 1) return nullptr;
    return dynamic_cast<Actor*>(registry->Find(id, true, kTypeActor));
}

} // namespace

void OnTalkTextClosed(void* data)
{
    auto* record = static_cast<TalkTextClose*>(data);
    if (!record) return;
    Actor* speaker = FindActiveActor(record->speakerId);
    if (!speaker) return;
    Actor* listener = FindActiveActor(record->listenerId);
    if (record->reward && listener) {
        // Given once: the record forgets it.
        std::unique_ptr<RewardItem> reward = std::move(record->reward);
        reward->Give(*listener);
    }
    if (listener) speaker->Interact(*listener, false);
}

void SetTalkTextClose(GuiWindow& window, std::int32_t speakerId, std::int32_t listenerId,
                      std::unique_ptr<RewardItem> reward)
{
    auto record = std::make_unique<TalkTextClose>();
    record->speakerId = speakerId;
    record->listenerId = listenerId;
    record->reward = std::move(reward);
    window.SetCloseCallback(OnTalkTextClosed, record.release(), true);
}
