// The close action of the quest and dialog text windows: the reward to the listener, then the
// speaker talks on.
#include "actors/Actor.h"
#include "game/LocationLists.h"
#include "game/quests/RewardItem.h"
#include "game/ui/TalkLists.h"

void OnTextWindowClosed(const TextWindowClose* record)
{
    if (!record) return;
    Actor* speaker = FindTalkActor(record->speakerId);
    if (!speaker) return;
    Actor* listener = FindTalkActor(record->listenerId);
    if (!listener) return;
    if (record->reward) record->reward->Give(*listener);
    speaker->Interact(*listener, false);
}
