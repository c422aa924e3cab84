// The game's own per-frame work, the start and end of a game, and the intro and outro videos.
//
// A game is started and ended by the scripts' requests (game/RequestQueue.h holds their rule). In
// between the game object runs, each frame, the requests asked during the last frame's turn,
// restarts the frame timer after long work, closes a portal the hero came back through, updates
// the active location, runs the requests asked since (a travel and an end among them), shows the
// hero's death, and asks for the automatic save three frames after each travel (its files written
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
#include "location/LocationFileCheck.h"
#include "location/ScriptCallbacks.h"
#include "platform/MessageBox.h"
#include "rendev/RDevice.h"
#include "sound/Snd.h"
#include "sound/SoundSystem.h"

namespace {

constexpr const char* kLoadScreen = "data\\bitmap\\load_screen";
constexpr const char* kLoadScreenCallback = "C_DrawTextWait";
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
    // Requests asked during the last frame's turn (by the hooks of its work), in the order asked.
    requests_.Run(lastTurnEnd_);
    saves_.ReportBackgroundSave();
    if (timerResetRequested_) {
        ResetFrameTimer();
        timerResetRequested_ = false;
    }
    travel_.ClosePortalIfReturned();
    if (active_) active_->Update();
    // What was asked since (the ticks, the scripts' turn, the GUI pass, the location's update),
    // in the order asked: among them this frame's travel and an end for the turn.
    requests_.Run(requests_.NextMark());
    WatchTheHero();
    CountDownToTheAutomaticSave();
    // Requests asked from here on (by the hooks of the work just run, the death's text, the end's
    // menu) wait for the next frame's turn at its top.
    lastTurnEnd_ = requests_.NextMark();
}

void Game::WatchTheHero()
{
    if (!active_) return;
    const bool dead = HeroIsDead();
    if (dead != heroDead_) SetHeroDead(dead, dead ? 1.0f : 0.0f);
}

void Game::CountDownToTheAutomaticSave()
{
    if (autoSaveCountdown_ <= 0 || !active_ || !locationUpdateEnabled || !locationRenderEnabled) return;
    // A failed save is not tried again: the countdown has run out.
    if (--autoSaveCountdown_ > 0 || saves_.AutoSavePath().empty()) return;
    // A request like every save: behind what waits, and only of the game it was asked in.
    SaveGames::SaveRequest save{SaveGames::kAutoSaveFile, kAutoSaveTitle, true};
    save.locationChangesWhenAsked = locationChanges_;
    save.background = true;
    saves_.RequestSave(save, false);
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
    requests_.Ask(
        RequestQueue::Kind::kStart,
        [this, fileKey] {
            // The running game is freed for the new one: a first location that cannot be read
            // (changed since it was asked for) is refused before that.
            if (std::string why; !CheckLocationFile(fileKey.c_str(), 0, 0, &why)) {
                console.Printf("StartGame: %s", why.c_str());
                return;
            }
            try {
                StartGame(fileKey.c_str());
            } catch (const Exception& e) {
                // The editor's run loads the location at once: a file changed since its check.
                if (!IsFileFault(e)) throw;
                console.Printf("StartGame: %s", e.Message());
            }
        },
        [] { console.Print("StartGame: not done: the program ended before its turn"); });
}

void Game::RequestEnd(bool now)
{
    if (now) {
        requests_.Ask(
            RequestQueue::Kind::kEnd, [this] { EndGame(); },
            [] { console.Print("EndGame: not done: the program ended before its turn"); });
        return;
    }
    requests_.Ask(
        RequestQueue::Kind::kEndAtTurn,
        [this] {
            // Taken back by a new game or a load asked after it.
            if (requests_.Waits(RequestQueue::Kind::kStart) || requests_.Waits(RequestQueue::Kind::kLoad)) return;
            EndGame();
        },
        [] { console.Print("EndGame: not done: the program ended before its turn"); });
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
