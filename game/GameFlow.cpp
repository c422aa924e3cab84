// The game's own per-frame work, the start and end of a game, and the intro and outro videos.
//
// A game is started and ended by the scripts' requests (game/RequestQueue.h holds their rule). In
// between the game object runs the requests asked after the last frame's turn (the hooks of its
// travel or load), restarts the frame timer after long work, closes a portal the hero came back
// through, updates the active location, runs the requests asked since (the ticks, the scripts'
// turn, the GUI pass, the location's update; a travel among them), shows the hero's death, ends
// the game when asked and saves automatically three frames after each travel (its files written
// by the save writer's thread, whose failure the next frames tell).
#include <algorithm>
#include <memory>
#include <string>

#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameHooks.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "game/Game.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"
#include "graphics/Background.h"
#include "location/Location.h"
#include "location/ScriptCallbacks.h"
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
    // Requests asked after last frame's turn (by its travel's or load's hooks), in the order asked.
    requests_.Run(carried_);
    ReportBackgroundSave();
    if (timerResetRequested_) {
        ResetFrameTimer();
        timerResetRequested_ = false;
    }
    if (portalClosing_) ClosePortal();
    if (active_) active_->Update();
    // What was asked since (the ticks, the scripts' turn, the GUI pass, the location's update),
    // in the order asked.
    requests_.Run(requests_.NextMark());
    UpdateAfterTurn();
    // Requests asked from here on (by the hooks of a travel or a load just run, the death's text,
    // the end's menu) wait for the next frame's turn at its top.
    carried_ = requests_.NextMark();
}

void Game::UpdateAfterTurn()
{
    if (active_) {
        const bool dead = HeroIsDead();
        if (dead != heroDead_) SetHeroDead(dead, dead ? 1.0f : 0.0f);
    }
    if (requests_.EndAtTurn()) {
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

// ================================================================ the requests

void Game::RequestStart(const std::string& fileKey)
{
    requests_.Ask(RequestQueue::Kind::kStart, [this, fileKey] {
        try {
            StartGame(fileKey.c_str());
        } catch (const Exception& e) {
            // A file changed since its check (the editor's run loads the location at once).
            if (!IsFileFault(e)) throw;
            console.Printf("StartGame: %s", e.Message());
        }
    });
}

void Game::RequestEnd(bool now)
{
    if (now)
        requests_.Ask(RequestQueue::Kind::kEnd, [this] { EndGame(); });
    else
        requests_.AskEndAtTurn();
}

bool Game::RequestLoad(const std::string& path)
{
    // Its place is taken now: what the loading screen's script asks while the save is read comes
    // after it.
    const RequestQueue::Place place = requests_.Reserve(RequestQueue::Kind::kLoad);
    std::shared_ptr<LoadedGame> loaded;
    try {
        loaded = ReadSavedGame(path);
    } catch (...) {
        requests_.GiveBack(place);
        throw;
    }
    if (!loaded) {
        requests_.GiveBack(place);
        return false;
    }
    requests_.Fill(place, [this, loaded] { ApplyLoadedGame(*loaded); });
    return true;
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
    requests_.ForgetEndAtTurn();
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
