/*
 * Decodes an AVI movie through FFmpeg into opaque 32-bit pictures and interleaved PCM sound.
 * Picture and sound each get a Reader with its own stream, demuxer and decoder, so either can run
 * ahead without queuing packets for the other. Open has to succeed first: it loads the library
 * into the shared pointer ff and fixes the picture size and sound format that later frames are
 * converted to. NextFrame then pulls one picture at a time into pixels_, while ReadAudio pulls
 * sound frames through a resampler into audioFifo_ until a request is filled.
 */
#include "sound/AviDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "core/io/Stream.h"
#include "sound/FfmpegLibrary.h"
#include "sound/SoundFile.h"

namespace {

// Set by the first Open that loads FFmpeg; every other use follows a successful Open.
const FfmpegLibrary* ff = nullptr;

constexpr int kIoBufferSize = 32768;
// Packets in a row that fail to decode before a stream counts as ended.
constexpr int kMaxBadPackets = 16;

// FFmpeg's read callback; opaque is the Reader's stream. A short read is passed on as it is, but
// zero bytes must become AVERROR_EOF, the code by which FFmpeg knows the end of the file.
int ReadPacket(void* opaque, std::uint8_t* buffer, int size)
{
    if (size <= 0) return AVERROR_EOF;
    const std::size_t n = ReadSoundStream(*static_cast<Stream*>(opaque), buffer, static_cast<std::size_t>(size));
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

// FFmpeg's seek callback. AVSEEK_FORCE is a flag mixed into whence, so it is masked off before the
// comparison. AVSEEK_SIZE asks for the length and must not move the stream; what remains is an
// ordinary seek origin.
std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence)
{
    auto* s = static_cast<Stream*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return s->Size();
    return SeekSoundStream(*s, offset, whence);
}

// A movie opens no other file or address from inside itself.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff->av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

// One reader of the file: its stream, the AVI demuxer over it and the decoder of one stream.
struct AviDecoder::Reader {
    // Also runs after an Open that failed halfway, with some members still null. The format is
    // closed before the io it reads through, and the stream member outlives this body, so no
    // callback can meet a destroyed stream.
    ~Reader()
    {
        ff->av_frame_free(&frame);
        ff->av_packet_free(&packet);
        ff->avcodec_free_context(&codec);
        ff->avformat_close_input(&format);
        if (io) {
            // Freed through io->buffer, not the pointer Open allocated, because FFmpeg may have
            // replaced the buffer meanwhile.
            ff->av_freep(&io->buffer);
            ff->avio_context_free(&io);
        }
    }

    bool Open(std::unique_ptr<Stream> s, AVMediaType type, std::string* error)
    {
        stream = std::move(s);
        auto* buffer = static_cast<std::uint8_t*>(ff->av_malloc(kIoBufferSize));
        io = buffer ? ff->avio_alloc_context(buffer, kIoBufferSize, 0, stream.get(), ReadPacket, nullptr, SeekPacket)
                    : nullptr;
        format = ff->avformat_alloc_context();
        packet = ff->av_packet_alloc();
        frame = ff->av_frame_alloc();
        if (!io || !format || !packet || !frame) {
            // Without an io context the buffer has no other owner; once io exists, the destructor
            // frees it.
            if (!io) ff->av_free(buffer);
            return Fail(error, "out of memory");
        }
        format->pb = io;
        // Marks pb as the caller's, so closing the format leaves io for the destructor.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->io_open = RefuseNestedOpen;
        // The demuxer is named outright, so the container is not guessed from the content. On
        // failure FFmpeg frees the format and nulls the pointer, and the destructor finds nothing
        // left to close.
        const int opened = ff->avformat_open_input(&format, nullptr, ff->av_find_input_format("avi"), nullptr);
        if (opened < 0) return Fail(error, "not an AVI file (" + AvError(opened) + ")");
        const AVCodec* decoder = nullptr;
        streamIndex = ff->av_find_best_stream(format, type, -1, -1, &decoder, 0);
        if (streamIndex < 0 || !decoder)
            return Fail(error, type == AVMEDIA_TYPE_VIDEO ? "no video stream that can be decoded"
                                                          : "no audio stream that can be decoded");
        // The demuxer drops the packets of the other streams, so a picture reader does not carry
        // the sound along, nor a sound reader the pictures.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
        codec = ff->avcodec_alloc_context3(decoder);
        if (!codec || ff->avcodec_parameters_to_context(codec, format->streams[streamIndex]->codecpar) < 0)
            return Fail(error, "the decoder cannot be set up");
        codec->thread_count = 1;
        const int r = ff->avcodec_open2(codec, decoder, nullptr);
        if (r < 0) return Fail(error, "the decoder does not open (" + AvError(r) + ")");
        return true;
    }

    static bool Fail(std::string* error, const std::string& why)
    {
        if (error) *error = why;
        return false;
    }

    AVStream* Stream() const { return format->streams[streamIndex]; }

    // The next decoded frame in `frame`: 1, 0 at the end, -1 when the stream cannot be decoded.
    int Receive()
    {
        // Refused packets in a row within this call: 16 are passed over, the 17th gives up. An
        // accepted packet sets the count back to 0.
        int bad = 0;
        for (;;) {
            const int got = ff->avcodec_receive_frame(codec, frame);
            if (got == 0) return 1;
            if (got == AVERROR_EOF) return 0;
            if (got != AVERROR(EAGAIN)) return -1;
            // The decoder asks for input after its end signal, so nothing more can come.
            if (flushed) return 0;
            // A read error counts as the end of the file too. The null packet starts draining, and
            // the loop goes on to collect the frames the decoder still holds back.
            if (ff->av_read_frame(format, packet) < 0) {
                ff->avcodec_send_packet(codec, nullptr);
                flushed = true;
                continue;
            }
            if (packet->stream_index == streamIndex) {
                const int sent = ff->avcodec_send_packet(codec, packet);
                if (sent < 0 && sent != AVERROR(EAGAIN) && ++bad > kMaxBadPackets) {
                    ff->av_packet_unref(packet);
                    return -1;
                }
                if (sent >= 0) bad = 0;
            }
            ff->av_packet_unref(packet);
        }
    }

    std::unique_ptr<::Stream> stream;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    bool flushed = false;
};

AviDecoder::AviDecoder() = default;

AviDecoder::~AviDecoder() { Close(); }

void AviDecoder::Close()
{
    video_.reset();
    audio_.reset();
    // Null until an Open has loaded FFmpeg; before that these three members have nothing to free.
    if (ff) {
        ff->av_frame_free(&picture_);
        ff->sws_freeContext(scaler_);
        ff->swr_free(&resampler_);
    }
    // sws_freeContext takes the pointer by value, so it must be nulled here or the next
    // sws_getCachedContext would get a dead context.
    scaler_ = nullptr;
    resampler_ = nullptr;
    width_ = height_ = 0;
    framesPerSecond_ = 0;
    frameCount_ = 0;
    pixels_.clear();
    audioFormat_ = PcmFormat{};
    audioFifo_.clear();
    audioRead_ = 0;
    audioEnded_ = false;
}

bool AviDecoder::IsOpen() const { return video_ != nullptr; }

bool AviDecoder::HasAudio() const { return audio_ != nullptr; }

// Takes both streams and closes the previous movie first, even if the new one then fails. video_
// is set only after every picture check has passed, so a failed Open leaves IsOpen false.
bool AviDecoder::Open(std::unique_ptr<Stream> video, std::unique_ptr<Stream> audio, std::string* error)
{
    Close();
    ff = LoadFfmpeg();
    if (!ff) {
        if (error) *error = "no movie decoder (FFmpeg cannot be loaded)";
        return false;
    }
    ff->av_log_set_level(AV_LOG_QUIET);
    auto reader = std::make_unique<Reader>();
    if (!video || !reader->Open(std::move(video), AVMEDIA_TYPE_VIDEO, error)) return false;
    const AVCodecContext* c = reader->codec;
    if (c->width < 1 || c->height < 1 || c->width > kMaxSide || c->height > kMaxSide) {
        if (error) *error = "a picture size of " + std::to_string(c->width) + " x " + std::to_string(c->height);
        return false;
    }
    picture_ = ff->av_frame_alloc();
    if (!picture_) return Reader::Fail(error, "out of memory");
    picture_->format = AV_PIX_FMT_BGRA;
    picture_->width = c->width;
    picture_->height = c->height;
    if (ff->av_frame_get_buffer(picture_, 0) < 0) {
        ff->av_frame_free(&picture_);
        return Reader::Fail(error, "out of memory");
    }
    width_ = c->width;
    height_ = c->height;
    // The rate over the scale: the inverse of the stream's time base.
    const AVRational tb = reader->Stream()->time_base;
    // A time base of 1/25 gives 25 frames a second, 1001/30000 about 29.97. The tests below are
    // written as negations so that a NaN, which av_q2d yields for 0/0, fails them too and ends at
    // 25.
    double fps = tb.num > 0 && tb.den > 0 ? static_cast<double>(tb.den) / tb.num : 0.0;
    if (!(fps > 0.0 && fps <= 1000.0)) fps = av_q2d(reader->Stream()->avg_frame_rate);
    if (!(fps > 0.0 && fps <= 1000.0)) fps = 25.0;
    framesPerSecond_ = fps;
    frameCount_ = std::max<std::int64_t>(0, reader->Stream()->nb_frames);
    // Opaque black until the first converted frame.
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFF000000u);
    video_ = std::move(reader);
    // The result is ignored: a movie whose sound cannot be opened still plays, and HasAudio tells.
    if (audio) OpenAudio(std::move(audio));
    return true;
}

bool AviDecoder::OpenAudio(std::unique_ptr<Stream> stream)
{
    auto reader = std::make_unique<Reader>();
    if (!reader->Open(std::move(stream), AVMEDIA_TYPE_AUDIO, nullptr)) return false;
    const AVCodecContext* c = reader->codec;
    PcmFormat f;
    // More than two channels are mixed down to stereo; 0 stays 0 and is refused below.
    f.channels = static_cast<std::uint16_t>(std::clamp(c->ch_layout.nb_channels, 0, 2));
    f.samplesPerSec = c->sample_rate > 0 ? static_cast<std::uint32_t>(c->sample_rate) : 0;
    // 8-bit sources stay 8-bit; other formats, float included, become 16-bit.
    f.bitsPerSample = c->sample_fmt == AV_SAMPLE_FMT_U8 || c->sample_fmt == AV_SAMPLE_FMT_U8P ? 8 : 16;
    // No channels, no rate: the movie plays without sound (no block size to divide by).
    if (!f.Playable()) return false;
    audioFormat_ = f;
    audio_ = std::move(reader);
    return true;
}

// Without convert the frame is still decoded, since later frames may build on it, but pixels_
// keeps its old picture. A caller that is late can skip the conversion this way.
bool AviDecoder::NextFrame(bool convert)
{
    if (!video_) return false;
    if (video_->Receive() != 1) return false;
    const AVFrame* f = video_->frame;
    if (!convert) return true;
    if (f->width < 1 || f->height < 1 || f->format < 0) return false;
    // Reuses the scaler while its parameters stay the same and replaces it when the frame's size
    // or format changes. The output keeps the size found by Open.
    scaler_ = ff->sws_getCachedContext(scaler_, f->width, f->height, static_cast<AVPixelFormat>(f->format), width_,
                                       height_, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    if (ff->sws_scale(scaler_, f->data, f->linesize, 0, f->height, picture_->data, picture_->linesize) <= 0)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    // Rows are copied one by one because linesize may include padding: a width of 318 needs 1272
    // bytes, and the next row may start further on.
    for (int y = 0; y < height_; ++y)
        std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
                    picture_->data[0] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[0], rowBytes);
    for (std::uint32_t& p : pixels_) p |= 0xFF000000u;
    return true;
}

// Moves one decoded frame into audioFifo_. False means no more sound will come; true may still
// have added no bytes, as the resampler can hold samples back.
bool AviDecoder::DecodeAudioPacket()
{
    if (!audio_ || audioEnded_) return false;
    if (audio_->Receive() != 1) {
        audioEnded_ = true;
        return false;
    }
    const AVFrame* f = audio_->frame;
    // MPEG audio may go from stereo to mono, or change its rate, from one frame to the next. A
    // resampler reads its input as it was made for (two planes of a frame that has one): a frame
    // of another kind gets a new one, after the old one has given what it still holds.
    if (resampler_ && (f->format != resampledFormat_ || f->sample_rate != resampledRate_ ||
                       f->ch_layout.nb_channels != resampledChannels_)) {
        // Null input makes the resampler give up its remaining samples. They join the queue ahead
        // of the new frame's, in the same output format.
        const bool drained = Resample(nullptr, 0);
        ff->swr_free(&resampler_);
        if (!drained) return false;
    }
    if (!resampler_ && !MakeResampler(*f)) {
        audioEnded_ = true;
        return false;
    }
    return Resample(f->extended_data, f->nb_samples);
}

bool AviDecoder::MakeResampler(const AVFrame& f)
{
    AVChannelLayout out{}, in{};
    ff->av_channel_layout_default(&out, audioFormat_.channels);
    // A frame that gives only a channel count gets the default layout for it, such as stereo for
    // 2.
    if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || ff->av_channel_layout_copy(&in, &f.ch_layout) < 0)
        ff->av_channel_layout_default(&in, f.ch_layout.nb_channels > 0 ? f.ch_layout.nb_channels : 1);
    const AVSampleFormat outFormat = audioFormat_.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    const int r = ff->swr_alloc_set_opts2(&resampler_, &out, outFormat, static_cast<int>(audioFormat_.samplesPerSec),
                                          &in, static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
    ff->av_channel_layout_uninit(&in);
    ff->av_channel_layout_uninit(&out);
    if (r < 0 || ff->swr_init(resampler_) < 0) {
        ff->swr_free(&resampler_);
        return false;
    }
    // Remembered so that DecodeAudioPacket notices a frame of another kind.
    resampledFormat_ = f.format;
    resampledRate_ = f.sample_rate;
    resampledChannels_ = f.ch_layout.nb_channels;
    return true;
}

// Appends the converted samples to the queue. The room is an upper bound, so the queue is grown
// first and trimmed after: with 4-byte blocks, 1000 bytes queued and room for 1200, it grows to
// 5800, and 1152 samples received leave 5608.
bool AviDecoder::Resample(std::uint8_t* const* in, int samples)
{
    const int room = ff->swr_get_out_samples(resampler_, samples);
    if (room <= 0) return true;
    const std::size_t block = audioFormat_.BlockAlign();
    const std::size_t at = audioFifo_.size();
    audioFifo_.resize(at + static_cast<std::size_t>(room) * block);
    // One plane is enough because both output formats are interleaved.
    std::uint8_t* out[1] = {audioFifo_.data() + at};
    const int got = ff->swr_convert(resampler_, out, room, const_cast<const std::uint8_t**>(in), samples);
    if (got < 0) {
        audioFifo_.resize(at);
        audioEnded_ = true;
        return false;
    }
    audioFifo_.resize(at + static_cast<std::size_t>(got) * block);
    return true;
}

// Decodes until the request is met or the sound ends. Beyond the rounding to whole blocks, a short
// count means the end.
std::uint32_t AviDecoder::ReadAudio(std::uint8_t* destination, std::uint32_t bytes)
{
    if (!audio_ || !destination) return 0;
    const std::uint32_t block = audioFormat_.BlockAlign();
    // Whole blocks only, so channels stay in step: 1003 bytes with 4-byte blocks become 1000.
    bytes -= bytes % block;
    while (audioFifo_.size() - audioRead_ < bytes && DecodeAudioPacket()) {}
    const std::size_t n = std::min<std::size_t>(bytes, audioFifo_.size() - audioRead_);
    // An empty queue may have no storage at all: memcpy must not see its null pointer.
    if (n > 0) std::memcpy(destination, audioFifo_.data() + audioRead_, n);
    audioRead_ += n;
    // Read bytes are removed only when they exceed 65536 and make up over half the queue, which
    // keeps the moves rare and small. With 70000 of 100000 read, the last 30000 move to the front.
    if (audioRead_ > (1u << 16) && audioRead_ * 2 > audioFifo_.size()) {
        audioFifo_.erase(audioFifo_.begin(), audioFifo_.begin() + static_cast<std::ptrdiff_t>(audioRead_));
        audioRead_ = 0;
    }
    return static_cast<std::uint32_t>(n);
}
