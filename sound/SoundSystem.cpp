/*
 * Manages the positional sounds of a scene and shares a limited number of OpenAL sources among
 * them. A scene keeps its sounds sorted by id and its decoded files sorted by name, and both are
 * found by binary search. Play only registers a sound with its settings and a buffer; Update,
 * called for the current scene, drops finished sounds, ranks the rest by loudness at the listener
 * and gives sources to the loudest. Init must have opened the device before sounds can be made,
 * and a scene must be attached for its sounds to be heard.
 */
#include "sound/SoundSystem.h"

#include <algorithm>

#include "core/io/TextUtil.h"
#include "sound/AudioDevice.h"
#include "sound/SoundUnits.h"

SoundSystem soundSystem;

// ------------------------------------------------------------------ scene

SoundScene::~SoundScene()
{
    FreeBuffers();
    FreeSources();
}

// Drops only the decoded files. Sounds already made go on, because alBufferData copied the samples
// into their own OpenAL buffers.
void SoundScene::FreeBuffers() { buffers_.clear(); }

void SoundScene::FreeSources()
{
    // The ranking holds plain pointers into sounds_, so it is emptied before the sounds are
    // destroyed.
    ranking_.clear();
    sounds_.clear();
    // Ids start over, so an id kept from before this call may later find a different sound.
    idCounter_ = 0;
}

// The sounds keep buffers and settings. Having no source they count as AL_INITIAL, so after the
// scene is attached again Update starts them from the beginning, one-shots included.
void SoundScene::ReleaseSources()
{
    for (auto& s : sounds_) s->DeleteSource();
}

SoundSource* SoundScene::Find(std::int32_t id) const
{
    // lower_bound gives the first id not below the one sought, hence the second test: looking for
    // 4 among 1, 3, 5 lands on 5 and yields null.
    auto it = std::lower_bound(sounds_.begin(), sounds_.end(), id,
                               [](const std::unique_ptr<SoundSource>& s, std::int32_t v) { return s->Id() < v; });
    return it != sounds_.end() && (*it)->Id() == id ? it->get() : nullptr;
}

// The id must be set beforehand and not change afterwards, or the order that Find and Remove
// depend on breaks.
void SoundScene::Insert(std::unique_ptr<SoundSource> sound)
{
    const std::int32_t id = sound->Id();
    auto it = std::lower_bound(sounds_.begin(), sounds_.end(), id,
                               [](const std::unique_ptr<SoundSource>& s, std::int32_t v) { return s->Id() < v; });
    sounds_.insert(it, std::move(sound));
}

bool SoundScene::Remove(std::int32_t id)
{
    auto it = std::lower_bound(sounds_.begin(), sounds_.end(), id,
                               [](const std::unique_ptr<SoundSource>& s, std::int32_t v) { return s->Id() < v; });
    if (it == sounds_.end() || (*it)->Id() != id) return false;
    // The ranking is rebuilt before every use; drop the pointer now all the same.
    ranking_.erase(std::remove(ranking_.begin(), ranking_.end(), it->get()), ranking_.end());
    // Destroys the sound, and its destructor deletes the OpenAL source and buffer; pointers from
    // Find are dead after this.
    sounds_.erase(it);
    return true;
}

SoundBuffer* SoundScene::FindBuffer(const std::string& name) const
{
    // The search must use the same case-insensitive order as InsertBuffer, or cached files would
    // be missed.
    auto it = std::lower_bound(
        buffers_.begin(), buffers_.end(), name,
        [](const std::unique_ptr<SoundBuffer>& b, const std::string& n) { return CompareNoCase(b->name, n) < 0; });
    return it != buffers_.end() && EqualNoCase((*it)->name, name) ? it->get() : nullptr;
}

// Does not look for duplicates itself; LoadBuffer checks the name first.
void SoundScene::InsertBuffer(std::unique_ptr<SoundBuffer> buffer)
{
    auto it = std::lower_bound(
        buffers_.begin(), buffers_.end(), buffer->name,
        [](const std::unique_ptr<SoundBuffer>& b, const std::string& n) { return CompareNoCase(b->name, n) < 0; });
    buffers_.insert(it, std::move(buffer));
}

// ------------------------------------------------------------------ system: device and listener

bool SoundSystem::Init()
{
    // A repeated call must not acquire the device again, since Shutdown releases it only once.
    if (open_) return true;
    open_ = AcquireAudioDevice();
    if (open_) {
        alGetError();
        // The stored position is reset along with OpenAL's, because Loudness computes from the
        // stored one.
        listenerPosition_ = Vector3();
        gain_ = 1.0f;
        SoundSource::SetSystemGain(1.0f);
        alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
        alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
        alListenerfv(AL_ORIENTATION, orientation);
        alListenerf(AL_GAIN, 1.0f);
    }
    // True even when no device could be acquired. open_ then stays false, CreateSource returns 0
    // and the listener calls do nothing.
    return true;
}

void SoundSystem::Shutdown()
{
    // The sounds go before the device, because deleting their names needs a working OpenAL
    // context.
    if (current_) {
        current_->FreeBuffers();
        current_->FreeSources();
    }
    current_ = nullptr;
    loading_ = nullptr;
    if (open_) ReleaseAudioDevice();
    open_ = false;
}

void SoundSystem::SetListenerPosition(const Vector3& position)
{
    // Stored even with the device closed, as the loudness ranking reads this copy and not
    // OpenAL's.
    listenerPosition_ = position;
    if (open_) alListener3f(AL_POSITION, position.x, position.y, position.z);
}

void SoundSystem::SetListenerVelocity(const Vector3& velocity)
{
    if (open_) alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void SoundSystem::SetListenerDirection(const Vector3& direction)
{
    if (!open_) return;
    // Three floats of view direction, then three of up. The current values are read first so that
    // only the direction changes and the up vector survives.
    ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alGetListenerfv(AL_ORIENTATION, orientation);
    orientation[0] = direction.x;
    orientation[1] = direction.y;
    orientation[2] = direction.z;
    alListenerfv(AL_ORIENTATION, orientation);
}

void SoundSystem::SetListenerOrientation(const Vector3& at, const Vector3& up)
{
    if (!open_) return;
    const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

float SoundSystem::SetGain(float gain)
{
    gain_ = gain < 0.0f ? 0.0f : gain;
    if (!open_) return gain_;
    // On the sources, not the listener (SoundSource::SetSystemGain). Only the current scene's
    // sounds hold sources.
    SoundSource::SetSystemGain(gain_);
    if (current_)
        for (auto& s : current_->sounds_)
            if (s->HasSource()) s->SetGain(s->Gain());
    return gain_;
}

// ------------------------------------------------------------------ making sounds

std::int32_t SoundSystem::Play(const char* fileName, bool loop, const Vector3* position, float range, float gain,
                               bool useCache, std::int32_t priority)
{
    // Nothing is heard yet: the new sound has a buffer but no source, so the setters below only
    // store their values. The next Update of its scene starts it if it ranks among the audible
    // ones.
    SoundSource* sound = nullptr;
    const std::int32_t id = CreateSource(fileName, &sound, useCache);
    if (id == 0) return 0;
    sound->SetPriority(priority);
    sound->SetLoop(loop);
    if (position) sound->SetPosition(*position);
    sound->SetRange(range, SoundSource::kRolloff);
    sound->SetGain(gain);
    return id;
}

std::int32_t SoundSystem::CreateSource(const char* fileName, SoundSource** out, bool useCache)
{
    SoundScene* scene = LookupScene();
    if (!open_ || !scene || !fileName) return 0;
    auto sound = std::make_unique<SoundSource>();
    SoundBuffer* cached = scene->FindBuffer(fileName);
    // With useCache a missing file is decoded into the scene's cache and shared by later sounds.
    // Without it a cached copy is still used when there is one, but a newly decoded file is not
    // kept.
    if (useCache) {
        if (!cached) cached = LoadBuffer(fileName);
        if (!cached || !sound->LoadBuffer(*cached, false)) return 0;
    } else if (!(cached && sound->LoadBuffer(*cached, false))) {
        if (!sound->LoadFile(fileName, false)) return 0;
    }
    // The counter moves twice for each sound, so a fresh scene hands out 1, 3, 5 and so on,
    // leaving 0 to mean failure.
    scene->idCounter_ += 1;
    const std::int32_t id = scene->idCounter_;
    scene->idCounter_ += 1;
    sound->SetId(id);
    // The scene owns the sound; the caller's pointer holds only until the sound is removed or
    // found finished by Update.
    if (out) *out = sound.get();
    scene->Insert(std::move(sound));
    return id;
}

// ------------------------------------------------------------------ by id

SoundSource* SoundSystem::FindSource(std::int32_t id) const
{
    const SoundScene* scene = LookupScene();
    return scene ? scene->Find(id) : nullptr;
}

bool SoundSystem::DeleteSource(std::int32_t id)
{
    SoundScene* scene = LookupScene();
    return scene && scene->Remove(id);
}

bool SoundSystem::PauseSource(std::int32_t id)
{
    SoundSource* s = FindSource(id);
    if (!s) return false;
    // The result tells only that the id exists. Pause itself has no effect on a sound that has no
    // source at the moment.
    s->Pause();
    return true;
}

bool SoundSystem::SetSourcePosition(std::int32_t id, const Vector3& position)
{
    SoundSource* s = FindSource(id);
    if (!s) return false;
    s->SetPosition(position);
    return true;
}

bool SoundSystem::SetSourceGain(std::int32_t id, float gain)
{
    SoundSource* s = FindSource(id);
    if (!s) return false;
    s->SetGain(gain);
    return true;
}

// Also false for a sound that is registered but has no source, such as a loop too quiet to hold
// one.
bool SoundSystem::IsSourcePlaying(std::int32_t id) const
{
    SoundSource* s = FindSource(id);
    return s && s->IsPlaying();
}

// ------------------------------------------------------------------ buffer cache

SoundBuffer* SoundSystem::LoadBuffer(const char* fileName)
{
    SoundScene* scene = LookupScene();
    // Null also when the file is already cached, so callers that want the cached entry ask
    // FindBuffer first.
    if (!scene || !fileName || !*fileName || scene->FindBuffer(fileName)) return nullptr;
    auto buffer = std::make_unique<SoundBuffer>();
    if (!LoadSoundBuffer(fileName, buffer.get(), nullptr)) return nullptr;
    buffer->name = fileName;
    // The pointer stays good when later insertions move the list's entries, since only the owning
    // pointers move; FreeBuffers ends it.
    SoundBuffer* raw = buffer.get();
    scene->InsertBuffer(std::move(buffer));
    return raw;
}

SoundBuffer* SoundSystem::FindBuffer(const char* fileName) const
{
    const SoundScene* scene = LookupScene();
    return scene && fileName ? scene->FindBuffer(fileName) : nullptr;
}

void SoundSystem::FreeBuffers()
{
    if (SoundScene* scene = LookupScene()) scene->FreeBuffers();
}

// ------------------------------------------------------------------ scenes

void SoundSystem::ClearScene()
{
    // Unlike FreeSources this keeps the id counter, so ids of the cleared sounds do not come back
    // for new ones.
    if (current_) {
        current_->ranking_.clear();
        current_->sounds_.clear();
    }
}

void SoundSystem::DetachScene(SoundScene* scene)
{
    // Null detaches whatever scene is current; a scene that is not current is left alone.
    if (!current_ || (scene && scene != current_)) return;
    // A scene must hold no sources once it is no longer current: SetGain and Update reach only the
    // current one.
    current_->ReleaseSources();
    current_ = nullptr;
}

void SoundSystem::AttachScene(SoundScene* scene, const Vector3& listenerPosition, const Vector3& listenerDirection)
{
    // The old scene gives up its sources first, leaving them free for the new one. Attaching the
    // current scene again therefore restarts its sounds.
    DetachScene(nullptr);
    SetListenerPosition(listenerPosition);
    SetListenerDirection(listenerDirection);
    current_ = scene;
}

SoundScene* SoundSystem::SetLoadingScene(SoundScene* scene)
{
    // The previous scene is returned so that the caller can put it back when loading ends.
    SoundScene* previous = loading_;
    loading_ = scene;
    return previous;
}

// ------------------------------------------------------------------ per frame

float SoundSystem::Loudness(SoundSource& sound) const
{
    const float loudness = PositionalLoudness(sound.Gain(), sound.RangeSquared(), sound.Priority(), listenerPosition_,
                                              sound.GetPosition());
    sound.SetLoudness(loudness);
    return loudness;
}

// Without a buffer a sound is over and Update removes it; with a buffer but no source it is
// waiting. A failed state query gives 0, which is not AL_STOPPED, so the sound stays.
ALint SoundSystem::StateOf(SoundSource& sound)
{
    if (!sound.HasBuffer()) return AL_STOPPED;
    if (!sound.HasSource()) return AL_INITIAL;
    return sound.GetState();
}

void SoundSystem::Update()
{
    SoundScene* scene = current_;
    if (!scene) return;

    // 1: finished sounds go; the others get their loudness.
    auto& sounds = scene->sounds_;
    for (std::size_t i = 0; i < sounds.size();) {
        if (StateOf(*sounds[i]) == AL_STOPPED) {
            // Erasing moves the next sound to index i, so i is not advanced. The id order stays
            // intact for Find.
            sounds.erase(sounds.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        Loudness(*sounds[i]);
        ++i;
    }

    // 2: loudest first; equal loudness keeps the id order, so the ranking never depends on chance.
    auto& ranking = scene->ranking_;
    // Rebuilt each time, since the erasures above may have left dead pointers in it.
    ranking.clear();
    for (auto& s : sounds) ranking.push_back(s.get());
    // Loudness 0.2, 0.9, 0.2 for ids 1, 3, 5 gives the order 3, 1, 5.
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const SoundSource* a, const SoundSource* b) { return a->Loudness() > b->Loudness(); });

    for (std::size_t rank = 0; rank < ranking.size(); ++rank) {
        SoundSource& s = *ranking[rank];
        // Both tests are needed: with few sounds in the scene, even one of loudness 0 has a rank
        // below kMaxVoices.
        const bool audible = rank < kMaxVoices && s.Loudness() > 0.0f;
        if (audible) {
            // 4: a sound that has its source keeps it, whatever its state.
            if (!s.HasSource() && s.Apply()) s.Play(s.Loops());
        } else if (s.Loops()) {
            // 3, 4: a quiet loop gives its source back and keeps its buffer.
            if (s.HasSource()) s.DeleteSource();
        } else if (rank >= kMaxVoices) {
            // 3: a one-shot pushed out of the voices ends; the next update removes it.
            s.Stop();
            // The buffer has to go too. With only the source deleted, StateOf would report
            // AL_INITIAL and the sound could start again from the beginning.
            s.Destroy();
        } else {
            // 4: an inaudible one-shot among the voices is stopped when it has a source, and
            // waits otherwise.
            s.Stop();
        }
    }
}
