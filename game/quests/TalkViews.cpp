/*
 * Keeps the installed view object, with a default to fall back on, and links a text window's
 * closing to its reward through a record that SetTalkTextClose hands to the window.
 */
#include "game/quests/TalkViews.h"

#include "game/LocationLists.h"

namespace {
TalkViews defaultViews;
TalkViews* installed = nullptr;
} // namespace

TalkViews& GetTalkViews() { return installed ? *installed : defaultViews; }
void SetTalkViews(TalkViews* views) { installed = views; }

void OnTalkTextClosed(void* data)
{
    auto* record = static_cast<TalkTextClose*>(data);
    if (!record) return;
    TextWindowClose close;
    close.speakerId = record->speakerId;
    close.listenerId = record->listenerId;
    // Only lent for the call; the reset below makes a second close pass null.
    close.reward = record->reward.get();
    OnTextWindowClosed(&close);
    record->reward.reset();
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
