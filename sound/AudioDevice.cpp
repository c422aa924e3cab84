#include "sound/AudioDevice.h"

#include <string>
#include <thread>
#include <vector>

#include <AL/al.h>
#include <AL/alext.h>

#include "core/base/Log.h"

namespace {

ALCdevice* openDevice = nullptr;
ALCcontext* openContext = nullptr;
ALCdevice* externalDevice = nullptr;
ALCcontext* externalContext = nullptr;
std::vector<ALCint> externalAttributes;
int users = 0;

using SetThreadContextFn = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContextFn = ALCcontext*(ALC_APIENTRY*)();
SetThreadContextFn setThreadContext = nullptr;
GetThreadContextFn getThreadContext = nullptr;

// The engine uses no effects, so its voices need no auxiliary sends: without them every voice
// is about a tenth smaller (7.8 MB instead of 8.5 MB a context), less memory to write at start.
// Set on the device with its first context; further contexts keep the device as it is.
constexpr ALCint kDefaultAttributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};

// The default device with its context, not yet current, and a second context for the 2D
// stream when the device can make contexts current per thread; failure holds the trace line
// when there is no device.
struct OpenedDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALCcontext* extra = nullptr;
    const char* failure = nullptr;
};

OpenedDevice OpenDefault(bool withExtra)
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
        return opened;
    }
    if (withExtra && alcIsExtensionPresent(opened.device, "ALC_EXT_thread_local_context"))
        opened.extra = alcCreateContext(opened.device, nullptr);
    return opened;
}

void CloseOpened(OpenedDevice* opened)
{
    if (opened->extra) alcDestroyContext(opened->extra);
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
        OpenedDevice taken = result;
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
// The prepared second context while nobody has asked for it, and its device.
ALCcontext* spareContext = nullptr;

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
    spareContext = opened.extra;
    const ALCchar* name = alcGetString(openDevice, ALC_DEVICE_SPECIFIER);
    traceLog->Printf("Sound: audio device \"%s\"\n", name ? name : "?");
    return true;
}

void FindThreadContextFunctions()
{
    setThreadContext = nullptr;
    getThreadContext = nullptr;
    if (!alcIsExtensionPresent(openDevice, "ALC_EXT_thread_local_context")) return;
    setThreadContext = reinterpret_cast<SetThreadContextFn>(alcGetProcAddress(openDevice, "alcSetThreadContext"));
    getThreadContext = reinterpret_cast<GetThreadContextFn>(alcGetProcAddress(openDevice, "alcGetThreadContext"));
    if (!setThreadContext || !getThreadContext) setThreadContext = nullptr;
}

} // namespace

void PrepareAudioDevice()
{
    if (users > 0 || preparation.Pending()) return;
    preparation.thread = std::thread([] { preparation.result = OpenDefault(true); });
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
        } else if (!TakeDevice(preparation.Pending() ? preparation.Take() : OpenDefault(false))) {
            return false;
        }
        FindThreadContextFunctions();
    }
    ++users;
    return true;
}

void ReleaseAudioDevice()
{
    if (users == 0) return;
    if (--users > 0) return;
    alcMakeContextCurrent(nullptr);
    if (spareContext) alcDestroyContext(spareContext);
    spareContext = nullptr;
    if (openContext != externalContext) {
        alcDestroyContext(openContext);
        alcCloseDevice(openDevice);
    }
    openContext = nullptr;
    openDevice = nullptr;
}

bool AudioDeviceOpen() { return openContext != nullptr; }

void UseAudioDevice(ALCdevice* device, ALCcontext* context, const ALCint* attributes)
{
    if (users > 0) return;
    externalDevice = context ? device : nullptr;
    externalContext = device ? context : nullptr;
    externalAttributes.clear();
    if (externalContext && attributes) {
        for (const ALCint* a = attributes; *a; a += 2) {
            externalAttributes.push_back(a[0]);
            externalAttributes.push_back(a[1]);
        }
        externalAttributes.push_back(0);
    }
}

ALCcontext* CreateExtraAudioContext()
{
    if (!openDevice || !setThreadContext) return nullptr;
    if (ALCcontext* spare = spareContext) {
        spareContext = nullptr;
        return spare;
    }
    const ALCint* attributes =
        openContext == externalContext && !externalAttributes.empty() ? externalAttributes.data() : nullptr;
    return alcCreateContext(openDevice, attributes);
}

void DestroyExtraAudioContext(ALCcontext* context)
{
    if (!context) return;
    if (setThreadContext && getThreadContext && getThreadContext() == context) setThreadContext(nullptr);
    alcDestroyContext(context);
}

ScopedAudioContext::ScopedAudioContext(ALCcontext* context)
{
    if (!context || !setThreadContext) return;
    previous_ = getThreadContext();
    set_ = setThreadContext(context) == ALC_TRUE;
}

ScopedAudioContext::~ScopedAudioContext()
{
    if (set_) setThreadContext(previous_);
}

bool AudioHasExtension(const char* name) { return openContext && name && alIsExtensionPresent(name) == AL_TRUE; }
