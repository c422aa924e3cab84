/*
 * Turns float samples and generated pictures into media bytes and files: PCM WAV and Ogg Vorbis
 * are built in memory as strings, while AVI goes through FFmpeg's encoders and muxer straight to a
 * path. Interleaved floats in -1..1 are the common currency: signals are made in that form, and
 * each writer clamps or encodes them on its own. The in-memory results are meant to be handed to
 * one of the two byte writers at the end, where an empty string counts as failure for the
 * replacing one. AVI writing opens the encoders first, then the header, then interleaves pictures
 * with their sound, flushes and writes the trailer.
 */
#include "tools/media/MediaWriters.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <vorbis/vorbisenc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

// Low byte first, as RIFF requires, whatever the byte order of the machine: 0x1234 becomes 34 12.
// Bits above the sixteenth are dropped.
void PutU16(std::string& s, unsigned v)
{
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}

void PutU32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutChunk(std::string& s, const std::string& id, const std::string& bytes)
{
    // The id must have four characters, since the size field is expected right after them; longer
    // ones are cut.
    s += id.substr(0, 4);
    PutU32(s, static_cast<std::uint32_t>(bytes.size()));
    s += bytes;
    // RIFF chunks start at even offsets. The pad byte is not counted in the size: three bytes of
    // data give a size of 3 and occupy four.
    if (bytes.size() & 1u) s.push_back('\0');
}

constexpr double kTwoPi = 6.283185307179586;

} // namespace

// ------------------------------------------------------------------ signals

std::vector<float> Sine(double frequency, double seconds, int rate, double amplitude)
{
    // The length is cut to whole samples, so 0.2 seconds at 8000 Hz give 1600.
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(kTwoPi * frequency * static_cast<double>(i) / rate));
    return out;
}

std::vector<float> Stereo(const std::vector<float>& left, const std::vector<float>& right)
{
    // The shorter side sets the length; the rest of the longer one is dropped.
    const std::size_t n = std::min(left.size(), right.size());
    std::vector<float> out(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

// Clamping comes before the scaling, because a louder sample would otherwise wrap round in the
// narrowing cast. The scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, so -32768 does
// not occur.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& samples)
{
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

// WAV keeps 8-bit samples unsigned with silence at 128, hence the offset: -1.0 gives 1, 0 gives
// 128 and 1.0 gives 255.
std::vector<std::uint8_t> ToPcm8(const std::vector<float>& samples)
{
    std::vector<std::uint8_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 127.0f) + 128);
    return out;
}

// ------------------------------------------------------------------ WAV

std::string MakeWav(int channels, int rate, int bits, const std::string& data, const std::vector<WavChunk>& before)
{
    std::string fmt;
    // Bytes of one sample frame over all channels: 16-bit stereo gives 2 * 16 / 8 = 4. The byte
    // rate below is this times the sample rate.
    const unsigned block = static_cast<unsigned>(channels * bits / 8);
    // Format tag 1 is plain PCM.
    PutU16(fmt, 1);
    PutU16(fmt, static_cast<unsigned>(channels));
    PutU32(fmt, static_cast<std::uint32_t>(rate));
    PutU32(fmt, static_cast<std::uint32_t>(rate) * block);
    PutU16(fmt, block);
    PutU16(fmt, static_cast<unsigned>(bits));
    std::string body = "WAVE";
    PutChunk(body, "fmt ", fmt);
    // Extra chunks go between the format and the data, so a reader has to skip them to reach the
    // samples.
    for (const WavChunk& c : before) PutChunk(body, c.id, c.bytes);
    PutChunk(body, "data", data);
    std::string file = "RIFF";
    // The RIFF size counts everything after itself, including the WAVE tag, which is why the body
    // is finished first.
    PutU32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

std::string MakeWav16(int channels, int rate, const std::vector<std::int16_t>& samples,
                      const std::vector<WavChunk>& before)
{
    std::string data;
    // The cast to unsigned keeps the two's complement bits: -2 is stored as FE FF.
    for (std::int16_t s : samples) PutU16(data, static_cast<std::uint16_t>(s));
    return MakeWav(channels, rate, 16, data, before);
}

std::string MakeWav8(int channels, int rate, const std::vector<std::uint8_t>& samples)
{
    return MakeWav(channels, rate, 8, std::string(samples.begin(), samples.end()));
}

// ------------------------------------------------------------------ Ogg Vorbis

std::string MakeOggVorbis(int channels, int rate, const std::vector<float>& interleaved, float quality)
{
    std::string out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A refused combination of channels, rate and quality gives an empty string, which ReplaceFile
    // turns into a failure.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4b455348); // a fixed serial: the same input gives the same bytes

    auto writePage = [&](const ogg_page& og) {
        out.append(reinterpret_cast<const char*>(og.header), static_cast<std::size_t>(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), static_cast<std::size_t>(og.body_len));
    };
    ogg_packet header, comments, code;
    // A Vorbis stream begins with these three packets in this order. They are flushed to pages at
    // once, because the first audio packet must start on a fresh page.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) writePage(og);

    // Takes out every block the encoder can already form, passes it through the bitrate stage and
    // writes the pages that are full. It runs after each write of samples; a part-filled page
    // stays in the stream until the final flush.
    auto drain = [&] {
        ogg_packet op;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) writePage(og);
            }
        }
    };
    // Counts whole sample frames; leftover values that do not fill all channels are ignored. With
    // no input the loop is skipped and the result is a valid stream of headers and an end.
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    constexpr std::size_t kBlock = 1024;
    for (std::size_t at = 0; at < frames; at += kBlock) {
        const std::size_t n = std::min(kBlock, frames - at);
        // The encoder lends one array per channel, so the interleaved input is split: in stereo,
        // frame 5 comes from values 10 and 11.
        float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = interleaved[(at + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
    }
    // Writing zero samples marks the end of the stream; the drain after it yields the last blocks,
    // with the end flag on the final packet.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og) != 0) writePage(og);

    // The block and the analysis state refer to the info, so the info is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// ------------------------------------------------------------------ AVI

namespace {

// Owns the codec context but not the stream, which belongs to the muxer's context. Two encoders
// may therefore feed the same stream.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&ctx); }
};

bool Fail(std::string* error, const std::string& why)
{
    // Callers may pass null when they do not want the reason. Returning false lets them fail in
    // one statement.
    if (error) *error = why;
    return false;
}

// Sends a frame (null: flush) and writes every packet the encoder gives.
bool EncodeAndWrite(AVFormatContext* oc, Encoder& e, AVFrame* frame)
{
    if (avcodec_send_frame(e.ctx, frame) < 0) return false;
    AVPacket* pkt = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_packet(e.ctx, pkt);
        // EAGAIN means the encoder wants another frame first, EOF that a flush is complete; both
        // are normal ends. After a flush the encoder accepts no more frames.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            ok = false;
            break;
        }
        // Packets are stamped in the encoder's ticks, and the muxer may have chosen another time
        // base for the stream when the header was written.
        av_packet_rescale_ts(pkt, e.ctx->time_base, e.stream->time_base);
        pkt->stream_index = e.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // receive.
        if (av_interleaved_write_frame(oc, pkt) < 0) {
            ok = false;
            break;
        }
    }
    av_packet_free(&pkt);
    return ok;
}

// An audio encoder of the movie's codec for the stream, with `channels` channels.
bool OpenAudio(Encoder& e, AVStream* stream, const AviSpec& spec, int channels)
{
    // Any codec name but "mp2" means PCM, and any depth but 8 means 16 bits. MP2 takes 16-bit
    // input whatever the depth says.
    const bool mpeg = spec.audioCodec == "mp2";
    const AVCodec* codec = avcodec_find_encoder(mpeg                  ? AV_CODEC_ID_MP2
                                                : spec.audioBits == 8 ? AV_CODEC_ID_PCM_U8
                                                                      : AV_CODEC_ID_PCM_S16LE);
    if (!codec) return false;
    e.stream = stream;
    e.ctx = avcodec_alloc_context3(codec);
    e.ctx->sample_fmt = spec.audioBits == 8 && !mpeg ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    e.ctx->sample_rate = spec.audioRate;
    if (mpeg) e.ctx->bit_rate = 64000;
    av_channel_layout_default(&e.ctx->ch_layout, channels);
    // One tick per sample frame, so a position in the sound serves directly as a timestamp.
    e.ctx->time_base = AVRational{1, spec.audioRate};
    return avcodec_open2(e.ctx, codec, nullptr) >= 0;
}

// Encodes the movie's sample frames at .. at + n - 1 in e's channels (the first ones of the movie's;
// one more repeats its last).
bool EncodeAudio(AVFormatContext* oc, Encoder& e, const AviSpec& spec, AVFrame* frame, std::size_t at, std::size_t n)
{
    // The encoder may still hold the previous buffer, so the frame lets go of it and gets a new
    // one. This also clears the fields, which are then set again.
    av_frame_unref(frame);
    frame->format = e.ctx->sample_fmt;
    frame->sample_rate = spec.audioRate;
    av_channel_layout_copy(&frame->ch_layout, &e.ctx->ch_layout);
    frame->nb_samples = static_cast<int>(n);
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    const auto from = static_cast<std::size_t>(spec.audioChannels);
    const auto channels = static_cast<std::size_t>(e.ctx->ch_layout.nb_channels);
    // Here k walks the interleaved output. From mono to stereo, k = 6 and 7 both read sample at +
    // 3; from stereo to mono only the left channel is read. The caller keeps at + n within the
    // sound.
    for (std::size_t k = 0; k < n * channels; ++k) {
        const float v =
            std::clamp(spec.audio[(at + k / channels) * from + std::min(k % channels, from - 1)], -1.0f, 1.0f);
        if (e.ctx->sample_fmt == AV_SAMPLE_FMT_U8)
            frame->data[0][k] = static_cast<std::uint8_t>(std::lround(v * 127.0f) + 128);
        else
            reinterpret_cast<std::int16_t*>(frame->data[0])[k] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
    }
    frame->pts = static_cast<std::int64_t>(at);
    return EncodeAndWrite(oc, e, frame);
}

} // namespace

bool WriteAvi(const std::string& path, const AviSpec& spec, std::string* error)
{
    // A bare file name has an empty parent, so the working directory stands in for it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(path).parent_path());
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()) < 0 || !oc)
        return Fail(error, "no AVI muxer");
    // Declared before the encoders, so it is destroyed after them, on early returns too. The file
    // is closed first, if it was opened, and then the context goes with its streams.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> ocGuard(oc, [](AVFormatContext* c) {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    });

    // Video.
    Encoder video;
    const AVCodec* vcodec = avcodec_find_encoder_by_name(spec.videoCodec.c_str());
    if (!vcodec) return Fail(error, "no encoder " + spec.videoCodec);
    video.stream = avformat_new_stream(oc, nullptr);
    video.ctx = avcodec_alloc_context3(vcodec);
    video.ctx->width = spec.width;
    video.ctx->height = spec.height;
    // One tick per picture, which lets the picture's index be its timestamp.
    video.ctx->time_base = AVRational{1, spec.framesPerSecond};
    video.ctx->framerate = AVRational{spec.framesPerSecond, 1};
    // The palette setting counts only for raw video; with other codecs the pictures are converted
    // as usual.
    const bool paletted = spec.palette && spec.videoCodec == "rawvideo";
    video.ctx->pix_fmt = paletted                        ? AV_PIX_FMT_PAL8
                         : spec.videoCodec == "rawvideo" ? AV_PIX_FMT_BGR24
                         : spec.videoCodec == "mjpeg"    ? AV_PIX_FMT_YUVJ420P
                                                         : AV_PIX_FMT_YUV420P;
    video.ctx->gop_size = 12;
    // This flag has to be set before the encoder opens, as must the size and format above.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) video.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(video.ctx, vcodec, nullptr) < 0) return Fail(error, "the video encoder does not open");
    // Copied after opening, because the encoder may fill in extra data that the header needs.
    avcodec_parameters_from_context(video.stream->codecpar, video.ctx);
    video.stream->time_base = video.ctx->time_base;

    // Audio, and the encoder of its part with the other number of channels.
    Encoder audio, switched;
    // The second encoder gets 3 - channels, turning 1 into 2 and 2 into 1, so a switch makes sense
    // only for mono or stereo. Both share one stream, and the header describes the first encoder
    // alone.
    if (spec.audioChannels > 0) {
        AVStream* stream = avformat_new_stream(oc, nullptr);
        if (!OpenAudio(audio, stream, spec, spec.audioChannels) ||
            (spec.audioSwitchAt > 0 && !OpenAudio(switched, stream, spec, 3 - spec.audioChannels)))
            return Fail(error, "the audio encoder does not open");
        avcodec_parameters_from_context(stream->codecpar, audio.ctx);
        stream->time_base = audio.ctx->time_base;
    }

    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot create " + path);
    if (avformat_write_header(oc, nullptr) < 0) return Fail(error, "the AVI header cannot be written");

    AVFrame* frame = av_frame_alloc();
    frame->format = video.ctx->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    av_frame_get_buffer(frame, 0);
    // Size stays the same and only the pixel format changes. BGR0 matches 0x00RRGGBB values as
    // they lie in little-endian memory.
    SwsContext* sws = paletted ? nullptr
                               : sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR0, spec.width, spec.height,
                                                video.ctx->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(spec.width) * spec.height);
    // A paletted movie: one palette of every colour of every frame.
    std::map<std::uint32_t, std::uint8_t> palette;
    // The palette is gathered before any encoding, so an index means the same colour in every
    // frame. The picture function thus runs twice per frame and must give the same pixels both
    // times.
    if (paletted) {
        for (int i = 0; i < spec.frames; ++i) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            if (spec.picture) spec.picture(i, pixels);
            for (std::uint32_t p : pixels) {
                // The top byte is ignored, so values differing only there share one entry.
                if (palette.count(p & 0xFFFFFFu)) continue;
                if (palette.size() == 256) return Fail(error, "more than 256 colours for a palette");
                palette.emplace(p & 0xFFFFFFu, static_cast<std::uint8_t>(palette.size()));
            }
        }
    }

    AVFrame* aframe = av_frame_alloc();
    // Rounded down to whole sample frames: 8000 Hz at 15 pictures a second gives 533.
    const std::size_t samplesPerVideoFrame =
        spec.audioChannels > 0 ? static_cast<std::size_t>(spec.audioRate / spec.framesPerSecond) : 0;
    std::size_t audioAt = 0;
    bool switchedTo = false;
    const std::size_t audioFrames =
        spec.audioChannels > 0 ? spec.audio.size() / static_cast<std::size_t>(spec.audioChannels) : 0;
    bool ok = true;
    for (int i = 0; i < spec.frames && ok; ++i) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        if (spec.picture) spec.picture(i, pixels);
        // The encoder may still refer to the last picture's buffer; this makes a copy if so.
        av_frame_make_writable(frame);
        if (paletted) {
            // PAL8 keeps its colour table in the second plane, here with full alpha. Unused
            // entries are not written.
            auto* entries = reinterpret_cast<std::uint32_t*>(frame->data[1]);
            for (const auto& [colour, index] : palette) entries[index] = 0xFF000000u | colour;
            for (int y = 0; y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x)
                    frame->data[0][y * frame->linesize[0] + x] =
                        palette[pixels[static_cast<std::size_t>(y) * spec.width + x] & 0xFFFFFFu];
        } else {
            const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(pixels.data())};
            const int srcStride[1] = {spec.width * 4};
            sws_scale(sws, src, srcStride, 0, spec.height, frame->data, frame->linesize);
        }
        frame->pts = i;
        ok = EncodeAndWrite(oc, video, frame);

        // The audio up to this frame's end: in the encoder's frames (mp2), else in one part.
        const std::size_t until = std::min(audioFrames, static_cast<std::size_t>(i + 1) * samplesPerVideoFrame);
        while (ok && audioAt < until) {
            const bool later = spec.audioSwitchAt > 0 && audioAt >= spec.audioSwitchAt;
            // The first encoder is flushed once, before the second gets its first frame, so its
            // delayed packets come earlier in the stream.
            if (later && !switchedTo) ok = switchedTo = EncodeAndWrite(oc, audio, nullptr);
            Encoder& e = later ? switched : audio;
            // MP2 has a fixed frame size of 1152, PCM reports 0 and takes all that is due. MP2 may
            // run ahead of the picture: with 882 samples due it encodes 1152, and the next picture
            // needs only what is beyond that.
            const std::size_t n = e.ctx->frame_size > 0 ? static_cast<std::size_t>(e.ctx->frame_size) : until - audioAt;
            if (audioAt + n > audioFrames) {
                audioAt = audioFrames; // the short last part of mp2 is left out
                break;
            }
            ok = ok && EncodeAudio(oc, e, spec, aframe, audioAt, n);
            audioAt += n;
        }
    }
    if (ok) ok = EncodeAndWrite(oc, video, nullptr);
    // Only the encoder in use at the end is flushed; after a switch the first one has already
    // been.
    if (ok && audio.ctx) ok = EncodeAndWrite(oc, switchedTo ? switched : audio, nullptr);
    if (ok) ok = av_write_trailer(oc) == 0;
    // Reached on failure in the loop as well, so these are freed either way; a null scaler is
    // accepted.
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_frame_free(&aframe);
    return ok ? true : Fail(error, "the movie cannot be encoded");
}

// An error in making the directory is not reported by itself: the file then fails to open and the
// stream's state gives false. Empty input creates an empty file and succeeds.
bool WriteBytes(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path p(path);
    std::error_code ec;
    if (!p.parent_path().empty()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool ReplaceFile(const std::string& path, const std::string& bytes)
{
    if (bytes.empty()) return false;
    // The temporary file lies in the same directory, so the rename stays within one file system
    // and puts the finished file in place of an older one. If writing fails, the old file is
    // untouched.
    const std::string temporary = path + ".tmp";
    if (!WriteBytes(temporary, bytes)) return false;
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

} // namespace media
