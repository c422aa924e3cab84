/*
 * Builds fonts from images with painted markers and draws and measures text with them. Read
 * decodes the files, and Add scans each image for glyph cells, paints the markers out and makes a
 * texture page of it. The glyphs go to a table of 256 entries or, in UTF-8 mode, to a list sorted
 * by code. Printing gathers glyphs by page and sends them through the shared vertex buffer as
 * triangle strips. The live fonts are kept in a global list, so their textures can be made again
 * from the files after a device reset.
 */
#include "graphics/BitmapFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/Local.h"
#include "graphics/Bitmap.h"
#include "graphics/image/ImageCodecs.h"
#include "graphics/image/JpegLoader.h"
#include "platform/PathResolver.h"

// DrawBatches writes these vertices straight into the shared buffer, so a field added to
// GlyphVertex would break its layout.
static_assert(sizeof(GlyphVertex) == 36, "glyph vertices fill the shared 36-byte buffer");

namespace {

constexpr std::uint32_t kPageTextureFlags = 0x204;
// Glyphs drawn with one lock of the shared buffer.
constexpr std::size_t kBatchGlyphs = 512;

// Splits at commas and semicolons and drops empty names: "a.bmp,,b.bmp;" gives two files. Spaces
// are kept as part of a name.
std::vector<std::string> SplitFiles(const char* list)
{
    std::vector<std::string> files;
    const std::string s = list ? list : "";
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t end = s.find_first_of(",;", start);
        const std::size_t stop = end == std::string::npos ? s.size() : end;
        if (stop > start) files.push_back(s.substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return files;
}

// Decodes a font image: RDS, BMP, JPEG, then TGA.
ImageBlock ReadFontImage(const std::string& file)
{
    PakFile stream;
    if (stream.Open(file.c_str(), 'r') != kStreamOk) {
        if (stream.Refused())
            traceLog->Printf("BitmapFont::Load() : \"%s\" refused: %s\n", file.c_str(),
                             platform::DataOpenReason(stream.OpenResult()));
        FatalError("Could not open \"%s\".", file.c_str());
    }
    // The first reader that accepts the data wins. The stream is rewound and its error cleared
    // after each failure, so the next reader starts afresh.
    for (ImageReader reader : {ReadRDS, ReadBMP, ReadJPEG, ReadTGA}) {
        if (ImageDesc* image = ReadImageBlock(reader, stream)) return ImageBlock(image);
        stream.ClearError();
        stream.Seek(0);
    }
    FatalError("Unknown bitmap file format \"%s\".", file.c_str());
}

// Pixels of one image compared as whole values.
class PixelGrid {
public:
    // Keeps a reference, so the image must outlive the grid, and Set changes the image itself.
    explicit PixelGrid(ImageDesc& image) : image_(image), bytes_(BytesPerPixel(image.format)) {}
    bool Usable() const
    {
        return (bytes_ == 1 || bytes_ == 2 || bytes_ == 3 || bytes_ == 4) && image_.levels[0].pixels;
    }
    int Width() const { return static_cast<int>(image_.width); }
    int Height() const { return static_cast<int>(image_.height); }
    std::uint32_t At(int x, int y) const
    {
        // Starts at zero because only bytes_ bytes are filled; the unused upper bytes must be
        // equal for two pixels to compare equal.
        std::uint32_t v = 0;
        std::memcpy(&v, Address(x, y), bytes_);
        return v;
    }
    void Set(int x, int y, std::uint32_t v) { std::memcpy(Address(x, y), &v, bytes_); }

private:
    std::uint8_t* Address(int x, int y) const
    {
        return image_.levels[0].pixels + static_cast<std::ptrdiff_t>(y) * image_.levels[0].pitch +
               static_cast<std::ptrdiff_t>(x) * bytes_;
    }
    ImageDesc& image_;
    std::uint32_t bytes_;
};

// The height marker: its length, first row and colour, the marker pixels painted with the
// background colour. False when the image has no glyph rows.
bool ReadHeightMarker(PixelGrid& g, int* height, int* top, std::uint32_t* marker)
{
    // The top left pixel defines the background colour. The marker is the first run of other
    // pixels below it in column 0: with rows 1 and 2 background and rows 3 to 18 marked, top is 3
    // and the height 16.
    const std::uint32_t b = g.At(0, 0);
    int count = 0;
    int y = 1;
    for (; y < g.Height(); ++y) {
        const std::uint32_t p = g.At(0, y);
        if (p == b) {
            // Background before the run is skipped; background after it ends the run.
            if (count > 0) break;
            continue;
        }
        if (count == 0) *top = y;
        *marker = p;
        g.Set(0, y, b);
        ++count;
    }
    *height = count;
    // A run that reaches the bottom edge has no background pixel to close it and does not count as
    // a marker.
    return count > 0 && y < g.Height();
}

std::uint32_t CreatePageTexture(const ImageDesc& image)
{
    // Zero stands for no texture, also when there is no device; glyphs can still be scanned and
    // measured then.
    return renderDevice ? renderDevice->CreateTexture(0, image, -1, kPageTextureFlags) : 0;
}

// The fonts alive, in the order they were made. Never destroyed: a font may outlive the
// program's static objects.
std::vector<BitmapFont*>& LiveFonts()
{
    static auto* fonts = new std::vector<BitmapFont*>;
    return *fonts;
}

} // namespace

// The glyphs of one text that lie on one page, with their pen positions. A batch has the same
// index as its page, so DrawBatches needs one texture for all its entries.
struct BitmapFont::Batch {
    struct Entry {
        Glyph glyph;
        float penX;
    };
    std::vector<Entry> entries;
};

BitmapFont::BitmapFont() { LiveFonts().push_back(this); }

BitmapFont::~BitmapFont()
{
    Free();
    // The list holds plain pointers; without this, a device reset would reach a destroyed font.
    std::erase(LiveFonts(), this);
}

void BitmapFont::ReloadAllAfterDeviceReset()
{
    for (BitmapFont* font : LiveFonts()) {
        // Handles from before the reset are dropped, so that ReloadTextures does not release them
        // on the device.
        for (FontPage& page : font->pages) page.texture = 0;
        font->ReloadTextures();
    }
}

// Returns the font to its unloaded state, after which a new Load starts again with page 0. The
// lists that run parallel to pages must be emptied with it.
void BitmapFont::Free()
{
    for (const FontPage& p : pages)
        if (p.texture && renderDevice) renderDevice->ReleaseTexture(p.texture);
    pages.clear();
    std::fill(std::begin(glyphs), std::end(glyphs), Glyph{});
    height = 0;
    wideGlyphs.clear();
    names.clear();
    charLists.clear();
}

namespace {
void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        // Backslashes and quotes get a backslash in front, so the text reads back as it was: a\b
        // becomes a\\b.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}
} // namespace

// Writes a CreateFont call that would load the same pages. Files loaded together stay in one
// string, so loads of "a.bmp,b.bmp" and then "c.bmp" give two strings in each list.
std::string BitmapFont::RebuildCall() const
{
    const std::size_t n = std::min({names.size(), charLists.size(), pages.size()});
    if (n == 0) return {};
    // Pages of one Load call carry the same lists: each call is written once.
    std::vector<std::size_t> calls;
    // Keeps the index of the first page of each load: load numbers 0, 0, 1 give the indices 0 and
    // 2.
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || pages[i].load != pages[i - 1].load) calls.push_back(i);
    std::string out = "CreateFont({";
    for (std::size_t k = 0; k < calls.size(); ++k) {
        if (k) out += ", ";
        AppendQuoted(out, names[calls[k]]);
    }
    out += "}, {";
    for (std::size_t k = 0; k < calls.size(); ++k) {
        if (k) out += ", ";
        AppendQuoted(out, charLists[calls[k]]);
    }
    out += "})";
    return out;
}

void BitmapFont::SetPageTexture(int index, std::uint32_t texture)
{
    if (index >= 0 && index < static_cast<int>(pages.size())) pages[static_cast<std::size_t>(index)].texture = texture;
}

// Decodes the images without touching the font's members or the device; Add does that part.
BitmapFont::Source BitmapFont::Read(const char* bitmaps, const char* chars)
{
    Source source;
    source.bitmaps = bitmaps ? bitmaps : "";
    source.chars = chars ? chars : "";
    source.files = SplitFiles(bitmaps);
    for (const std::string& file : source.files) source.images.push_back(ReadFontImage(file));
    return source;
}

void BitmapFont::Add(Source source)
{
    const std::u16string wide = utf8Mode ? Utf8ToWide(source.chars, 2999) : std::u16string();
    // The position in the character list and the end flag run on across the pages, so the second
    // image continues with the character after the last one of the first.
    std::size_t next = 0;
    bool ended = false;
    // Pages made by one call share a number one above the last, which is how RebuildCall tells the
    // calls apart.
    const int load = pages.empty() ? 0 : pages.back().load + 1;
    for (std::size_t i = 0; i < source.files.size() && i < source.images.size(); ++i) {
        if (!source.images[i]) continue;
        AddPage(source.files[i], *source.images[i], load, wide, source.chars, &next, &ended);
        // One entry for each page, even when the strings repeat, so that names, charLists and
        // pages keep matching indices.
        names.push_back(source.bitmaps);
        charLists.push_back(source.chars);
    }
    CompleteCases();
}

void BitmapFont::Load(const char* bitmaps, const char* chars) { Add(Read(bitmaps, chars)); }

void BitmapFont::AddPage(const std::string& file, ImageDesc& image, int load, const std::u16string& wideChars,
                         const std::string& chars, std::size_t* next, bool* ended)
{
    // The scan must come before the texture is made, because it paints the markers out of the
    // image. It also needs the page's future index, which is the count before the push.
    ScanGlyphs(image, static_cast<int>(pages.size()), wideChars, chars, next, ended);
    FontPage page;
    page.texture = CreatePageTexture(image);
    // Reciprocals let BuildGlyphQuad turn pixel positions into texture coordinates by multiplying.
    page.invWidth = 1.0f / static_cast<float>(image.width);
    page.invHeight = 1.0f / static_cast<float>(image.height);
    page.file = file;
    page.load = load;
    pages.push_back(page);
}

void BitmapFont::ScanGlyphs(ImageDesc& image, int page, const std::u16string& wideChars, const std::string& chars,
                            std::size_t* next, bool* ended)
{
    PixelGrid g(image);
    if (!g.Usable()) return;
    // A null next asks only for the markers to be painted out, as ReloadTextures does; glyphs and
    // height are then left alone.
    const bool assign = next != nullptr;
    int rowHeight = 0, top = 0;
    std::uint32_t marker = 0;
    const bool rows = ReadHeightMarker(g, &rowHeight, &top, &marker);
    // The font has a single height for all its pages, so the page scanned last decides it.
    if (assign) height = rowHeight;
    if (!rows) return;
    const std::uint32_t b = g.At(0, 0);
    for (int k = 0;; ++k) {
        // Rows are separated by one line of pixels: with top 3 and height 16 they start at 3, 20
        // and 37.
        const int rowTop = top + k * (rowHeight + 1);
        if (rowTop + rowHeight >= g.Height()) return;
        // In the first row column 0 belonged to the height marker, so its first cell starts at
        // column 1.
        int start = k == 0 ? 1 : 0;
        for (int c = start; c <= g.Width() - 2; ++c) {
            // A cell ends at the column whose pixel in the row's first line has the marker colour.
            if (g.At(c, rowTop) != marker) continue;
            if (assign) {
                // The character list ran out, here or on an earlier page, so the remaining cells
                // get no glyph.
                if (*ended) return;
                unsigned code = 0;
                if (utf8Mode)
                    code = *next < wideChars.size() ? wideChars[*next] : 0;
                else
                    code = *next < chars.size() ? static_cast<unsigned char>(chars[*next]) : 0;
                ++*next;
                if (code == 0) {
                    *ended = true;
                    return;
                }
                Glyph cell;
                cell.page = static_cast<std::int16_t>(page);
                cell.x = static_cast<std::int16_t>(start);
                cell.y = static_cast<std::int16_t>(rowTop);
                // The marker column counts as part of the cell: from start 1 to a marker at 8 the
                // width is 8.
                cell.width = static_cast<std::int16_t>(c + 1 - start);
                AddGlyph(code, cell);
            }
            // The whole column is painted, not just the pixel that was tested, so no marker line
            // shows beside the letter.
            for (int y = rowTop; y < rowTop + rowHeight; ++y) g.Set(c, y, b);
            start = c + 1;
        }
    }
}

void BitmapFont::AddGlyph(unsigned code, const Glyph& g)
{
    if (!utf8Mode) {
        glyphs[code & 0xffu] = g; // a repeated character replaces the earlier glyph
        return;
    }
    // The list stays sorted by code because each glyph is inserted at its lower bound; FindGlyph's
    // binary search depends on that.
    const auto at = std::lower_bound(wideGlyphs.begin(), wideGlyphs.end(), code,
                                     [](const WideGlyph& w, unsigned c) { return w.code < c; });
    if (at != wideGlyphs.end() && at->code == code) return; // the earlier glyph stays
    WideGlyph w;
    w.page = static_cast<std::uint16_t>(g.page);
    w.x = static_cast<std::uint16_t>(g.x);
    w.y = static_cast<std::uint16_t>(g.y);
    w.width = static_cast<std::uint16_t>(g.width);
    w.code = static_cast<std::uint16_t>(code);
    wideGlyphs.insert(at, w);
}

// Lets a font with one case serve both: if only "abc" was drawn, "ABC" takes the same cells. Where
// both cases exist neither changes. Only the 256-entry table is completed, not wideGlyphs.
void BitmapFont::CompleteCases()
{
    for (int c = 'A'; c <= 'Z'; ++c) {
        Glyph& capital = glyphs[c];
        Glyph& small = glyphs[c + 32];
        if (capital.width == 0 && small.width != 0)
            capital = small;
        else if (capital.width != 0 && small.width == 0)
            small = capital;
    }
}

void BitmapFont::ReloadTextures()
{
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The image comes from the file again, since a page keeps only its name; a file that has
        // gone missing by now is fatal.
        ImageBlock image = ReadFontImage(pages[i].file);
        // The markers are painted over again; the glyphs stay as they were found.
        const int keepHeight = height;
        ScanGlyphs(*image, static_cast<int>(i), {}, {}, nullptr, nullptr);
        height = keepHeight;
        // The old texture goes only once the new image has been read and scanned.
        if (pages[i].texture && renderDevice) renderDevice->ReleaseTexture(pages[i].texture);
        SetPageTexture(static_cast<int>(i), CreatePageTexture(*image));
    }
}

Glyph BitmapFont::FindGlyph(unsigned code, bool* own) const
{
    if (own) *own = false;
    if (!utf8Mode) {
        if (code >= 256) return Glyph{};
        if (own) *own = glyphs[code].width > 0;
        return glyphs[code];
    }
    const auto at = std::lower_bound(wideGlyphs.begin(), wideGlyphs.end(), code,
                                     [](const WideGlyph& w, unsigned c) { return w.code < c; });
    if (at == wideGlyphs.end() || at->code != code) return glyphs[0];
    if (own) *own = true;
    Glyph g;
    g.page = static_cast<std::int16_t>(at->page);
    g.x = static_cast<std::int16_t>(at->x);
    g.y = static_cast<std::int16_t>(at->y);
    g.width = static_cast<std::int16_t>(at->width);
    return g;
}

float BitmapFont::GlyphWidth(unsigned code) const
{
    const Glyph g = FindGlyph(code);
    // Scaled to the screen, without the spacing or offset that the text functions add.
    return g.width > 0 ? ScaleX(static_cast<float>(g.width)) : 0.0f;
}

float BitmapFont::ScaleX(float v) const
{
    // Widths are given for a screen designWidth wide: with 800, a width of 10 becomes 20 on a
    // screen 1600 wide. A design width of zero means no scaling.
    return designWidth != 0 ? static_cast<float>(GetScreenWidth()) * v / static_cast<float>(designWidth) : v;
}

float BitmapFont::ScaleY(float v) const
{
    return designHeight != 0 ? static_cast<float>(GetScreenHeight()) * v / static_cast<float>(designHeight) : v;
}

bool BitmapFont::NeedsRescale(float sx, float sy) const
{
    if (designWidth != 0 && designWidth != GetScreenWidth()) return true;
    if (designHeight != 0 && designHeight != GetScreenHeight()) return true;
    // Any design size that is set equals the screen's here, so ScaleX and ScaleY return sx and sy
    // unchanged.
    return std::fabs(ScaleX(sx) - 1.0f) > 0.001f && std::fabs(ScaleY(sy) - 1.0f) > 0.001f;
}

// Writes six strip vertices for a glyph. The first four are its corners. The fifth repeats the
// fourth and the sixth sits at the top left of the next glyph, so the triangles between two glyphs
// have no area and one strip can hold a whole text. The screen's y grows upward and the image's
// downward, so the upper corners take v0.
void BuildGlyphQuad(GlyphVertex out[6], const Vector3& pen, std::uint32_t colour, const Glyph& glyph, int height,
                    const FontPage& page, float spacing)
{
    const float w = glyph.width, h = static_cast<float>(height);
    const float u0 = glyph.x * page.invWidth + 0.0001f, u1 = (glyph.x + w) * page.invWidth + 0.0001f;
    const float v0 = glyph.y * page.invHeight + 0.0001f, v1 = (glyph.y + h) * page.invHeight + 0.0001f;
    const float x = pen.x, y = pen.y, z = pen.z;
    const float corners[6][4] = {
        {x, y + h, u0, v0}, {x, y, u0, v1},         {x + w, y + h, u1, v0},
        {x + w, y, u1, v1}, {x + w, y, 0.0f, 0.0f}, {x + w + spacing, y + h, 0.0f, 0.0f},
    };
    for (int i = 0; i < 6; ++i)
        out[i] = GlyphVertex{corners[i][0], corners[i][1], z, 0.0f, 0.0f, 1.0f, colour, corners[i][2], corners[i][3]};
}

void BitmapFont::AddToBatch(std::vector<Batch>& batches, const Glyph& g, float* penX, float spacing) const
{
    // Glyphs are placed on whole pixels while the pen keeps its fraction, so rounding does not add
    // up: widths of 8 with spacing 0.5 draw at 0, 8 and 17. An empty glyph is not drawn but still
    // moves the pen by the spacing.
    if (g.width > 0 && g.page >= 0 && static_cast<std::size_t>(g.page) < pages.size())
        batches[static_cast<std::size_t>(g.page)].entries.push_back({g, std::trunc(*penX)});
    *penX += static_cast<float>(g.width) + spacing;
}

void BitmapFont::DrawBatches(std::vector<Batch>& batches, float y, float z, float spacing, std::uint32_t colour) const
{
    RDevice* d = renderDevice;
    // The vertex buffer is shared with other drawing and may be absent; nothing is printed then.
    if (!d || !primVertexBuffer) return;
    for (std::size_t p = 0; p < batches.size(); ++p) {
        const std::vector<Batch::Entry>& entries = batches[p].entries;
        // A long text draws in pieces of kBatchGlyphs glyphs, each one strip.
        for (std::size_t first = 0; first < entries.size(); first += kBatchGlyphs) {
            // A batch of 1300 glyphs is drawn as 512, 512 and 276.
            const std::size_t n = std::min(kBatchGlyphs, entries.size() - first);
            std::uint32_t start = 0;
            auto* v = static_cast<GlyphVertex*>(
                d->LockVertexBuffer(primVertexBuffer, &start, static_cast<std::uint32_t>(n * 6)));
            if (!v) return;
            for (std::size_t j = 0; j < n; ++j) {
                const Batch::Entry& e = entries[first + j];
                BuildGlyphQuad(v + j * 6, Vector3(e.penX, y, z), colour, e.glyph, height, pages[p], spacing);
                // Moves the previous glyph's last vertex to where this one really starts. The
                // guess in BuildGlyphQuad misses truncated positions and characters from other
                // pages in between, and the joining triangles would then become visible.
                if (j > 0) v[(j - 1) * 6 + 5].x = e.penX;
            }
            // The buffer must be unlocked before the device draws from it.
            d->UnlockVertexBuffer(primVertexBuffer);
            d->SetTexture(0, pages[p].texture);
            d->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, primVertexBuffer, start, static_cast<std::uint32_t>(n * 6));
        }
    }
}

void BitmapFont::Print(float x, float y, float z, float spacing, std::uint32_t colour, const char* text) const
{
    if (!text || !*text || pages.empty()) return;
    // The font's own offset widens every gap; TextWidth adds it too, so that measured and drawn
    // text agree.
    spacing += offset;
    // One batch for each page, so a glyph's page number can serve as the index.
    std::vector<Batch> batches(pages.size());
    float pen = x;
    if (utf8Mode) {
        for (char16_t c : Utf8ToWide(text, kMaxText)) AddToBatch(batches, FindGlyph(c), &pen, spacing);
    } else {
        // Longer text is cut at kMaxText characters. The cast below keeps bytes from 128 up from
        // becoming negative indices.
        const std::size_t n = std::min<std::size_t>(std::strlen(text), kMaxText);
        for (std::size_t i = 0; i < n; ++i)
            AddToBatch(batches, glyphs[static_cast<unsigned char>(text[i])], &pen, spacing);
    }
    DrawBatches(batches, y, z, spacing, colour);
}

void BitmapFont::PrintWide(float x, float y, float z, float spacing, std::uint32_t colour, const char16_t* text) const
{
    if (!text || !*text || pages.empty()) return;
    spacing += offset;
    std::vector<Batch> batches(pages.size());
    float pen = x;
    // Reads up to the terminating zero, with no limit on the length, unlike Print.
    for (const char16_t* c = text; *c; ++c) {
        if (!utf8Mode && *c >= 256) continue; // skipped without advancing
        AddToBatch(batches, FindGlyph(*c), &pen, spacing);
    }
    DrawBatches(batches, y, z, spacing, colour);
}

float BitmapFont::TextWidth(float spacing, const char* text) const
{
    if (!text || !*text) return 0.0f;
    spacing += offset;
    float sum = 0.0f;
    if (utf8Mode) {
        for (char16_t c : Utf8ToWide(text, 1023)) {
            bool own = false;
            const Glyph g = FindGlyph(c, &own);
            if (own) sum += static_cast<float>(g.width) + spacing;
        }
    } else {
        const std::size_t n = std::min<std::size_t>(std::strlen(text), 1023);
        for (std::size_t i = 0; i < n; ++i)
            sum += static_cast<float>(glyphs[static_cast<unsigned char>(text[i])].width) + spacing;
    }
    // The spacing is scaled along with the glyphs, and one follows the last character too: widths
    // 8 and 6 with spacing 1 give 16 before scaling.
    return ScaleX(sum);
}

float BitmapFont::TextWidthWide(float spacing, const char16_t* text) const
{
    if (!text || !*text) return 0.0f;
    spacing += offset;
    float sum = 0.0f;
    for (const char16_t* c = text; *c; ++c) {
        if (!utf8Mode) {
            // Codes from 256 up have no table entry and add nothing, just as PrintWide skips them.
            if (*c < 256) sum += static_cast<float>(glyphs[*c].width) + spacing;
            continue;
        }
        bool own = false;
        const Glyph g = FindGlyph(*c, &own);
        if (own) sum += static_cast<float>(g.width) + spacing;
    }
    return ScaleX(sum);
}
