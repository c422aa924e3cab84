/*
 * Spreads play requests over a fixed set of sample channels, and runs the music and speech streams
 * beside them. A loop that cannot be heard, or that loses its channel, waits in a parked slot
 * under the same key until Update finds it audible and a channel idle. Two callers drive the work:
 * Update once per frame for levels, parking and pending music, and Pump for feeding the output and
 * serving buffer events. Both take the mixer's lock, as do the requests; it is recursive because
 * locked methods call one another.
 */
#include "sound/SoundManager.h"

#include <algorithm>
#include <cstring>

#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "core/engine/Engine.h"
#include "core/engine/LocationsPort.h"
#include "sound/SoundUnits.h"

// These settings live outside the manager and outlast it. Being atomic, they can be read without
// the mixer's lock.
std::atomic<bool> soundEnabled{true};
std::atomic<bool> musicEnabled{true};
// Channels add this in whenever they set a buffer volume, so a change reaches a sound already
// playing only when its volume is applied again.
std::atomic<std::int32_t> soundGlobalVolume{0};
std::atomic<bool> swapStereo{false};

// ------------------------------------------------------------------ events

void SoundEvents::Signal(int event)
{
    // A number out of range is ignored. Signalling an event twice before it is taken leaves one
    // flag, so it is served once.
    if (event >= 0 && static_cast<std::size_t>(event) < flags_.size()) flags_[static_cast<std::size_t>(event)] = 1;
}

// Takes the lowest signalled number and clears it, so channels come before music and music before
// speech; -1 means nothing is waiting.
int SoundEvents::TakeFirst()
{
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        if (flags_[i]) {
            flags_[i] = 0;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ------------------------------------------------------------------ life

SoundManager::SoundManager(void* /*window*/, const char* /*device*/, bool musicOn, int channels, AudioOutput* output)
    : output_(output)
{
    // The clamped count has to be settled before Init, because HandleEvent later derives the event
    // layout from the same member.
    channelCount_ = std::clamp(channels, kMinChannels, kMaxChannels);
    initialised_ = Init(musicOn, channelCount_);
}

SoundManager::~SoundManager() { Shutdown(); }

bool SoundManager::Init(bool musicOn, int channels)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Two events per channel (part, stop), then two each for music and speech. With 16 channels
    // that is 36: 0 to 31 for the channels, 32 and 33 for music, 34 and 35 for speech.
    events_.Resize(2 * channels + 4);
    for (int i = 0; i < channels; ++i) channels_.push_back(std::make_unique<SoundChannel>(mixer_, &events_, i));
    music_ = std::make_unique<MusicStream>(mixer_, &events_, channels);
    speech_ = std::make_unique<MusicStream>(mixer_, &events_, channels + 1);

    // An output passed in by the caller is used as it is and not opened here. Otherwise the
    // manager makes its own, and without a device it stays uninitialised, which makes Play, Update
    // and Pump return early.
    if (!output_) {
        ownOutput_ = std::make_unique<OpenALStreamOutput>();
        if (!ownOutput_->Open()) {
            ownOutput_.reset();
            return false;
        }
        output_ = ownOutput_.get();
    }
    const PcmFormat primary; // 44100 Hz, 16 bits, stereo
    for (auto& c : channels_) {
        if (!c->Init(primary)) {
            traceLog->Printf("SoundManager::Init() : a sample channel cannot be made\n");
            return false;
        }
    }
    // False switches the global flag off; true leaves it as it stands.
    if (!musicOn) musicEnabled = false;
    // Unlike a sample channel, a stream that fails here does not fail the manager: PlayMusic asks
    // the music stream itself whether it is initialised.
    speech_->Init(primary);
    music_->Init(primary);
    return true;
}

void SoundManager::Shutdown()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The destructor calls this again after an explicit shutdown; by then the channels and the
    // music are gone, so nothing is stopped twice.
    if (!channels_.empty() || music_) Stop(-1);
    channels_.clear();
    music_.reset();
    speech_.reset();
    ownOutput_.reset();
    output_ = nullptr;
    initialised_ = false;
}

int SoundManager::ParkedCount() const
{
    // A key of -1 marks a free slot; the slot's other fields may still hold an earlier voice.
    return static_cast<int>(
        std::count_if(parked_.begin(), parked_.end(), [](const ParkedVoice& p) { return p.key != -1; }));
}

// ------------------------------------------------------------------ levels

bool SoundManager::ComputeLevels(const Vector3& position, std::int32_t reach, std::int32_t* volume,
                                 std::int32_t* pan) const
{
    ListenerView listener;
    // Without a current location the outputs stay untouched, so callers must give them usable
    // values beforehand.
    if (!ports::Locations().CurrentListener(&listener)) return false;
    ComputeVolumePan(listener, position, reach, volume, pan);
    return true;
}

// ------------------------------------------------------------------ playing

int SoundManager::CountBackground() const
{
    // Parked voices hold no channel and are not counted.
    int n = 0;
    for (const auto& c : channels_)
        if (c->IsPlaying() && c->Priority() < kBackgroundPriority) ++n;
    return n;
}

// The channel for a new sound of that priority: the first idle one, or else the oldest sound of no
// higher priority when one of lower priority exists (*stealing set). -1 when none.
int SoundManager::ChooseChannel(std::int8_t priority, bool* stealing)
{
    *stealing = false;
    bool lowerExists = false;
    for (const auto& c : channels_) {
        if (!c->IsPlaying()) return c->Index();
        if (c->Priority() < priority) lowerExists = true;
    }
    // Sounds of equal priority alone do not allow a steal; at least one channel must carry a lower
    // one.
    if (!lowerExists) return -1;
    int oldest = -1;
    for (const auto& c : channels_) {
        if (c->Priority() > priority) continue;
        // Request numbers grow, so the smallest key is the oldest sound. If a new sound of
        // priority 3 meets channels with priority 3, key 5 and priority 2, key 9, the second
        // permits the steal but the first is taken.
        if (oldest < 0 || c->key < Channel(oldest).key) oldest = c->Index();
    }
    *stealing = oldest >= 0;
    return oldest;
}

std::int32_t SoundManager::Play(const char* name, bool loop, std::int8_t priority, std::int32_t volume,
                                std::int32_t pan, std::int32_t key, const Vector3* position, std::int32_t userValue,
                                std::int32_t attenuation, std::int32_t reach)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!initialised_ || !soundEnabled) return -1;
    // A one-shot too quiet to hear is dropped, since it would be over before it mattered. A loop
    // goes on, because it may become audible later.
    if (!loop && (volume < kAudibleVolume || soundGlobalVolume.load() < kAudibleVolume)) return -1;
    // The number is used up even when the request fails further down.
    const std::int32_t newKey = ++nextKey_;
    const std::int32_t voiceKey = key == -1 ? newKey : key;

    // Quiet background sounds never take more than half the channels.
    if (priority < kBackgroundPriority && CountBackground() >= channelCount_ / 2) return -1;
    // A loop that cannot be heard needs no channel: it waits parked.
    if (loop && volume + attenuation < kAudibleVolume)
        return ParkNew(name, priority, voiceKey, volume, pan, position, userValue, attenuation, reach);

    bool stealing = false;
    const int index = ChooseChannel(priority, &stealing);
    // Stealing is refused until more than kStealInterval has passed since a sound last took a
    // channel, idle or stolen. A loop then parks, while a one-shot is lost.
    if (index < 0 || (stealing && lastStealTime_ >= gameTime - kStealInterval)) {
        if (loop) return ParkNew(name, priority, voiceKey, volume, pan, position, userValue, attenuation, reach);
        return -1;
    }
    SoundChannel& c = Channel(index);
    // The channel can still be playing here only when it is being stolen. Its loop must be parked
    // before Stop, which clears the voice key and the position flag that ParkVoice copies. A
    // one-shot is simply cut off, and so is a loop when no slot is free.
    if (c.IsPlaying() && c.Loops() && c.voiceKey != -1) ParkVoice(c);

    c.Stop();
    lastStealTime_ = gameTime;
    c.key = newKey;
    if (c.Open(name) != kSndOk) {
        console.Printf("Wave file not found! %s", name ? name : "");
        return -1;
    }
    // This must follow Open, which resets the voice key to -1; a failed Open thus leaves a channel
    // that answers to no key.
    c.voiceKey = voiceKey;
    c.hasPosition = position != nullptr;
    if (position) c.position = *position;
    c.positionAttenuation = attenuation;
    c.reach = reach;
    c.userValue = userValue;

    if (priority >= kExclusivePriority) {
        // One exclusive sound at a time, and no loops, because the state ends when the sound does.
        // Others play one priority step below.
        if (exclusiveChannel_ < 0 && !loop) {
            exclusiveChannel_ = index;
            for (auto& other : channels_) {
                if (other->Index() == index) continue;
                // A priority of 10 would give 600 - 1000 = -400, which is added to the volume of
                // every other channel. Idle channels get it too, so a sound started on one
                // meanwhile is lowered as well.
                other->exclusiveAttenuation = 600 - priority * 100;
                other->ApplyVolume();
            }
            if (music_) music_->SetDucked(true);
        } else {
            priority = kExclusivePriority - 1;
        }
    }
    const SndResult r = c.Play(loop, pan, volume, priority);
    if (r != kSndOk) {
        console.Printf("Cant play wave %s! Error=%x", name ? name : "", static_cast<unsigned>(r));
        return -1;
    }
    return newKey;
}

// Without a position the voice is skipped by UpdatePositions and keeps the volume given here.
std::int32_t SoundManager::Play2D(const char* name, bool loop, std::int8_t priority, std::int32_t volume)
{
    return Play(name, loop, priority, volume, 0, -1, nullptr, 0, 0, 0);
}

std::int32_t SoundManager::Play3D(const char* name, bool loop, std::int8_t priority, const Vector3& position,
                                  std::int32_t userValue, std::int32_t attenuation, std::int32_t reach)
{
    std::int32_t volume = 0, pan = 0;
    // With no current location both levels stay 0. A distant one-shot is turned away by Play for
    // its low volume, whereas a distant loop parks until the listener comes nearer.
    ComputeLevels(position, reach, &volume, &pan);
    return Play(name, loop, priority, volume, pan, -1, &position, userValue, attenuation, reach);
}

std::int32_t SoundManager::ParkNew(const char* name, std::int8_t priority, std::int32_t key, std::int32_t volume,
                                   std::int32_t pan, const Vector3* position, std::int32_t userValue,
                                   std::int32_t attenuation, std::int32_t reach)
{
    // The file is not opened here, so a bad name shows only when RestoreParked tries it. With all
    // slots taken the request fails with -1.
    for (ParkedVoice& p : parked_) {
        if (p.key != -1) continue;
        p.name = name ? name : "";
        p.priority = priority;
        p.key = key;
        p.volume = volume;
        p.pan = pan;
        p.frequencyRatio = 1.0f;
        p.userValue = userValue;
        p.attenuation = attenuation;
        p.reach = reach;
        p.hasPosition = position != nullptr;
        p.position = position ? *position : Vector3();
        return key;
    }
    return -1;
}

// Copies the voice and leaves the channel alone; the caller stops or reuses it. The place reached
// in the sample is not kept, so a restored loop starts from its beginning.
bool SoundManager::ParkVoice(const SoundChannel& c)
{
    for (ParkedVoice& p : parked_) {
        if (p.key != -1) continue;
        p.name = c.Name();
        p.priority = c.Priority();
        p.key = c.voiceKey;
        // The volume is the requested one, without position, global or exclusive parts; those are
        // added again when a channel plays it.
        p.volume = c.Volume();
        p.pan = c.Pan();
        p.frequencyRatio = c.FrequencyRatio();
        p.hasPosition = c.hasPosition;
        p.position = c.position;
        p.userValue = c.userValue;
        p.attenuation = c.positionAttenuation;
        p.reach = c.reach;
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ voices by key

bool SoundManager::SetPosition3D(std::int32_t key, const Vector3& position, std::int32_t reach)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::int32_t volume = 0, pan = 0;
    ComputeLevels(position, reach, &volume, &pan);
    return SetVoice3D(key, volume, pan, &position, reach);
}

bool SoundManager::SetVoice3D(std::int32_t key, std::int32_t volume, std::int32_t pan, const Vector3* position,
                              std::int32_t reach)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto& c : channels_) {
        // Idle channels carry -1 too, so a key of -1 would otherwise match one of them.
        if (c->voiceKey != key || key == -1) continue;
        // The levels are only stored. The buffer hears the change when UpdatePositions next
        // computes levels from the new position.
        c->StoreLevels(volume, pan);
        c->reach = reach;
        c->hasPosition = position != nullptr;
        if (position) c->position = *position;
        return true;
    }
    for (ParkedVoice& p : parked_) {
        if (p.key != key || key == -1) continue;
        p.volume = volume;
        p.pan = pan;
        p.reach = reach;
        p.hasPosition = position != nullptr;
        if (position) p.position = *position;
        return true;
    }
    return false;
}

bool SoundManager::IsPlaying(std::int32_t key)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (key == -1) return false;
    for (const auto& c : channels_)
        if (c->voiceKey == key && c->IsPlaying()) return true;
    // A parked loop counts as playing, so a caller does not start it again merely because it is
    // out of hearing.
    for (const ParkedVoice& p : parked_)
        if (p.key == key) return true;
    return false;
}

void SoundManager::Stop(std::int32_t key)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Clears the sample channels and the parked slots; music and speech play on.
    if (key == -1) {
        for (auto& c : channels_) c->Stop();
        for (ParkedVoice& p : parked_) p.key = -1;
        return;
    }
    for (auto& c : channels_) {
        if (c->voiceKey == key && c->IsPlaying()) {
            c->Stop();
            return;
        }
    }
    for (ParkedVoice& p : parked_) {
        if (p.key == key) {
            p.key = -1;
            return;
        }
    }
}

void SoundManager::SetVolume(std::int32_t key, std::int32_t volume)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!initialised_ || !soundEnabled) return;
    ApplyVolumeLocked(key, volume);
}

// The caller holds the lock. The parking test uses only the volume and the position attenuation,
// so lowering the global volume or starting an exclusive sound does not cost a loop its channel.
void SoundManager::ApplyVolumeLocked(std::int32_t key, std::int32_t volume)
{
    for (auto& c : channels_) {
        if (c->voiceKey != key || !c->PlayingFlag() || !c->IsPlaying()) continue;
        // The volume is set before the parking test because ParkVoice copies the stored value;
        // with the old, louder one RestoreParked would bring the loop straight back.
        c->SetVolume(volume);
        // A loop that can no longer be heard gives its channel up and waits parked (it keeps
        // playing when no slot is free).
        if (c->Loops() && volume + c->positionAttenuation < kAudibleVolume && ParkVoice(*c)) c->Stop();
        return;
    }
    for (ParkedVoice& p : parked_) {
        if (p.key == key) {
            // If this makes the voice audible, the next Update can give it a channel.
            p.volume = volume;
            return;
        }
    }
}

void SoundManager::SetPan(std::int32_t key, std::int32_t pan)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto& c : channels_) {
        if (c->voiceKey == key && c->PlayingFlag() && c->IsPlaying()) {
            c->SetPan(pan);
            return;
        }
    }
    for (ParkedVoice& p : parked_) {
        if (p.key == key) {
            // Stored without clamping; the channel limits it when the voice plays.
            p.pan = pan;
            return;
        }
    }
}

// ------------------------------------------------------------------ music

void SoundManager::PlayMusic(const char* name, std::int32_t count, std::int32_t volume)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!initialised_ || !soundEnabled || !musicEnabled || !music_ || !music_->Initialised() || count == 0) return;
    // "The music volume": the stream adds its global music volume itself.
    if (volume > 0) volume = 0;
    const char* n = name ? name : "";
    if (std::strlen(n) >= kSoundNameSize) {
        console.Printf("Too long music name: %s", n);
        return;
    }
    // A playing track is faded out first, and the new one waits as pending until StartPendingMusic
    // finds it due.
    if (music_->IsPlaying()) {
        // A track that cannot be played is refused now, so the music that plays is not faded
        // out for nothing.
        if (!MusicStream::CanOpen(n)) {
            console.Printf("Ogg file not found! %s", n);
            return;
        }
        music_->SetPending(n, count, volume);
        music_->FadeOut(MusicStream::kDefaultFadeStep);
        return;
    }
    // A newer request replaces a track that was waiting to follow.
    music_->ClearPending();
    if (music_->Open(n) != kSndOk) {
        console.Printf("Ogg file not found! %s", n);
        return;
    }
    music_->Play(count, volume);
}

void SoundManager::StartPendingMusic()
{
    if (!music_ || !music_->PendingDue()) return;
    // The request is copied out first, because PlayMusic itself clears or replaces the pending
    // one.
    const std::string name = music_->PendingName();
    const std::int32_t count = music_->PendingCount();
    const std::int32_t volume = music_->PendingVolume();
    music_->TakePending();
    PlayMusic(name.c_str(), count, volume);
}

// ------------------------------------------------------------------ per frame

void SoundManager::EndExclusive()
{
    if (exclusiveChannel_ < 0) return;
    SoundChannel& ex = Channel(exclusiveChannel_);
    // Any end counts, whether the sound ran out or was stopped. The other channels and the music
    // then get their level back on the next Update.
    if (ex.IsPlaying()) return;
    ex.SetPriority(0);
    exclusiveChannel_ = -1;
    for (auto& c : channels_) {
        c->exclusiveAttenuation = 0;
        c->ApplyVolume();
    }
    if (music_) music_->SetDucked(false);
}

void SoundManager::RestoreParked()
{
    // Counted once and raised for each background voice restored below, so one pass cannot exceed
    // the limit; with 16 channels that is 8.
    int background = CountBackground();
    for (auto& c : channels_) {
        if (c->IsPlaying()) continue;
        // The first parked voice that can be heard and is not held back by the background limit.
        ParkedVoice* slot = nullptr;
        for (ParkedVoice& p : parked_) {
            if (p.key == -1 || p.volume + p.attenuation < kAudibleVolume) continue;
            if (p.priority < kBackgroundPriority && background >= channelCount_ / 2) continue;
            slot = &p;
            break;
        }
        // What no slot offers this channel, none offers the next one either, so the search ends.
        if (!slot) return;
        // A voice that cannot be started again is dropped, not retried every frame.
        const std::string name = slot->name;
        if (c->Open(name.c_str()) != kSndOk) {
            console.Printf("Cant load wave!! %s", name.c_str());
            slot->key = -1;
            continue;
        }
        c->voiceKey = slot->key;
        c->hasPosition = slot->hasPosition;
        c->position = slot->position;
        c->userValue = slot->userValue;
        c->positionAttenuation = slot->attenuation;
        c->reach = slot->reach;
        // No new request number is drawn: for stealing, the restored voice ranks in age with the
        // latest request.
        c->key = nextKey_;
        // Looping is fixed to true because only loops are ever parked.
        const SndResult r = c->Play(true, slot->pan, slot->volume, slot->priority);
        if (r != kSndOk) {
            console.Printf("Cant play wave %s!! Error=%x", name.c_str(), static_cast<unsigned>(r));
            c->voiceKey = -1;
            slot->key = -1;
            continue;
        }
        // This has to follow Play: Open reset the ratio to 1, and the channel ignores frequency
        // changes while it is not playing.
        c->SetFrequency(slot->frequencyRatio);
        if (slot->priority < kBackgroundPriority) ++background;
        slot->key = -1;
    }
}

void SoundManager::UpdatePositions()
{
    for (auto& c : channels_) {
        if (!c->PlayingFlag() || !c->IsPlaying() || !c->hasPosition) continue;
        std::int32_t volume = 0, pan = c->Pan();
        // Without a location no voice can be placed, so all of them keep their levels.
        if (!ComputeLevels(c->position, c->reach, &volume, &pan)) return;
        const std::int32_t key = c->voiceKey;
        // Pan comes before volume, since the volume step may park the voice and stop the channel,
        // and the slot should receive the new pan.
        c->SetPan(pan);
        ApplyVolumeLocked(key, volume);
    }
    // Parked voices are measured as well; that is how a loop the listener approaches becomes
    // audible to RestoreParked in the next frame.
    for (ParkedVoice& p : parked_) {
        if (p.key == -1 || !p.hasPosition) continue;
        std::int32_t volume = 0, pan = p.pan;
        if (!ComputeLevels(p.position, p.reach, &volume, &pan)) return;
        p.volume = volume;
        p.pan = pan;
    }
}

void SoundManager::Update()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!initialised_ || !soundEnabled) return;
    // Ending the exclusive state first lets restored voices start without its attenuation.
    // Restoring before the position pass means a voice parked in that pass waits at least until
    // the next frame.
    EndExclusive();
    RestoreParked();
    UpdatePositions();
    StartPendingMusic();
}

// ------------------------------------------------------------------ the notification work

void SoundManager::HandleEvent(int event)
{
    const int n = 2 * channelCount_ + 4;
    if (event < 0 || event >= n) return;
    const bool stop = (event & 1) != 0;
    // With 16 channels n is 36: event 5 is the stop of channel 2, 32 a part of the music, 35 the
    // stop of the speech.
    MusicStream* stream = event >= n - 4 ? (event >= n - 2 ? speech_.get() : music_.get()) : nullptr;
    if (stream) {
        if (stop)
            stream->OnStopEvent();
        else if (stream->PlayingFlag())
            stream->OnNotify();
        return;
    }
    SoundChannel& c = Channel(event / 2);
    // Stop events are passed on regardless, and the channel discards stale ones itself. Part
    // events of a channel no longer marked as playing are dropped.
    if (stop)
        c.OnStopEvent();
    else if (c.PlayingFlag())
        c.OnNotify();
}

void SoundManager::Pump()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The sound switch is not tested here, so buffers that are already playing go on being served
    // after it is turned off.
    if (!initialised_) return;
    // Feeding comes first, so that events raised while mixing are handled in the same round. The
    // scan restarts at 0 after each event and also picks up those a handler signals.
    if (output_) output_->Feed(mixer_);
    for (int e = events_.TakeFirst(); e >= 0; e = events_.TakeFirst()) HandleEvent(e);
}
