#include "game/quests/TalkViews.h"

namespace {
TalkViews defaultViews;
TalkViews* installed = nullptr;
} // namespace

TalkViews& GetTalkViews() { return installed ? *installed : defaultViews; }
void SetTalkViews(TalkViews* views) { installed = views; }
