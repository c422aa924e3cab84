// The quest and dialog script functions: AddQuest, AddDialogs, AddFaces, AddBalloons, ListQuests,
// ReloadQuest, ActivateQuest, GloryQuest, FailQuest, ListDialogs, ReloadDialog, ActivateDialog.
//
// A quest or dialog file that cannot be read (missing, outside the game directory, malformed) is
// a script error naming the file, and the lists stay as they were: a script can report it and go
// on, and a game that loaded its quests keeps them.
//
// The functions that change one quest or dialog return their last argument (they push nothing and
// report one result) and then bring the tracked quests and the dialogs up to date for the current
// location, as entering it does.
#include <lua.hpp>

#include <string>

#include "game/Game.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "graphics/ImageLibrary.h"
#include "scene/DefinitionFile.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

// The place update: the current location's visit, which updates the quests and dialogs for it.
void UpdateByCurrentPlace()
{
    Game* game = TheGame();
    if (game && game->Active()) game->AddVisitedFromLocation(game->Active(), 0);
}

int AddQuest(lua_State* L)
{
    const ScriptArgs args(L, "AddQuest");
    const char* pattern = args.String(1);
    const std::int32_t first = args.OptInt(2, 0);
    const std::int32_t last = args.OptInt(3, 0);
    Quests().AddNumbered(pattern, first, last);
    return 0;
}

int AddDialogs(lua_State* L)
{
    const ScriptArgs args(L, "AddDialogs");
    const char* pattern = args.String(1);
    Dialogs().AddFiles(pattern);
    return 0;
}

// Every image file of the directory pattern into the library; a pattern out of the game and save
// directories is refused (logged) and loads nothing.
int AddImages(lua_State* L, const char* function, ImageLibrary& library)
{
    const ScriptArgs args(L, function);
    const char* pattern = args.String(1);
    if (CheckDataPath(pattern, function)) library.LoadDirectory(pattern);
    return 0;
}

int AddFaces(lua_State* L) { return AddImages(L, "AddFaces", faceImages); }
int AddBalloons(lua_State* L) { return AddImages(L, "AddBalloons", balloonImages); }

template <class List>
int ListNames(lua_State* L, const List& list)
{
    lua_newtable(L);
    int n = 0;
    for (const auto& entry : list.All()) {
        lua_pushstring(L, entry->name.c_str());
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int ListQuests(lua_State* L)
{
    const ScriptArgs args(L, "ListQuests");
    return ListNames(L, Quests());
}

int ListDialogs(lua_State* L)
{
    const ScriptArgs args(L, "ListDialogs");
    return ListNames(L, Dialogs());
}

int ReloadQuest(lua_State* L)
{
    const ScriptArgs args(L, "ReloadQuest");
    Quest* quest = Quests().Find(args.String(1));
    if (quest) quest->Reload();
    UpdateByCurrentPlace();
    return 1;
}

int ActivateQuest(lua_State* L)
{
    const ScriptArgs args(L, "ActivateQuest");
    if (Quest* quest = Quests().Find(args.String(1))) {
        quest->active = true;
        quest->done = quest->failed = quest->glory = false;
    }
    UpdateByCurrentPlace();
    return 1;
}

int GloryQuest(lua_State* L)
{
    const ScriptArgs args(L, "GloryQuest");
    if (Quest* quest = Quests().Find(args.String(1))) {
        if (!quest->glory) quest->RunGloryAction();
        quest->active = quest->glory = true;
        quest->done = quest->failed = false;
    }
    UpdateByCurrentPlace();
    return 1;
}

int FailQuest(lua_State* L)
{
    const ScriptArgs args(L, "FailQuest");
    if (Quest* quest = Quests().Find(args.String(1))) {
        if (!quest->failed) quest->RunFailAction();
        quest->active = quest->failed = true;
        quest->done = quest->glory = false;
    }
    UpdateByCurrentPlace();
    return 1;
}

int ReloadDialog(lua_State* L)
{
    const ScriptArgs args(L, "ReloadDialog");
    Dialog* dialog = Dialogs().Find(args.String(1));
    if (dialog) dialog->Reload();
    UpdateByCurrentPlace();
    return 1;
}

int ActivateDialog(lua_State* L)
{
    const ScriptArgs args(L, "ActivateDialog");
    if (Dialog* dialog = Dialogs().Find(args.String(1))) {
        dialog->active = true;
        dialog->read = false;
    }
    UpdateByCurrentPlace();
    return 1;
}

// The reading functions are loaders: a file that cannot be read is their script error.
const ScriptFunctionEntry kQuestFunctions[] = {
    {"AddQuest", AddQuest, kReadsFiles},
    {"AddDialogs", AddDialogs, kReadsFiles},
    {"AddFaces", AddFaces},
    {"AddBalloons", AddBalloons},
    {"ListQuests", ListQuests},
    {"ReloadQuest", ReloadQuest, kReadsFiles},
    {"ActivateQuest", ActivateQuest},
    {"GloryQuest", GloryQuest},
    {"FailQuest", FailQuest},
    {"ListDialogs", ListDialogs},
    {"ReloadDialog", ReloadDialog, kReadsFiles},
    {"ActivateDialog", ActivateDialog},
};

} // namespace

void RegisterQuestScriptFunctions(lua_State* L) { RegisterScriptFunctions(L, kQuestFunctions); }
