// The Direct3D 7 numbers that cross the render-device interface.
//
// Render states, texture-stage states, blend factors, primitive types, vertex formats, light
// types and capability bits keep the values the game data and the game code were written with;
// the device translates them to its own pipeline. Only the records that travel through the
// interface (lights, materials, strided vertex arrays, identifiers) are defined here, laid out
// as the game expects them.
//
// Self-contained: standard headers only (compiled into the program and the device library).
#pragma once

#include <cstdint>
#include <cstring>

// ------------------------------------------------------------------ identifiers

// A 16-byte interface or device identifier.
struct RGuid {
    // The fields fill 4 + 2 + 2 + 8 = 16 bytes with no gap between them, which the byte-wise
    // comparison below relies on: padding would carry undefined values into it.
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
static_assert(sizeof(RGuid) == 16, "identifier is 16 bytes");

// One memcmp over the whole record is enough because the size check above rules out padding.
// Identifiers that differ in a single digit are told apart, as the first and the last of the
// constants below need.
inline bool operator==(const RGuid& a, const RGuid& b) { return std::memcmp(&a, &b, sizeof(RGuid)) == 0; }
inline bool operator!=(const RGuid& a, const RGuid& b) { return !(a == b); }

// Asking RDevice::GetInterface for this identifier yields the device's native extension
// interface (RDeviceNative, rendev/RDevice.h): native transforms, point transformation and the
// gamma ramp.
inline constexpr RGuid IID_IDirect3DDevice7 = {
    0xf5049e79, 0x4861, 0x11d2, {0xa4, 0x07, 0x00, 0xa0, 0xc9, 0x06, 0x29, 0xa8}};
// The device identifiers of the three device kinds the adapter list reports.
inline constexpr RGuid IID_IDirect3DRGBDevice = {
    0xa4665c60, 0x2673, 0x11cf, {0xa3, 0x1a, 0x00, 0xaa, 0x00, 0xb9, 0x33, 0x56}};
inline constexpr RGuid IID_IDirect3DHALDevice = {
    0x84e63de0, 0x46aa, 0x11cf, {0x81, 0x6f, 0x00, 0x00, 0xc0, 0x20, 0x15, 0x6e}};
// Equal to IID_IDirect3DDevice7 except for the last hex digit of data1 (8 here, 9 there), so a
// typing slip turns a device kind into the interface identifier.
inline constexpr RGuid IID_IDirect3DTnLHalDevice = {
    0xf5049e78, 0x4861, 0x11d2, {0xa4, 0x07, 0x00, 0xa0, 0xc9, 0x06, 0x29, 0xa8}};

// ------------------------------------------------------------------ render states

enum : std::uint32_t {
    // The numbers have gaps (2, 4, 7, ...), so a table indexed by them has unused slots and must
    // be sized by D3DRENDERSTATE_COUNT, not by how many names stand here.
    D3DRENDERSTATE_ANTIALIAS = 2,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_LINEPATTERN = 10,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_LASTPIXEL = 16,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_ZVISIBLE = 30,
    D3DRENDERSTATE_STIPPLEDALPHA = 33,
    D3DRENDERSTATE_FOGCOLOR = 34,
    D3DRENDERSTATE_FOGTABLEMODE = 35,
    // FOGSTART, FOGEND and FOGDENSITY carry the bits of a float inside the 32-bit value. They have
    // to be copied bit for bit; a numeric conversion would turn 0.5 into 0.
    D3DRENDERSTATE_FOGSTART = 36,
    D3DRENDERSTATE_FOGEND = 37,
    D3DRENDERSTATE_FOGDENSITY = 38,
    D3DRENDERSTATE_EDGEANTIALIAS = 40,
    D3DRENDERSTATE_COLORKEYENABLE = 41,
    D3DRENDERSTATE_ZBIAS = 47,
    D3DRENDERSTATE_RANGEFOGENABLE = 48,
    D3DRENDERSTATE_STENCILENABLE = 52,
    D3DRENDERSTATE_STENCILFAIL = 53,
    D3DRENDERSTATE_STENCILZFAIL = 54,
    D3DRENDERSTATE_STENCILPASS = 55,
    D3DRENDERSTATE_STENCILFUNC = 56,
    D3DRENDERSTATE_STENCILREF = 57,
    D3DRENDERSTATE_STENCILMASK = 58,
    D3DRENDERSTATE_STENCILWRITEMASK = 59,
    D3DRENDERSTATE_TEXTUREFACTOR = 60,
    // Coordinate set n has state 128 + n, so WRAP7 is 135 and ends right before CLIPPING.
    D3DRENDERSTATE_WRAP0 = 128, // WRAP1..WRAP7 follow
    D3DRENDERSTATE_CLIPPING = 136,
    D3DRENDERSTATE_LIGHTING = 137,
    D3DRENDERSTATE_EXTENTS = 138,
    D3DRENDERSTATE_AMBIENT = 139,
    D3DRENDERSTATE_FOGVERTEXMODE = 140,
    D3DRENDERSTATE_COLORVERTEX = 141,
    D3DRENDERSTATE_LOCALVIEWER = 142,
    D3DRENDERSTATE_NORMALIZENORMALS = 143,
    D3DRENDERSTATE_COLORKEYBLENDENABLE = 144,
    D3DRENDERSTATE_DIFFUSEMATERIALSOURCE = 145,
    D3DRENDERSTATE_SPECULARMATERIALSOURCE = 146,
    D3DRENDERSTATE_AMBIENTMATERIALSOURCE = 147,
    D3DRENDERSTATE_EMISSIVEMATERIALSOURCE = 148,
    D3DRENDERSTATE_VERTEXBLEND = 151,
    D3DRENDERSTATE_CLIPPLANEENABLE = 152,
    D3DRENDERSTATE_COUNT = 256, // render-state numbers are below this
};

// Values of the render states.
enum : std::uint32_t { D3DANTIALIAS_NONE = 0, D3DANTIALIAS_SORTDEPENDENT = 1, D3DANTIALIAS_SORTINDEPENDENT = 2 };
// MakeDeviceDesc leaves D3DPRASTERCAPS_WBUFFER out, so the device descriptions do not offer
// D3DZB_USEW.
enum : std::uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum : std::uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum : std::uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// The name says which winding is removed, not which is kept: D3DCULL_CCW drops the triangles that
// appear counter-clockwise.
enum : std::uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum : std::uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum : std::uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

// Factor f has capability bit f - 1: D3DBLEND_SRCALPHA is 5 and its bit is 1 << 4 = 0x10,
// D3DPBLENDCAPS_SRCALPHA. Renumbering one list breaks the other.
enum : std::uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    // As a source factor this sets both sides: source alpha for the source and its inverse for the
    // destination, whatever DESTBLEND holds. BOTHINVSRCALPHA does the same with the two swapped.
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};

// The new value stands on the left: with LESS a pixel passes the depth test when its depth is
// below the stored one. Comparison c has capability bit c - 1, so LESSEQUAL (4) is 0x08.
enum : std::uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum : std::uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

// Bits of the WRAPn render states.
enum : std::uint32_t { D3DWRAP_U = 1, D3DWRAP_V = 2 };

// ------------------------------------------------------------------ texture-stage states

enum : std::uint32_t {
    // Numbering starts at 1, so a table of D3DTSS_COUNT entries per stage has an unused slot 0.
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COUNT = 25,
};

enum : std::uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    D3DTOP_DOTPRODUCT3 = 24,
};

// Texture-stage arguments.
enum : std::uint32_t {
    // Separates the source from the two modifier bits above it. An inverted texture argument is
    // 0x02 | 0x10 = 0x12, and 0x12 & 0x0f gives 2, D3DTA_TEXTURE, again; comparing the unmasked
    // value would miss it.
    D3DTA_SELECTMASK = 0x0f,
    D3DTA_DIFFUSE = 0x00,
    D3DTA_CURRENT = 0x01,
    D3DTA_TEXTURE = 0x02,
    D3DTA_TFACTOR = 0x03,
    D3DTA_SPECULAR = 0x04,
    D3DTA_COMPLEMENT = 0x10,
    D3DTA_ALPHAREPLICATE = 0x20,
};

enum : std::uint32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4 };
// The magnification, minification and mip filters are numbered separately and do not agree:
// ANISOTROPIC is 5 here and 3 in D3DTFN_, and POINT is 1 in both of those but 2 in D3DTFP_, where
// 1 means no mipmapping. A value taken from one list can select another filter in the next.
enum : std::uint32_t {
    D3DTFG_POINT = 1,
    D3DTFG_LINEAR = 2,
    D3DTFG_FLATCUBIC = 3,
    D3DTFG_GAUSSIANCUBIC = 4,
    D3DTFG_ANISOTROPIC = 5,
};
enum : std::uint32_t { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2, D3DTFN_ANISOTROPIC = 3 };
enum : std::uint32_t { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

// Texture coordinate index: the low 16 bits pick the coordinate set, the high ones generate.
enum : std::uint32_t {
    // Both halves travel in one value: 0x20001 generates coordinates from the camera-space
    // position and still names set 1, so each half has to be masked out before use.
    D3DTSS_TCI_PASSTHRU = 0x00000,
    D3DTSS_TCI_CAMERASPACENORMAL = 0x10000,
    D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000,
    D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
};
enum : std::uint32_t {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    // A flag added to a count, not a count of its own: 256 + 3 = 259 means three coordinates, with
    // the last dividing the others.
    D3DTTFF_PROJECTED = 256,
};

// ------------------------------------------------------------------ primitives, transforms, clears

enum : std::uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum : std::uint32_t {
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
    // The extra world matrices do not follow WORLD: 1 + 1 would be VIEW. World matrix n is 3 + n
    // for n from 1 to 3.
    D3DTRANSFORMSTATE_WORLD1 = 4,
    D3DTRANSFORMSTATE_WORLD2 = 5,
    D3DTRANSFORMSTATE_WORLD3 = 6,
    D3DTRANSFORMSTATE_TEXTURE0 = 16, // TEXTURE1..TEXTURE7 follow
};

enum : std::uint32_t { D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2, D3DCLEAR_STENCIL = 4 };

enum : std::uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// ------------------------------------------------------------------ flexible vertex formats

enum : std::uint32_t {
    D3DFVF_RESERVED0 = 0x001,
    // The position kinds are codes within these bits, not flags: XYZB1 (6) contains the bits of
    // both XYZ (2) and XYZRHW (4). Mask first, then compare for equality; testing a single bit
    // misreads blended vertices.
    D3DFVF_POSITION_MASK = 0x00e,
    D3DFVF_XYZ = 0x002,
    D3DFVF_XYZRHW = 0x004,
    // XYZBn is 4 + 2n, from which ParseVertexFormat recovers the number of blend weights.
    D3DFVF_XYZB1 = 0x006,
    D3DFVF_XYZB2 = 0x008,
    D3DFVF_XYZB3 = 0x00a,
    D3DFVF_XYZB4 = 0x00c,
    D3DFVF_XYZB5 = 0x00e,
    D3DFVF_NORMAL = 0x010,
    D3DFVF_RESERVED1 = 0x020,
    D3DFVF_DIFFUSE = 0x040,
    D3DFVF_SPECULAR = 0x080,
    // A number in four bits, not flags: 0x300 >> 8 = 3 sets. The field could hold up to 15, but
    // the names end at 8.
    D3DFVF_TEXCOUNT_MASK = 0xf00,
    D3DFVF_TEXCOUNT_SHIFT = 8,
    D3DFVF_TEX0 = 0x000,
    D3DFVF_TEX1 = 0x100,
    D3DFVF_TEX2 = 0x200,
    D3DFVF_TEX3 = 0x300,
    D3DFVF_TEX4 = 0x400,
    D3DFVF_TEX5 = 0x500,
    D3DFVF_TEX6 = 0x600,
    D3DFVF_TEX7 = 0x700,
    D3DFVF_TEX8 = 0x800,
};
// Size code of texture coordinate set i lives in bits 16 + 2i: 0 two floats, 1 three, 2 four, 3 one.
enum : std::uint32_t {
    D3DFVF_TEXTUREFORMAT2 = 0,
    D3DFVF_TEXTUREFORMAT3 = 1,
    D3DFVF_TEXTUREFORMAT4 = 2,
    D3DFVF_TEXTUREFORMAT1 = 3,
};
// Valid for i from 0 to 7: set 7 uses bits 30 and 31, and a larger i would shift past the 32-bit
// value. For set 1 the result is 3 << 18 = 0xc0000.
constexpr std::uint32_t D3DFVF_TEXCOORDSIZE1(int i) { return D3DFVF_TEXTUREFORMAT1 << (i * 2 + 16); }
// Two floats have code 0 in any position, so the index is not needed. Combining this with | cannot
// undo a size given earlier for the same set.
constexpr std::uint32_t D3DFVF_TEXCOORDSIZE2(int /*i*/) { return D3DFVF_TEXTUREFORMAT2; }
constexpr std::uint32_t D3DFVF_TEXCOORDSIZE3(int i) { return D3DFVF_TEXTUREFORMAT3 << (i * 2 + 16); }
constexpr std::uint32_t D3DFVF_TEXCOORDSIZE4(int i) { return D3DFVF_TEXTUREFORMAT4 << (i * 2 + 16); }

// ------------------------------------------------------------------ capability bits

// Device capabilities (RDeviceDesc::devCaps).
enum : std::uint32_t {
    D3DDEVCAPS_FLOATTLVERTEX = 0x00000001,
    D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x00000010,
    D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x00000040,
    D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200,
    D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x00000400,
    D3DDEVCAPS_CANRENDERAFTERFLIP = 0x00000800,
    D3DDEVCAPS_DRAWPRIMITIVES2 = 0x00002000,
    D3DDEVCAPS_DRAWPRIMITIVES2EX = 0x00008000,
    D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000,
    D3DDEVCAPS_CANBLTSYSTONONLOCAL = 0x00020000,
    D3DDEVCAPS_HWRASTERIZATION = 0x00080000,
};

// Render target depths (RDeviceDesc::renderBitDepth, zBufferBitDepth).
enum : std::uint32_t { DDBD_8 = 0x800, DDBD_16 = 0x400, DDBD_24 = 0x200, DDBD_32 = 0x100 };

// Raster capabilities (rasterCaps).
enum : std::uint32_t {
    D3DPRASTERCAPS_DITHER = 0x00000001,
    D3DPRASTERCAPS_ZTEST = 0x00000010,
    D3DPRASTERCAPS_SUBPIXEL = 0x00000020,
    D3DPRASTERCAPS_FOGVERTEX = 0x00000080,
    D3DPRASTERCAPS_FOGTABLE = 0x00000100,
    D3DPRASTERCAPS_ANTIALIASSORTDEPENDENT = 0x00000400,
    D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT = 0x00000800,
    D3DPRASTERCAPS_ANTIALIASEDGES = 0x00001000,
    D3DPRASTERCAPS_MIPMAPLODBIAS = 0x00002000,
    D3DPRASTERCAPS_ZBIAS = 0x00004000,
    D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x00008000,
    D3DPRASTERCAPS_FOGRANGE = 0x00010000,
    D3DPRASTERCAPS_ANISOTROPY = 0x00020000,
    D3DPRASTERCAPS_WBUFFER = 0x00040000,
    D3DPRASTERCAPS_WFOG = 0x00100000,
    D3DPRASTERCAPS_ZFOG = 0x00200000,
};

// Comparison capabilities.
enum : std::uint32_t {
    D3DPCMPCAPS_NEVER = 0x01,
    D3DPCMPCAPS_LESS = 0x02,
    D3DPCMPCAPS_EQUAL = 0x04,
    D3DPCMPCAPS_LESSEQUAL = 0x08,
    D3DPCMPCAPS_GREATER = 0x10,
    D3DPCMPCAPS_NOTEQUAL = 0x20,
    D3DPCMPCAPS_GREATEREQUAL = 0x40,
    D3DPCMPCAPS_ALWAYS = 0x80,
};

// Blend-factor capabilities (srcBlendCaps, destBlendCaps): bit (factor - 1).
enum : std::uint32_t {
    D3DPBLENDCAPS_ZERO = 0x0001,
    D3DPBLENDCAPS_ONE = 0x0002,
    D3DPBLENDCAPS_SRCCOLOR = 0x0004,
    D3DPBLENDCAPS_INVSRCCOLOR = 0x0008,
    D3DPBLENDCAPS_SRCALPHA = 0x0010,
    D3DPBLENDCAPS_INVSRCALPHA = 0x0020,
    D3DPBLENDCAPS_DESTALPHA = 0x0040,
    D3DPBLENDCAPS_INVDESTALPHA = 0x0080,
    D3DPBLENDCAPS_DESTCOLOR = 0x0100,
    D3DPBLENDCAPS_INVDESTCOLOR = 0x0200,
    D3DPBLENDCAPS_SRCALPHASAT = 0x0400,
    D3DPBLENDCAPS_BOTHSRCALPHA = 0x0800,
    D3DPBLENDCAPS_BOTHINVSRCALPHA = 0x1000,
};

// Shading capabilities (a subset).
enum : std::uint32_t {
    D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008,
    D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00000200,
    D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000,
    D3DPSHADECAPS_FOGGOURAUD = 0x00080000,
};

// Texture capabilities (textureCaps).
enum : std::uint32_t {
    D3DPTEXTURECAPS_PERSPECTIVE = 0x0001,
    // A restriction rather than an ability: when set, texture sides have to be powers of two.
    // SQUAREONLY is of the same sort.
    D3DPTEXTURECAPS_POW2 = 0x0002,
    D3DPTEXTURECAPS_ALPHA = 0x0004,
    D3DPTEXTURECAPS_TRANSPARENCY = 0x0008,
    D3DPTEXTURECAPS_BORDER = 0x0010,
    D3DPTEXTURECAPS_SQUAREONLY = 0x0020,
    D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE = 0x0040,
    D3DPTEXTURECAPS_ALPHAPALETTE = 0x0080,
    D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x0100,
    D3DPTEXTURECAPS_PROJECTED = 0x0400,
    D3DPTEXTURECAPS_CUBEMAP = 0x0800,
};

// Texture filter capabilities (textureFilterCaps).
enum : std::uint32_t {
    D3DPTFILTERCAPS_NEAREST = 0x00000001,
    D3DPTFILTERCAPS_LINEAR = 0x00000002,
    D3DPTFILTERCAPS_MIPNEAREST = 0x00000004,
    D3DPTFILTERCAPS_MIPLINEAR = 0x00000008,
    D3DPTFILTERCAPS_LINEARMIPNEAREST = 0x00000010,
    D3DPTFILTERCAPS_LINEARMIPLINEAR = 0x00000020,
    D3DPTFILTERCAPS_MINFPOINT = 0x00000100,
    D3DPTFILTERCAPS_MINFLINEAR = 0x00000200,
    D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400,
    D3DPTFILTERCAPS_MIPFPOINT = 0x00010000,
    D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000,
    D3DPTFILTERCAPS_MAGFPOINT = 0x01000000,
    D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000,
    D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x04000000,
};

// Texture addressing capabilities.
enum : std::uint32_t {
    D3DPTADDRESSCAPS_WRAP = 0x01,
    D3DPTADDRESSCAPS_MIRROR = 0x02,
    D3DPTADDRESSCAPS_CLAMP = 0x04,
    D3DPTADDRESSCAPS_BORDER = 0x08,
    D3DPTADDRESSCAPS_INDEPENDENTUV = 0x10,
};

// Stencil capabilities (stencilCaps): bit (operation - 1).
enum : std::uint32_t {
    D3DSTENCILCAPS_KEEP = 0x01,
    D3DSTENCILCAPS_ZERO = 0x02,
    D3DSTENCILCAPS_REPLACE = 0x04,
    D3DSTENCILCAPS_INCRSAT = 0x08,
    D3DSTENCILCAPS_DECRSAT = 0x10,
    D3DSTENCILCAPS_INVERT = 0x20,
    D3DSTENCILCAPS_INCR = 0x40,
    D3DSTENCILCAPS_DECR = 0x80,
};

// Texture-operation capabilities (textureOpCaps): bit (operation - 1).
constexpr std::uint32_t D3DTEXOPCAPS_BIT(std::uint32_t op) { return 1u << (op - 1); }

// Vertex-processing capabilities (vertexProcessingCaps).
enum : std::uint32_t {
    D3DVTXPCAPS_TEXGEN = 0x01,
    D3DVTXPCAPS_MATERIALSOURCE7 = 0x02,
    D3DVTXPCAPS_VERTEXFOG = 0x04,
    D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x08,
    D3DVTXPCAPS_POSITIONALLIGHTS = 0x10,
    D3DVTXPCAPS_LOCALVIEWER = 0x20,
};

// ------------------------------------------------------------------ records

struct D3DCOLORVALUE {
    float r, g, b, a;
};

struct D3DVECTOR {
    float x, y, z;
};

// A light as the game describes it (104 bytes).
struct D3DLIGHT7 {
    std::uint32_t dltType; // D3DLIGHT_POINT, _SPOT or _DIRECTIONAL
    D3DCOLORVALUE dcvDiffuse;
    // Specular comes before ambient here but after it in D3DMATERIAL7, so the two records' colours
    // cannot be copied as a block.
    D3DCOLORVALUE dcvSpecular;
    D3DCOLORVALUE dcvAmbient;
    D3DVECTOR dvPosition;
    D3DVECTOR dvDirection;
    float dvRange;
    float dvFalloff;
    // The light's strength at distance d is divided by attenuation0 + attenuation1 * d +
    // attenuation2 * d * d. With 1, 0 and 0 it stays constant; with all three 0 the divisor is 0.
    float dvAttenuation0;
    float dvAttenuation1;
    float dvAttenuation2;
    // Full cone angles in radians for a spotlight: theta the inner, fully lit cone, phi the outer
    // one. dvFalloff shapes the fade between them.
    float dvTheta;
    float dvPhi;
};
// 4 for the type, 3 * 16 for the colours, 2 * 12 for the vectors and 7 * 4 for the floats make
// 104.
static_assert(sizeof(D3DLIGHT7) == 104, "light record is 104 bytes");

// A material (68 bytes).
struct D3DMATERIAL7 {
    D3DCOLORVALUE dcvDiffuse;
    D3DCOLORVALUE dcvAmbient;
    D3DCOLORVALUE dcvSpecular;
    D3DCOLORVALUE dcvEmissive;
    float dvPower;
};
static_assert(sizeof(D3DMATERIAL7) == 68, "material record is 68 bytes");

// One array of a strided draw: its first element and the byte distance between elements.
struct D3DDP_PTRSTRIDE {
    // Element i starts at lpvData plus i * dwStride bytes. The record holds a bare pointer and
    // owns nothing, so the array has to stay valid for as long as a draw reads it.
    const void* lpvData;
    std::uint32_t dwStride;
};

// The arrays of a strided draw; which ones are used follows the vertex format.
struct D3DDRAWPRIMITIVESTRIDEDDATA {
    D3DDP_PTRSTRIDE position;
    D3DDP_PTRSTRIDE normal;
    D3DDP_PTRSTRIDE diffuse;
    D3DDP_PTRSTRIDE specular;
    D3DDP_PTRSTRIDE textureCoords[8];
};

// Packs 8-bit channels into 0xAARRGGBB.
constexpr std::uint32_t D3DRGBA_PACK(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    // Masking keeps an oversized channel from spilling into its neighbour: 256 becomes 0. The
    // arguments come as r, g, b, a while alpha lands on top, so (0x12, 0x34, 0x56, 0xff) gives
    // 0xff123456.
    return ((a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
}
