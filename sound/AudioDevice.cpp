#include "sound/AudioDevice.h"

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

bool OpenDefault()
{
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        traceLog->Printf("Sound: no audio device can be opened; the game runs silent\n");
        return false;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        traceLog->Printf("Sound: the audio device gives no context; the game runs silent\n");
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    openDevice = device;
    openContext = context;
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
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

bool AcquireAudioDevice()
{
    if (users == 0) {
        if (externalContext) {
            if (!alcMakeContextCurrent(externalContext)) return false;
            openDevice = externalDevice;
            openContext = externalContext;
        } else if (!OpenDefault()) {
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
