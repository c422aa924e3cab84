#include "gui/GuiSubsystem.h"

#include "core/engine/GuiPort.h"
#include "gui/GuiManager.h"

namespace {

class GuiManagerPort final : public GuiPort {
public:
    void Setup() override { guiManager.Setup(); }
    void Update() override { guiManager.Update(); }
    void Render() override { guiManager.Render(); }
    void Clear() override { guiManager.Clear(); }
    void SetCursorImage(const char* name) override { guiManager.SetCursorImage(name); }
    void ClearCursorImage() override { guiManager.ClearCursorImage(); }
    void SetInfoText(const char* text) override { guiManager.SetInfoText(text); }
    bool MouseCarriesItem() override { return guiManager.GetCarriedItem() != nullptr; }
    void RenderCursorWindow() override { guiManager.RenderCursorWindow(); }
    void RenderWindow(void* window) override
    {
        if (window) static_cast<GuiWindow*>(window)->Render();
    }
    void DeleteWindow(void* window) override { delete static_cast<GuiWindow*>(window); }
};

GuiManagerPort port;

} // namespace

GuiPort& GuiSubsystem() { return port; }
