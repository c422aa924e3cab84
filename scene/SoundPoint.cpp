/*
 * Plays a sound at an object's position and keeps what is needed to pause, fade, save and restart
 * it. Play starts a source in soundSystem and keeps its id in channel_, through which later
 * volume, reach and position changes go; Stop deletes the source. state_ records what the sound
 * should be doing, so Resume can rebuild it after a restore or an Update. UpdateFrame drives the
 * fade, which starts or stops the sound as needed.
 */
#include "scene/SoundPoint.h"

#include <cstring>

#include "core/base/Keyboard.h"
#include "core/engine/Engine.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "core/text/TextNumber.h"
#include "scene/DevModel.h"
#include "scene/SceneObject.h"
#include "sound/SoundSource.h"
#include "sound/SoundSystem.h"

namespace {

constexpr const char* kStateNames[] = {"PLAYING", "STOPED", "PAUSED"};

} // namespace

std::int32_t SoundStateFromName(const char* name)
{
    if (!name) return SOUND_POINT::kNone;
    // States are numbered from 1 and the table from 0: "paused" matches index 2 and gives 3,
    // kPaused.
    for (std::int32_t i = 0; i < 3; ++i)
        if (EqualNoCase(name, kStateNames[i])) return i + 1;
    return SOUND_POINT::kNone;
}

const char* SoundStateName(std::int32_t state) { return state >= 1 && state <= 3 ? kStateNames[state - 1] : "UNKNOW"; }

// Without this the source would stay in the sound system with no point left to end it.
SOUND_POINT::~SOUND_POINT() { Stop(); }

void SOUND_POINT::Init(const char* modelFile, const char* soundFile)
{
    AttachToLocation(modelFile);
    if (soundFile)
        soundFile_ = std::string(soundFile);
    else
        soundFile_.reset();
}

void SOUND_POINT::Play(bool loop, const char* newFile)
{
    if (newFile) soundFile_ = std::string(newFile);
    if (!soundFile_) return;
    // Stop leaves state 2 and channel 0, so it has to come before the new state and channel are
    // set.
    Stop();
    state_ = kPlaying;
    const Vector3 position = GetPosition();
    channel_ = soundSystem.Play(soundFile_->c_str(), loop, &position, reach_, volume_, false, kPriority);
}

void SOUND_POINT::Stop()
{
    // A point whose sound could not start has no channel but counts as playing: stopping it
    // must still say stopped, or a save would bring a point switched off back playing.
    if (channel_ != 0) soundSystem.DeleteSource(channel_);
    channel_ = 0;
    state_ = kStopped;
}

void SOUND_POINT::Pause()
{
    if (channel_ == 0) return;
    soundSystem.PauseSource(channel_);
    state_ = kPaused;
}

bool SOUND_POINT::IsPlaying() const { return channel_ != 0 && soundSystem.HasSource(channel_); }

void SOUND_POINT::SetVolume(float volume)
{
    volume_ = volume;
    // volume_ keeps the unfaded value; only the gain is scaled, so volume 0.5 at fade factor 0.4
    // gives 0.2.
    if (channel_ != 0) soundSystem.SetSourceGain(channel_, volume_ * fadeFactor_);
}

void SOUND_POINT::SetReach(float reach)
{
    reach_ = reach;
    if (channel_ == 0) return;
    if (SoundSource* sound = soundSystem.FindSource(channel_)) sound->SetRange(reach_, SoundSource::kRolloff);
}

void SOUND_POINT::SetEnabled(int value)
{
    enabled_ = value != 0;
    if (enabled_)
        Play(loop_);
    else
        Stop();
}

void SOUND_POINT::Resume()
{
    switch (state_) {
    case kNone:
    case kPlaying: Play(true); break;
    case kPaused:
        // Pause needs a channel, so the sound is started first; Play sets state 1 and Pause turns
        // it back to 3.
        Play(true);
        Pause();
        break;
    default: break;
    }
}

void SOUND_POINT::StepFade(float seconds)
{
    if (fadeSpeed_ == 0.0f) return;
    // With speed 0.5 and a frame of 0.1 seconds the factor grows by 0.05, so a fade from 0 to 1
    // takes two seconds.
    fadeFactor_ += fadeSpeed_ * seconds;
    if (fadeSpeed_ > 0.0f) {
        if (fadeFactor_ >= 1.0f) {
            fadeFactor_ = 1.0f;
            fadeSpeed_ = 0.0f;
        }
        // A finished fade out left the point stopped, so a fade in has to start the sound again.
        // Play passes the plain volume; the SetVolume that follows brings the fade factor in.
        if (state_ != kPlaying) Play(true);
        SetVolume(volume_);
        return;
    }
    if (fadeFactor_ <= 0.0f) {
        fadeFactor_ = 0.0f;
        fadeSpeed_ = 0.0f;
        // At silence the source is deleted, not left running at gain 0. With the speed now 0,
        // later frames return at the top.
        Stop();
        return;
    }
    SetVolume(volume_);
}

void SOUND_POINT::UpdateFrame() { StepFade(static_cast<float>(actFrameTime)); }

void SOUND_POINT::OnMoved()
{
    if (channel_ == 0) return;
    if (!soundSystem.SetSourcePosition(channel_, GetPosition())) channel_ = -1;
}

void SOUND_POINT::RenderOverlay()
{
    BASE_OBJECT::RenderOverlay();
    if (!soundFile_ || !ownerModel || !GetName()) return;
    const bool selected = ownerModel->owner && ownerModel->owner->SelectedObject() == ownerModel;
    if (!selected && !keyboard.IsDown(Keyboard::kAlt)) return;
    BitmapFont* font = ports::Graphics().SmallFont();
    Vector3 at = ownerModel->screenPosition;
    at.y += ports::Graphics().FontHeight(font) * 0.45f;
    const std::string& path = *soundFile_;
    // The overlay shows the part after the last backslash, "wind.wav" for "amb\wind.wav"; Shift,
    // or a path without a backslash, shows it whole.
    const std::size_t slash = path.rfind('\\');
    const char* shown =
        keyboard.IsDown(Keyboard::kShift) || slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
    DrawTextf(font, at, 0.45f, 0.45f, 0.0f, 0x99FFFFBBu, "%s", shown);
}

std::unique_ptr<SceneObjectState> SOUND_POINT::CreateStateRecord()
{
    return std::make_unique<SceneObjectState>(SceneObjectState::kSoundPoint);
}

void SOUND_POINT::SaveState(SceneObjectState& record)
{
    record.soundState = state_;
    record.enabled = enabled_;
}

void SOUND_POINT::RestoreState(const SceneObjectState& record)
{
    enabled_ = record.enabled;
    // The location file may have started the sound as it was read: a point saved stopped ends
    // it, every other state restarts it by Resume.
    if (record.soundState == kStopped) {
        Stop();
        return;
    }
    // Resume chooses by state_, so the saved state must be in place first.
    state_ = record.soundState;
    Resume();
}

void SOUND_POINT::CopyFrom(const BASE_OBJECT& other)
{
    BASE_OBJECT::CopyFrom(other);
    const auto* source = dynamic_cast<const SOUND_POINT*>(&other);
    if (!source || !other.HasType(kSoundPoint)) return;
    volume_ = source->volume_;
    // Only the value is copied and nothing is played. channel_ stays the copy's own: with a shared
    // id, stopping one point would delete the other's sound.
    state_ = source->state_;
    reach_ = source->reach_;
    loop_ = source->loop_;
    enabled_ = source->enabled_;
    soundFile_ = source->soundFile_;
}

void SOUND_POINT::WriteProperties(Stream& file)
{
    BASE_OBJECT::WriteProperties(file);
    if (soundFile_) file.WriteText(FormatText("  (soundFileName %s)\n", ParconQuote(*soundFile_).c_str()).c_str());
    file.WriteText(FormatText("  (loop %d)\n", loop_ ? 1 : 0).c_str());
    file.WriteText(("  (volume " + FormatExactFloat(volume_, 3) + ")\n").c_str());
    file.WriteText(("  (reach " + FormatExactFloat(reach_, 1) + ")\n").c_str());
    // Written last because reading it back plays the sound at once, with the file, loop flag,
    // volume and reach read so far.
    file.WriteText(FormatText("  (enabled %d)\n", enabled_ ? 1 : 0).c_str());
}

bool SOUND_POINT::ReadProperty(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (std::strcmp(key, "soundFileName") == 0) {
        // A missing string keeps the present file, yet the key still counts as handled.
        if (const char* name = record.NextString()) soundFile_ = std::string(name);
        return true;
    }
    if (std::strcmp(key, "loop") == 0) {
        loop_ = record.NextInt() != 0;
        return true;
    }
    if (std::strcmp(key, "volume") == 0) {
        volume_ = record.NextFloat();
        return true;
    }
    if (std::strcmp(key, "reach") == 0) {
        reach_ = record.NextFloat();
        return true;
    }
    if (std::strcmp(key, "enabled") == 0) {
        SetEnabled(record.NextInt());
        return true;
    }
    return BASE_OBJECT::ReadProperty(record);
}
