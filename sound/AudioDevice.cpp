#include "sound/AudioDevice.h"

#include <thread>

#include <AL/al.h>
#include <AL/alext.h>

#include "core/base/Log.h"

namespace {

ALCdevice* openDevice = nullptr;
ALCcontext* openContext = nullptr;
ALCdevice* externalDevice = nullptr;
ALCcontext* externalContext = nullptr;
int users = 0;

// The engine uses no effects, so its voices need no auxiliary sends: without them every voice
// is about a tenth smaller (7.8 MB instead of 8.5 MB for the context's 256 voices), less memory
// to write at start.
constexpr ALCint kDefaultAttributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};

// The default device with its context, not yet current; failure holds the trace line when there
// is no device.
struct OpenedDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    const char* failure = nullptr;
};

OpenedDevice OpenDefault()
{
    OpenedDevice opened;
    opened.device = alcOpenDevice(nullptr);
    if (!opened.device) {
        opened.failure = "Sound: no audio device can be opened; the game runs silent\n";
        return opened;
    }
    opened.context = alcCreateContext(opened.device, kDefaultAttributes);
    if (!opened.context) {
        opened.failure = "Sound: the audio device gives no context; the game runs silent\n";
        alcCloseDevice(opened.device);
        opened.device = nullptr;
    }
    return opened;
}

void CloseOpened(OpenedDevice* opened)
{
    if (opened->context) alcDestroyContext(opened->context);
    if (opened->device) alcCloseDevice(opened->device);
    *opened = OpenedDevice{};
}

// The device being opened by PrepareAudioDevice. The thread writes `result` only; the main
// thread reads it after joining.
struct Preparation {
    std::thread thread;
    OpenedDevice result;

    bool Pending() const { return thread.joinable(); }
    OpenedDevice Take()
    {
        if (thread.joinable()) thread.join();
        const OpenedDevice taken = result;
        result = OpenedDevice{};
        return taken;
    }
    void Discard()
    {
        OpenedDevice left = Take();
        CloseOpened(&left);
    }
    ~Preparation() { Discard(); }
};

Preparation preparation;

bool TakeDevice(OpenedDevice opened)
{
    if (opened.failure) {
        traceLog->Printf("%s", opened.failure);
        return false;
    }
    if (!alcMakeContextCurrent(opened.context)) {
        traceLog->Printf("Sound: the audio device gives no context; the game runs silent\n");
        CloseOpened(&opened);
        return false;
    }
    openDevice = opened.device;
    openContext = opened.context;
    const ALCchar* name = alcGetString(openDevice, ALC_DEVICE_SPECIFIER);
    traceLog->Printf("Sound: audio device \"%s\"\n", name ? name : "?");
    return true;
}

} // namespace

void PrepareAudioDevice()
{
    if (users > 0 || preparation.Pending()) return;
    preparation.thread = std::thread([] { preparation.result = OpenDefault(); });
}

bool AcquireAudioDevice()
{
    if (users == 0) {
        if (externalContext) {
            // A device handed in replaces whatever was being prepared.
            preparation.Discard();
            if (!alcMakeContextCurrent(externalContext)) return false;
            openDevice = externalDevice;
            openContext = externalContext;
        } else if (!TakeDevice(preparation.Pending() ? preparation.Take() : OpenDefault())) {
            return false;
        }
    }
    ++users;
    return true;
}

void ReleaseAudioDevice()
{
    if (users == 0) return;
    if (--users > 0) return;
    alcMakeContextCurrent(nullptr);
    if (openContext != externalContext) {
        alcDestroyContext(openContext);
        alcCloseDevice(openDevice);
    }
    openContext = nullptr;
    openDevice = nullptr;
}

bool AudioDeviceOpen() { return openContext != nullptr; }

void UseAudioDevice(ALCdevice* device, ALCcontext* context)
{
    if (users > 0) return;
    externalDevice = context ? device : nullptr;
    externalContext = device ? context : nullptr;
}

bool AudioHasExtension(const char* name) { return openContext && name && alIsExtensionPresent(name) == AL_TRUE; }
