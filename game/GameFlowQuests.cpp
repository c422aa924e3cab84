// The quests' and dialogs' part of starting a game, kept apart from the game object's header.
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"

// Empties the tasks window's quest and speaker lists and reads every quest and dialog again from
// its file (which also clears their flags).
void ReloadQuestsAndDialogsForNewGame()
{
    GetTalkViews().ClearTaskLists();
    Quests().ReloadAll();
    Dialogs().ReloadAll();
}
