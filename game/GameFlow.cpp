// The game's own per-frame work, the start and end of a game, and the intro and outro videos.
//
// A game is started and ended by the scripts. In between the game object runs the requests the
// scripts made while the engine was busy after the last frame's update (a travel's hooks),
// restarts the frame timer after long work, closes a portal the hero came back through, updates
// the active location, runs the requests made since (the ticks, the GUI pass, the location's
// update), carries out a requested travel, shows the hero's death, ends the game when asked and
// saves automatically three frames after each travel (its files written by the save writer's
// thread, whose failure the next frames tell).
#include <algorithm>
#include <iterator>
#include <string>

#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameHooks.h"
#include "core/script/EngineBusy.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "game/Game.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"
#include "graphics/Background.h"
#include "location/Location.h"
#include "location/ScriptCallbacks.h"
#include "objects/ToDestroy.h"
#include "platform/MessageBox.h"
#include "rendev/RDevice.h"
#include "sound/Snd.h"
#include "sound/SoundSystem.h"

namespace {

constexpr const char* kLoadScreen = "data\\bitmap\\load_screen";
constexpr const char* kLoadScreenCallback = "C_DrawTextWait";
constexpr const char* kAutoSaveFile = "auto_save.sav";
constexpr const char* kAutoSaveTitle = "gme.autoSave";
constexpr const char* kHeroDeadKey = "msg.heroIsDead";
constexpr std::uint32_t kDeathTint = 0x77773333u;
constexpr std::uint32_t kDeathTextColour = 0xFFF5E0AAu;
constexpr double kDeathTextTime = 50000.0;
constexpr int kVideoWidth = 640, kVideoHeight = 320;
constexpr int kVideoModeWidth = 640, kVideoModeHeight = 480;

// A full-screen display of a real screen: only there the video gets a display mode of its own
// (headless and windowed runs keep theirs).
bool RunsFullScreen() { return renderDevice && renderDevice->modeIndex >= 0 && platform::HasDisplay(); }

} // namespace

// ================================================================ per frame

void Game::Update()
{
    // Requests made after last frame's turn (inside the travel, the arrival's hooks), in the order
    // asked.
    RunRequests(carried_);
    carried_ = 0;
    ReportBackgroundSave();
    if (timerResetRequested_) {
        ResetFrameTimer();
        timerResetRequested_ = false;
    }
    if (portalClosing_) ClosePortal();
    if (active_) active_->Update();
    // What the scripts asked for since (the ticks, the GUI pass, the location's update), in the
    // order asked.
    RunRequests(requests_.size());
    UpdateAfterTurn();
    // Requests made from here on (by the travel's hooks, the death's text, the end's menu) wait
    // for the next frame's turn at its top.
    carried_ = requests_.size();
}

void Game::UpdateAfterTurn()
{
    if (travelDestination_) {
        const std::string destination = *travelDestination_;
        Travel(destination.c_str());
        travelDestination_.reset();
        departureLocation_.reset();
        arrivalPositionName_.reset();
        AgeLocations();
    }
    if (active_) {
        // Objects that cannot die live.
        auto* hero = dynamic_cast<ToDestroy*>(active_->camera.GetTargetActor());
        const bool dead = hero && !hero->IsLiving();
        if (dead != heroDead_) SetHeroDead(dead, dead ? 1.0f : 0.0f);
    }
    if (endRequested_) {
        EndGame();
        return;
    }
    if (autoSaveCountdown_ > 0 && active_ && locationUpdateEnabled && locationRenderEnabled) {
        // A failed save is not tried again: the countdown has run out.
        const std::string path = --autoSaveCountdown_ <= 0 ? AutoSavePath() : std::string();
        if (!path.empty() && saveHook_)
            saveHook_(path, kAutoSaveTitle);
        else if (!path.empty())
            StartBackgroundSave(kAutoSaveFile, kAutoSaveTitle, true);
    }
}

std::string Game::AutoSavePath() const
{
    const std::string dir = UserSaveDirNative();
    return dir.empty() ? std::string() : dir + "/" + kAutoSaveFile;
}

void Game::SetHeroDead(bool dead, float fadeSeconds)
{
    if (dead == heroDead_) return;
    heroDead_ = dead;
    if (dead) {
        background.StartScreenFade(kDeathTint, fadeSeconds);
        CallHudText(localStrings.Get(kHeroDeadKey), kDeathTextTime, kDeathTextColour, false, nullptr);
    } else {
        background.StartScreenFade(background.fadeColor & 0x00FFFFFFu, fadeSeconds);
        CallHudText(nullptr, 0.0, 0, false, nullptr);
    }
}

// ================================================================ location work of the scripts

// A request waits while the engine is busy; one that replaces the game also behind the requests
// made before it.
bool Game::MustDeferLocationWork(bool replacesGame) const
{
    return IsEngineBusy() || (replacesGame && !requests_.empty());
}

void Game::RunLocationWork(std::function<void()> work, bool replacesGame)
{
    if (work) AddRequest(Request{std::move(work), nullptr, replacesGame}, RequestPlace(replacesGame));
}

std::optional<std::size_t> Game::RequestPlace(bool replacesGame) const
{
    return MustDeferLocationWork(replacesGame) ? std::optional<std::size_t>(requests_.size()) : std::nullopt;
}

bool Game::RequestLoad(const std::string& path)
{
    // Its place is taken now: what the loading screen's script asks while the save is read comes
    // after it.
    const std::optional<std::size_t> place = RequestPlace(true);
    std::shared_ptr<LoadedGame> loaded = ReadSavedGame(path);
    if (!loaded) return false;
    LoadedGame* game = loaded.get();
    AddRequest(Request{[this, game] { ApplyLoadedGame(*game); }, std::move(loaded), true}, place);
    return true;
}

void Game::AddRequest(Request request, std::optional<std::size_t> place)
{
    if (request.replacesGame) endRequested_ = false;
    if (!place) {
        request.work();
        return;
    }
    requests_.insert(requests_.begin() + static_cast<std::ptrdiff_t>(std::min(*place, requests_.size())),
                     std::move(request));
}

void Game::RunRequests(std::size_t count)
{
    count = std::min(count, requests_.size());
    if (IsEngineBusy() || count == 0) return;
    // Taken out first: a request that replaces the game asked while these run goes behind the
    // ones still waiting.
    std::vector<Request> now(std::make_move_iterator(requests_.begin()),
                             std::make_move_iterator(requests_.begin() + static_cast<std::ptrdiff_t>(count)));
    requests_.erase(requests_.begin(), requests_.begin() + static_cast<std::ptrdiff_t>(count));
    for (Request& request : now) request.work();
}

Game::LoadedGame* Game::PendingLoad() const
{
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
        if (it->replacesGame) return it->load.get();
    return nullptr;
}

// ================================================================ start and end

Location* Game::StartGame(const char* fileKey)
{
    timeScale = 1.0;
    ShowLoadingScreen(kLoadScreen, 2, kLoadScreenCallback);
    Free();
    // The tasks window's lists empty; every quest and dialog is read again (their flags cleared).
    GetTalkViews().ClearTaskLists();
    Quests().ReloadAll();
    Dialogs().ReloadAll();
    if (editorMode) return CreateNewLocation(fileKey, 0, 0, nullptr, false);
    SetPendingLocation(fileKey);
    // The intro script loads the pending location with TerrainLoad() (a failure halts the
    // console): the scripts' own turn, with the start's work done, so its requests run at once.
    CallScript(
        "Intro",
        [](lua_State* L) {
            lua_pushliteral(L, "TerrainLoad");
            return 1;
        },
        ScriptCallKind::kTurn);
    return nullptr;
}

void Game::EndGame()
{
    endRequested_ = false;
    ShowLoadingScreen(kLoadScreen, 2, kLoadScreenCallback);
    Free();
    const RulesValues& rules = rules_.Values();
    PlayVideo(rules.outroAvi.empty() ? nullptr : rules.outroAvi.c_str(),
              rules.outroSound.empty() ? nullptr : rules.outroSound.c_str());
    if (!rules.mainTheme.empty()) SndPlayMusic(rules.mainTheme.c_str(), 1, 0);
    // The scripts' own turn: the end's work is done.
    CallScript("Menu", {}, ScriptCallKind::kTurn);
}

// ================================================================ videos

void Game::PlayIntro()
{
    const RulesValues& rules = rules_.Values();
    PlayVideo(rules.introAvi.empty() ? nullptr : rules.introAvi.c_str(),
              rules.introSound.empty() ? nullptr : rules.introSound.c_str());
}

Game::VideoRect Game::VideoBand(int width, int height)
{
    // The band keeps the 2:1 shape of 640 x 320 on a smaller screen too: the whole width, or the
    // whole height when the screen is wider than twice its height.
    const int w = std::max(0, std::min({width, kVideoWidth, 2 * std::min(height, kVideoHeight)}));
    const int h = w / 2;
    return VideoRect{(width - w) / 2, (height - h) / 2, w, h};
}

void Game::PlayVideo(const char* video, const char* speech)
{
    soundSystem.ClearScene();
    SndStop(-1);
    SndStopMusic();
    SndStopSpeech();
    if (!video || !*video) return;
    ShowLoadingScreen(nullptr, 2, nullptr);
    if (speech && *speech) SndPlaySpeech(localStrings.MakePath(speech).c_str(), 0);

    const bool fullScreen = RunsFullScreen();
    const std::int32_t oldMode = fullScreen ? renderDevice->modeIndex : -1;
    const bool fsaa = videoSettings.fsaa != 0;
    bool switched = false;
    if (fullScreen) {
        std::int32_t w = kVideoModeWidth, h = kVideoModeHeight, bits = videoSettings.bitDepth;
        const std::int32_t mode = FindDisplayMode(&w, &h, &bits);
        if (mode >= 0 && mode != oldMode) switched = ChangeDisplayMode(mode, fsaa, false);
    }
    // The movie is drawn into the back buffer, whose (0, 0) is the window's corner wherever the
    // window stands on the desktop: the band is placed in the screen's own pixels.
    const VideoRect band = VideoBand(GetScreenWidth(), GetScreenHeight());
    PlayMovieLoop(video, true, band.x, band.y, band.w, band.h);
    SndStopSpeech();
    if (switched) ChangeDisplayMode(oldMode, fsaa, true);
}
