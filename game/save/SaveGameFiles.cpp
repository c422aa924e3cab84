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
// What the files hold is made in the frame that saves (MakeSaveSet); SaveGame writes them at
// once and answers, the automatic save after a travel hands them to the save writer's thread
// (StartBackgroundSave, game/save/SaveWriter.h), whose outcome Update reports; a script task's
// save hands them over too and takes SaveGame's answer once they are written (StartScriptSave,
// SaveOutcome). Every save, load and look for the newest save waits for that thread first.
//
// Loading first finishes a set a killed save had decided on, then reads the ".sav" into a state
// of its own (GameState::Read) and checks that it holds a game the running one can be replaced
// by: a location to go to, and the files it needs inside the game directory. Only then is the
// running game replaced (ApplyLoadedGame); a damaged or unusable save is refused whole and the
// running game goes on as it was. A load asked for while the engine is busy waits, read, in the
// game's queue of requests, its request keeping what it read; a save asked for meanwhile saves
// the game the requests bring when the last of them is a load (its state and its picture), so
// that no order of the two in one script loses the load.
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

bool Game::SaveGame(const std::string& path, const char* title, bool localised)
{
    std::optional<SaveSetBytes> set = MakeSaveSet(path, title, localised);
    if (!set) return false;
    std::string error;
    if (!WriteSaveSetFiles(*set, &error)) return Refused("SaveGame", "\"" + path + "\" not saved: " + error);
    // A save of a load waiting to be applied is not the running game's file.
    if (!PendingLoad()) savedGame.SetFileName(set->native.c_str());
    return true;
}

bool Game::StartBackgroundSave(const std::string& path, const char* title, bool localised)
{
    std::optional<SaveSetBytes> set = MakeSaveSet(path, title, localised);
    if (!set) return false;
    // The game state's file name stays unset: the state may change before the set is in place.
    saveWriter_.Start(std::move(*set));
    return true;
}

std::optional<std::uint64_t> Game::StartScriptSave(const std::string& path, const char* title, bool localised)
{
    std::optional<SaveSetBytes> set = MakeSaveSet(path, title, localised);
    if (!set) return std::nullopt;
    // The state's file name stays unset, as after the automatic save: the game goes on while
    // the set is written.
    set->ticket = ++lastSaveTicket_;
    const std::uint64_t ticket = set->ticket;
    saveWriter_.Start(std::move(*set));
    return ticket;
}

std::optional<bool> Game::SaveOutcome(std::uint64_t ticket)
{
    ReportBackgroundSave();
    const auto found = saveOutcomes_.find(ticket);
    if (found == saveOutcomes_.end()) {
        // Nothing under way and no answer: none will come (a ticket never given, or asked twice).
        if (!saveWriter_.Pending()) return false;
        return std::nullopt;
    }
    const bool saved = found->second;
    saveOutcomes_.erase(found);
    return saved;
}

void Game::WaitForBackgroundSave()
{
    saveWriter_.Wait();
    ReportBackgroundSave();
}

void Game::ReportBackgroundSave()
{
    const std::optional<SaveWriter::Result> result = saveWriter_.TakeResult();
    if (!result) return;
    if (!result->error.empty()) Refused("SaveGame", "\"" + result->name + "\" not saved: " + result->error);
    if (result->ticket) saveOutcomes_[result->ticket] = result->error.empty();
}

std::optional<SaveSetBytes> Game::MakeSaveSet(const std::string& path, const char* title, bool localised)
{
    // A set still being written goes first: this one may replace it.
    WaitForBackgroundSave();
    const auto refuse = [](const std::string& why) {
        Refused("SaveGame", why);
        return std::optional<SaveSetBytes>();
    };
    std::string error;
    const std::optional<std::string> native = NativeSavePath(WithSaveExtension(path), &error);
    if (!native) return refuse(error);
    // Saves go only into the current user's save directory.
    if (!SamePath(platform::NativeParent(*native), UserSaveDirNative()))
        return refuse("\"" + path + "\" is not in the current user's save directory");
    std::string checked;
    if (!platform::CheckWritePath(*native, platform::WriteAccess::Write, checked))
        return refuse("\"" + path + "\" not saved: it leads outside the save directory");
    SaveSetBytes set;
    set.name = path;
    set.native = *native;
    if (LoadedGame* loaded = PendingLoad()) {
        // The game on the screen is about to be replaced by the one read: that one is saved,
        // with the picture of its own save (none when it has none or it cannot be read).
        set.state = loaded->state.Text();
        std::vector<unsigned char> bytes;
        if (platform::ReadDataFile(SavePicturePath(loaded->file), kMaxPictureBytes, bytes))
            set.picture = std::string(bytes.begin(), bytes.end());
    } else {
        if (active_) {
            auto* hero = dynamic_cast<ToDestroy*>(active_->camera.GetTargetActor());
            if (hero && !hero->IsLiving()) return refuse("the hero is dead");
        }
        FillStateForSave();
        // A save of a game holds only what a load takes, by the load's own checks: no game is
        // told saved that no load gives back (a game without a hero, a value no game reaches).
        // (A state with no location is no game: the save doors refuse it before this.)
        if (std::string why; !savedGame.LocationToGoTo().empty() && !CheckLoadable(savedGame, false, &why))
            return refuse("\"" + path + "\" not saved: " + why);
        set.state = savedGame.Text();
        // Without a picture (no render device) the old picture goes with the old save.
        StringStream picture;
        if (WriteScreenThumbnail(picture, kPictureSide, kPictureSide, true)) set.picture = std::move(picture.data);
    }
    if (std::string why; !CheckWrittenState(set.state, &why)) return refuse("\"" + path + "\" not saved: " + why);
    CreateDirectoryPath(platform::NativeParent(*native).c_str());
    set.madeAt = SaveMomentNow();
    GameInfo info;
    info.SetTime(set.madeAt);
    info.flags = localised ? GameInfo::kLocalisedTitle : 0;
    if (title) info.title = title;
    set.info = info.Encode();
    return set;
}

std::string Game::WithSaveExtension(const std::string& path)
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
    savedGame.portal0.reset();
    savedGame.portal1.reset();
    if (CanUsePortal()) {
        if (portalHere_) savedGame.portal0 = portalHere_->Clone();
        if (portalVillage_) savedGame.portal1 = portalVillage_->Clone();
    }
}

// ================================================================ loading

bool Game::LoadGame(const std::string& path)
{
    const std::shared_ptr<LoadedGame> loaded = ReadSavedGame(path);
    if (!loaded) return false;
    ApplyLoadedGame(*loaded);
    return true;
}

std::shared_ptr<Game::LoadedGame> Game::ReadSavedGame(const std::string& path)
{
    auto read = std::make_shared<LoadedGame>();
    std::string error;
    if (!ReadCheckedSave(path, true, read->state, read->file, &error)) {
        Refused("LoadGame", error);
        return nullptr;
    }
    // Accepted: from here on the running game gives way to the one read.
    timeScale = 1.0;
    travellers_.clear();
    return read;
}

std::optional<std::string> Game::WhyNotLoadable(const std::string& path)
{
    GameState state;
    std::string native, error;
    if (ReadCheckedSave(path, false, state, native, &error)) return std::nullopt;
    return error;
}

bool Game::ReadCheckedSave(const std::string& path, bool forLoad, GameState& state, std::string& native,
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

bool Game::CheckLoadable(const GameState& state, bool readLocation, std::string* error) const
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
    if (readLocation && !FindLoadedLocation(target.c_str(), nullptr) &&
        !CheckLocationFile(target.c_str(), 0, 0, &why, objects)) {
        *error = "its location cannot be loaded: " + why;
        return false;
    }
    return true;
}

bool Game::CheckWrittenState(const std::string& text, std::string* error) const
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

void Game::ApplyLoadedGame(LoadedGame& loaded)
{
    // What the player held on the mouse belongs to the game replaced.
    DestroyItemsInHand(guiManager);
    savedGame.Swap(loaded.state);
    soundSystem.DetachScene(nullptr);
    RestorePortalFromState();
    RestoreListsFromState();
    RestoreQuestsFromState();
    RestoreLocationsFromState();
    ResetFrameTimer();
}

void Game::RestorePortalFromState()
{
    ClosePortal();
    if (savedGame.portal0) portalHere_ = std::make_shared<PortalRecord>(savedGame.portal0->Clone());
    if (savedGame.portal1) portalVillage_ = std::make_shared<PortalRecord>(savedGame.portal1->Clone());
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

void Game::RestoreLocationsFromState()
{
    const char* activeName = savedGame.ActiveName();
    Location* current = nullptr;
    const LocationState* currentState = nullptr;
    for (int i = 0; i < LoadedCount();) {
        Location* location = LoadedAt(i);
        const char* key = location && location->filePath ? location->filePath->c_str() : "";
        const LocationState* saved = savedGame.IsLoaded(key) ? savedGame.FindLocation(key) : nullptr;
        if (!saved) {
            RemoveLocationObject(location);
            continue;
        }
        if (activeName && EqualNoCase(key, activeName)) {
            current = location;
            currentState = saved;
        } else {
            location->needsStateRestore = true;
        }
        ++i;
    }
    if (current) ApplySavedState(current, currentState);
    const std::string target = savedGame.LocationToGoTo();
    if (target.empty()) return;
    const LocationState* saved =
        FindLoadedLocation(target.c_str(), nullptr) ? nullptr : savedGame.FindLocation(target.c_str());
    GoToLocation(target.c_str(), saved, false);
}

std::int64_t Game::SaveTime(const std::string& nativeSave, const FileFindRecord& entry)
{
    // The time the save keeps in its info file, ordered within its second by when its file was
    // written; a save without a readable info file counts by its file's write time.
    const std::int64_t written = FileWriteTime(nativeSave);
    GameInfo info;
    if (info.Read(SaveInfoPath(nativeSave)) && info.time != 0) return info.OrderTime(written);
    if (entry.writeTime <= 0) return 0;
    return written > 0 ? written : static_cast<std::int64_t>(entry.writeTime) * 1000000000;
}

std::optional<std::string> Game::LatestSaveName()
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

bool Game::LoadLatestGame()
{
    const std::optional<std::string> latest = LatestSaveName();
    return latest && LoadGame(*latest);
}
