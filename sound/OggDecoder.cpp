/*
 * Lets vorbisfile read from a Stream through callbacks and returns 16-bit PCM. Open records the
 * channels and rate of the first link, and Read holds each later link to them. No close callback
 * is passed, so stream_ remains the owner of the source, and Close has to clear the vorbisfile
 * state before it releases the stream.
 */
#include "sound/OggDecoder.h"

#include <algorithm>
#include <cstdio>

#include "core/io/Stream.h"
#include "sound/SoundFile.h"

namespace {

std::size_t ReadCallback(void* ptr, std::size_t size, std::size_t count, void* source)
{
    if (size == 0 || count == 0) return 0;
    auto* s = static_cast<Stream*>(source);
    // Whole items only.
    const std::size_t items =
        std::min<std::size_t>(count, static_cast<std::size_t>(std::max<std::int64_t>(s->Remaining(), 0)) / size);
    // With items of 4 bytes, 10 wanted and 22 bytes remaining, 5 items are read. Zero tells
    // vorbisfile that the data has ended.
    return items == 0 ? 0 : ReadSoundStream(*s, ptr, items * size) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    // A failure here while opening makes vorbisfile treat the source as one that cannot seek.
    return SeekSoundStream(*static_cast<Stream*>(source), offset, whence) < 0 ? -1 : 0;
}

long TellCallback(void* source) { return static_cast<long>(static_cast<Stream*>(source)->Tell()); }

const char* VorbisError(int code)
{
    switch (code) {
    case OV_EREAD: return "the file cannot be read";
    case OV_ENOTVORBIS: return "not an Ogg Vorbis stream";
    case OV_EVERSION: return "an Ogg Vorbis version that is not supported";
    case OV_EBADHEADER: return "a damaged Ogg Vorbis header";
    default: return "a damaged Ogg Vorbis stream";
    }
}

} // namespace

OggDecoder::~OggDecoder() { Close(); }

void OggDecoder::Close()
{
    if (open_) ov_clear(&file_);
    open_ = false;
    stream_.reset();
    channels_ = 0;
    rate_ = 0;
    link_ = 0;
}

bool OggDecoder::Open(std::unique_ptr<Stream> stream)
{
    Close();
    error_.clear();
    if (!stream || !stream->IsOk()) {
        error_ = "the file is not open";
        return false;
    }
    stream_ = std::move(stream);
    const ov_callbacks callbacks{ReadCallback, SeekCallback, nullptr, TellCallback};
    const int r = ov_open_callbacks(stream_.get(), &file_, nullptr, 0, callbacks);
    // open_ is still false at this point, so a later Close does not call ov_clear for a failed
    // open.
    if (r != 0) {
        error_ = VorbisError(r);
        stream_.reset();
        return false;
    }
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 100 || info->rate > 192000) {
        error_ = "not one or two channels at 100 to 192000 samples per second";
        Close();
        return false;
    }
    channels_ = info->channels;
    rate_ = info->rate;
    link_ = 0;
    return true;
}

long OggDecoder::Read(std::uint8_t* destination, std::uint32_t length)
{
    if (!open_ || length == 0) return 0;
    const int frame = 2 * channels_;
    // Limited to 1 MiB, which fits an int, and cut to whole frames: 10 bytes of stereo become 8.
    // Ask for at least one frame, since less returns 0, which reads as the end.
    const int want = static_cast<int>(std::min<std::uint32_t>(length, 1u << 20)) / frame * frame;
    if (want == 0) return 0;
    int link = 0;
    // The arguments ask for little-endian, 16-bit, signed samples. One call may return far less
    // than was wanted, so callers loop.
    const long n = ov_read(&file_, reinterpret_cast<char*>(destination), want, 0, 2, 1, &link);
    if (n > 0 && link != link_) {
        const vorbis_info* info = ov_info(&file_, link);
        // link_ keeps its old value, so further reads in the odd link report the end as well,
        // until SeekStart.
        if (!info || info->channels != channels_ || info->rate != rate_) return 0;
        link_ = link;
    }
    return n;
}

bool OggDecoder::SeekStart()
{
    if (!open_) return false;
    link_ = 0;
    return ov_pcm_seek(&file_, 0) == 0;
}
