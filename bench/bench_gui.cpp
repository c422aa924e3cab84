// The GUI against floors measured in the same run, headless through the real device:
//   GuiScreen/engine  the manager drawing one open window of 200 controls (labels and buttons
//                     with a face image and a text each, and a list of rows), finished;
//   GuiScreen/floor   the same textured quads and the same texts (with their shadows) drawn bare
//                     through the device from a record of what the window drew, finished; both
//                     sides draw in every iteration of either row, in turns first;
//   GuiLoad/turns     50 window files loaded by AddGUI (parse, controls, images laid out; removed
//                     again untimed) against the same 50 files parsed into Parcon trees, in turns
//                     (AlternatingTurns: counters engine_us, floor_us, ratio).
// The ratio table after the run divides each engine time by its row's floor.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchGraphicsDevice.h"
#include "bench/BenchRatio.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "gui/GuiLabel.h"
#include "gui/GuiList.h"
#include "gui/GuiManager.h"
#include "rendev/RDevice.h"
#include "rendev/RDeviceGL.h"
#include "tests/graphics/FontFixtures.h"
#include "tools/gui/GuiGenerator.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kLoadFiles = 50;

const std::uint32_t kFaceColours[] = {0x304050, 0x506070, 0x708090, 0x90a0b0};

GeneratedGuiImage Face(int i, int x, int y, int w, int h)
{
    GeneratedGuiImage im;
    im.file = "data\\gui\\face" + std::to_string(i % 4);
    im.colour = kFaceColours[i % 4];
    im.x = x, im.y = y, im.w = w, im.h = h;
    im.screenW = kWidth;
    im.screenH = kHeight;
    return im;
}

// A text control with its face and its text (a string-table key set here).
GeneratedGuiControl TextControl(const std::string& kind, const std::string& name, int x, int y, int w, int h)
{
    GeneratedGuiControl c;
    c.kind = kind;
    c.name = name;
    c.x = static_cast<float>(x), c.y = static_cast<float>(y), c.w = static_cast<float>(w), c.h = static_cast<float>(h);
    const std::string key = "bench." + name;
    localStrings.Set(key.c_str(), ("text " + name).c_str());
    c.text = key;
    c.images = {Face(x / 10 + y, x, y, w, h)};
    if (kind == "BUTTON") c.keys = {"(onClick \"Pressed\")", "(align \"center\")"};
    return c;
}

// The screen: 120 labels and 70 buttons in a grid of 10 columns, and a list of 9 rows (all
// visible) below it: 200 controls.
GeneratedGuiWindow Screen()
{
    GeneratedGuiWindow w;
    w.name = "screen";
    w.screenSize = std::array<int, 2>{kWidth, kHeight};
    w.size = std::array<int, 2>{kWidth, kHeight};
    for (int i = 0; i < 190; ++i) {
        const int x = 4 + (i % 10) * 63, y = 22 + (i / 10) * 20;
        w.controls.push_back(TextControl(i < 120 ? "LABEL" : "BUTTON", "c" + std::to_string(i), x, y, 60, 18));
    }
    GeneratedGuiControl list;
    list.kind = "LIST";
    list.name = "list";
    list.x = 4, list.y = 478, list.w = 300, list.h = 90;
    list.images = {Face(0, 4, 478, 300, 90)};
    for (int i = 0; i < 9; ++i) list.parts.push_back(TextControl("LABEL", "row" + std::to_string(i), 4, 400, 300, 10));
    w.controls.push_back(list);
    return w;
}

// A typical menu window for the load rows: a background, a title, buttons and a list.
GeneratedGuiWindow Menu(int n)
{
    GeneratedGuiWindow w;
    w.name = "menu" + std::to_string(n);
    w.screenSize = std::array<int, 2>{1024, 768};
    w.x = 362, w.y = 284;
    w.size = std::array<int, 2>{300, 200};
    w.keys = {"(onChangeVis \"MenuVis\")", "(fontColor 1 1 1 1)"};
    w.images = {Face(n, 0, 200, 300, 200)};
    w.controls.push_back(TextControl("LABEL", "title" + std::to_string(n), 10, 30, 280, 20));
    for (int i = 0; i < 6; ++i)
        w.controls.push_back(
            TextControl("BUTTON", "m" + std::to_string(n) + "b" + std::to_string(i), 10, 60 + 22 * i, 130, 20));
    GeneratedGuiControl list;
    list.kind = "LIST";
    list.name = "list";
    list.x = 150, list.y = 190, list.w = 140, list.h = 130;
    for (int i = 0; i < 4; ++i)
        list.parts.push_back(TextControl("LABEL", "m" + std::to_string(n) + "r" + std::to_string(i), 150, 60, 140, 20));
    w.controls.push_back(list);
    return w;
}

// What the screen drew, in the order it drew it, as the floor draws it again: a textured quad
// or a text (with its shadow).
struct Draw {
    bool isText = false;
    std::uint32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    std::uint32_t colour = 0;
    float uv[8] = {};
    float size = 1, offset = 0;
    bool shadow = false;
    float shadowX = 0, shadowY = 0;
    std::string text;
};

// A control's images, then its children, then its text: the order labels and lists draw in.
void RecordControl(const GuiControl& c, std::vector<Draw>& draws)
{
    for (int i = 0; i < c.images.Count(); ++i) {
        const GuiImage& im = *c.images.At(i);
        if (!im.Texture() || !im.Texture()->handle || im.alpha == 0) continue;
        Draw q;
        q.texture = im.Texture()->handle;
        q.x = std::ceil(im.screenX - 0.5f);
        q.y = std::ceil(static_cast<float>(kHeight) - im.screenY - 0.5f);
        q.w = im.screenW;
        q.h = im.screenH;
        q.colour = (im.color & 0x00ffffffu) | static_cast<std::uint32_t>(im.alpha) << 24;
        std::copy(im.Uv(), im.Uv() + 8, q.uv);
        draws.push_back(q);
    }
    if (c.showChildren)
        for (const GuiControl* child : c.Children())
            if (child->visible) RecordControl(*child, draws);
    if (const auto* label = dynamic_cast<const GuiLabel*>(&c); label && label->HasText()) {
        Draw t;
        t.isText = true;
        t.x = label->textX, t.y = label->textY;
        t.size = label->fontSize, t.offset = label->fontOffset;
        t.colour = label->fontColor;
        t.shadow = label->fontShadow;
        t.shadowX = 2.0f * label->scaleX, t.shadowY = 2.0f * label->scaleY;
        t.text = label->Text();
        draws.push_back(t);
    }
}

// The characters of the texts, glyphs of 6 pixels (the first 7).
constexpr const char* kChars = " abcegilmortwx0123456789";
std::vector<int> Widths()
{
    std::vector<int> widths(std::char_traits<char>::length(kChars), 6);
    widths.front() = 7;
    return widths;
}

class GuiBench {
public:
    GuiBench() : device_("gui", kWidth, kHeight)
    {
        if (!device_.Ready()) return;
        const std::string dir = device_.Dir();
        std::ofstream(dir + "/font.tga", std::ios::binary) << fontfix::FontTga(256, 40, 16, {Widths()});
        font_.Load("font.tga", kChars);
        SetEngineMainFont(&font_, false);
        guiManager.Setup();
        std::string error;
        ready_ = WriteGeneratedGuiWindow(Screen(), dir, "data\\gui\\screen.gui", &error);
        for (int n = 0; n < kLoadFiles && ready_; ++n)
            ready_ = WriteGeneratedGuiWindow(Menu(n), dir, LoadFile(n), &error);
        if (!ready_) return;
        screen_ = guiManager.AddGUI("data\\gui\\screen.gui", nullptr, false);
        guiManager.ShowWindow(screen_, true);
        for (const auto& c : screen_->Controls()) {
            if (c->Parent()) continue; // the list's rows: drawn by the list
            RecordControl(*c, draws_);
        }
        controls_ = static_cast<int>(screen_->Controls().size());
    }
    ~GuiBench()
    {
        guiManager.Clear();
        ForgetEngineFont(&font_);
    }
    GuiBench(const GuiBench&) = delete;
    GuiBench& operator=(const GuiBench&) = delete;

    bool Ready() const { return ready_ && screen_; }
    static std::string LoadFile(int n) { return "data\\gui\\menu" + std::to_string(n) + ".gui"; }
    int Controls() const { return controls_; }
    std::size_t Quads() const
    {
        return static_cast<std::size_t>(
            std::count_if(draws_.begin(), draws_.end(), [](const Draw& d) { return !d.isText; }));
    }
    std::size_t Texts() const { return draws_.size() - Quads(); }

    // One finished frame around the drawing.
    template <typename Draw>
    static void Frame(Draw draw)
    {
        RDevice* d = renderDevice;
        d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        if (!d->BeginScene()) return;
        BeginHUD();
        d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        ApplyBlendText("sa 1-sa");
        draw();
        EndHUD();
        ApplyBlendText("1 0");
        d->EndScene();
        glFinish();
    }

    void DrawBare() const
    {
        RDevice* d = renderDevice;
        SetGuiFilter(false);
        d->SetWorld(Matrix43().SetIdentity());
        for (const Draw& q : draws_) {
            if (!q.isText) {
                d->SetTexture(0, q.texture);
                DrawPrimRect(Vector3(q.x, q.y, 0.0f), q.w, q.h, q.colour, q.uv);
                continue;
            }
            if (q.shadow)
                DrawTextf(engineMainFont, Vector3(q.x + q.shadowX, q.y - q.shadowY, 0.0f), q.size, q.size, q.offset,
                          0x99000000u, "%s", q.text.c_str());
            DrawTextf(engineMainFont, Vector3(q.x, q.y, 0.0f), q.size, q.size, q.offset, q.colour, "%s",
                      q.text.c_str());
        }
    }

private:
    BenchGraphicsDevice device_;
    BitmapFont font_;
    bool ready_ = false;
    GuiWindow* screen_ = nullptr;
    std::vector<Draw> draws_;
    int controls_ = 0;
};

GuiBench& Bench()
{
    static GuiBench bench;
    return bench;
}

bool Skip(benchmark::State& state)
{
    if (Bench().Ready()) return false;
    state.SkipWithError("no GL device or the GUI files could not be written");
    return true;
}

// Both sides run in every iteration, in turns first, so a busy machine slows them alike; the
// row reports the time of its own side (manual time) and both in counters.
void Screen(benchmark::State& state, bool engineSide)
{
    if (Skip(state)) return;
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0, floorSeconds = 0;
    int n = 0;
    // The GL draws each side's frame took (the device's own count).
    const auto* gl = static_cast<const rendev::RDeviceGL*>(renderDevice);
    std::uint32_t engineDraws = 0, floorDraws = 0;
    for (auto _ : state) {
        double engine = 0, floor = 0;
        for (int k = 0; k < 2; ++k) {
            const bool engineNow = (k == 0) == (n % 2 == 0);
            const std::uint32_t drawsBefore = gl->NativeDrawCount();
            const auto t0 = Clock::now();
            if (engineNow)
                GuiBench::Frame([] { guiManager.Render(); });
            else
                GuiBench::Frame([] { Bench().DrawBare(); });
            (engineNow ? engine : floor) = std::chrono::duration<double>(Clock::now() - t0).count();
            (engineNow ? engineDraws : floorDraws) = gl->NativeDrawCount() - drawsBefore;
        }
        engineSeconds += engine;
        floorSeconds += floor;
        state.SetIterationTime(engineSide ? engine : floor);
        ++n;
    }
    state.counters["controls"] = Bench().Controls();
    state.counters["quads"] = static_cast<double>(Bench().Quads());
    state.counters["texts"] = static_cast<double>(Bench().Texts());
    state.counters["engine_us"] = engineSeconds / n * 1e6;
    state.counters["bare_us"] = floorSeconds / n * 1e6;
    state.counters["ratio"] = engineSeconds / floorSeconds;
    state.counters["engine_draws"] = engineDraws;
    state.counters["floor_draws"] = floorDraws;
}
void ScreenEngine(benchmark::State& state) { Screen(state, true); }
void ScreenFloor(benchmark::State& state) { Screen(state, false); }

// The 50 files loaded by AddGUI against the same files parsed bare, in turns; the windows of an
// engine turn are removed (untimed) before the next one.
void Load(benchmark::State& state)
{
    if (Skip(state)) return;
    std::vector<GuiWindow*> loaded;
    const benchratio::Turn engine{[&] {
                                      for (GuiWindow* w : loaded) guiManager.RemoveWindow(w);
                                      loaded.clear();
                                  },
                                  [&] {
                                      for (int n = 0; n < kLoadFiles; ++n)
                                          loaded.push_back(
                                              guiManager.AddGUI(GuiBench::LoadFile(n).c_str(), nullptr, false));
                                  }};
    const benchratio::Turn floor{nullptr, [] {
                                     for (int n = 0; n < kLoadFiles; ++n) {
                                         Parcon parser;
                                         parser.Parse(GuiBench::LoadFile(n).c_str(), true);
                                         benchmark::DoNotOptimize(parser.Root());
                                     }
                                 }};
    benchratio::AlternatingTurns(state, engine, floor);
    for (GuiWindow* w : loaded) guiManager.RemoveWindow(w);
}

// The screen's face textures stay loaded by the screen window, so the load rows find them in
// the registry as a game's windows find their shared images.
BENCHMARK(ScreenFloor)->Name("GuiScreen/floor")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ScreenEngine)->Name("GuiScreen/engine")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Load)->Name("GuiLoad/turns")->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

KESH_BENCH_MAIN()
