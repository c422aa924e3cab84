// Makes the demo's pictures from code, into the game directory given as the only argument:
//   data/bkg/demo.bkg              a pre-rendered hall (640 x 480) with its depth, as a tiled
//                                  background file written by the engine's own writer
//   data/bitmap/demo_font.tga      the demo's bitmap font (marker pixels included)
//   data/bitmap/spark_0..3.tga     four frames of a spinning spark
//   data/bitmap/hpbar.tga          the bar texture of progress and health bars
//   data/bitmap/fx/wave1.tga       the ring that water ripples draw (wave0.tga: the same ring,
//                                  for the gates' effect)
//   data/bitmap/fx/glow0.tga       a soft round glow (the flash of a blow, the gates' light)
//   data/bitmap/shell/sun.tga      the low sun of the main menu's dusk sky
//   data/bitmap/icons/*.tga        the items' pictures in the inventory and the shop, the
//                                  outline an empty weapon slot shows and the marks of the quest
//                                  list's open and done quests
//   data/bitmap/cursors/*.tga      the mouse pointer: an arrow, and the arrow with the mark of
//                                  what a click there does (walk, not here, take or talk, strike)
//   data/locations/demo/demo.tga   the demo location's loading picture (misty sky over a meadow)
// The hall is ray-cast with the camera of data/bkg/demo.txt, so its depth matches the 3D view.
// Every file is written whole or not at all; the output is the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/TiledBackground.h"
#include "image/ImageDesc.h"
#include "platform/PathResolver.h"

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ TGA files

void PutU16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}

// A top-down 32-bit TGA of 0xAARRGGBB pixels.
std::string Tga32(int w, int h, const std::vector<std::uint32_t>& px)
{
    std::string s;
    s += '\0';
    s += '\0';
    s += '\2';
    s.append(5, '\0');
    PutU16(s, 0);
    PutU16(s, 0);
    PutU16(s, static_cast<unsigned>(w));
    PutU16(s, static_cast<unsigned>(h));
    s += static_cast<char>(32);
    s += static_cast<char>(0x28); // top-down, 8 alpha bits
    for (std::uint32_t p : px)
        for (int k = 0; k < 4; ++k) s += static_cast<char>((p >> (8 * k)) & 0xff);
    return s;
}

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".part";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!f) return false;
    }
    fs::rename(temp, path, ec);
    return !ec;
}

std::uint32_t Rgb(double r, double g, double b, double a = 255)
{
    auto c = [](double v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// ------------------------------------------------------------------ the hall

struct V {
    double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(V a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The camera of data/bkg/demo.txt: eye (0, 60, 300) looking down -z, 60 degrees across the
// width, aspect 0.75, depth values spanning eye distances 10 (255) to 810 (0).
constexpr int kW = 640, kH = 480;
constexpr double kEyeZ = 300, kEyeY = 60, kNear = 10, kFar = 810;

struct Hit {
    double t = 1e30;
    V normal{0, 0, 0};
    int material = 0;
};

void Plane(const V& o, const V& d, int axis, double at, const V& normal, int material, Hit& hit)
{
    const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
    if (dd[axis] == 0) return;
    const double t = (at - od[axis]) / dd[axis];
    if (t > 0.001 && t < hit.t) hit = Hit{t, normal, material};
}

// An axis-aligned box: the nearest face the ray enters.
void Box(const V& o, const V& d, V lo, V hi, int material, Hit& hit)
{
    double tmin = -1e30, tmax = 1e30;
    V normal{0, 0, 0};
    const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z}, l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3; ++a) {
        if (dd[a] == 0) {
            if (od[a] < l[a] || od[a] > h[a]) return;
            continue;
        }
        double t0 = (l[a] - od[a]) / dd[a], t1 = (h[a] - od[a]) / dd[a];
        double sign = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            sign = 1;
        }
        if (t0 > tmin) {
            tmin = t0;
            normal = V{a == 0 ? sign : 0, a == 1 ? sign : 0, a == 2 ? sign : 0};
        }
        tmax = std::min(tmax, t1);
    }
    if (tmin <= tmax && tmin > 0.001 && tmin < hit.t) hit = Hit{tmin, normal, material};
}

std::uint32_t Shade(const Hit& hit, const V& p)
{
    const V light{-0.4, 0.8, 0.45};
    const double diffuse = std::max(0.0, Dot(hit.normal, light) / std::sqrt(Dot(light, light)));
    const double k = 0.45 + 0.55 * diffuse;
    switch (hit.material) {
    case 0: { // floor: a checkerboard of 40-unit flags
        const bool odd = (static_cast<int>(std::floor(p.x / 40)) + static_cast<int>(std::floor(p.z / 40))) & 1;
        return odd ? Rgb(150 * k, 118 * k, 88 * k) : Rgb(118 * k, 92 * k, 70 * k);
    }
    case 1: { // back wall with brick courses
        const bool mortar = std::fmod(p.y + 400, 20) < 2;
        return mortar ? Rgb(60 * k, 60 * k, 70 * k) : Rgb(92 * k, 104 * k, 140 * k);
    }
    case 2: return Rgb(110 * k, 92 * k, 122 * k);   // side walls
    case 3: return Rgb(46 * k, 44 * k, 60 * k);     // ceiling
    default: return Rgb(200 * k, 188 * k, 160 * k); // pillars
    }
}

void MakeHall(std::vector<std::uint32_t>& colour, std::vector<std::uint8_t>& depth)
{
    colour.assign(kW * kH, 0);
    depth.assign(kW * kH, 0);
    const double tx = std::tan(30.0 * M_PI / 180.0), ty = tx * 0.75;
    const V eye{0, kEyeY, kEyeZ};
    for (int py = 0; py < kH; ++py) {
        for (int px = 0; px < kW; ++px) {
            const V d{((px + 0.5) / kW * 2 - 1) * tx, (1 - (py + 0.5) / kH * 2) * ty, -1};
            Hit hit;
            Plane(eye, d, 1, 0, {0, 1, 0}, 0, hit);
            Plane(eye, d, 2, -400, {0, 0, 1}, 1, hit);
            Plane(eye, d, 0, -260, {1, 0, 0}, 2, hit);
            Plane(eye, d, 0, 260, {-1, 0, 0}, 2, hit);
            Plane(eye, d, 1, 220, {0, -1, 0}, 3, hit);
            Box(eye, d, {-170, 0, -80}, {-110, 220, -20}, 4, hit);
            Box(eye, d, {110, 0, -80}, {170, 220, -20}, 4, hit);
            const V p = eye + d * hit.t;
            colour[py * kW + px] = Shade(hit, p);
            // Depth along the view axis: 255 at the near end, 0 at the far end.
            const double z = kEyeZ - p.z;
            const double v = std::round(255.0 * (kFar - z) / (kFar - kNear));
            depth[py * kW + px] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

// ------------------------------------------------------------------ the font

// The demo font's characters, 5 x 7 pixels each ('#' ink), drawn twice as large. The full stop is
// a square dot on the line; the comma a dot raised by a row with a tail hooked down to the left, so
// that the two never read alike. The backslash comes last, after the blank: the game's data paths
// are written with it (the editor's model list shows them), and scripts that name the characters
// without it keep every other glyph where it was.
struct GlyphRows {
    char c;
    const char* rows[7];
};
// clang-format off
const GlyphRows kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ### "}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'J', {"  ###", "    #", "    #", "    #", "    #", "#   #", " ### "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"#   #", "#   #", "#   #", "#####", "    #", "    #", "    #"}},
    {'5', {"#####", "#    ", "#    ", "#### ", "    #", "    #", "#### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", "  ## ", "   # ", " ##  "}},
    {':', {"     ", "  #  ", "     ", "     ", "     ", "  #  ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'\'', {"  #  ", "  #  ", "     ", "     ", "     ", "     ", "     "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'\\', {"#    ", "#    ", " #   ", "  #  ", "   # ", "    #", "    #"}},
};
// clang-format on

// Glyph rows of 16 cells; each cell is 10 pixels of ink, a blank column and the marker column.
constexpr int kScale = 2, kCell = 12, kGlyphHeight = 16, kPerRow = 16, kFontW = 256, kFontH = 64;
constexpr std::uint32_t kMarker = 0xffff00ffu, kInk = 0xffffffffu, kShadow = 0xff303030u;

std::vector<std::uint32_t> MakeFont(std::string* chars)
{
    std::vector<std::uint32_t> px(kFontW * kFontH, 0);
    auto set = [&](int x, int y, std::uint32_t v) {
        if (x >= 0 && y >= 0 && x < kFontW && y < kFontH) px[y * kFontW + x] = v;
    };
    for (int y = 1; y <= kGlyphHeight; ++y) set(0, y, kMarker);
    int index = 0;
    for (const GlyphRows& g : kGlyphs) {
        const int row = index / kPerRow, col = index % kPerRow;
        const int top = 1 + row * (kGlyphHeight + 1);
        const int left = (row == 0 ? 1 : 0) + col * kCell;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) {
                if (g.rows[r][c] != '#') continue;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx) {
                        // A dark shadow one pixel down and right keeps the text readable on any picture.
                        set(left + c * kScale + dx + 1, top + 1 + r * kScale + dy + 1, kShadow);
                        set(left + c * kScale + dx, top + 1 + r * kScale + dy, kInk);
                    }
            }
        set(left + kCell - 1, top, kMarker);
        *chars += g.c;
        ++index;
    }
    return px;
}

// ------------------------------------------------------------------ the spark

std::vector<std::uint32_t> MakeSpark(int frame)
{
    constexpr int kSize = 32;
    std::vector<std::uint32_t> px(kSize * kSize, 0);
    const double turn = frame * M_PI / 8; // the rays repeat every quarter turn: four frames
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy) / (kSize / 2.0);
            const double a = std::atan2(dy, dx) + turn;
            const double rays = std::pow(std::fabs(std::cos(2 * a)), 12) * (1 - r);
            const double glow = std::max(0.0, 1 - r * 1.6);
            const double alpha = std::min(1.0, glow + rays * 1.2);
            px[y * kSize + x] = Rgb(255, 200 + 55 * glow, 90 + 160 * glow, 255 * alpha);
        }
    return px;
}

// ------------------------------------------------------------------ bars and ripples

// The progress and health bars stretch this over their filled part and tint it with their colour:
// light in the middle, darker toward the top and bottom edges, so that the bar looks rounded.
std::vector<std::uint32_t> MakeBar(int w, int h)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const double v = (y + 0.5) / h * 2 - 1; // -1 at the top edge, 1 at the bottom
        const double k = 255 * (1 - 0.45 * v * v) - (v > 0 ? 30 * v : 0);
        for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y) * w + x] = Rgb(k, k, k);
    }
    return px;
}

// A water ripple: a soft white ring on clear ground; the ripples tint it with the water's colour
// and fade it with their age.
std::vector<std::uint32_t> MakeRing(int size)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy) / (size / 2.0);
            const double d = (r - 0.72) / 0.14; // the ring's centre line at 0.72 of the radius
            const double alpha = r >= 1 ? 0 : std::exp(-d * d);
            px[static_cast<std::size_t>(y) * size + x] = Rgb(255, 255, 255, 255 * alpha);
        }
    return px;
}

// The low sun behind the main menu: a warm round disc in a glow that fades into the dusk sky.
std::vector<std::uint32_t> MakeSun(int size)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy) / (size / 2.0);
            // The disc to 0.55 of the radius, its rim softened over a pixel; the glow beyond it.
            const double disc = std::clamp((0.55 - r) * size / 2.0 + 0.5, 0.0, 1.0);
            const double glow = r >= 1 ? 0 : 0.45 * std::pow(1 - r, 2.0);
            const double alpha = disc + (1 - disc) * glow;
            px[static_cast<std::size_t>(y) * size + x] =
                Rgb(255, 190 + 40 * disc, 90 + 60 * disc, 255 * std::min(1.0, alpha));
        }
    return px;
}

// A soft white glow: full in the middle, fading to nothing at the edge; the effects tint it.
std::vector<std::uint32_t> MakeGlow(int size)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy) / (size / 2.0);
            const double alpha = r >= 1 ? 0 : std::pow(1 - r, 1.8);
            px[static_cast<std::size_t>(y) * size + x] = Rgb(255, 255, 255, 255 * alpha);
        }
    return px;
}

// ------------------------------------------------------------------ item icons

// An item's picture on a clear ground: shapes painted one over the other, each shaded lighter
// toward its top left, with a dark outline around the whole so that it reads on any shelf.
class Icon {
public:
    Icon(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, 0) {}

    // A filled ellipse centred at (cx, cy) with radii rx, ry.
    void Ellipse(double cx, double cy, double rx, double ry, std::uint32_t colour)
    {
        Paint(colour, [=](double x, double y) {
            const double u = (x - cx) / rx, v = (y - cy) / ry;
            return u * u + v * v <= 1.0;
        });
    }
    // A filled rectangle.
    void Rect(double x0, double y0, double x1, double y1, std::uint32_t colour)
    {
        Paint(colour, [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; });
    }
    // A thick line from (x0, y0) to (x1, y1), its half width running from w0 to w1.
    void Stroke(double x0, double y0, double x1, double y1, double w0, double w1, std::uint32_t colour)
    {
        Paint(colour, [=](double x, double y) {
            const double dx = x1 - x0, dy = y1 - y0;
            const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double ex = x - (x0 + dx * t), ey = y - (y0 + dy * t);
            const double half = w0 + (w1 - w0) * t;
            return ex * ex + ey * ey <= half * half;
        });
    }
    // A filled polygon of the points (x, y), in order round its edge.
    void Polygon(const std::vector<std::pair<double, double>>& points, std::uint32_t colour)
    {
        Paint(colour, [&points](double x, double y) { return InPolygon(points, x, y); });
    }
    // The polygon's pixels made clear again.
    void Cut(const std::vector<std::pair<double, double>>& points)
    {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (InPolygon(points, x + 0.5, y + 0.5)) px_[Index(x, y)] = 0;
    }
    // A ring centred at (cx, cy): radius r, half as thick as width.
    void Ring(double cx, double cy, double r, double width, std::uint32_t colour)
    {
        Paint(colour, [=](double x, double y) {
            const double d = std::hypot(x - cx, y - cy);
            return std::abs(d - r) <= width / 2.0;
        });
    }
    // The finished picture: the dark outline added around every painted pixel.
    std::vector<std::uint32_t> Done() const
    {
        std::vector<std::uint32_t> out = px_;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                if (px_[Index(x, y)] >> 24) continue;
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w_ && ny < h_ && (px_[Index(nx, ny)] >> 24)) edge = true;
                    }
                if (edge) out[Index(x, y)] = Rgb(16, 14, 12, 230);
            }
        return out;
    }

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }
    static bool InPolygon(const std::vector<std::pair<double, double>>& points, double x, double y)
    {
        bool inside = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        return inside;
    }
    template <typename Inside>
    void Paint(std::uint32_t colour, Inside inside)
    {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                if (!inside(x + 0.5, y + 0.5)) continue;
                const double k = 1.15 - 0.35 * (static_cast<double>(x) / w_ + static_cast<double>(y) / h_);
                const double r = ((colour >> 16) & 0xff) * k, g = ((colour >> 8) & 0xff) * k, b = (colour & 0xff) * k;
                px_[Index(x, y)] = Rgb(r, g, b);
            }
    }

    int w_, h_;
    std::vector<std::uint32_t> px_;
};

// A blade from the hilt (bottom) up: its length, its width at the guard and the curve of its tip.
std::vector<std::uint32_t> SwordIcon(double length, double width, double curve, std::uint32_t steel,
                                     std::uint32_t guard)
{
    Icon icon(32, 64);
    const double guardY = 48;
    icon.Stroke(16, 62, 16, guardY + 2, 2.2, 2.2, 0x5a3a20);                                // the grip
    icon.Ellipse(16, 62, 3, 2.2, guard);                                                    // the pommel
    icon.Stroke(16 - width - 5, guardY, 16 + width + 5, guardY, 2, 2, guard);               // the guard
    icon.Stroke(16, guardY - 1, 16 + curve, guardY - length, width, 0.6, steel);            // the blade
    icon.Stroke(16, guardY - 2, 16 + curve * 0.9, guardY - length + 4, 0.7, 0.3, 0xffffff); // its edge
    return icon.Done();
}

// The med kit; lit: under the pointer, ringed with a warm glow and its cross brighter.
std::vector<std::uint32_t> MedkitIcon(bool lit)
{
    Icon icon(32, 32);
    if (lit) icon.Rect(1, 1, 31, 31, 0xffd860);
    icon.Rect(4, 8, 28, 28, 0xf0f0ea);
    icon.Rect(11, 4, 21, 9, 0x909090); // the handle
    const std::uint32_t cross = lit ? 0xff4040 : 0xd02020;
    icon.Rect(13.5, 11, 18.5, 25, cross);
    icon.Rect(9, 15.5, 23, 20.5, cross);
    return icon.Done();
}
std::vector<std::uint32_t> MedkitIcon() { return MedkitIcon(false); }
std::vector<std::uint32_t> LitMedkitIcon() { return MedkitIcon(true); }

std::vector<std::uint32_t> BatteryIcon()
{
    Icon icon(32, 32);
    icon.Rect(9, 6, 23, 29, 0x2c8a3c);
    icon.Rect(13, 2, 19, 6, 0xc8c8c8);               // the terminal
    icon.Rect(9, 6, 23, 10, 0xe0c030);               // the band
    icon.Stroke(18, 12, 13, 19, 1.3, 1.3, 0xfff080); // a bolt
    icon.Stroke(13, 19, 19, 19, 1.3, 1.3, 0xfff080);
    icon.Stroke(19, 19, 14, 27, 1.3, 1.3, 0xfff080);
    return icon.Done();
}

// A leather purse of battery cells.
std::vector<std::uint32_t> PurseIcon()
{
    Icon icon(32, 32);
    icon.Ellipse(16, 20, 12, 10, 0x8a5a2a);
    icon.Rect(11, 5, 21, 11, 0x8a5a2a);
    icon.Stroke(9, 11, 23, 11, 1.5, 1.5, 0xd0a040); // the cord
    icon.Rect(12, 16, 16, 26, 0x2c8a3c);            // cells peeping out
    icon.Rect(17, 15, 21, 25, 0xe0c030);
    return icon.Done();
}

// The mender: a round case with a green cross of light.
std::vector<std::uint32_t> MenderIcon()
{
    Icon icon(32, 32);
    icon.Ellipse(16, 16, 13, 13, 0x34507a);
    icon.Ellipse(16, 16, 9, 9, 0x1c2a44);
    icon.Rect(14, 8, 18, 24, 0x50f080);
    icon.Rect(8, 14, 24, 18, 0x50f080);
    return icon.Done();
}

// The mark an empty weapon slot shows: the outline of a sword, its inside left clear.
std::vector<std::uint32_t> WeaponSlotIcon()
{
    Icon icon(32, 64);
    // clang-format off
    icon.Polygon({{14, 8}, {16, 4}, {18, 8}, {18, 46}, {24, 46}, {24, 50}, {18, 50}, {18, 60}, {14, 60}, {14, 50},
                  {8, 50}, {8, 46}, {14, 46}},
                 0x8c94a8);
    icon.Cut({{15.2, 10}, {16, 7.5}, {16.8, 10}, {16.8, 47.2}, {22.8, 47.2}, {22.8, 48.8}, {16.8, 48.8},
              {16.8, 58.8}, {15.2, 58.8}, {15.2, 48.8}, {9.2, 48.8}, {9.2, 47.2}, {15.2, 47.2}});
    // clang-format on
    return icon.Done();
}

// The marks of the quest list's rows: an open quest a hollow ring, a done one a green tick.
std::vector<std::uint32_t> QuestOpenMark()
{
    Icon icon(24, 24);
    icon.Ring(12, 12, 7, 3.5, 0xb09050);
    return icon.Done();
}
std::vector<std::uint32_t> QuestDoneMark()
{
    Icon icon(24, 24);
    icon.Stroke(4.5, 12.5, 10, 18.5, 2.4, 2.4, 0x50c060);
    icon.Stroke(10, 18.5, 19.5, 5, 2.4, 2.4, 0x50c060);
    return icon.Done();
}

// ------------------------------------------------------------------ mouse pointers

// The pointer's pictures, 32 x 32 with the tip at the top-left pixel: a white arrow, and to the
// right of its head (where the screen's bottom edge never cuts it off) the mark of what a left
// click does there. The marks differ in colour as much as in shape: green to walk, red barred to
// show ground the hero cannot reach, gold to take an item or talk, a red sight to strike, an
// orange one for a foe beyond the weapon's reach. Pointer paints the arrow and the mark (none:
// the plain arrow).
std::vector<std::uint32_t> Pointer(void (*mark)(Icon&))
{
    Icon icon(32, 32);
    icon.Polygon({{1, 1}, {1, 19}, {5.5, 15}, {9, 22.5}, {12, 21}, {8.5, 13.5}, {14, 13.5}}, 0xf4f4f0);
    if (mark) mark(icon);
    return icon.Done();
}
// A sight: a ring with four ticks.
void Sight(Icon& icon, std::uint32_t colour)
{
    icon.Ring(23, 10, 6, 2.4, colour);
    icon.Rect(22, 1, 24, 7, colour);
    icon.Rect(22, 13, 24, 19, colour);
    icon.Rect(14, 9, 20, 11, colour);
    icon.Rect(26, 9, 32, 11, colour);
}
// clang-format off
std::vector<std::uint32_t> NormalCursor() { return Pointer(nullptr); }
std::vector<std::uint32_t> GoCursor()
{
    return Pointer([](Icon& i) { i.Ellipse(23, 9, 7.5, 7.5, 0x30c040); i.Polygon({{20, 4.5}, {27, 9}, {20, 13.5}}, 0xf0fff0); });
}
std::vector<std::uint32_t> StopCursor()
{
    return Pointer([](Icon& i) { i.Ellipse(23, 9, 7.5, 7.5, 0xe02828); i.Rect(18, 7.5, 28, 10.5, 0xfff0f0); });
}
std::vector<std::uint32_t> SelectCursor()
{
    return Pointer([](Icon& i) { i.Ellipse(23, 9, 7.5, 7.5, 0xf0c030); i.Ellipse(23, 9, 3, 3, 0xfff8e0); });
}
std::vector<std::uint32_t> TargetCursor() { return Pointer([](Icon& i) { Sight(i, 0xff4030); }); }
std::vector<std::uint32_t> FarTargetCursor() { return Pointer([](Icon& i) { Sight(i, 0xf09030); }); }
// clang-format on

struct NamedIcon {
    const char* name;
    int w, h;
    std::vector<std::uint32_t> (*make)();
};
std::vector<std::uint32_t> SaberIcon() { return SwordIcon(40, 3.2, 6, 0xd8dce4, 0xd4a030); }
std::vector<std::uint32_t> BladeIcon() { return SwordIcon(32, 3, 0, 0xc8ccd4, 0x6a5a4a); }
std::vector<std::uint32_t> DaggerIcon() { return SwordIcon(22, 2.6, 0, 0xb8bcc8, 0x9a6a3a); }
std::vector<std::uint32_t> LongswordIcon() { return SwordIcon(44, 3.6, 0, 0xa8c0e0, 0x7080a0); }
std::vector<std::uint32_t> GreatswordIcon() { return SwordIcon(46, 5.2, 0, 0xe8e0c0, 0xa03c28); }
// clang-format off
const NamedIcon kIcons[] = {
    {"blade", 32, 64, BladeIcon},     {"saber", 32, 64, SaberIcon},     {"dagger", 32, 64, DaggerIcon}, {"longsword", 32, 64, LongswordIcon},
    {"greatsword", 32, 64, GreatswordIcon},
    {"medkit", 32, 32, MedkitIcon},   {"medkit_lit", 32, 32, LitMedkitIcon}, {"battery", 32, 32, BatteryIcon},
    {"purse", 32, 32, PurseIcon},     {"mender", 32, 32, MenderIcon},   {"slot_weapon", 32, 64, WeaponSlotIcon},
    {"quest_open", 24, 24, QuestOpenMark}, {"quest_done", 24, 24, QuestDoneMark},
};
// The pointer's pictures by the names the game shows them under.
const NamedIcon kCursors[] = {
    {"normal", 32, 32, NormalCursor}, {"go", 32, 32, GoCursor},         {"stop", 32, 32, StopCursor},
    {"select", 32, 32, SelectCursor}, {"target", 32, 32, TargetCursor}, {"target_far", 32, 32, FarTargetCursor},
};
// clang-format on

} // namespace

// The loading picture of the demo's location: shown while the location loads, named after its
// file as every location's picture is.
std::vector<std::uint32_t> MakeLoadingPicture(int w, int h)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const double t = static_cast<double>(y) / (h - 1); // 0 at the top
        const std::uint32_t c = t < 0.55 ? Rgb(150 + 60 * t, 180 + 40 * t, 210) : Rgb(70, 150 - 40 * (t - 0.55), 60);
        for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y) * w + x] = c;
    }
    return px;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_graphics <game directory>\n");
        return 2;
    }
    const fs::path root = argv[1];
    bool ok = true;

    std::vector<std::uint32_t> colour;
    std::vector<std::uint8_t> depth;
    MakeHall(colour, depth);
    // The depth goes into the alpha byte, as the tiled file keeps it.
    ImageDesc picture;
    picture.format = pixel_formats::A8R8G8B8();
    picture.width = kW;
    picture.height = kH;
    picture.levelCount = 1;
    for (std::size_t i = 0; i < colour.size(); ++i)
        colour[i] = (colour[i] & 0x00ffffffu) | (std::uint32_t(depth[i]) << 24);
    picture.levels[0].pixels = reinterpret_cast<std::uint8_t*>(colour.data());
    picture.levels[0].pitch = kW * 4;
    std::error_code ec;
    fs::create_directories(root / "data/bkg", ec);
    platform::SetGameDirectory(fs::absolute(root).string());
    ok &= WriteTiledBackground("data\\bkg\\demo.bkg", MakeTiledBackground(picture, 64, 64));

    std::string chars;
    const std::vector<std::uint32_t> font = MakeFont(&chars);
    ok &= WriteFile(root / "data/bitmap/demo_font.tga", Tga32(kFontW, kFontH, font));

    for (int i = 0; i < 4; ++i)
        ok &= WriteFile(root / ("data/bitmap/spark_" + std::to_string(i) + ".tga"), Tga32(32, 32, MakeSpark(i)));

    ok &= WriteFile(root / "data/bitmap/hpbar.tga", Tga32(64, 16, MakeBar(64, 16)));
    ok &= WriteFile(root / "data/bitmap/fx/wave1.tga", Tga32(64, 64, MakeRing(64)));
    ok &= WriteFile(root / "data/bitmap/fx/wave0.tga", Tga32(64, 64, MakeRing(64)));
    ok &= WriteFile(root / "data/bitmap/fx/glow0.tga", Tga32(64, 64, MakeGlow(64)));
    ok &= WriteFile(root / "data/bitmap/shell/sun.tga", Tga32(64, 64, MakeSun(64)));
    for (const NamedIcon& icon : kIcons)
        ok &= WriteFile(root / "data/bitmap/icons" / (std::string(icon.name) + ".tga"),
                        Tga32(icon.w, icon.h, icon.make()));
    for (const NamedIcon& cursor : kCursors)
        ok &= WriteFile(root / "data/bitmap/cursors" / (std::string(cursor.name) + ".tga"),
                        Tga32(cursor.w, cursor.h, cursor.make()));
    ok &= WriteFile(root / "data/locations/demo/demo.tga", Tga32(256, 128, MakeLoadingPicture(256, 128)));

    if (!ok) {
        std::fprintf(stderr, "make_demo_graphics: the pictures could not be written under %s\n", argv[1]);
        return 1;
    }
    std::printf("make_demo_graphics: font characters \"%s\"\n", chars.c_str());
    return 0;
}
