/*
 * Decides what the render device offers and how it arranges its data, without calling a graphics
 * API. BuildAdapterList drives the first half: it orders each display's modes with OrderModes,
 * fills a capability record per device kind with MakeDeviceDesc and links the results in memory
 * from the caller's pool. The rest are independent rules for texture sizes, formats and mip
 * levels, for room in a ring-style vertex buffer, for turning strips and fans into lists, and for
 * reading vertex formats. What lasts between calls lives in the arguments, such as the fill
 * position and scene stamp that RingLock updates.
 */
#include "rendev/DeviceRules.h"

#include <algorithm>
#include <cstring>

#include "core/math/Pool.h"

namespace rendev {

// ------------------------------------------------------------------ adapters and modes

std::vector<DisplayModeInfo> OrderModes(const std::vector<DisplayModeInfo>& reported)
{
    std::vector<DisplayModeInfo> list;
    for (const DisplayModeInfo& m : reported) {
        if (m.bitDepth < 16 || m.width == 0 || m.height == 0) continue;
        // Each size and depth is listed once, whatever refresh rates or pixel layouts the system
        // offers for it; the first one reported stays.
        const bool listed = std::any_of(list.begin(), list.end(), [&](const DisplayModeInfo& l) {
            return l.width == m.width && l.height == m.height && l.bitDepth == m.bitDepth;
        });
        if (listed) continue;
        auto it = list.begin();
        for (; it != list.end(); ++it) {
            // Inserts before the first listed mode that is at least as large in depth, width and
            // height, or at the end when there is none. This is no total order: 640x480 goes
            // before 800x600 at equal depth, but 1280x720 and 1024x768 do not cover each other
            // and, with those two alone, keep the order reported. A std::sort with this test would
            // not do.
            if (it->bitDepth >= m.bitDepth && it->width >= m.width && it->height >= m.height) break;
        }
        list.insert(it, m);
    }
    return list;
}

std::vector<DisplayModeInfo> FallbackModes()
{
    static const std::uint32_t sizes[][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},  {1280, 720},
                                             {1280, 960}, {1280, 1024}, {1600, 900}, {1600, 1200}, {1920, 1080}};
    std::vector<DisplayModeInfo> modes;
    for (const auto& s : sizes) modes.push_back(DisplayModeInfo{s[0], s[1], 32, 60, 0});
    return modes;
}

RDeviceDesc MakeDeviceDesc(int kind)
{
    RDeviceDesc d;
    // Clears everything first: a field not set below reads 0 instead of leftover memory, and new
    // fields start out as not supported.
    std::memset(&d, 0, sizeof d);
    d.devCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX;
    // Kinds build on each other: 0 has neither bit, 1 adds hardware rasterization, 2 has that and
    // hardware transform and lighting.
    if (kind >= 1) d.devCaps |= D3DDEVCAPS_HWRASTERIZATION;
    if (kind >= 2) d.devCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;

    RPrimCaps p;
    std::memset(&p, 0, sizeof p);
    p.rasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL | D3DPRASTERCAPS_FOGVERTEX |
                   D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS |
                   D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_ZFOG;
    p.zCmpCaps = 0xff;
    p.alphaCmpCaps = 0xff;
    p.srcBlendCaps = 0x1fff;
    p.destBlendCaps = 0x1fff;
    p.shadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                  D3DPSHADECAPS_FOGGOURAUD;
    p.textureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                    D3DPTEXTURECAPS_TRANSPARENCY | D3DPTEXTURECAPS_BORDER | D3DPTEXTURECAPS_PROJECTED;
    p.textureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST |
                          D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPNEAREST |
                          D3DPTFILTERCAPS_LINEARMIPLINEAR | D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                          D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    p.textureBlendCaps = 0;
    p.textureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                           D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    d.lineCaps = p;
    d.triCaps = p;

    // BuildAdapterList tests each mode's depth against this mask, so with DDBD_32 alone a device
    // lists 32-bit modes and passes over 16 and 24-bit ones.
    d.renderBitDepth = DDBD_32;
    d.zBufferBitDepth = DDBD_24;
    d.minTextureWidth = 1;
    d.minTextureHeight = 1;
    d.maxTextureWidth = 2048;
    d.maxTextureHeight = 2048;
    d.maxTextureRepeat = 8192;
    d.maxTextureAspectRatio = 2048;
    d.maxAnisotropy = 16;
    d.stencilCaps = 0xff;
    d.fvfCaps = 8;
    std::uint32_t ops = 0;
    for (std::uint32_t op :
         {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X,
          D3DTOP_ADD, D3DTOP_ADDSIGNED, D3DTOP_ADDSIGNED2X, D3DTOP_SUBTRACT, D3DTOP_BLENDDIFFUSEALPHA,
          D3DTOP_BLENDTEXTUREALPHA, D3DTOP_BLENDFACTORALPHA, D3DTOP_BLENDCURRENTALPHA, D3DTOP_DOTPRODUCT3})
        ops |= D3DTEXOPCAPS_BIT(op);
    d.textureOpCaps = ops;
    d.maxTextureBlendStages = 8;
    d.maxSimultaneousTextures = 8;
    d.maxActiveLights = 8;
    d.maxUserClipPlanes = 6;
    d.maxVertexBlendMatrices = 0;
    d.vertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_VERTEXFOG |
                             D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    d.deviceGuid = kind == 0 ? IID_IDirect3DRGBDevice : kind == 1 ? IID_IDirect3DHALDevice : IID_IDirect3DTnLHalDevice;
    return d;
}

PixelFormat ModePixelFormat(std::uint32_t bitDepth)
{
    if (bitDepth == 16) return MakePixelFormat(16, 0xf800, 0x07e0, 0x001f);
    if (bitDepth == 24) return MakePixelFormat(24, 0xff0000, 0x00ff00, 0x0000ff);
    return MakePixelFormat(32, 0xff0000, 0x00ff00, 0x0000ff);
}

namespace {

const char* CopyName(Pool& pool, const char* name)
{
    const std::size_t n = std::strlen(name) + 1;
    char* p = static_cast<char*>(pool.Alloc(n));
    std::memcpy(p, name, n);
    return p;
}

std::uint32_t DepthBit(std::uint32_t bitDepth)
{
    switch (bitDepth) {
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    case 32: return DDBD_32;
    default: return 0;
    }
}

} // namespace

RDeviceAdapter* BuildAdapterList(Pool& pool, const std::vector<DisplayInfo>& displays)
{
    static const char* const kNames[3] = {"Software rasterizer", "Hardware rasterizer",
                                          "Hardware transform and lighting"};
    RDeviceAdapter* head = nullptr;
    // Points at the link to fill next: first head itself, later the next field of the last record.
    // Appending needs no special case for the empty list, and head stays null when there are no
    // displays.
    RDeviceAdapter** tail = &head;

    for (std::size_t di = 0; di < displays.size(); ++di) {
        const DisplayInfo& display = displays[di];
        const bool primary = di == 0;

        const RGuid* adapterGuid = nullptr;
        if (!primary) {
            RGuid* g = static_cast<RGuid*>(pool.Alloc(sizeof(RGuid)));
            *g = RGuid{0x4b657368, 0x6164, 0x7074, {0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(di)}};
            adapterGuid = g;
        }
        const bool windowedCapable = primary && display.canRenderWindowed;

        // The mode descriptions of this adapter, shared by its device records.
        const std::vector<DisplayModeInfo> ordered = OrderModes(display.modes);
        std::vector<const RDisplayModeDesc*> descs;
        RDisplayModeDesc* descHead = nullptr;
        RDisplayModeDesc** descTail = &descHead;
        for (const DisplayModeInfo& m : ordered) {
            auto* d = static_cast<RDisplayModeDesc*>(pool.Alloc(sizeof(RDisplayModeDesc)));
            std::memset(static_cast<void*>(d), 0, sizeof *d);
            d->width = m.width;
            d->height = m.height;
            d->bitDepth = m.bitDepth;
            d->refreshRate = m.refreshRate;
            d->format = ModePixelFormat(m.bitDepth);
            d->display = static_cast<std::int32_t>(di);
            d->nativeFormat = m.nativeFormat;
            *descTail = d;
            descTail = &d->next;
            descs.push_back(d);
        }

        for (int kind = 0; kind <= 2; ++kind) {
            // Software devices are listed for the primary adapter only.
            if (kind == 0 && !primary) continue;
            auto* rec = static_cast<RDeviceAdapter*>(pool.Alloc(sizeof(RDeviceAdapter)));
            // modeCount, windowedUsable and next all rely on starting at 0 here; the loop below
            // counts up from it.
            std::memset(static_cast<void*>(rec), 0, sizeof *rec);
            rec->name = CopyName(pool, kNames[kind]);
            rec->kind = static_cast<std::int8_t>(kind);
            rec->deviceDesc = MakeDeviceDesc(kind);
            rec->windowedCapable = windowedCapable ? 1 : 0;
            rec->adapterGuid = adapterGuid;
            auto* dg = static_cast<RGuid*>(pool.Alloc(sizeof(RGuid)));
            *dg = rec->deviceDesc.deviceGuid;
            rec->deviceGuid = dg;

            // Two limits: the modes at hand and kRDeviceMaxModes filled slots. Skipped modes use
            // no slot, so i and modeCount can drift apart: descs is read at i and the record is
            // written at modeCount.
            for (std::size_t i = 0; i < ordered.size() && rec->modeCount < kRDeviceMaxModes; ++i) {
                const DisplayModeInfo& m = ordered[i];
                if (!(DepthBit(m.bitDepth) & rec->deviceDesc.renderBitDepth)) continue;
                rec->modes[rec->modeCount] = DisplayMode{m.width, m.height, m.bitDepth};
                rec->modeDescs[rec->modeCount] = descs[i];
                ++rec->modeCount;
                // Windowed use needs a listed mode of the desktop's depth. With a 32-bit desktop
                // the first listed mode sets this; with a 16-bit one none does, as those modes
                // were skipped above.
                if (m.bitDepth == display.desktopBitDepth && rec->windowedCapable) rec->windowedUsable = 1;
            }
            *tail = rec;
            tail = &rec->next;
        }
    }
    return head;
}

// ------------------------------------------------------------------ textures

std::uint32_t FitTextureSize(std::uint32_t size)
{
    if (size == 0) return 1;
    std::uint32_t fitted;
    if ((size & (size - 1)) == 0) {
        fitted = size;
    } else {
        // Finds the largest power of two not above size; comparing with size / 2 keeps the shift
        // from overflowing. Sizes round up while the result is at most 256 and down beyond that:
        // 100 lies between 64 and 128 and gives 128; 300 lies between 256 and 512 and gives 256.
        std::uint32_t below = 1;
        while (below <= size / 2) below <<= 1;
        const std::uint64_t above = static_cast<std::uint64_t>(below) << 1;
        fitted = above <= 256 ? static_cast<std::uint32_t>(above) : below;
    }
    return fitted > 2048 ? 2048 : fitted;
}

int ChooseTextureFormat(const PixelFormat& image, std::uint32_t flags, const PixelFormat* formats, int count)
{
    std::uint32_t bpp = image.bitsPerPixel;
    std::uint32_t r = image.red.bits, g = image.green.bits, b = image.blue.bits, a = image.alpha.bits;

    if (image.kind == kPixelPalette) {
        bpp = 32;
        r = g = b = 8;
        a = 0;
    } else if (IsCompressedKind(image.kind)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].kind == image.kind) return i;
        // No format of the same compressed kind: describe the image by uncompressed channel sizes
        // and go on with the search. DXT1 and DXT3 count as 16-bit here, so
        // RDEVICE_TEXTURE_KEEP_DEPTH has no effect on them.
        switch (image.kind) {
        case kPixelDXT1:
            bpp = 16;
            r = g = b = 5;
            a = 1;
            break;
        case kPixelDXT3:
            bpp = 16;
            r = g = b = a = 4;
            break;
        case kPixelDXT5:
            bpp = 32;
            r = g = b = a = 8;
            break;
        default: return -1;
        }
    } else if (image.kind != kPixelDirect) {
        return -1;
    }

    auto bitsEqual = [&](const PixelFormat& f) {
        return f.red.bits == r && f.green.bits == g && f.blue.bits == b && f.alpha.bits == a;
    };

    // Full depth first: the exact channels, then enough red with the same alpha. When neither
    // exists the search goes on among the 16-bit formats rather than failing.
    if ((flags & RDEVICE_TEXTURE_KEEP_DEPTH) && bpp >= 24) {
        for (int i = 0; i < count; ++i)
            if (bitsEqual(formats[i])) return i;
        for (int i = 0; i < count; ++i)
            if (formats[i].red.bits >= r && formats[i].alpha.bits == a) return i;
    }
    for (int i = 0; i < count; ++i)
        if (formats[i].bitsPerPixel <= 16 && bitsEqual(formats[i])) return i;
    for (int i = 0; i < count; ++i)
        if (formats[i].bitsPerPixel <= 16 && formats[i].red.bits >= r && formats[i].alpha.bits == a) return i;
    // Alpha of several bits accepts a 4-bit alpha, and failing that is reduced to on or off. An
    // 8-8-8-8 image offered 4-4-4-4 and 5-5-5-1 takes the former; with 5-5-5-1 alone the last loop
    // finds it with a = 1.
    if (a > 1) {
        for (int i = 0; i < count; ++i)
            if (formats[i].bitsPerPixel <= 16 && formats[i].alpha.bits == 4) return i;
        a = 1;
    }
    for (int i = 0; i < count; ++i)
        if (formats[i].bitsPerPixel == 16 && formats[i].alpha.bits == a) return i;
    return -1;
}

MipPlan PlanMipLevels(std::uint32_t width, std::uint32_t height, std::uint32_t imageLevels, bool squareOnly,
                      std::uint32_t minWidth, std::uint32_t minHeight, std::uint32_t maxWidth, std::uint32_t maxHeight,
                      bool canMipmap)
{
    // A minimum of 0 would let the loop count levels whose sides have already been shifted down to
    // 0.
    if (minWidth == 0) minWidth = 1;
    if (minHeight == 0) minHeight = 1;
    if (squareOnly) width = height = width > height ? width : height;

    std::uint32_t counted = 0, skipped = 0;
    for (std::uint32_t w = width, h = height; counted < imageLevels && w >= minWidth && h >= minHeight;
         w >>= 1, h >>= 1) {
        ++counted;
        // Sides only shrink, so the oversized levels are the first ones and skipped is also the
        // index of the first level that fits.
        if (w > maxWidth || h > maxHeight) ++skipped;
    }

    MipPlan plan;
    if (counted == 0) {
        plan.width = minWidth;
        plan.height = minHeight;
        plan.levels = 1;
        plan.firstImageLevel = 0;
    } else if (counted == skipped) {
        plan.width = maxWidth;
        plan.height = maxHeight;
        plan.levels = 1;
        plan.firstImageLevel = 0;
    } else {
        // A 4096x1024 image with 13 levels, minimum 1 and maximum 2048 counts 11 levels, since the
        // height then runs out, and skips 1: the plan is 2048x512 with 10 levels from image level
        // 1.
        plan.width = width >> skipped;
        plan.height = height >> skipped;
        if (squareOnly) plan.width = plan.height = plan.width > plan.height ? plan.width : plan.height;
        plan.levels = canMipmap ? counted - skipped : 1;
        plan.firstImageLevel = skipped;
    }
    if (plan.width == 0) plan.width = 1;
    if (plan.height == 0) plan.height = 1;
    return plan;
}

// ------------------------------------------------------------------ vertex buffers

std::int64_t RingLock(RVertexBuffer& vb, std::int32_t sceneCounter, std::uint32_t count, bool* discard)
{
    if (discard) *discard = false;
    if (count == 0 || count > vb.capacity) return -1;
    // Room behind the earlier locks of the same scene: the range is appended and their data stay
    // untouched. The 64-bit sum cannot wrap, and the test is strict: with capacity 100 and fill
    // 60, a count of 39 starts at 60 and a count of 40 starts over at 0.
    if (vb.frameStamp == sceneCounter && static_cast<std::uint64_t>(vb.fill) + count < vb.capacity) {
        const std::uint32_t first = vb.fill;
        vb.fill += count;
        return first;
    }
    // Starts over at the front. discard tells the caller the old contents are given up; with a
    // stride of 0 neither it nor the scene stamp is set.
    vb.fill = count;
    if (vb.stride != 0) {
        vb.frameStamp = sceneCounter;
        if (discard) *discard = true;
    }
    return 0;
}

// ------------------------------------------------------------------ merging draws

PrimitiveFamily FamilyOf(std::uint32_t primitiveType)
{
    switch (primitiveType) {
    case D3DPT_POINTLIST: return PrimitiveFamily::Points;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP: return PrimitiveFamily::Lines;
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return PrimitiveFamily::Triangles;
    default: return PrimitiveFamily::None;
    }
}

bool AppendListIndices(std::uint32_t primitiveType, const std::uint16_t* indices, std::uint32_t count,
                       std::uint32_t base, std::vector<std::uint16_t>& out)
{
    // Without an index array the vertices count up from 0. The sum is cut to 16 bits, so the
    // caller has to keep base plus the largest index at 65535 or less.
    auto at = [&](std::uint32_t i) { return static_cast<std::uint16_t>(base + (indices ? indices[i] : i)); };
    switch (primitiveType) {
    case D3DPT_POINTLIST:
        for (std::uint32_t i = 0; i < count; ++i) out.push_back(at(i));
        return true;
    case D3DPT_LINELIST:
        for (std::uint32_t i = 0; i + 1 < count; i += 2) {
            out.push_back(at(i));
            out.push_back(at(i + 1));
        }
        return true;
    case D3DPT_LINESTRIP:
        for (std::uint32_t i = 0; i + 1 < count; ++i) {
            out.push_back(at(i));
            out.push_back(at(i + 1));
        }
        return true;
    case D3DPT_TRIANGLELIST:
        for (std::uint32_t i = 0; i + 2 < count; i += 3) {
            out.push_back(at(i));
            out.push_back(at(i + 1));
            out.push_back(at(i + 2));
        }
        return true;
    case D3DPT_TRIANGLESTRIP:
        for (std::uint32_t i = 0; i + 2 < count; ++i) {
            out.push_back(at(i));
            // Odd triangles swap their last two vertices, because a strip's winding alternates:
            // vertices 0 to 3 give 0, 1, 2 and 1, 3, 2. Without the swap they would face the other
            // way and be culled with the back faces.
            out.push_back(at(i + 1 + (i & 1)));
            out.push_back(at(i + 2 - (i & 1)));
        }
        return true;
    case D3DPT_TRIANGLEFAN:
        for (std::uint32_t i = 0; i + 2 < count; ++i) {
            out.push_back(at(i + 1));
            out.push_back(at(i + 2));
            out.push_back(at(0));
        }
        return true;
    default: return false;
    }
}

// ------------------------------------------------------------------ vertex formats

VertexLayout ParseVertexFormat(std::uint32_t fvf)
{
    VertexLayout l;
    std::uint32_t off = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: off = 12; break;
    case D3DFVF_XYZRHW:
        off = 16;
        l.pretransformed = true;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        l.blendWeights = ((fvf & D3DFVF_POSITION_MASK) - 4) / 2;
        off = 12 + 4 * l.blendWeights;
        break;
    default: off = 0; break;
    }
    // The tests follow the order in which the parts lie in a vertex, each adding its bytes to off;
    // swapping two of them gives wrong offsets.
    if (fvf & D3DFVF_NORMAL) {
        l.normal = static_cast<int>(off);
        off += 12;
    }
    if (fvf & D3DFVF_RESERVED1) off += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(off);
        off += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = static_cast<int>(off);
        off += 4;
    }
    std::uint32_t tex = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The field can hold up to 15, while the format has size bits for 8 sets.
    if (tex > 8) tex = 8;
    l.texCount = tex;
    for (std::uint32_t i = 0; i < tex; ++i) {
        static const std::uint32_t sizes[4] = {2, 3, 4, 1};
        // Two bits per set, and code 0 means two floats. For XYZ, NORMAL and TEX1 (0x112) the set
        // starts at 24 with 8 bytes, for a vertex of 32.
        const std::uint32_t n = sizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = static_cast<int>(off);
        l.texSize[i] = n;
        off += 4 * n;
    }
    l.size = off;
    return l;
}

} // namespace rendev
