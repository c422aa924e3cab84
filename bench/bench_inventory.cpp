// An inventory against a floor measured in the same run, headless through the real device:
//   Inventory/draw  the manager drawing a full 6 x 4 backpack of item icons (each with its
//                   picture), the place's background, the fill over the occupied cells, the drop
//                   highlight and a carried icon on the mouse, finished (glFinish); the floor is
//                   the same textured quads and fill rectangles drawn bare through the device
//                   from a record of what the window drew. Both sides run in every iteration, in
//                   turns (AlternatingTurns): the counters engine_us, floor_us and ratio.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "bench/BenchGraphicsDevice.h"
#include "bench/BenchRatio.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/MaterialState.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ItemWindow.h"
#include "graphics/TextureRegistry.h"
#include "gui/GuiManager.h"
#include "platform/Events.h"
#include "rendev/RDevice.h"
#include "tools/gui/GuiGenerator.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kColumns = 6, kRows = 4, kCell = 48;
constexpr int kBagX = 100, kBagY = 300; // the backpack's lower-left corner below the window's top

GeneratedGuiImage Picture(const std::string& file, std::uint32_t colour, int x, int y, int w, int h)
{
    GeneratedGuiImage im;
    im.file = file;
    im.colour = colour;
    im.x = x, im.y = y, im.w = w, im.h = h;
    im.screenW = kWidth, im.screenH = kHeight;
    return im;
}

GeneratedGuiWindow Inventory()
{
    GeneratedGuiWindow w;
    w.name = "inventory";
    w.screenSize = std::array<int, 2>{kWidth, kHeight};
    w.size = std::array<int, 2>{kWidth, kHeight};
    GeneratedGuiControl bag;
    bag.kind = "PLACE";
    bag.name = "bag";
    bag.x = kBagX, bag.y = kBagY, bag.w = kColumns * kCell, bag.h = kRows * kCell;
    bag.keys = {GuiCellsKey(kColumns, kRows, {}), GuiAcceptKey({"ALL"})};
    bag.images = {Picture("data\\gui\\bag", 0x303848, kBagX, kBagY, kColumns * kCell, kRows * kCell)};
    GeneratedGuiControl icon;
    icon.kind = "DYNAMIC";
    icon.name = "gem";
    icon.w = icon.h = kCell;
    icon.y = kCell;
    icon.keys = {"(dClass \"BATTERY\")", "(place \"bag\" " + std::to_string(kColumns * kRows) + ")"};
    icon.images = {Picture("data\\gui\\gem", 0x40a060, 0, kCell, kCell, kCell)};
    GeneratedGuiControl loose = icon;
    loose.name = "loose";
    loose.keys = {"(dClass \"BATTERY\")"};
    loose.images = {Picture("data\\gui\\loose", 0xa06040, 0, kCell, kCell, kCell)};
    w.controls = {bag, icon, loose};
    return w;
}

// One bare draw: a textured quad (texture 0: a plain rectangle) at the HUD's coordinates.
struct Quad {
    std::uint32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    std::uint32_t colour = 0;
    float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
};

void RecordImages(const GuiControl& control, std::vector<Quad>& out)
{
    for (int i = 0; i < control.images.Count(); ++i) {
        const GuiImage& im = *control.images.At(i);
        if (im.alpha == 0) continue;
        Quad q;
        q.texture = im.Texture() ? im.Texture()->handle : 0;
        q.x = im.screenX;
        q.y = static_cast<float>(GetScreenHeight()) - im.screenY;
        q.w = im.screenW, q.h = im.screenH;
        q.colour = (im.color & 0x00ffffffu) | static_cast<std::uint32_t>(im.alpha) << 24;
        for (int k = 0; k < 8; ++k) q.uv[k] = im.Uv()[k];
        out.push_back(q);
    }
}

class InventoryBench {
public:
    InventoryBench() : device_("inventory", kWidth, kHeight)
    {
        if (!device_.Ready()) return;
        guiManager.Setup();
        RegisterGameGuiKinds();
        std::string error;
        if (!WriteGeneratedGuiWindow(Inventory(), device_.Dir(), "data\\gui\\inventory.gui", &error)) return;
        window_ = guiManager.AddGUI("data\\gui\\inventory.gui", nullptr, false);
        if (!window_ || !guiManager.ShowWindow(window_, true)) return;
        bag_ = dynamic_cast<ItemPlace*>(window_->FindControl("bag", kGuiPlace));
        ItemIcon* loose = nullptr;
        for (const auto& c : window_->ItemIcons())
            if (c->name == "loose") loose = dynamic_cast<ItemIcon*>(c.get());
        if (!bag_ || bag_->Icons().size() != kColumns * kRows || !loose) return;
        // The loose icon hangs on the mouse over the backpack: one frame of the game's pass
        // carries it there and tests the drop (the highlight stays until the next update).
        ItemHooksOf(window_).PickUpIcon(*loose);
        mouse.HandleMessage(platform::Event::MouseMove(kBagX + 70, kBagY - 70, 0));
        mouse.Update();
        guiManager.Update();
        GameGui().UpdateGameInputFor(guiManager, nullptr);
        Record(*loose);
        ready_ = bag_->highlightW > 0 && guiManager.GetCarriedItem() == loose;
    }

    bool Ready() const { return ready_; }
    std::size_t Quads() const { return quads_.size(); }

    template <typename Work>
    static void Frame(Work work)
    {
        RDevice* d = renderDevice;
        d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        if (!d->BeginScene()) return;
        BeginHUD();
        d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        ApplyBlendText("sa 1-sa");
        work();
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
        for (const Quad& q : quads_) {
            d->SetTexture(0, q.texture);
            DrawPrimRect(Vector3(q.x, q.y, 0.0f), q.w, q.h, q.colour, q.texture ? q.uv : nullptr);
        }
    }

private:
    // What the manager draws, in its order: the backpack's picture, the fills of the occupied
    // cells, the highlight, the icons in the backpack, then the carried icon.
    void Record(const ItemIcon& carried)
    {
        RecordImages(*bag_, quads_);
        const float height = static_cast<float>(GetScreenHeight());
        for (int r = 0; r < bag_->Rows(); ++r)
            for (int c = 0; c < bag_->Columns(); ++c) {
                Quad q;
                q.x = bag_->screenX + static_cast<float>(c) * bag_->CellWidth();
                q.y = height - bag_->screenY + static_cast<float>(r) * bag_->CellHeight();
                q.w = bag_->CellWidth(), q.h = bag_->CellHeight();
                q.colour = bag_->GetFillColour();
                quads_.push_back(q);
            }
        Quad highlight;
        highlight.x = static_cast<float>(bag_->highlightX);
        highlight.y = height - static_cast<float>(bag_->highlightY);
        highlight.w = static_cast<float>(bag_->highlightW), highlight.h = static_cast<float>(bag_->highlightH);
        highlight.colour = 0x30880000u;
        quads_.push_back(highlight);
        for (const ItemIcon* icon : bag_->Icons()) RecordImages(*icon, quads_);
        RecordImages(carried, quads_);
    }

    BenchGraphicsDevice device_;
    GuiWindow* window_ = nullptr;
    ItemPlace* bag_ = nullptr;
    std::vector<Quad> quads_;
    bool ready_ = false;
};

InventoryBench& Bench()
{
    static InventoryBench bench;
    return bench;
}

void Draw(benchmark::State& state)
{
    if (!Bench().Ready()) {
        state.SkipWithError("no GL device or the inventory could not be set up");
        return;
    }
    benchratio::AlternatingTurns(state, {nullptr, [] { InventoryBench::Frame([] { guiManager.Render(); }); }},
                                 {nullptr, [] { InventoryBench::Frame([] { Bench().DrawBare(); }); }});
    state.counters["quads"] = static_cast<double>(Bench().Quads());
}

BENCHMARK(Draw)->Name("Inventory/draw")->Unit(benchmark::kMicrosecond);

} // namespace

KESH_BENCH_MAIN()
