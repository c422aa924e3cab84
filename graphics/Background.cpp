// The Background's life and its description files.
#include "graphics/Background.h"

#include <algorithm>
#include <cstring>

#include "core/base/CommandLine.h"
#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/LocationsPort.h"
#include "core/io/Stream.h"
#include "platform/PathResolver.h"

Background background;
bool softwareBackground = false;
FullScreenBitmap fullScreenBitmap;

namespace {

int DeviceWidth() { return GetScreenWidth(); }
int DeviceHeight() { return GetScreenHeight(); }

// a / b rounded up (b > 0; else 0), without the overflow of (a + b - 1) / b near INT_MAX.
int CeilDiv(int a, int b) { return b > 0 ? a / b + (a % b > 0 ? 1 : 0) : 0; }

// The sources a missing tiled file is built from: "data..." becomes "data_src..."; the colour
// source ends in "tga" after its last dot, the depth source in "_g.tga" from its last dot on.
std::string BuildSource(const std::string& name, const char* replacement, bool keepDot)
{
    std::string s = name.compare(0, 4, "data") == 0 ? "data_src" + name.substr(4) : name;
    const std::size_t dot = s.rfind('.');
    if (dot == std::string::npos) return s;
    // With keepDot the dot survives, so "data/a.x" and "tga" give "data_src/a.tga"; without it
    // "_g.tga" gives "data_src/a_g.tga".
    return s.substr(0, keepDot ? dot + 1 : dot) + replacement;
}

} // namespace

// The values of a description file that are not fields of the Background.
struct Background::LoadState {
    // These values are collected line by line and used only after the whole file is read, so the
    // camera block, origin and scale may stand in any order.
    CameraBlockValues block;
    Vector3 origin;
    float scale = 1.0f;
    float adjustfcp = 0.0f;
    int depth = 0; // nesting of addbkg
};

Background::Background()
{
    cs.Reset();
    // The bottom band of every camera and of the tile grid is this object's.
    if (this == &background) BackgroundCamera::SetBottomBandSource(&dwnMargin);
}

Background::~Background()
{
    Free();
    cs.Free();
    // The band source is a pointer into this object, so it is withdrawn before the member goes.
    if (this == &background) BackgroundCamera::SetBottomBandSource(nullptr);
}

void Background::Init(float scale)
{
    Free();
    cs.Free();
    cs.Reset();
    cs.left = cs.top = 0;
    // The whole device height is used here, whereas PreparePicture leaves out the bottom band.
    cs.right = cs.sx = DeviceWidth();
    cs.bottom = cs.sy = DeviceHeight();
    cs.scale = scale;
    cs.Apply(renderDevice);
    locationMode = true;
}

void Background::Free()
{
    tiles = TiledBackground{};
    tileDirty.clear();
    descPath.clear();
    bitmap.reset();
    zBuf.reset();
    depthRange = 0.0f;
    originX = originY = 0;
    subs.clear();
    width = height = gridX = gridY = 0;
    // Placements hold raw pointers to this object and its subs, so they must be emptied together
    // with subs; a leftover entry would point at a destroyed background.
    places.clear();
}

void Background::Load(const char* path)
{
    // The camera (the game's 3D camera too) and the mode are kept aside: a file that fails leaves
    // them as they were. The copy does not own the camera's file name.
    BackgroundCamera camera = cs;
    camera.fileName = nullptr;
    const bool wasLocationMode = locationMode;
    try {
        LoadNested(path ? path : "", 0);
    } catch (...) {
        // Half a background is never drawn: a picture without its depth, or a name that makes the
        // next load of the same file look done.
        Free();
        cs.Free();
        cs = camera;
        locationMode = wasLocationMode;
        // The failed load may already have applied its own camera, as PreparePicture can still
        // throw after cs.Apply, so the restored one is applied to the device again.
        cs.Apply(renderDevice);
        throw;
    }
}

// Sub-backgrounds are loaded through this method rather than Load. A fault in one therefore
// travels up to the outermost Load, which frees the whole tree and restores the camera once.
void Background::LoadNested(const char* path, int depth)
{
    Free();
    cs.Free();
    cs.Reset();
    locationMode = false;
    LoadState state;
    state.depth = depth;

    BkgTextReader reader;
    const char* refusal = nullptr;
    if (!reader.Open(path, &refusal)) {
        if (refusal) traceLog->Printf("Background::Load() : \"%s\" refused: %s\n", path, refusal);
        FatalError("Could not open \"%s\".", path);
    }
    // Set only after the file has opened; from here on a fault relies on Load's handler to clear
    // the name again.
    descPath = path;
    clearColor = 0xFF000000u;
    while (reader.NextLine()) ReadLine(reader, state);
    reader.Close();

    // A "trn" line anywhere in the file leads here: the camera becomes full-screen with the file's
    // scale, and no picture is prepared.
    if (locationMode) {
        cs.left = cs.top = 0;
        cs.right = cs.sx = DeviceWidth();
        cs.bottom = cs.sy = DeviceHeight();
        cs.scale = state.scale;
        cs.Apply(renderDevice);
        return;
    }
    PreparePicture(state);
}

// Handles one keyword line and leaves its values in the Background or in state. The shared check
// at the bottom refuses leftover tokens, so a branch must consume exactly its own arguments.
void Background::ReadLine(BkgTextReader& reader, LoadState& state)
{
    const std::string& key = reader.Keyword();
    if (key == "trn") {
        const std::string name = reader.ReadString();
        ports::Locations().ReloadLocation(name.c_str());
        locationMode = true;
    } else if (key == "background") {
        ReadTiled(reader, state);
    } else if (key == "bitmap") {
        const std::string file = reader.ReadString();
        if (!file.empty()) {
            bitmap = LoadBitmapFile(file.c_str());
            if (renderDevice && !(bitmap->format == renderDevice->displayFormat)) {
                bitmap = ConvertBitmap(*bitmap, renderDevice->displayFormat);
                if (!bitmap) FatalError("Could not load bitmap file \"%s\".", file.c_str());
            }
            // The size of a tiled file wins whatever the line order: a bitmap read later leaves it
            // alone, and tiles read later overwrite the bitmap's size.
            if (!HasTiles()) {
                width = static_cast<int>(bitmap->width);
                height = static_cast<int>(bitmap->height);
            }
        }
    } else if (key == "gradient") {
        const std::string file = reader.ReadString();
        if (!file.empty()) {
            zBuf = LoadBitmapFile(file.c_str());
            // The depth pixels serve as indices into the 256 entries of zValues, so only a palette
            // image can be used.
            if (zBuf->format.kind != kPixelPalette)
                FatalError("Invalid surface format (required PAL8, file \"%s\")", file.c_str());
        }
    } else if (key == "sx") {
        // A "background" line also sets cs.sx and cs.sy, so the later of the two lines counts.
        cs.sx = reader.ReadInt();
    } else if (key == "sy") {
        cs.sy = reader.ReadInt();
    } else if (key == "camera") {
        // The rest of the "camera" line is checked now, because the block moves the reader on; the
        // check at the bottom then applies to the "end" line.
        reader.ExpectLineEnd();
        ReadCameraBlock(reader, state);
        // At the end of the file there is no "end" line left to check.
        if (reader.Keyword() != "end") return;
    } else if (key == "origin") {
        state.origin = reader.ReadVector();
    } else if (key == "scale") {
        state.scale = reader.ReadFloat();
        if (state.scale == 0.0f) state.scale = 1.0f;
    } else if (key == "adjustfcp") {
        state.adjustfcp = reader.ReadFloat();
    } else if (key == "addbkg") {
        const std::string file = reader.ReadString();
        if (static_cast<int>(subs.size()) >= kMaxSubs)
            FatalError("Background::Load() : more than %d backgrounds\nfile \"%s\", line %d", kMaxSubs,
                       reader.Path().c_str(), reader.LineNumber());
        // The outermost file has depth 0, so with a limit of 8 the deepest allowed is 7. A file
        // that adds itself thus ends in an error instead of endless recursion.
        if (state.depth + 1 >= kMaxNesting)
            FatalError("Background::Load() : backgrounds nested more than %d deep\nfile \"%s\", line %d", kMaxNesting,
                       reader.Path().c_str(), reader.LineNumber());
        subs.push_back(std::make_unique<Background>());
        // The sub is already owned by subs when its load throws, so Free releases it. On return it
        // is complete, and its height is ready for a later "bkgpos".
        subs.back()->LoadNested(file.c_str(), state.depth + 1);
    } else if (key == "bkgpos") {
        AddPlace(reader, reader.ReadInt());
    } else {
        reader.UnknownKeyword();
    }
    reader.ExpectLineEnd();
}

// Reads lines up to "end" or the end of the file. Position, fov and aspect go straight into cs,
// while the aim, the three points and the distance wait in state.block for
// CompletePerspectiveCamera. Once "parallel" is met only the six parallel fields are accepted.
void Background::ReadCameraBlock(BkgTextReader& reader, LoadState& state)
{
    bool parallel = false;
    while (reader.NextLine()) {
        const std::string& k = reader.Keyword();
        if (k == "end") return;
        if (k == "parallel") {
            parallel = true;
            cs.parallel = 1;
        } else if (parallel) {
            float* field = k == "rx"   ? &cs.rx
                           : k == "ry" ? &cs.ry
                           : k == "gb" ? &cs.gb
                           : k == "gf" ? &cs.gf
                           : k == "cb" ? &cs.cb
                           : k == "cf" ? &cs.cf
                                       : nullptr;
            // This has to throw, since the null field is dereferenced next.
            if (!field) reader.UnknownKeyword();
            *field = reader.ReadFloat();
        } else if (k == "pos") {
            cs.pos = reader.ReadVector();
        } else if (k == "aim") {
            state.block.aim = reader.ReadVector();
        } else if (k == "fov") {
            cs.fov = reader.ReadFloat();
        } else if (k == "aspect") {
            cs.aspect = reader.ReadFloat();
        } else if (k == "p0") {
            state.block.p0 = reader.ReadVector();
        } else if (k == "p1") {
            state.block.p1 = reader.ReadVector();
        } else if (k == "p2") {
            state.block.p2 = reader.ReadVector();
        } else if (k == "dist") {
            state.block.dist = reader.ReadFloat();
        } else {
            reader.UnknownKeyword();
        }
    }
}

void Background::ReadTiled(BkgTextReader& reader, LoadState& /*state*/)
{
    std::string name = reader.ReadString();
    bool fullDepth = false;
    if (name == "-h") {
        fullDepth = true;
        name = reader.ReadString();
    }
    PakFile file;
    if (file.Open(name.c_str(), 'r') != kStreamOk) {
        // Tiles named out of the game and save directories, or no regular file there: nothing is
        // built from them either.
        if (file.Refused()) {
            traceLog->Printf("Background::Load() : \"%s\" refused: %s\n", name.c_str(),
                             platform::DataOpenReason(file.OpenResult()));
            FatalError("Could not open \"%s\".", name.c_str());
        }
        // Only a file that was not refused gets this far. It is closed before the builder writes
        // under the same name, and is then opened afresh.
        file.Close();
        const std::string colour = BuildSource(name, "tga", true);
        const std::string depth = BuildSource(name, "_g.tga", false);
        BuildBackgroundTiles(name.c_str(), colour.c_str(), depth.c_str(), 64, 64, fullDepth);
        if (file.Open(name.c_str(), 'r') != kStreamOk) FatalError("Could not open \"%s\".", name.c_str());
    }
    // Read into a local first, so tiles is replaced only after the contents and the tile size have
    // been accepted.
    TiledBackground read;
    std::string error;
    if (!ReadTiledBackground(file, read, &error))
        FatalError("Background::Load() : %s in \"%s\"\nfile \"%s\", line %d", error.c_str(), name.c_str(),
                   reader.Path().c_str(), reader.LineNumber());
    file.Close();
    // A tiled file cut for other tiles is the file's fault, not the engine's.
    if (static_cast<int>(read.tileWidth) != screen.tx || static_cast<int>(read.tileHeight) != screen.ty)
        FatalError("Background::Load() : tiles of %u x %u in \"%s\", the screen's are %d x %d\nfile \"%s\", line %d",
                   read.tileWidth, read.tileHeight, name.c_str(), screen.tx, screen.ty, reader.Path().c_str(),
                   reader.LineNumber());
    tiles = std::move(read);
    width = static_cast<int>(tiles.width);
    height = static_cast<int>(tiles.height);
    cs.sx = width;
    cs.sy = height;
}

void Background::AddPlace(BkgTextReader& reader, int n)
{
    // n may equal the number of subs because 0 means this background: with two subs, 0, 1 and 2
    // are valid and 3 is refused. Only subs added by earlier lines count.
    if (n < 0 || n > static_cast<int>(subs.size()))
        FatalError("Background::Load() : no background %d to place\nfile \"%s\", line %d", n, reader.Path().c_str(),
                   reader.LineNumber());
    if (static_cast<int>(places.size()) >= kMaxPlaces)
        FatalError("Background::Load() : more than %d placements\nfile \"%s\", line %d", kMaxPlaces,
                   reader.Path().c_str(), reader.LineNumber());
    BackgroundPlace p;
    p.background = n == 0 ? this : subs[static_cast<std::size_t>(n - 1)].get();
    if (!places.empty()) {
        const BackgroundPlace& prev = places.back();
        // Each placement starts where the previous picture ends, so that picture's height must be
        // known by this line. With heights of 600 and 64-pixel tiles, the second has y 600 and
        // tile row 10 (9.375 rounded up), the third y 1200 and row 19. Rounding does not add up,
        // because y stays in exact pixels.
        p.y = prev.y + prev.background->height;
        p.tileY = screen.ty > 0 ? CeilDiv(p.y, screen.ty) : 0;
    }
    places.push_back(p);
}

void Background::PreparePicture(const LoadState& state)
{
    const int tw = screen.tx > 0 ? screen.tx : 64, th = screen.ty > 0 ? screen.ty : 64;
    if (HasTiles()) {
        // The map never reaches past the last tile with a record (own or placed): flags there are
        // never read, and a description may name any picture size ("sy 2147483647").
        int recordsX = static_cast<int>(tiles.tilesX), recordsY = static_cast<int>(tiles.tilesY);
        for (const BackgroundPlace& p : places) {
            recordsX = std::max(recordsX, p.tileX + static_cast<int>(p.background->tiles.tilesX));
            recordsY = std::max(recordsY, p.tileY + static_cast<int>(p.background->tiles.tilesY));
        }
        // The lower bound never exceeds the upper one, as std::clamp requires, because recordsX
        // starts at tilesX and only grows. For cs.sx 1000 and 64-pixel tiles 16 columns are
        // wanted; with 10 own columns and records up to 12 the result is 12.
        gridX = std::clamp(CeilDiv(cs.sx, tw), static_cast<int>(tiles.tilesX), recordsX);
        gridY = std::clamp(CeilDiv(cs.sy, th), static_cast<int>(tiles.tilesY), recordsY);
        tileDirty.assign(static_cast<std::size_t>(gridX) * static_cast<std::size_t>(gridY), 0);
    }
    if (cs.parallel) {
        // A parallel view is sized by the file alone: without sx and sy the file is incomplete.
        if (cs.sx == 0 || cs.sy == 0)
            FatalError("Background::Load() : a parallel camera without sx and sy in \"%s\"", descPath.c_str());
        cs.scale = state.scale;
    } else {
        // A failure here is only logged and the load goes on.
        if (!CompletePerspectiveCamera(cs, state.block, state.origin, state.scale))
            traceLog->Printf("Background::Load() : p0, p1 and p2 do not span a plane in \"%s\"\n", descPath.c_str());
        // Taken before the near plane is shifted, so adjustfcp does not change the range: near 10,
        // far 110 and an adjustment of 2 give a range of 100 and a near plane of 8.
        depthRange = cs.zFar - cs.zNear;
        cs.zNear -= state.adjustfcp;
        // Each axis falls back to the bitmap on its own, so a file may give just one of sx and sy.
        if (cs.sx == 0 && bitmap) cs.sx = static_cast<int>(bitmap->width);
        if (cs.sy == 0 && bitmap) cs.sy = static_cast<int>(bitmap->height);
        // A picture of no size (an empty file, or one of nothing that gives a size) would replace
        // the background with nothing.
        if (cs.sx == 0 || cs.sy == 0)
            FatalError("Background::Load() : no picture size in \"%s\" (no sx and sy, and no bitmap to take them "
                       "from)",
                       descPath.c_str());
    }
    cs.left = cs.top = 0;
    cs.right = DeviceWidth();
    cs.bottom = DeviceHeight() - dwnMargin;
    // A sub applies its camera while the parent's lines are still being read. The parent gets here
    // after all its lines, so the outermost camera is the one left on the device.
    cs.Apply(renderDevice);
    ComputeDepthTable();
    if (screen.textureFormat < 0) softwareBackground = true;
    const bool softwareAdapter = renderDevice && renderDevice->adapter && renderDevice->adapter->kind < 1;
    // softwareBackground is global and stays set for later loads, while the adapter and the option
    // are tested anew each time without setting it.
    if (softwareBackground || softwareAdapter || FindOption("-old2d") > 0) PrepareSoftwarePath();
}

void Background::PrepareSoftwarePath()
{
    // zFormat and zValues are used only after a successful calibration; otherwise the depth
    // picture is dropped and any colour bitmap stays. Images are built from the tiles only when
    // neither a depth picture nor a bitmap was given.
    if (CalibrateDepth()) {
        if (zBuf) {
            zBuf = MapIndexedBitmap(*zBuf, zFormat, zValues);
        } else if (HasTiles() && !bitmap) {
            BuildImagesFromTiles();
        }
    } else {
        zBuf.reset();
    }
    // Must come last, since BuildImagesFromTiles reads the records released here. With "-old2d"
    // the tiles are kept beside the images.
    if (FindOption("-old2d") <= 0) tiles = TiledBackground{};
}

// Unpacks the tile records into one colour image and one depth image of the full picture size.
// Each record carries both: its 4-byte pixels are converted for the colour image, and their fourth
// byte selects the depth word.
void Background::BuildImagesFromTiles()
{
    if (!renderDevice) return;
    const std::uint32_t w = tiles.width, h = tiles.height;
    bitmap.reset(AllocateImage(renderDevice->displayFormat, w, h, 1));
    zBuf.reset(AllocateImage(zFormat, w, h, 1));
    if (!bitmap || !zBuf) ThrowError(kErrorOutOfMemory, "Not enough memory!");
    PixelConverterStorage storage;
    const PixelConverter* converter =
        GeneratePixelConverter(bitmap->format, pixel_formats::X8R8G8B8(), nullptr, storage);
    const std::uint32_t zBytes = PixelBytes(*zBuf);
    for (std::uint32_t ty = 0; ty < tiles.tilesY; ++ty) {
        for (std::uint32_t tx = 0; tx < tiles.tilesX; ++tx) {
            std::uint8_t* record = tiles.Record(static_cast<int>(tx), static_cast<int>(ty));
            const int x0 = static_cast<int>(tx * tiles.tileWidth), y0 = static_cast<int>(ty * tiles.tileHeight);
            ImageDesc colourView =
                MakeSubBitmap(*bitmap, x0, y0, static_cast<int>(tiles.tileWidth), static_cast<int>(tiles.tileHeight));
            ImageDesc source;
            source.format = pixel_formats::X8R8G8B8();
            source.width = colourView.width;
            source.height = colourView.height;
            source.levelCount = 1;
            source.levels[0].pixels = record + kTileHeaderBytes;
            // The pitch is that of a whole tile, 256 bytes at a width of 64, even where the view
            // is narrower; otherwise the rows of such a tile would be read from the wrong offsets.
            source.levels[0].pitch = static_cast<std::int32_t>(tiles.tileWidth * 4);
            if (converter) CopyImageLevel(colourView, source, converter);
            // Depth words of other sizes are not written, but the colour of every tile is still
            // copied.
            if (zBytes != 4 && zBytes != 2) continue;
            ImageDesc depthView =
                MakeSubBitmap(*zBuf, x0, y0, static_cast<int>(tiles.tileWidth), static_cast<int>(tiles.tileHeight));
            for (std::uint32_t y = 0; y < depthView.height; ++y) {
                const std::uint8_t* s = source.levels[0].pixels + static_cast<std::size_t>(y) * tiles.tileWidth * 4;
                std::uint8_t* d =
                    depthView.levels[0].pixels + static_cast<std::ptrdiff_t>(y) * depthView.levels[0].pitch;
                // Byte 3 of each source pixel is its depth index. The copy takes the first zBytes
                // of the 32-bit entry, which on a little-endian machine are its low bytes: for a
                // 2-byte format 0x00001234 is stored as 0x1234.
                for (std::uint32_t x = 0; x < depthView.width; ++x)
                    std::memcpy(d + x * zBytes, &zValues[s[x * 4 + 3]], zBytes);
            }
        }
    }
    // With such a word size the loop left the depth image unfilled, so it is dropped rather than
    // kept with undefined contents.
    if (zBytes != 4 && zBytes != 2) zBuf.reset();
}
