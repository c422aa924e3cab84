// The GUI manager as the engine's GUI port (start-up, the frame's input pass and drawing, the
// cursor window and the info text). The program's entry installs it with ports::SetGuiPort.
#pragma once

#include "core/engine/GuiPort.h"
#include "gui/GuiGamePort.h"
#include "gui/GuiManager.h"
#include "gui/GuiPictureWindow.h"

// Floors above may derive from it to hand out their own windows and keep the rest.
class GuiManagerPort : public GuiPort {
public:
    void Setup() override { guiManager.Setup(); }
    void Update() override { guiManager.Update(); }
    void Render() override { guiManager.Render(); }
    void Clear() override { guiManager.Clear(); }
    void SetCursorImage(const char* name) override { guiManager.SetCursorImage(name); }
    void ClearCursorImage() override { guiManager.ClearCursorImage(); }
    void SetInfoText(const char* text) override { guiManager.SetInfoText(text); }
    void ShowInfoText(const char* text, std::uint32_t colour) override { guiManager.SetInfoText(text, colour); }
    bool MouseCarriesItem() override { return guiManager.GetCarriedItem() != nullptr; }
    void RenderCursorWindow() override { guiManager.RenderCursorWindow(); }
    void RenderWindow(void* window) override
    {
        if (window) static_cast<GuiWindow*>(window)->Render();
    }
    void* CreatePictureWindow(const char* image, int width, int height) override
    {
        // The loading screens: the picture stretched to the width, its aspect kept.
        auto* window = new GuiImageWindow;
        window->SetImage(nullptr, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), image, 0,
                         GuiImageWindow::kFitWidth | GuiImageWindow::kFitConstProportion);
        return window;
    }
    void DeleteWindow(void* window) override { delete static_cast<GuiWindow*>(window); }
    void TalkTopicsChanged() override { guiManager.talkAlertRefresh = true; }
    void CloseDocked(int sides, int mode) override { guiManager.CloseDocked(sides, mode != 0); }
    void ShowActorList(const char* window, Object* actor, Object* user) override
    {
        ports::GuiGame().ShowActorList(guiManager, window, actor, user);
    }
};

GuiPort& GuiSubsystem();
