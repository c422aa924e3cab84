// JPEG decoding through libjpeg with a data source over the engine's streams. A stream that holds
// its bytes in memory (a pak entry) is decoded from them in place; any other is read in 4 KB
// pieces.
//
// libjpeg reports fatal errors through its error manager, which must not return. Its exit routine
// here jumps back (longjmp) to the decode function, which is plain C-style code with no objects that
// need destruction between the jump point and the library; C++ exceptions never cross libjpeg's
// frames: an exception out of the stream is caught in the source callback, kept, and rethrown after
// the decompressor has been destroyed.
#include "graphics/image/JpegLoader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "core/io/Stream.h"

namespace {

constexpr size_t kSourceBufferBytes = 4096;
constexpr long kMaxLibraryMemory = 256L << 20; // coefficient buffers of progressive pictures
constexpr int kMaxScans = 500;                 // progressive pictures with endless scans are refused

struct JpegContext {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errorManager;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    Stream* stream;
    const JOCTET* memory; // the stream's bytes in place, or null: read through the stream
    size_t memoryBytes;
    bool startOfFile;
    bool failed;
    bool wantBlock;             // allocate the descriptor and the pixels in one block (ReadJPEGBlock)
    uint8_t* block;             // that block, freed here unless the decode succeeds
    uint8_t* pixels;            // where the pixels go; null: only the size is asked for
    std::exception_ptr pending; // an exception out of the stream, rethrown after cleanup
    JOCTET buffer[kSourceBufferBytes];
};

JpegContext* ContextOf(j_common_ptr cinfo) { return static_cast<JpegContext*>(cinfo->client_data); }

[[noreturn]] void ErrorExit(j_common_ptr cinfo) { std::longjmp(ContextOf(cinfo)->jump, 1); }

void OutputMessage(j_common_ptr) {}

void EmitMessage(j_common_ptr, int) {}

void ProgressMonitor(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) ErrorExit(cinfo);
}

void InitSource(j_decompress_ptr cinfo) { ContextOf(reinterpret_cast<j_common_ptr>(cinfo))->startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    JpegContext* ctx = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    size_t n = 0;
    if (!ctx->memory) {
        bool threw = false;
        try {
            n = JpegReadHook(*ctx->stream, ctx->buffer, kSourceBufferBytes);
        } catch (...) {
            ctx->pending = std::current_exception();
            threw = true;
        }
        if (threw) std::longjmp(ctx->jump, 1);
    }
    // Bytes in memory are all there from the start: asked for more, the data has ended.
    if (n == 0) {
        if (ctx->memory ? ctx->memoryBytes == 0 : ctx->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // Out of data: end the picture here; the rows not yet decoded come out as the library
        // completes them.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        ctx->buffer[0] = 0xFF;
        ctx->buffer[1] = JPEG_EOI;
        n = 2;
    }
    ctx->source.next_input_byte = ctx->buffer;
    ctx->source.bytes_in_buffer = n;
    ctx->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0) return;
    JpegContext* ctx = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    size_t left = static_cast<size_t>(count);
    while (left > ctx->source.bytes_in_buffer) {
        left -= ctx->source.bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    ctx->source.next_input_byte += left;
    ctx->source.bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

// The libjpeg part of one read. Returns the size, or 0 after a library error (ctx->failed set) or
// when the picture is refused. No object with a destructor lives in this frame.
size_t Decode(JpegContext* ctx, ImageDesc* out)
{
    j_decompress_ptr cinfo = &ctx->cinfo;
    if (setjmp(ctx->jump)) {
        ctx->failed = true;
        jpeg_destroy_decompress(cinfo);
        return 0;
    }
    jpeg_create_decompress(cinfo);
    cinfo->client_data = ctx;
    cinfo->mem->max_memory_to_use = kMaxLibraryMemory;
    cinfo->src = &ctx->source;
    cinfo->progress = &ctx->progress;
    if (ctx->memory) {
        ctx->source.next_input_byte = ctx->memory;
        ctx->source.bytes_in_buffer = ctx->memoryBytes;
    }
    jpeg_read_header(cinfo, TRUE);

    const uint32_t width = cinfo->image_width;
    const uint32_t height = cinfo->image_height;
    const bool supported = cinfo->out_color_space == JCS_RGB || cinfo->out_color_space == JCS_GRAYSCALE;
    if (!supported || width == 0 || height == 0 || uint64_t(width) * height > kMaxJpegPixels) {
        ctx->failed = true;
        jpeg_destroy_decompress(cinfo);
        return 0;
    }
    const uint32_t pitch = PaddedPitch(width, 3);
    out->format = pixel_formats::R8G8B8();
    out->width = width;
    out->height = height;
    out->levelCount = 1;
    out->levels[0].pitch = static_cast<int32_t>(pitch);
    const size_t size = size_t(pitch) * height;
    if (!ctx->pixels && ctx->wantBlock) {
        ctx->block = static_cast<uint8_t*>(std::malloc(sizeof(ImageDesc) + size));
        if (!ctx->block) {
            ctx->failed = true;
            jpeg_destroy_decompress(cinfo);
            return 0;
        }
        ctx->pixels = ctx->block + sizeof(ImageDesc);
    }
    uint8_t* const buffer = ctx->pixels;
    if (!buffer) {
        jpeg_destroy_decompress(cinfo);
        return size;
    }

    // The library writes blue, green, red itself (grey samples repeated three times), several
    // rows a call, straight into the picture's rows.
    cinfo->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != width || cinfo->output_height != height || cinfo->output_components != 3) {
        ctx->failed = true;
        jpeg_destroy_decompress(cinfo);
        return 0;
    }
    out->levels[0].pixels = buffer;
    constexpr JDIMENSION kRowsPerCall = 16;
    JSAMPROW rows[kRowsPerCall];
    while (cinfo->output_scanline < height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = buffer + size_t(first + i) * pitch;
        jpeg_read_scanlines(cinfo, rows, count);
    }
    const size_t pad = pitch - size_t(width) * 3;
    if (pad)
        for (uint32_t y = 0; y < height; ++y) std::memset(buffer + size_t(y) * pitch + size_t(width) * 3, 0, pad);
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return size;
}

} // namespace

size_t JpegReadHook(Stream& stream, void* data, size_t length)
{
    const int64_t left = stream.Size() - stream.Tell();
    if (left < 1 || !stream.IsOk()) return 0;
    const size_t n = uint64_t(left) < length ? size_t(left) : length;
    return stream.Read(data, n) ? n : 0;
}

namespace {

// One read: the size query (buffer null), the decode into buffer, or (wantBlock) both into one
// new block returned through block. Restores the stream position unless pixels were decoded.
size_t Read(Stream& stream, ImageDesc* out, void* buffer, bool wantBlock, uint8_t** block)
{
    *out = ImageDesc{};
    const int64_t start = stream.Tell();

    // The context is large and holds the jump buffer; keep it off the stack frames libjpeg uses.
    JpegContext* ctx = new JpegContext;
    std::memset(&ctx->cinfo, 0, sizeof ctx->cinfo);
    ctx->cinfo.err = jpeg_std_error(&ctx->errorManager);
    ctx->errorManager.error_exit = ErrorExit;
    ctx->errorManager.output_message = OutputMessage;
    ctx->errorManager.emit_message = EmitMessage;
    ctx->cinfo.client_data = ctx;
    std::memset(&ctx->source, 0, sizeof ctx->source);
    ctx->source.init_source = InitSource;
    ctx->source.fill_input_buffer = FillInputBuffer;
    ctx->source.skip_input_data = SkipInputData;
    ctx->source.resync_to_restart = jpeg_resync_to_restart;
    ctx->source.term_source = TermSource;
    std::memset(&ctx->progress, 0, sizeof ctx->progress);
    ctx->progress.progress_monitor = ProgressMonitor;
    ctx->stream = &stream;
    ctx->memory = stream.BytesInMemory(ctx->memoryBytes);
    ctx->startOfFile = true;
    ctx->failed = false;
    ctx->wantBlock = wantBlock;
    ctx->block = nullptr;
    ctx->pixels = static_cast<uint8_t*>(buffer);

    const size_t size = Decode(ctx, out);
    std::exception_ptr pending = ctx->pending;
    const bool failed = ctx->failed || size == 0;
    const bool decoded = !failed && (buffer || ctx->block);
    // Bytes used in place: the stream moves past them as if it had read them.
    size_t used = 0;
    if (ctx->memory) {
        const JOCTET* next = ctx->source.next_input_byte;
        const bool inMemory = next >= ctx->memory && next <= ctx->memory + ctx->memoryBytes;
        used = inMemory ? size_t(next - ctx->memory) : ctx->memoryBytes;
    }
    uint8_t* made = ctx->block;
    delete ctx;

    if (!decoded) {
        std::free(made);
        made = nullptr;
        stream.Seek(start);
    } else if (used > 0) {
        stream.Seek(start + int64_t(used));
    }
    if (pending) {
        std::free(made);
        *out = ImageDesc{};
        std::rethrow_exception(pending);
    }
    if (failed) {
        *out = ImageDesc{};
        return 0;
    }
    if (block) *block = made;
    return size;
}

} // namespace

size_t ReadJPEG(Stream& stream, ImageDesc* out, void* buffer) { return Read(stream, out, buffer, false, nullptr); }

ImageDesc* ReadJPEGBlock(Stream& stream)
{
    ImageDesc desc;
    uint8_t* block = nullptr;
    if (Read(stream, &desc, nullptr, true, &block) == 0 || !block) return nullptr;
    return new (block) ImageDesc(desc);
}
