/*
 * Opens the FFmpeg libraries at run time and fills a table of function pointers, which LoadFfmpeg
 * hands out only when every name was found. The first call does the work and records the outcome
 * in state; later calls just return it, so a failure is not retried. The table is static and the
 * libraries are not closed here, so the pointers stay usable for the rest of the run.
 */
#include "sound/FfmpegLibrary.h"

#include <string>

#include "core/base/Log.h"
#include "platform/SharedLibrary.h"

namespace {

// Two steps are needed: # does not expand its argument, so KESH_STR2 alone would yield the text
// LIBAVUTIL_VERSION_MAJOR. Through KESH_STR a major version of N gives the file name
// libavutil.so.N.
#define KESH_STR2(x) #x
#define KESH_STR(x) KESH_STR2(x)

// The versions the engine was built against: a different major version has another ABI.
struct LibraryName {
    const char* file;
    void* handle;
};

bool Find(void* library, const char* name, void** slot)
{
    *slot = library ? platform::SharedLibrarySymbol(library, name) : nullptr;
    if (!*slot) traceLog->Printf("Movies: FFmpeg function %s not found; movies cannot play\n", name);
    return *slot != nullptr;
}

FfmpegLibrary table;
int state = 0; // 0 not tried, 1 loaded, -1 failed

bool Load()
{
    // Dependencies first, so each library finds the ones it needs already loaded.
    LibraryName libs[] = {
        {"libavutil.so." KESH_STR(LIBAVUTIL_VERSION_MAJOR), nullptr},
        {"libswresample.so." KESH_STR(LIBSWRESAMPLE_VERSION_MAJOR), nullptr},
        {"libswscale.so." KESH_STR(LIBSWSCALE_VERSION_MAJOR), nullptr},
        {"libavcodec.so." KESH_STR(LIBAVCODEC_VERSION_MAJOR), nullptr},
        {"libavformat.so." KESH_STR(LIBAVFORMAT_VERSION_MAJOR), nullptr},
    };
    for (LibraryName& l : libs) {
        std::string error;
        l.handle = platform::OpenSharedLibrary(l.file, &error);
        if (!l.handle) {
            traceLog->Printf("Movies: %s cannot be loaded (%s); movies cannot play\n", l.file, error.c_str());
            return false;
        }
    }
    // These indexes follow the order of libs above; reordering that array means changing them too.
    void* util = libs[0].handle;
    void* resample = libs[1].handle;
    void* scale = libs[2].handle;
    void* codec = libs[3].handle;
    void* format = libs[4].handle;
    (void)util;
    (void)resample;
    (void)scale;
    (void)codec;
    (void)format;
    bool ok = true;
// Find stands before && ok so that it runs even after a miss, and the log names each function that
// is absent. The one name serves both as symbol text and as table member, so the two cannot
// differ.
#define KESH_FIND(lib, name) ok = Find(lib, #name, reinterpret_cast<void**>(&table.name)) && ok
    KESH_FIND(util, av_channel_layout_copy);
    KESH_FIND(util, av_channel_layout_default);
    KESH_FIND(util, av_channel_layout_uninit);
    KESH_FIND(format, av_find_best_stream);
    KESH_FIND(format, av_find_input_format);
    KESH_FIND(util, av_frame_alloc);
    KESH_FIND(util, av_frame_free);
    KESH_FIND(util, av_frame_get_buffer);
    KESH_FIND(util, av_free);
    KESH_FIND(util, av_freep);
    KESH_FIND(util, av_log_set_level);
    KESH_FIND(util, av_malloc);
    KESH_FIND(codec, av_packet_alloc);
    KESH_FIND(codec, av_packet_free);
    KESH_FIND(codec, av_packet_unref);
    KESH_FIND(format, av_read_frame);
    KESH_FIND(util, av_strerror);
    KESH_FIND(codec, avcodec_alloc_context3);
    KESH_FIND(codec, avcodec_free_context);
    KESH_FIND(codec, avcodec_open2);
    KESH_FIND(codec, avcodec_parameters_to_context);
    KESH_FIND(codec, avcodec_receive_frame);
    KESH_FIND(codec, avcodec_send_packet);
    KESH_FIND(format, avformat_alloc_context);
    KESH_FIND(format, avformat_close_input);
    KESH_FIND(format, avformat_open_input);
    KESH_FIND(format, avio_alloc_context);
    KESH_FIND(format, avio_context_free);
    KESH_FIND(resample, swr_alloc_set_opts2);
    KESH_FIND(resample, swr_convert);
    KESH_FIND(resample, swr_free);
    KESH_FIND(resample, swr_get_out_samples);
    KESH_FIND(resample, swr_init);
    KESH_FIND(scale, sws_freeContext);
    KESH_FIND(scale, sws_getCachedContext);
    KESH_FIND(scale, sws_scale);
#undef KESH_FIND
    return ok;
}

} // namespace

const FfmpegLibrary* LoadFfmpeg()
{
    if (state == 0) state = Load() ? 1 : -1;
    return state > 0 ? &table : nullptr;
}
