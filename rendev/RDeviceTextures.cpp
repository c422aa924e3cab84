// Device textures: the format table, creation with size fitting and mip levels, binding with the
// per-stage cache, locks and release.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <new>

#include "image/PixelConvert.h"
#include "rendev/Dxt.h"
#include "rendev/RDeviceGL.h"

namespace rendev {

namespace {

// One row pairs a pixel layout (bit count and channel masks) with the GL enums that store and
// transfer it. Compressed rows leave masks, format, type and bytes at zero, since GL takes their
// data by internal format alone.
struct BuiltinFormat {
    std::uint32_t kind, bpp, r, g, b, a;
    GLenum internalFormat, format, type;
    std::uint32_t bytes;
};

// Masks and GL type must describe the same bits: in 1_5_5_5_REV the first component of GL_BGRA
// sits lowest, so blue is 0x001f and alpha 0x8000. The rows with alpha mask 0 still transfer their
// unused bits, but the internal format has no alpha and drops them. A row's position becomes its
// native id.
const BuiltinFormat kFormats[] = {
    {kPixelDirect, 32, 0xff0000, 0xff00, 0xff, 0xff000000u, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {kPixelDirect, 32, 0xff0000, 0xff00, 0xff, 0, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {kPixelDirect, 16, 0xf800, 0x07e0, 0x001f, 0, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
    {kPixelDirect, 16, 0x7c00, 0x03e0, 0x001f, 0, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
    {kPixelDirect, 16, 0x7c00, 0x03e0, 0x001f, 0x8000, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
    {kPixelDirect, 16, 0x0f00, 0x00f0, 0x000f, 0xf000, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
    {kPixelDXT1, 0, 0, 0, 0, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0},
    {kPixelDXT3, 0, 0, 0, 0, 0, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0},
    {kPixelDXT5, 0, 0, 0, 0, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0},
};

} // namespace

int BuiltinTextureFormatCount() { return static_cast<int>(sizeof kFormats / sizeof kFormats[0]); }

// Either output may be null and is then skipped. The index is not checked, so the caller must keep
// it from 0 to BuiltinTextureFormatCount() - 1.
void BuiltinTextureFormat(int index, PixelFormat* format, GlFormat* native)
{
    const BuiltinFormat& f = kFormats[index];
    if (format)
        *format = IsCompressedKind(f.kind) ? MakeKindFormat(f.kind) : MakePixelFormat(f.bpp, f.r, f.g, f.b, f.a);
    if (native) {
        *native = GlFormat{};
        native->id = static_cast<std::uint32_t>(index);
        native->internalFormat = f.internalFormat;
        native->format = f.format;
        native->type = f.type;
        native->bytesPerPixel = f.bytes;
        native->compressed = IsCompressedKind(f.kind) ? 1 : 0;
    }
}

// Fills two parallel arrays, so one index selects both the pixel format and its GL counterpart.
// Skipped rows leave no gap: without S3TC the six uncompressed rows take positions 0 to 5 and the
// count ends at 6. The formatIndex given to CreateTexture is a position in these arrays, not a row
// of kFormats.
void RDeviceGL::EnumerateTextureFormats()
{
    textureFormatCount = 0;
    if (!textureFormats || !nativeFormats_) return;
    for (int i = 0; i < BuiltinTextureFormatCount() && textureFormatCount < kRDeviceMaxTextureFormats; ++i) {
        if (IsCompressedKind(kFormats[i].kind) && !s3tc_) continue;
        BuiltinTextureFormat(i, &textureFormats[textureFormatCount], &nativeFormats_[textureFormatCount]);
        ++textureFormatCount;
    }
}

GlTexture* RDeviceGL::TextureOf(std::uint32_t handle) const
{
    // Handle 0 means no texture and the highest valid handle is kRDeviceMaxTextures itself, so the
    // slots run from 1 up to and including that number.
    if (!textures_ || handle == 0 || handle > static_cast<std::uint32_t>(kRDeviceMaxTextures)) return nullptr;
    return textures_[handle];
}

// Writes into whichever texture is bound on the active unit, so callers bind first. The level must
// already have storage of this size, because the Sub calls only replace contents. The byte count
// matters only for compressed data; otherwise GL derives it from size, format and type.
void RDeviceGL::UploadLevel(GlTexture& t, std::uint32_t level, std::uint32_t w, std::uint32_t h, const void* data,
                            std::uint32_t bytes)
{
    // Rows are tightly packed here. With GL's default alignment of 4, a 16-bit level 3 pixels wide
    // would be read with 8 bytes per row instead of 6, skewing the picture and running past the
    // buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (t.native.compressed)
        glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                                  static_cast<GLsizei>(h), t.native.internalFormat, static_cast<GLsizei>(bytes), data);
    else
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                        static_cast<GLsizei>(h), t.native.format, t.native.type, data);
}

// Returns a handle from 1 up, or 0 on failure. Storage for every level is allocated first and
// checked once, then the image levels are converted and uploaded one by one. A negative
// formatIndex asks for a format to be chosen from the image's format and the flags.
std::uint32_t RDeviceGL::CreateTexture(std::uint32_t /*stageHint*/, const ImageDesc& image, std::int32_t formatIndex,
                                       std::uint32_t flags)
{
    // The count is cast to signed so that a negative formatIndex passes this test; compared as
    // unsigned, -1 would be a huge number and be refused.
    if (!context_ || !textures_ || formatIndex >= static_cast<std::int32_t>(textureFormatCount)) return 0;
    FlushBatch();
    std::uint32_t handle = 0;
    for (std::uint32_t h = 1; h <= static_cast<std::uint32_t>(kRDeviceMaxTextures); ++h)
        if (!textures_[h]) {
            handle = h;
            break;
        }
    // No free slot is left. The search takes the lowest empty one, so the number of a released
    // texture is soon used again.
    if (!handle) return 0;
    if (formatIndex < 0)
        formatIndex = ChooseTextureFormat(image.format, flags, textureFormats, static_cast<int>(textureFormatCount));
    if (formatIndex < 0 || image.width == 0 || image.height == 0) return 0;

    const bool canMip = (textureFilterCaps & (D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR |
                                              D3DPTFILTERCAPS_LINEARMIPNEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR |
                                              D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR)) != 0;
    std::uint32_t imageLevels = image.levelCount ? image.levelCount : 1;
    if (imageLevels > kMaxImageLevels) imageLevels = kMaxImageLevels;
    // The plan may differ from the image in size and level count, and may start at a smaller image
    // level; firstImageLevel records that shift for the fill loop below.
    const MipPlan plan = PlanMipLevels(FitTextureSize(image.width), FitTextureSize(image.height), imageLevels,
                                       (textureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0, desc_.minTextureWidth,
                                       desc_.minTextureHeight, desc_.maxTextureWidth, desc_.maxTextureHeight, canMip);

    auto* t = new (std::nothrow) GlTexture;
    if (!t) return 0;
    t->width = plan.width;
    t->height = plan.height;
    t->levels = plan.levels;
    t->formatIndex = formatIndex;
    t->native = nativeFormats_[formatIndex];
    t->format = textureFormats[formatIndex];

    MakeCurrent();
    // GL errors stay set until they are read, so older ones are cleared first; otherwise the check
    // after the allocation loop would blame this texture for them.
    DrainErrors();
    glGenTextures(1, &t->glId);
    BindUnit0(t->glId);
    // GL's default maximum level is 1000. Without this limit, a chain that stops before 1x1 would
    // count as incomplete under a mipmapping filter. Three levels give a maximum of 2.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t->levels - 1));
    for (std::uint32_t k = 0; k < t->levels; ++k) {
        const std::uint32_t w = LevelDimension(t->width, k), h = LevelDimension(t->height, k);
        if (t->native.compressed) {
            const std::uint64_t bytes = CompressedLevelBytes(t->format.kind, w, h);
            std::vector<std::uint8_t> zero(static_cast<std::size_t>(bytes), 0);
            glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(k), t->native.internalFormat,
                                   static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, static_cast<GLsizei>(bytes),
                                   zero.data());
        } else {
            // An image without pixels makes a texture of zeros (GL would leave it undefined).
            std::vector<std::uint8_t> zero;
            // Only level 0 is tested: if it has no pixels, the whole texture is zeroed. Otherwise
            // a null pointer just reserves storage for the upload loop.
            if (!image.levels[0].pixels) zero.assign(static_cast<std::size_t>(w) * h * t->native.bytesPerPixel, 0);
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(k), static_cast<GLint>(t->native.internalFormat),
                         static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, t->native.format, t->native.type,
                         zero.empty() ? nullptr : zero.data());
        }
    }
    // One check covers all levels, since an error from any of the calls above stays set until read
    // here.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t->glId);
        // Deleting a bound texture resets GL's binding, and the name may be handed out again, so
        // the remembered binding is set to a value that stands for unknown.
        boundTexture_[0] = ~0u;
        delete t;
        return 0;
    }
    // The slot is filled before any upload so that the failure paths below can undo everything
    // with ReleaseTexture(handle).
    textures_[handle] = t;
    // A texture bound to a stage before under this handle number is now this one.
    if (!image.levels[0].pixels) {
        // Lets LockTexture skip the read back from GL, since a zeroed buffer already equals the
        // contents.
        t->zeroFilled = true;
        return handle;
    }

    const PixelFormat& target = t->format;
    PixelConverterStorage storage;
    std::vector<std::uint8_t> level;
    std::vector<std::uint32_t> decoded;
    for (std::uint32_t k = 0; k < t->levels; ++k) {
        // With firstImageLevel 2, texture level 0 is filled from image level 2 and level 1 from
        // image level 3. The first image level that is out of range or has no pixels ends the
        // filling.
        const std::uint32_t src = plan.firstImageLevel + k;
        if (src >= imageLevels || !image.levels[src].pixels) break;
        ImageDesc from{};
        from.format = image.format;
        from.palette = image.palette;
        from.width = LevelDimension(image.width, src);
        from.height = LevelDimension(image.height, src);
        from.levelCount = 1;
        from.levels[0] = image.levels[src];
        const std::uint32_t w = LevelDimension(t->width, k), h = LevelDimension(t->height, k);

        if (IsCompressedKind(image.format.kind)) {
            // For compressed images the pitch holds the byte size of the whole level, not of a
            // row; LockTexture reports it the same way. A negative pitch counts as no data.
            const std::uint64_t have =
                image.levels[src].pitch > 0 ? static_cast<std::uint64_t>(image.levels[src].pitch) : 0;
            // Same kind and same size: the blocks go up unchanged, with no loss from decoding and
            // compressing again. A 64x64 DXT1 level is 16x16 blocks of 8 bytes, so at least 2048
            // bytes must be present.
            if (target.kind == image.format.kind && from.width == w && from.height == h) {
                const std::uint64_t need = CompressedLevelBytes(target.kind, w, h);
                if (have < need) {
                    ReleaseTexture(handle);
                    return 0;
                }
                UploadLevel(*t, k, w, h, from.levels[0].pixels, static_cast<std::uint32_t>(need));
                continue;
            }
            // Decode, then treat the level as 32-bit colour.
            decoded.assign(static_cast<std::size_t>(from.width) * from.height, 0);
            if (!DecodeDxt(image.format.kind, from.levels[0].pixels, static_cast<std::size_t>(have), from.width,
                           from.height, decoded.data())) {
                ReleaseTexture(handle);
                return 0;
            }
            // The source now points into decoded, which the next compressed level overwrites, so
            // it must be used up within this pass.
            from.format = pixel_formats::A8R8G8B8();
            from.palette = nullptr;
            from.levels[0].pixels = reinterpret_cast<std::uint8_t*>(decoded.data());
            from.levels[0].pitch = static_cast<std::int32_t>(from.width * 4);
        }

        // Destination in the texture format, or in A8R8G8B8 for the driver to compress.
        const PixelFormat dstFormat = t->native.compressed ? pixel_formats::A8R8G8B8() : target;
        const std::uint32_t bpp = BytesPerPixel(dstFormat);
        level.assign(static_cast<std::size_t>(w) * h * bpp, 0);
        ImageDesc to{};
        to.format = dstFormat;
        to.width = w;
        to.height = h;
        to.levelCount = 1;
        to.levels[0].pixels = level.data();
        to.levels[0].pitch = static_cast<std::int32_t>(w * bpp);
        const PixelConverter* conv = nullptr;
        // Equal formats leave conv null, and CopyImageLevel gets no converter. The size may still
        // differ between source and destination.
        if (!(from.format == dstFormat)) {
            conv = GeneratePixelConverter(dstFormat, from.format, from.palette, storage, true);
            if (!conv) continue; // no way to convert: the level stays unfilled
        }
        if (!CopyImageLevel(to, from, conv)) continue;
        if (t->native.compressed) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // Plain BGRA pixels with a compressed internal format make the driver do the
            // compression. This respecifies the level at the size it was allocated with.
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(k), static_cast<GLint>(t->native.internalFormat),
                         static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA, GL_UNSIGNED_BYTE, level.data());
        } else {
            UploadLevel(*t, k, w, h, level.data(), static_cast<std::uint32_t>(level.size()));
        }
    }
    return handle;
}

// Frees the GL object, the record and the slot; an empty slot is simply ignored. It neither
// flushes waiting draws nor clears the stages, so both callers do that and make the context
// current first.
void RDeviceGL::DestroyTexture(std::uint32_t handle)
{
    GlTexture* t = TextureOf(handle);
    if (!t) return;
    if (context_) {
        for (std::uint32_t& b : boundTexture_)
            if (b == t->glId) b = ~0u;
        glDeleteTextures(1, &t->glId);
    }
    delete t;
    textures_[handle] = nullptr;
}

// The order matters: draws are flushed while the texture still exists, then the stages drop it,
// and only then is it deleted. A cache entry of -1 matches no handle, so the next SetTexture on
// that stage takes the full path.
void RDeviceGL::ReleaseTexture(std::uint32_t handle)
{
    FlushBatch(); // a waiting draw may sample it
    for (int s = 0; s < kRDeviceTextureStages; ++s) {
        if (stageCache_[s] == static_cast<std::int32_t>(handle)) stageCache_[s] = -1;
        if (stageHandle_[s] == handle) stageHandle_[s] = 0;
    }
    if (!context_ || handle > static_cast<std::uint32_t>(kRDeviceMaxTextures)) return;
    MakeCurrent();
    DestroyTexture(handle);
}

void RDeviceGL::ReleaseAllTextures()
{
    FlushBatch();
    ForgetStageCache();
    for (std::uint32_t& h : stageHandle_) h = 0;
    if (!textures_) return;
    MakeCurrent();
    for (std::uint32_t h = 1; h <= static_cast<std::uint32_t>(kRDeviceMaxTextures); ++h) DestroyTexture(h);
}

// No texture is deleted here; only the record of what each stage was last given is dropped.
void RDeviceGL::EvictManagedTextures() { ForgetStageCache(); }

// Makes no GL bind itself: it records the handle for the stage, and handle 0 clears the stage. A
// repeat of the cached handle returns at once, without a flush.
bool RDeviceGL::SetTexture(std::uint32_t stage, std::uint32_t handle)
{
    if (stage >= static_cast<std::uint32_t>(kRDeviceTextureStages) ||
        handle > static_cast<std::uint32_t>(kRDeviceMaxTextures))
        return false;
    if (stageCache_[stage] == static_cast<std::int32_t>(handle)) return true;
    if (!context_) return false;
    stageCache_[stage] = static_cast<std::int32_t>(handle);
    // A handle whose slot is empty is accepted but leaves the stage with no texture.
    const std::uint32_t bound = TextureOf(handle) ? handle : 0;
    if (stageHandle_[stage] != bound) {
        // Stage 0's texture is kept by each waiting run of draws (RunForDraw); the others draw first.
        if (stage != 0) FlushBatch();
        stageHandle_[stage] = bound;
    }
    ++nativeBinds_;
    return true;
}

void RDeviceGL::PreLoad(std::uint32_t /*handle*/)
{
    // Textures stay resident: nothing to load.
}

// Hands out pointers into a system-memory copy that holds all levels back to back; UnlockTexture
// sends it to GL. A texture that is already locked is refused, so locks do not nest.
bool RDeviceGL::LockTexture(std::uint32_t handle, ImageDesc* out, bool /*writeOnly*/)
{
    GlTexture* t = TextureOf(handle);
    if (!t || !out || !context_ || t->locked) return false;
    FlushBatch(); // draws made before the lock sample the texture as it was
    std::uint64_t total = 0;
    std::uint32_t pitch[kMaxImageLevels] = {};
    std::uint32_t bytes[kMaxImageLevels] = {};
    for (std::uint32_t k = 0; k < t->levels; ++k) {
        const std::uint32_t w = LevelDimension(t->width, k), h = LevelDimension(t->height, k);
        if (t->native.compressed) {
            bytes[k] = static_cast<std::uint32_t>(CompressedLevelBytes(t->format.kind, w, h));
            pitch[k] = bytes[k];
        } else {
            pitch[k] = w * t->native.bytesPerPixel;
            bytes[k] = pitch[k] * h;
        }
        // For a 4x4 texture with 2 bytes per pixel and three levels, the sizes are 32, 8 and 2
        // bytes, the offsets 0, 32 and 40, and the total 42.
        t->lockOffset[k] = static_cast<std::uint32_t>(total);
        total += bytes[k];
    }
    // The texture is read back only the first time, and then also for write-only locks: a caller
    // may fill only a part and the rest must stay as it was.
    if (!t->copyValid) {
        try {
            t->lockData.assign(static_cast<std::size_t>(total), 0);
        } catch (...) {
            // The lock fails with locked and copyValid still false, so a later attempt starts
            // afresh.
            return false;
        }
        if (!t->zeroFilled) {
            MakeCurrent();
            BindUnit0(t->glId);
            // GL must write rows as tightly as the offsets assume; default padding to 4 bytes
            // would push small 16-bit levels past their place.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            for (std::uint32_t k = 0; k < t->levels; ++k) {
                if (t->native.compressed)
                    glGetCompressedTexImage(GL_TEXTURE_2D, static_cast<GLint>(k),
                                            t->lockData.data() + t->lockOffset[k]);
                else
                    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(k), t->native.format, t->native.type,
                                  t->lockData.data() + t->lockOffset[k]);
            }
        }
        // The copy stays valid after unlocking, because UnlockTexture uploads from this same
        // buffer. Code that changes the GL contents any other way must clear this flag, or the
        // next lock returns old pixels.
        t->copyValid = true;
    }
    *out = ImageDesc{};
    out->format = t->format;
    out->palette = nullptr;
    out->width = t->width;
    out->height = t->height;
    out->levelCount = t->levels;
    for (std::uint32_t k = 0; k < t->levels; ++k) {
        out->levels[k].pixels = t->lockData.data() + t->lockOffset[k];
        out->levels[k].pitch = static_cast<std::int32_t>(pitch[k]);
    }
    t->locked = true;
    return true;
}

// Uploads every level in full, whether or not the caller changed it. Without a matching lock it
// does nothing.
void RDeviceGL::UnlockTexture(std::uint32_t handle)
{
    GlTexture* t = TextureOf(handle);
    if (!t || !t->locked || !context_) return;
    t->locked = false;
    MakeCurrent();
    BindUnit0(t->glId);
    for (std::uint32_t k = 0; k < t->levels; ++k) {
        const std::uint32_t w = LevelDimension(t->width, k), h = LevelDimension(t->height, k);
        // A level ends where the next begins, and the last at the end of the buffer: with offsets
        // 0, 32 and 40 in 42 bytes, the last level has 2. Compressed uploads need this exact size.
        const std::uint32_t end =
            k + 1 < t->levels ? t->lockOffset[k + 1] : static_cast<std::uint32_t>(t->lockData.size());
        UploadLevel(*t, k, w, h, t->lockData.data() + t->lockOffset[k], end - t->lockOffset[k]);
    }
    t->zeroFilled = false;
}

} // namespace rendev
