// The device's rules that do not need the graphics layer: the adapter and mode lists, texture
// size fitting, texture-format choice, mip planning and the ring-style vertex-buffer lock.
#pragma once

#include <cstdint>
#include <vector>

#include "rendev/RDevice.h"

class Pool;

namespace rendev {

// ------------------------------------------------------------------ adapters and modes

// One display mode as the windowing system reports it.
struct DisplayModeInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitDepth = 0;
    std::uint32_t refreshRate = 0;
    std::uint32_t nativeFormat = 0;
};

// One display adapter: its modes in reporting order and the desktop's bit depth.
struct DisplayInfo {
    std::vector<DisplayModeInfo> modes;
    std::uint32_t desktopBitDepth = 32;
    bool canRenderWindowed = true;
};

// Orders the modes of one adapter: modes below 16 bits are skipped, and so is a mode whose size
// and depth are already listed (another refresh rate of it); every other mode is inserted before
// the first listed mode whose bit depth, width and height are all greater than or equal to its
// own, or appended when there is none.
std::vector<DisplayModeInfo> OrderModes(const std::vector<DisplayModeInfo>& reported);

// The modes listed when the windowing system reports none (headless use).
std::vector<DisplayModeInfo> FallbackModes();

// The capabilities of a device kind (0 software, 1 hardware, 2 hardware transform and lighting).
RDeviceDesc MakeDeviceDesc(int kind);

// Pixel format of a mode of the given bit depth (16: R5G6B5, 24 and 32: X8R8G8B8).
PixelFormat ModePixelFormat(std::uint32_t bitDepth);

// Builds the adapter list from the displays (display 0 is the primary one) into the pool.
// Returns the head of the list (null when nothing is usable).
RDeviceAdapter* BuildAdapterList(Pool& pool, const std::vector<DisplayInfo>& displays);

// ------------------------------------------------------------------ textures

// Fits one texture dimension: a power of two stays; otherwise the next power of two when that is
// at most 256, else the power of two below; at most 2048.
std::uint32_t FitTextureSize(std::uint32_t size);

// Chooses a texture format for an image format (flags of RDevice::CreateTexture); -1 for none.
int ChooseTextureFormat(const PixelFormat& image, std::uint32_t flags, const PixelFormat* formats, int count);

// The mip levels a texture gets.
struct MipPlan {
    std::uint32_t width = 0; // size of texture level 0
    std::uint32_t height = 0;
    std::uint32_t levels = 0;          // texture levels
    std::uint32_t firstImageLevel = 0; // image level that fills texture level 0
};

// Plans the texture levels of an image of imageLevels levels whose fitted size is width x height.
MipPlan PlanMipLevels(std::uint32_t width, std::uint32_t height, std::uint32_t imageLevels, bool squareOnly,
                      std::uint32_t minWidth, std::uint32_t minHeight, std::uint32_t maxWidth, std::uint32_t maxHeight,
                      bool canMipmap);

// ------------------------------------------------------------------ vertex buffers

// The ring-style lock decision for a buffer record: returns the first vertex handed out and
// updates fill and frameStamp, or -1 when the lock is refused (the record is then unchanged).
// discard tells whether the lock starts afresh with a discarded buffer.
std::int64_t RingLock(RVertexBuffer& vb, std::int32_t sceneCounter, std::uint32_t count, bool* discard);

// ------------------------------------------------------------------ merging draws

// The primitive family a draw belongs to: draws of one family can be drawn as one list.
enum class PrimitiveFamily { None, Points, Lines, Triangles };
PrimitiveFamily FamilyOf(std::uint32_t primitiveType);

// Appends the vertex indices of a draw of primitiveType as a plain list of its family (points,
// line pairs, triangles), each index plus base. indices (null: 0, 1, 2, ...) has count entries.
// Strips and fans keep each primitive's vertices in the order GL takes them with the first
// vertex provoking: strip triangle i as (i, i + 1 + (i & 1), i + 2 - (i & 1)), fan triangle i as
// (i + 1, i + 2, 0), so the list draws the same pixels. Leftover vertices that make no whole
// primitive are dropped. Returns false (and appends nothing) for an unknown type.
bool AppendListIndices(std::uint32_t primitiveType, const std::uint16_t* indices, std::uint32_t count,
                       std::uint32_t base, std::vector<std::uint16_t>& out);

// ------------------------------------------------------------------ vertex formats

// Byte layout of a flexible vertex format.
struct VertexLayout {
    std::uint32_t size = 0;
    bool pretransformed = false; // XYZRHW
    std::uint32_t blendWeights = 0;
    int normal = -1; // byte offsets, -1 when absent
    int diffuse = -1;
    int specular = -1;
    std::uint32_t texCount = 0;
    int texOffset[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::uint32_t texSize[8] = {}; // floats per coordinate set
};
VertexLayout ParseVertexFormat(std::uint32_t fvf);

} // namespace rendev
