// The port of the GUI: what the engine's frame loop and loading screens, the scene objects (the
// teleport window) and the locations (the mouse control and the editor) need of the window
// framework built above them.
//
// One abstract class with do-nothing defaults: no windows, nothing takes the mouse or the keys.
// The program's entry installs the GUI subsystem's object (SetGuiPort); not owned, null restores
// the default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GuiControl;
class GuiWindow;
class Object;
class ParconNode;
class TELEPORT;

class GuiPort {
public:
    virtual ~GuiPort() = default;

    // ---------------------------------------------------------------- the engine
    virtual void Setup() {}  // GuiManager::Setup
    virtual void Update() {} // GuiManager::Update (input to the windows)
    virtual void Render() {} // GuiManager::Render (inside the HUD pass)
    virtual void Clear() {}  // GuiManager::Clear
    // The cursor window's image of that name shown (SetCursorImage); ClearCursorImage with no name
    // hides every cursor image.
    virtual void SetCursorImage(const char* /*name*/) {}
    virtual void ClearCursorImage() {}
    // Replaces the info memo's text (null: empty).
    virtual void SetInfoText(const char* /*text*/) {}
    // The mouse carries an item (the cursor window is then not drawn).
    virtual bool MouseCarriesItem() { return false; }
    // Draws the cursor window (GuiWindow::Render).
    virtual void RenderCursorWindow() {}
    // Draws a window (a progress bar's background); window is the GUI's own object.
    virtual void RenderWindow(void* /*window*/) {}
    // A full-screen picture window (loading screen) of the given size, drawn and deleted.
    virtual void* CreatePictureWindow(const char* /*image*/, int /*width*/, int /*height*/) { return nullptr; }
    virtual void DeleteWindow(void* /*window*/) {}

    // ---------------------------------------------------------------- scene objects
    // Closes the windows docked left and right and opens the teleport destination window for the
    // teleport and actor.
    virtual void OpenTeleportWindow(TELEPORT* /*teleport*/, Object* /*actor*/) {}

    // ---------------------------------------------------------------- locations
    // A GUI window took the mouse this frame.
    virtual bool GuiTookMouse() { return false; }
    // A modal GUI window is open: the camera ignores the keys and the wheel.
    virtual bool ModalWindowOpen() { return false; }
    // A GUI cursor mode (repair, charge, identify) is active: the location keeps its cursor image.
    virtual bool CursorModeActive() { return false; }
    // The info line under the cursor, in a colour.
    virtual void ShowInfoText(const char* /*text*/, std::uint32_t /*colour*/) {}
    // An open GUI window takes the keyboard this frame: the location editor keeps its hands off.
    virtual bool GuiTakesKeyboard() { return false; }
    // An item lying in the world goes onto the mouse without a hero: its icon into the hand
    // window, centred on the cursor, the item out of its location; false when it has no icon.
    virtual bool TakeIntoHand(Object* /*item*/) { return false; }

    // ---------------------------------------------------------------- actors
    // Fills the window of that name ("actor_list") for the actor and the user and opens it modal.
    virtual void ShowActorList(const char* /*window*/, Object* /*actor*/, Object* /*user*/) {}
    // Closes the open windows docked on the margin sides (bits) in a mode.
    virtual void CloseDocked(int /*sides*/, int /*mode*/) {}
    // A character's new quests or new dialogs changed: the talk alert rebuilds its lines.
    virtual void TalkTopicsChanged() {}

    // ---------------------------------------------------------------- hero windows
    // A hero window of a kind ("inventory", "characteristics", "hiTech") read from its definition
    // list, owned by the hero (owner); null when no GUI makes it (the default). The hero deletes
    // it with DeleteHeroWindow.
    virtual GuiWindow* CreateHeroWindow(const char* /*kind*/, Object* /*owner*/, const ParconNode* /*definition*/)
    {
        return nullptr;
    }
    virtual void DeleteHeroWindow(GuiWindow* /*window*/) {}
    // Registers the window with the GUI manager when it has none yet; removes it; closes it.
    virtual void AttachHeroWindow(GuiWindow* /*window*/) {}
    virtual void DetachHeroWindow(GuiWindow* /*window*/) {}
    virtual void CloseHeroWindow(GuiWindow* /*window*/) {}
    virtual bool HeroWindowIsOpen(GuiWindow* /*window*/) { return false; }
    // Refreshes the characteristics window's labels of a group (HeroLabels below).
    virtual void RefreshHeroWindow(GuiWindow* /*window*/, int /*labels*/) {}
    // Offers an item to the inventory window: the places other than "pMain" (their mirrors first)
    // when usable, then "pMain"; an item without an icon goes nowhere. The result says where it
    // went (HeroPut below).
    virtual int PutInHeroInventory(GuiWindow* /*window*/, Object* /*item*/, bool /*usable*/) { return 0; }
    // An item an actor holds and no window shows goes onto the mouse, its holder letting go of it;
    // false (nothing changes) when it cannot be shown there.
    virtual bool PutInHand(Object* /*item*/) { return false; }
    // The place an item's icon lies in: the name of its window, the name of its place control and
    // the icon's cell rectangle there; false when the icon lies in no named place of a named window.
    virtual bool FindIconPlace(GuiControl* /*icon*/, std::string& /*window*/, std::string& /*place*/, int /*rect*/[4])
    {
        return false;
    }
    // Puts an item's icon at the cell rectangle of the window's place control of that name (kind
    // PLACE); false when the window has no such place or the place refuses the icon.
    virtual bool PutIconAt(GuiControl* /*icon*/, GuiWindow* /*window*/, const char* /*place*/, const int /*rect*/[4])
    {
        return false;
    }
    // The same for an item that has no icon yet (one made again from a saved game): its icon is
    // made and put there; false (and no icon) when it cannot be made or put there.
    virtual bool PutNewIconAt(Object* /*item*/, GuiWindow* /*window*/, const char* /*place*/, const int /*rect*/[4])
    {
        return false;
    }
    // ---------------------------------------------------------------- hi-tech abilities
    // Shows a hero window that is not shown (no close callback); then, when it is shown, sets the
    // item cursor mode, keeping it and telling the open windows.
    virtual void OpenHeroWindowInCursorMode(GuiWindow* /*window*/, std::uint32_t /*mode*/) {}

    enum HeroLabels : int {
        kLabelsAll = 0,
        kLabelsExperience,
        kLabelsLife,
        kLabelsEnergy,
        kLabelsArmour,
        kLabelsDamage
    };
    enum HeroPut : int {
        kPutNowhere = 0,
        kPutInPlace = 1,  // an equipment place: the hero equips the item, which leaves the location
        kPutIconOnly = 2, // a place shows it, the item stays where it is
        kPutInMain = 3,   // in the main place: the item joins the carried items
    };
    // ---------------------------------------------------------------- shops
    // A character's shop window: its places, its customer and its item rules, read from the
    // window definition list (the definition keyword's own list) for the owner; null when no
    // window can be made. The owner deletes it with DeleteShopWindow.
    virtual GuiWindow* CreateShopWindow(Object* /*owner*/, const ParconNode* /*definition*/) { return nullptr; }
    // Takes the window out of the manager and deletes it.
    virtual void DeleteShopWindow(GuiWindow* /*window*/) {}
    // Puts the window into the manager's lists unless it is there already.
    virtual void RegisterWindow(GuiWindow* /*window*/) {}
    // Closes the window and takes it out of the manager's lists (it lives on).
    virtual void RemoveWindow(GuiWindow* /*window*/) {}
    // Opens (show) or closes the window with the standard close handling; false when it cannot.
    virtual bool ShowWindow(GuiWindow* /*window*/, bool /*show*/) { return false; }
    // Clears the shop's items and runs its item rules again.
    virtual void RefillShop(GuiWindow* /*shop*/) {}
    // Makes count items, each from a name drawn at random from names, and puts each into the
    // first shop place that accepts it; an item no place takes is deleted. The number placed.
    virtual int AddShopItemsByName(GuiWindow* /*shop*/, const std::vector<std::string>& /*names*/, int /*count*/)
    {
        return 0;
    }
    // Deletes the items lying in the shop's places.
    virtual void ClearShopItems(GuiWindow* /*shop*/) {}
    // The items lying in the shop's places (those ClearShopItems deletes), shelf by shelf.
    virtual std::vector<Object*> ShopItems(GuiWindow* /*shop*/) { return {}; }
    // Lays an item that belongs to no one on the shop's place of that name at the cell rectangle,
    // or, when that place has no room there, on the first shelf that takes it. True: the shop owns
    // the item from now on. False (no icon, no shelf takes it): the caller still owns it.
    virtual bool PutInShop(GuiWindow* /*shop*/, Object* /*item*/, const char* /*place*/, const int /*rect*/[4])
    {
        return false;
    }
    // A trade starts: the shop becomes the inventory window's trading partner and the customer
    // the shop's customer, the shop's icons are tinted for the customer (white: usable,
    // 0xFF8888: not) and the two windows are linked both ways.
    virtual void BeginTrade(GuiWindow* /*shop*/, GuiWindow* /*inventory*/, Object* /*customer*/) {}
    // Ends any trade the shop takes part in: the inventory window forgets it as its trading
    // partner, the links and the customer go and the shop closes. Nothing without a trade.
    virtual void EndTrade(GuiWindow* /*shop*/) {}
};

namespace ports {
GuiPort& Gui();
void SetGuiPort(GuiPort* port);
} // namespace ports
