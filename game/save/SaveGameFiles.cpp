// Saving and loading a game: the game object fills its game state and writes it with a picture
// of the screen and the info file, and rebuilds itself from a game state read back.
//
// A save is one set of three files beside each other: "<name>_image.tga", "<name>.inf" and
// "<name>.sav". They replace the old set as one (AtomicFileSet, the ".sav" renamed last): a
// save killed at any moment leaves the old set or the new one, and a failed save (any of the
// three files not written whole) leaves the old one. A save's own file always ends in ".sav"
// (the extension is added to a name without it), so a save never replaces the user's profile
// ("name") or any other file beside it.
//
// A save and a load are requests of the game (RequestSave, RequestLoad; their rule is
// game/RequestQueue.h). What the files hold is made when the save runs (MakeSaveSet); a save made
// at once is written at once, while the automatic save, a save that waited for its turn and a
// save whose asker waits hand them to the save writer's thread (game/save/SaveWriter.h), whose
// outcome Update reports and whose answer the asker takes once the set is in place. Every save,
// load and look for the newest save waits for that thread first.
//
// Loading, in the load's turn, first finishes a set a killed save had decided on, then reads the
// ".sav" into a state of its own (GameState::Read) and checks that it holds a game the running
// one can be replaced by: a location to go to, and the files it needs inside the game directory;
// the location gone to is read from its file. Only then is the running game replaced
// (ApplyLoadedGame); a damaged or unusable save is refused whole and the running game goes on as
// it was.
#include "game/save/SaveGames.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <vector>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "actors/ItemLink.h"
#include "actors/ItemVocabulary.h"
#include "core/engine/Console.h"
#include "core/engine/FrameTiming.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileUtil.h"
#include "core/io/StringStream.h"
#include "core/io/TextUtil.h"
#include "core/script/EngineBusy.h"
#include "game/Game.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"
#include "game/save/GameInfo.h"
#include "game/save/GameState.h"
#include "game/save/SaveScreenThumbnail.h"
#include "game/save/SaveValueChecks.h"
#include "game/save/SaveWriter.h"
#include "game/ui/GameGuiHooks.h"
#include "gui/GuiManager.h"
#include "location/Location.h"
#include "location/LocationFileCheck.h"
#include "location/LocationPath.h"
#include "objects/ToDestroy.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int kPictureSide = 256;
// More than a save's picture holds (256 x 256 at 32 bits and the header).
constexpr std::size_t kMaxPictureBytes = 1024 * 1024;

bool Refused(const char* function, const std::string& why)
{
    console.Printf("%s: %s", function, why.c_str());
    return false;
}

bool SamePath(const std::string& a, const std::string& b)
{
    return platform::ResolvePath(a) == platform::ResolvePath(b);
}

// The items on the mouse are the player's: the hero's record (the actor the camera follows)
// counts them among his carried items, and his money the batteries among them, so that the save
// holds them. The game itself is left as it is: they stay on the mouse.
void RecordItemsInHand(LocationState& state)
{
    auto* hero = dynamic_cast<ActorState*>(state.FindDynamicState(state.traceObj));
    if (!hero || (hero->flags & ActorState::kActorFlag) == 0) return;
    for (GameObject* object : ItemsInHand(guiManager)) {
        hero->AddItemState(*object, ActorState::kCarriedList);
        const Item* item = itemlink::ItemOf(*object);
        if (item && (itemlink::TypeFlags(*object) & itemtype::kBattery) != 0)
            hero->battery = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(hero->battery) + item->quantity, 0, INT32_MAX));
    }
}

} // namespace

// ================================================================ saving

std::optional<SaveGames::Ticket> SaveGames::RequestSave(const SaveRequest& save, bool answerWaited)
{
    // Refused now what no turn would save: a path outside the current user's save directory.
    // Whether there is a game and a living hero to save is the save's turn's to say.
    if (!CheckedSavePath(save.path)) {
        if (save.numbered) ReleaseSaveName(save.path);
        return std::nullopt;
    }
    const bool waits = requests_.MustWait(RequestQueue::Kind::kSave);
    // Nobody takes the answer of a save that waits for its turn unless the asker waits for it.
    const std::uint64_t ticket = NewTicket(answerWaited || !waits, save.numbered ? save.path : std::string());
    // A save whose asker waits, or that waits for its turn, is written by the writer's thread:
    // the frames go on.
    const bool byTheWriter = save.background || answerWaited || waits;
    requests_.Ask(
        RequestQueue::Kind::kSave, [this, ticket, save, byTheWriter] { MakeAndWriteSave(ticket, save, byTheWriter); },
        [this, ticket, save] {
            Refused("SaveGame", "\"" + save.path + "\" not written: the program ended before its turn");
            Settle(ticket, false);
        });
    return Ticket{ticket, waits};
}

std::uint64_t SaveGames::NewTicket(bool answerWaited, std::string releaseOnRefusal)
{
    const std::uint64_t ticket = ++lastTicket_;
    answers_[ticket] = AnswerState{std::nullopt, answerWaited, std::move(releaseOnRefusal)};
    return ticket;
}

void SaveGames::MakeAndWriteSave(std::uint64_t ticket, const SaveRequest& save, bool byTheWriter)
{
    // The automatic save belongs to the location its countdown ran in: a location change since
    // (a load or a start it waited behind) cancels it.
    if (save.locationChangesWhenAsked && *save.locationChangesWhenAsked != game_.locationChanges_) {
        Settle(ticket, false);
        return;
    }
    std::optional<SaveSetBytes> set =
        MakeSaveSet(save.path, save.title ? save.title->c_str() : nullptr, save.localised);
    if (!set) {
        Settle(ticket, false);
        return;
    }
    if (byTheWriter) {
        // The state's file name stays unset: the game goes on while the set is written.
        set->ticket = ticket;
        saveWriter_.Start(std::move(*set));
        return;
    }
    std::string error;
    const bool written = WriteSaveSetFiles(*set, &error);
    if (written)
        game_.savedGame.SetFileName(set->native.c_str());
    else
        Refused("SaveGame", "\"" + save.path + "\" not saved: " + error);
    Settle(ticket, written);
}

void SaveGames::Settle(std::uint64_t ticket, bool done)
{
    const auto found = answers_.find(ticket);
    if (found == answers_.end()) return;
    if (!done && !found->second.releaseOnRefusal.empty()) ReleaseSaveName(found->second.releaseOnRefusal);
    if (found->second.answerWaited)
        found->second.outcome = done;
    else
        answers_.erase(found);
}

std::optional<bool> SaveGames::Answer(std::uint64_t ticket)
{
    ReportBackgroundSave();
    const auto found = answers_.find(ticket);
    // A ticket never given, or asked twice: no answer will come.
    if (found == answers_.end()) return false;
    const std::optional<bool> outcome = found->second.outcome;
    if (outcome) answers_.erase(found);
    return outcome;
}

void SaveGames::WaitForBackgroundSave()
{
    saveWriter_.Wait();
    ReportBackgroundSave();
}

void SaveGames::ReportBackgroundSave()
{
    const std::optional<SaveWriter::Result> result = saveWriter_.TakeResult();
    if (!result) return;
    if (!result->error.empty()) Refused("SaveGame", "\"" + result->name + "\" not saved: " + result->error);
    if (result->ticket) Settle(result->ticket, result->error.empty());
}

std::optional<std::string> SaveGames::CheckedSavePath(const std::string& path)
{
    std::string error;
    std::optional<std::string> native = NativeSavePath(WithSaveExtension(path), &error);
    std::string checked;
    if (!native) {
        Refused("SaveGame", error);
    } else if (!SamePath(platform::NativeParent(*native), UserSaveDirNative())) {
        // Saves go only into the current user's save directory.
        Refused("SaveGame", "\"" + path + "\" is not in the current user's save directory");
        native.reset();
    } else if (!platform::CheckWritePath(*native, platform::WriteAccess::Write, checked)) {
        Refused("SaveGame", "\"" + path + "\" not saved: it leads outside the save directory");
        native.reset();
    }
    return native;
}

bool Game::HeroIsDead() const
{
    if (!active_) return false;
    auto* hero = dynamic_cast<ToDestroy*>(active_->camera.GetTargetActor());
    return hero && !hero->IsLiving();
}

std::optional<SaveSetBytes> SaveGames::MakeSaveSet(const std::string& path, const char* title, bool localised)
{
    // A set still being written goes first: this one may replace it.
    WaitForBackgroundSave();
    const auto refuse = [](const std::string& why) {
        Refused("SaveGame", why);
        return std::optional<SaveSetBytes>();
    };
    const std::optional<std::string> native = CheckedSavePath(path);
    if (!native) return std::nullopt;
    // A save holds a game: none after an end or after every location was freed.
    if (!game_.Active()) return refuse("there is no game to save");
    if (game_.HeroIsDead()) return refuse("the hero is dead");
    SaveSetBytes set;
    set.name = path;
    set.native = *native;
    game_.FillStateForSave();
    set.state = game_.savedGame.Text();
    // A save of a game holds only what a load takes: the text to be written is read back and put
    // through the load's own checks, so no game is told saved that no load gives back (a game
    // without a hero, a value written with fewer digits than it holds). (A state with no location
    // is no game: the save doors refuse it before this.)
    if (std::string why; !CheckWrittenState(set.state, &why)) return refuse("\"" + path + "\" not saved: " + why);
    // Without a picture (no render device) the old picture goes with the old save.
    StringStream picture;
    if (WriteScreenThumbnail(picture, kPictureSide, kPictureSide, true)) set.picture = std::move(picture.data);
    CreateDirectoryPath(platform::NativeParent(*native).c_str());
    set.madeAt = SaveMomentNow();
    GameInfo info;
    info.SetTime(set.madeAt);
    info.flags = localised ? GameInfo::kLocalisedTitle : 0;
    if (title) info.title = title;
    set.info = info.Encode();
    return set;
}

std::string SaveGames::WithSaveExtension(const std::string& path)
{
    constexpr std::string_view kExtension = ".sav";
    // A path that names no file is left to be refused as it is.
    if (path.empty() || path.back() == '\\' || path.back() == '/') return path;
    if (path.size() >= kExtension.size() &&
        EqualNoCase(path.substr(path.size() - kExtension.size()), std::string(kExtension)))
        return path;
    return path + std::string(kExtension);
}

void Game::FillStateForSave()
{
    if (active_) {
        savedGame.StoreLocation(*active_);
        if (active_->filePath)
            if (LocationState* state = savedGame.FindLocation(active_->filePath->c_str())) RecordItemsInHand(*state);
    }
    savedGame.ClearLoaded();
    for (int i = 0; i < LoadedCount(); ++i) {
        const Location* location = LoadedAt(i);
        if (location && location->filePath) savedGame.AddLoaded(location->filePath->c_str(), location == active_);
    }
    savedGame.ClearAvailable();
    savedGame.ClearVisited();
    savedGame.available = available_;
    savedGame.visited = visited_;
    savedGame.StoreEnemyProps(enemyScaling_.Kept());
    savedGame.StoreQuests(Quests().All());
    savedGame.StoreDialogs(Dialogs().All());
    travel_.StoreEnds(savedGame);
}

// ================================================================ loading

std::optional<SaveGames::Ticket> SaveGames::RequestLoad(const std::optional<std::string>& path, bool answerWaited)
{
    // A path that leads out of the save directory is refused in every turn: now.
    if (std::string error; path && !NativeSavePath(*path, &error)) {
        Refused("LoadGame", error);
        return std::nullopt;
    }
    const bool waits = requests_.MustWait(RequestQueue::Kind::kLoad);
    const std::uint64_t ticket = NewTicket(answerWaited || !waits, std::string());
    requests_.Ask(
        RequestQueue::Kind::kLoad, [this, ticket, path] { Settle(ticket, LoadGame(path)); },
        [this, ticket, path] {
            Refused("LoadGame", (path ? "\"" + *path + "\"" : std::string("the newest save")) +
                                    " not loaded: the program ended before its turn");
            Settle(ticket, false);
        });
    return Ticket{ticket, waits};
}

bool SaveGames::LoadGame(const std::optional<std::string>& path)
{
    // Which save, and what it holds, as the requests before this one left them.
    const std::optional<std::string> file = path ? path : LatestSaveName();
    if (!file) return Refused("LoadGame", "there is no save to load");
    try {
        const std::shared_ptr<LoadedGame> loaded = ReadSavedGame(*file);
        if (!loaded) return false;
        game_.ApplyLoadedGame(loaded->state);
        return true;
    } catch (const Exception& e) {
        // Read and checked before anything of the running game was given up: it goes on.
        if (!IsFileFault(e)) throw;
        return Refused("LoadGame", "\"" + *file + "\" not loaded: " + e.Message());
    }
}

std::shared_ptr<SaveGames::LoadedGame> SaveGames::ReadSavedGame(const std::string& path)
{
    auto read = std::make_shared<LoadedGame>();
    std::string error;
    if (!ReadCheckedSave(path, true, read->state, read->file, &error)) {
        Refused("LoadGame", error);
        return nullptr;
    }
    return read;
}

std::optional<std::string> SaveGames::WhyNotLoadable(const std::string& path)
{
    GameState state;
    std::string native, error;
    if (ReadCheckedSave(path, false, state, native, &error)) return std::nullopt;
    return error;
}

bool SaveGames::ReadCheckedSave(const std::string& path, bool forLoad, GameState& state, std::string& native,
                                std::string* error)
{
    // A set still being written is in place first.
    WaitForBackgroundSave();
    const std::optional<std::string> found = NativeSavePath(path, error);
    if (!found) return false;
    native = *found;
    // The rule of saving holds for loading too: a file reached through a symbolic link that
    // leads out of the game and save directories is not the user's save.
    std::string checked;
    if (!platform::CheckWritePath(native, platform::WriteAccess::Write, checked)) {
        *error = "\"" + path + "\" not loaded: it leads outside the save directory";
        return false;
    }
    // A save killed after it had decided on its set is finished first (the set's journal is
    // named after its first file: the picture, or the info file when there was no picture).
    if (forLoad)
        for (const std::string& first : {SavePicturePath(native), SaveInfoPath(native), native})
            FinishInterruptedFileSet(first.c_str());
    std::string why;
    if (state.Read(native.c_str(), &why, forLoad) && CheckLoadable(state, forLoad, &why)) return true;
    *error = "\"" + path + "\" not loaded: " + why;
    return false;
}

bool SaveGames::CheckLoadable(const GameState& state, bool readLocation, std::string* error) const
{
    const std::string target = state.LocationToGoTo();
    if (target.empty()) {
        *error = "it holds no game (no location to go to)";
        return false;
    }
    // Every location path the save names stays inside the game directory, also the ones that
    // are loaded only when the hero travels there.
    std::vector<std::string> named = state.Loaded();
    for (const auto& location : state.Locations()) named.push_back(location->name);
    for (const AvailableLocation& entry : state.available) named.push_back(entry.file);
    for (const VisitedLocation& entry : state.visited) named.push_back(entry.file);
    for (const auto* portal : {&state.portal0, &state.portal1})
        if (*portal && (*portal)->Location()) named.push_back((*portal)->Location());
    for (const std::string& name : named)
        if (!name.empty() && !IsLocationPathInside(name.c_str())) {
            *error = "the location \"" + name + "\" lies outside the game directory";
            return false;
        }
    if (const std::optional<std::string> why = UnreachableInState(state)) {
        *error = *why;
        return false;
    }
    // The location gone to is read from its file unless it is loaded now: read and checked here,
    // before the running game gives way (its object list too, unless the save gives its objects).
    std::string why;
    const LocationObjectsFrom objects =
        state.FindLocation(target.c_str()) ? LocationObjectsFrom::kSavedState : LocationObjectsFrom::kObjectList;
    if (readLocation && !game_.FindLoadedLocation(target.c_str(), nullptr) &&
        !CheckLocationFile(target.c_str(), 0, 0, &why, objects)) {
        *error = "its location cannot be loaded: " + why;
        return false;
    }
    return true;
}

bool SaveGames::CheckWrittenState(const std::string& text, std::string* error) const
{
    GameState written;
    std::string why;
    if (!written.ReadText(text, "the game state written", &why)) {
        *error = "what it would write does not read back: " + why;
        return false;
    }
    if (written.Loaded().empty() && written.Locations().empty()) return true;
    return CheckLoadable(written, false, error);
}

// The restore calls the scripts (a portal's teleport ending, the quests' resets, the objects'
// restore and activation hooks, the leave hooks of the locations given up, the location change)
// while it walks the loaded locations and reads the saved state it took over: it holds the engine
// busy throughout, so what those hooks ask (a save, a location, another game) waits in the queue
// and never rewrites or frees what the restore reads. Before it gives up anything of the running
// game, the location gone to is read from its file with its saved state (unless the loaded copy
// is kept): a file that fails then throws here, and the running game goes on whole.
void Game::ApplyLoadedGame(GameState& state)
{
    const EngineBusy loading;
    std::unique_ptr<Location> prepared = PrepareLocationGoneTo(state);
    // From here on the running game gives way to the one read.
    timeScale = 1.0;
    nextChange_ = LocationChange{};
    // What the player held on the mouse belongs to the game replaced.
    DestroyItemsInHand(guiManager);
    savedGame.Swap(state);
    soundSystem.DetachScene(nullptr);
    travel_.RestoreEnds(savedGame);
    RestoreListsFromState();
    RestoreQuestsFromState();
    RestoreLocationsFromState(std::move(prepared));
    ResetFrameTimer();
}

std::unique_ptr<Location> Game::PrepareLocationGoneTo(const GameState& state)
{
    const std::string target = state.LocationToGoTo();
    // A loaded copy that the save lists as loaded, with a state of it, is restored in place.
    const LocationState* saved = state.FindLocation(target.c_str());
    if (target.empty() || (FindLoadedLocation(target.c_str(), nullptr) && state.IsLoaded(target.c_str()) && saved))
        return nullptr;
    return LoadLocationAside(target.c_str(), 0, 0, saved);
}

void Game::RestoreListsFromState()
{
    ClearTrnAvailable();
    for (const AvailableLocation& entry : savedGame.available) {
        const bool listed = std::any_of(available_.begin(), available_.end(),
                                        [&](const AvailableLocation& a) { return EqualNoCase(a.name, entry.name); });
        if (!listed)
            AddTrnAvailable(entry.name.c_str(), entry.file.c_str(), entry.biome ? entry.biome->c_str() : nullptr);
    }
    // Clearing the visits resets the quests and dialogs; their saved flags come back below.
    ClearTrnVisited();
    for (const VisitedLocation& entry : savedGame.visited) {
        auto at = std::lower_bound(
            visited_.begin(), visited_.end(), entry.name,
            [](const VisitedLocation& v, const std::string& n) { return CompareNoCase(v.name, n) < 0; });
        if (at == visited_.end() || !EqualNoCase(at->name, entry.name)) visited_.insert(at, entry);
    }
    UpdateProgress();
    std::vector<std::unique_ptr<EnemyProp>> kept;
    savedGame.RestoreEnemyProps(kept);
    enemyScaling_.ClearEnemyProps();
    for (auto& record : kept) enemyScaling_.Keep(std::move(record));
}

void Game::RestoreQuestsFromState()
{
    GetTalkViews().ClearTaskLists();
    savedGame.RestoreQuests(Quests().All());
    savedGame.RestoreDialogs(Dialogs().All());
}

void Game::RestoreLocationsFromState(std::unique_ptr<Location> prepared)
{
    const std::string activeName = savedGame.ActiveName() ? savedGame.ActiveName() : "";
    Location* current = nullptr;
    const LocationState* currentState = nullptr;
    for (int i = 0; i < LoadedCount();) {
        Location* location = LoadedAt(i);
        const char* key = location && location->filePath ? location->filePath->c_str() : "";
        const LocationState* saved = savedGame.IsLoaded(key) ? savedGame.FindLocation(key) : nullptr;
        if (!saved || (prepared && SameLocation(key, prepared->filePath ? prepared->filePath->c_str() : ""))) {
            RemoveLocationObject(location);
            continue;
        }
        if (!activeName.empty() && SameLocation(key, activeName.c_str())) {
            current = location;
            currentState = saved;
        } else {
            location->needsStateRestore = true;
        }
        ++i;
    }
    if (current) ApplySavedState(current, currentState);
    if (prepared) {
        AddLocation(std::move(prepared), nullptr, false);
        return;
    }
    const std::string target = savedGame.LocationToGoTo();
    if (!target.empty()) GoToLocation(target.c_str(), savedGame.FindLocation(target.c_str()), false);
}

std::int64_t SaveGames::SaveTime(const std::string& nativeSave, const FileFindRecord& entry)
{
    // The time the save keeps in its info file, ordered within its second by when its file was
    // written; a save without a readable info file counts by its file's write time.
    const std::int64_t written = FileWriteTime(nativeSave);
    GameInfo info;
    if (info.Read(SaveInfoPath(nativeSave)) && info.time != 0) return info.OrderTime(written);
    if (entry.writeTime <= 0) return 0;
    return written > 0 ? written : static_cast<std::int64_t>(entry.writeTime) * 1000000000;
}

std::optional<std::string> SaveGames::LatestSaveName()
{
    WaitForBackgroundSave();
    const std::string dirText = GetSaveDir(true);
    if (dirText.empty()) return std::nullopt;
    const std::string dir = UserSaveDirNative();
    std::vector<FileFindRecord> entries;
    if (!FindFiles((dir + "/*.sav").c_str(), entries)) return std::nullopt;
    const FileFindRecord* newest = nullptr;
    std::int64_t newestTime = 0;
    for (const FileFindRecord& entry : entries) {
        if ((entry.attributes & kFileAttrDirectory) != 0 || platform::IsTemporaryName(entry.name)) continue;
        // An empty file is a save number taken (Game::NewSaveName) and not yet written, or whose
        // game ended first: no save.
        if (entry.size == 0) continue;
        // Among equal times the first listed stays; a time of 0 is never taken.
        const std::int64_t time = SaveTime(dir + "/" + entry.name, entry);
        if (time > newestTime) {
            newest = &entry;
            newestTime = time;
        }
    }
    if (!newest) return std::nullopt;
    return dirText + newest->name;
}
