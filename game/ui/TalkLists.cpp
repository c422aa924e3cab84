/*
 * Turns quests, dialogs and characters into rows of talk-window lists and carries out what a row
 * stands for when it is activated. A row begins as a memo cloned from the list's template and
 * attached to the list's window; AddRow then pairs it with a record from the list's own CreateRow,
 * which holds the quest, dialog, speaker name or command. OnRowActivated goes back from the index
 * to that record. The talk menu also passes state through its fields: ShowActor stores the two ids
 * that commands look up later, and AddCommandRow leaves a code in pendingCode for CreateRow.
 * Filling a list appends, so callers clear it first.
 */
#include "game/ui/TalkLists.h"

#include <vector>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/Npc.h"
#include "core/io/TextUtil.h"
#include "core/text/Local.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/ui/TalkWindows.h"
#include "graphics/GuiImage.h"
#include "graphics/ImageLibrary.h"
#include "graphics/TextureRegistry.h"
#include "gui/GuiManager.h"
#include "gui/GuiMemo.h"
#include "gui/GuiSwitchButton.h"
#include "gui/GuiWindow.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"

namespace {

GuiManager& ManagerOf(const GuiControl& control)
{
    // A control without a manager of its own falls back to the global one, so a command can still
    // open its window.
    GuiManager* manager = control.Manager();
    return manager ? *manager : guiManager;
}

// A new MEMO copied from the list's row template, appended to the list's window (which owns it)
// and laid out for the current screen against that window, not yet a row. Null without a
// template or a window.
GuiMemo* NewRowMemoOf(GuiList& list)
{
    const auto* rowTemplate = dynamic_cast<const GuiMemo*>(list.rowTemplate.get());
    // Both checks come before the clone, so a failed call leaves nothing attached to the window.
    if (!rowTemplate || !list.window) return nullptr;
    std::unique_ptr<GuiControl> copy = rowTemplate->Clone();
    auto* memo = static_cast<GuiMemo*>(copy.release());
    // The clone must not keep the template's window link; AddControl attaches it, and
    // AddFaceVariant later reads memo.window without a null check.
    memo->window = nullptr;
    list.window->AddControl(memo);
    memo->Layout(CurrentGuiScreen(), GuiScreenSize{list.window->refW, list.window->refH});
    return memo;
}

// The face of the name as a screen-size variant of the memo's first image (the row's picture).
void AddFaceVariant(GuiMemo& memo, const char* name)
{
    // The variant hangs on image 0, so a template without images gives a row without a face. An
    // unknown name likewise leaves the memo as it was.
    if (!name || !*name || memo.images.Count() == 0) return;
    const TextureEntry* face = faceImages.Find(name);
    if (!face) return;
    auto variant = std::make_unique<GuiImageVariant>();
    variant->fileName = face->name;
    variant->screenW = 1024;
    variant->screenH = 768;
    memo.images.At(0)->AddVariant(std::move(variant));
    // NewRowMemoOf laid the memo out before this variant existed, so a second layout is needed for
    // it to be taken into account.
    memo.Layout(CurrentGuiScreen(), GuiScreenSize{memo.window->refW, memo.window->refH});
}

void SetLocalText(GuiMemo& memo, const char* key)
{
    // With no key, or a key the string table lacks, SetText is not called and the memo keeps the
    // text it was cloned with.
    if (!key || !*key) return;
    if (const char* text = localStrings.Get(key, true)) memo.SetText(text, 0, true);
}

// Opens a speaker's list window with the speaker's face (the window keeps its own copy).
void OpenSpeakerWindow(GuiManager& manager, const char* windowName, const std::string& speaker, bool quests)
{
    // The null caption passed below makes the window build its own caption from the speaker. The
    // face belongs to this function and is freed on return.
    const std::unique_ptr<GuiImage> face = faceImages.CreateGuiImage(speaker.c_str(), 32, 32, 1024, 768);
    if (quests)
        ShowQuestsWindow(manager, windowName, speaker.c_str(), nullptr, face.get());
    else
        ShowDialogsWindow(manager, windowName, speaker.c_str(), nullptr, face.get());
}

// ---------------------------------------------------------------- the talk menu's commands

struct QuestsCommand final : GuiActorList::Row {
    std::int32_t Code() const override { return GuiActorList::kCommandQuests; }
    void Execute() override
    {
        if (Actor* actor = FindTalkActor(list->actorId))
            OpenSpeakerWindow(ManagerOf(*list), "quests_list", actor->Name(), true);
    }
};

struct DialogsCommand final : GuiActorList::Row {
    std::int32_t Code() const override { return GuiActorList::kCommandDialogs; }
    void Execute() override
    {
        if (Actor* actor = FindTalkActor(list->actorId))
            OpenSpeakerWindow(ManagerOf(*list), "dialogs_list", actor->Name(), false);
    }
};

struct TradeCommand final : GuiActorList::Row {
    std::int32_t Code() const override { return GuiActorList::kCommandTrade; }
    void Execute() override
    {
        // FindTalkActor may return null, and dynamic_cast passes null through, so one test below
        // covers a missing actor and one of the wrong class. The shop window is tested again
        // because it may have changed since the menu was filled.
        auto* npc = dynamic_cast<Npc*>(FindTalkActor(list->actorId));
        auto* hero = dynamic_cast<Hero*>(FindTalkActor(list->customerId));
        if (npc && hero && npc->ShopWindow()) npc->OpenTrade(hero);
    }
};

// Restores the customer, not the character that offers the healing; that character only has to be
// present still in the active location.
struct HealCommand final : GuiActorList::Row {
    std::int32_t Code() const override { return GuiActorList::kCommandHeal; }
    void Execute() override
    {
        Actor* customer = FindTalkActor(list->customerId);
        if (!customer || !FindTalkActor(list->actorId)) return;
        customer->SetHp(customer->lifeMax);
        customer->stamina = customer->staminaMax;
        // Cleared before SwitchRunWalk, so that call already sees the customer rested and with
        // full stamina.
        customer->exhausted = false;
        customer->SwitchRunWalk();
    }
};

// The cursor modes that the shop window's switch buttons offer.
std::uint32_t ShopModes(const GuiWindow& shop)
{
    // Modes are joined as bits, so two buttons with the same mode count once, and a shop without
    // such buttons gives 0.
    std::uint32_t modes = 0;
    for (const auto& control : shop.Controls())
        if (const auto* button = dynamic_cast<const GuiButtonEx*>(control.get())) modes |= button->cursorMode;
    return modes;
}

} // namespace

std::string TalkerDisplayName(const Actor& actor)
{
    const char* visible = actor.VisibleName();
    // An empty visible name counts as missing, so the object name is used for it too.
    return visible && *visible ? std::string(visible) : actor.Name();
}

Actor* FindTalkActor(std::int32_t id)
{
    Location* location = ActiveLocation();
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    // Ids of 0 and below are refused without a search; this covers the -1 that ShowActor stores
    // for a missing actor or customer.
    if (!registry || id <= 0) return nullptr;
    return dynamic_cast<Actor*>(registry->Find(id, true, 0));
}

std::string TradeTextKey(std::uint32_t shopModes)
{
    // The suffixes are added in this fixed order, so the string table must spell its keys the same
    // way: repair and identify together give "c.tradeRepairIdent". If that key is missing the
    // result is plain "c.trade", not a shorter combination such as "c.tradeRepair".
    std::string key = "c.trade";
    if (shopModes & GuiButtonEx::kModeRepair) key += "Repair";
    if (shopModes & GuiButtonEx::kModeCharge) key += "Charge";
    if (shopModes & GuiButtonEx::kModeIdentify) key += "Ident";
    return localStrings.Get(key.c_str(), true) ? key : std::string("c.trade");
}

// ---------------------------------------------------------------- TASK_LIST

std::unique_ptr<GuiControl> GuiTaskList::Clone() const
{
    auto control = std::make_unique<GuiTaskList>();
    control->CopyFrom(*this);
    return control;
}

GuiTaskList::Row* GuiTaskList::AddQuestRow(Quest* quest, bool withPicture)
{
    GuiMemo* memo = NewRowMemoOf(*this);
    if (!memo) return nullptr;
    if (withPicture && quest) AddFaceVariant(*memo, quest->from.c_str());
    // The cast relies on CreateRow making this class's Row. A change to CreateRow must keep that
    // true, here and in the other lists.
    auto* row = static_cast<Row*>(AddRow(memo));
    row->quest = quest;
    if (quest) SetLocalText(*memo, quest->title.c_str());
    return row;
}

int GuiTaskList::FindQuestIndex(const Quest* quest) const
{
    // Compares addresses, not titles, and stops at the first match. A null quest therefore finds
    // the first row added without one.
    for (int i = 0; i < RowCount(); ++i)
        if (static_cast<const Row&>(*rows[static_cast<std::size_t>(i)]).quest == quest) return i;
    return -1;
}

GuiTaskList::Row* GuiTaskList::FindQuestRow(const Quest* quest) const
{
    const int index = FindQuestIndex(quest);
    return index < 0 ? nullptr : static_cast<Row*>(rows[static_cast<std::size_t>(index)].get());
}

bool GuiTaskList::RemoveQuestRow(const Quest* quest)
{
    const int index = FindQuestIndex(quest);
    if (index < 0) return false;
    RemoveRow(index, true);
    return true;
}

void GuiTaskList::MarkQuest(const Quest* quest, bool marked)
{
    const int index = FindQuestIndex(quest);
    if (index >= 0) SetRowTag(index, marked ? "red" : nullptr);
}

void GuiTaskList::OnRowActivated(int index)
{
    if (index < 0 || index >= RowCount()) return;
    Quest* quest = static_cast<Row&>(*rows[static_cast<std::size_t>(index)]).quest;
    // The done flag is read at activation, so a quest finished after its row was added no longer
    // opens.
    if (quest && !quest->done) Quest::ShowText(quest, nullptr, nullptr, 0);
}

// Appends to the rows already present. Without a row template the result is 0 even if the speaker
// has current quests, because it counts rows made and not quests found.
int GuiTaskList::FillCurrentQuests(const char* speaker)
{
    std::vector<Quest*> current;
    Quests().CollectFrom(speaker, nullptr, &current, nullptr);
    int added = 0;
    for (Quest* quest : current)
        if (AddQuestRow(quest, true)) ++added;
    return added;
}

// ---------------------------------------------------------------- DIALOG_FROM_LIST

std::unique_ptr<GuiControl> GuiDialogFromList::Clone() const
{
    auto control = std::make_unique<GuiDialogFromList>();
    control->CopyFrom(*this);
    return control;
}

void GuiDialogFromList::AddSpeaker(const char* speaker)
{
    if (!speaker) return;
    // The comparison ignores letter case, so "Guard" and "GUARD" share one row, and the spelling
    // that came first is kept.
    for (const auto& row : rows)
        if (EqualNoCase(static_cast<const Row&>(*row).name, speaker)) return;
    AddSpeakerRow(speaker);
}

GuiDialogFromList::Row* GuiDialogFromList::AddSpeakerRow(const char* speaker)
{
    GuiMemo* memo = NewRowMemoOf(*this);
    if (!memo) return nullptr;
    AddFaceVariant(*memo, speaker);
    auto* row = static_cast<Row*>(AddRow(memo));
    // The record keeps the object name, which finds the speaker's dialogs and face on activation,
    // while the memo shows the display name. Without a display name the object name is shown.
    row->name = speaker ? speaker : "";
    const char* shown = speaker ? ObjectDisplayName(speaker) : nullptr;
    memo->SetText(shown ? shown : row->name.c_str(), 0, true);
    return row;
}

void GuiDialogFromList::OnRowActivated(int index)
{
    if (index < 0 || index >= RowCount()) return;
    // Taken as a copy, so the name stays valid even if opening the window changes this list's
    // rows.
    const std::string speaker = static_cast<Row&>(*rows[static_cast<std::size_t>(index)]).name;
    if (!speaker.empty()) OpenSpeakerWindow(ManagerOf(*this), "dialogs_list", speaker, false);
}

// ---------------------------------------------------------------- DIALOG_LIST

std::unique_ptr<GuiControl> GuiDialogList::Clone() const
{
    auto control = std::make_unique<GuiDialogList>();
    control->CopyFrom(*this);
    return control;
}

GuiDialogList::Row* GuiDialogList::AddDialog(Dialog* dialog)
{
    GuiMemo* memo = NewRowMemoOf(*this);
    if (!memo) return nullptr;
    auto* row = static_cast<Row*>(AddRow(memo));
    row->dialog = dialog;
    if (dialog) SetLocalText(*memo, dialog->title.c_str());
    return row;
}

void GuiDialogList::OnRowActivated(int index)
{
    if (index < 0 || index >= RowCount()) return;
    Dialog* dialog = static_cast<Row&>(*rows[static_cast<std::size_t>(index)]).dialog;
    // A dialog with no text file named has nothing to show, so its row does nothing.
    if (dialog && !dialog->txt.empty()) Dialog::ShowText(dialog, nullptr, nullptr);
}

int GuiDialogList::FillReadDialogs(const char* speaker)
{
    std::vector<Dialog*> read;
    Dialogs().CollectFrom(speaker, nullptr, &read, nullptr);
    int added = 0;
    for (Dialog* dialog : read)
        if (AddDialog(dialog)) ++added;
    return added;
}

// ---------------------------------------------------------------- ACTOR_LIST

std::unique_ptr<GuiControl> GuiActorList::Clone() const
{
    auto control = std::make_unique<GuiActorList>();
    control->CopyFrom(*this);
    return control;
}

std::unique_ptr<GuiListRow> GuiActorList::CreateRow()
{
    // The code is taken and reset at once, so it serves one row; a row made later without a new
    // code is a plain one.
    const std::int32_t code = pendingCode;
    pendingCode = 0;
    std::unique_ptr<Row> row;
    switch (code) {
    case kCommandQuests: row = std::make_unique<QuestsCommand>(); break;
    case kCommandDialogs: row = std::make_unique<DialogsCommand>(); break;
    case kCommandTrade: row = std::make_unique<TradeCommand>(); break;
    case kCommandHeal: row = std::make_unique<HealCommand>(); break;
    default: row = std::make_unique<Row>(); break;
    }
    // Commands reach the ids and the GUI manager through this pointer, so it must be set before
    // Execute can run.
    row->list = this;
    return row;
}

GuiMemo* GuiActorList::NewRowMemo() { return NewRowMemoOf(*this); }

GuiActorList::Row* GuiActorList::AddCommandRow(const char* textKey, std::int32_t code)
{
    GuiMemo* memo = NewRowMemo();
    if (!memo) return nullptr;
    // AddRow takes no command code, so it travels to CreateRow through this field. The reset after
    // the call keeps a code that was not consumed from reaching a later row.
    pendingCode = code;
    auto* row = static_cast<Row*>(AddRow(memo));
    pendingCode = 0;
    SetLocalText(*memo, textKey);
    return row;
}

void GuiActorList::OnRowActivated(int index)
{
    if (index < 0 || index >= RowCount()) return;
    static_cast<Row&>(*rows[static_cast<std::size_t>(index)]).Execute();
}

bool GuiActorList::ShowActor(Actor* actor, Actor* customer)
{
    // Stored before the first return, so a call without an actor also replaces the ids of the
    // previous menu.
    actorId = actor ? actor->scriptId : -1;
    customerId = customer ? customer->scriptId : -1;
    if (!actor) return false;
    actor->GoIdle(0.2f, true);
    if (customer) {
        customer->GoIdle(0.2f, true);
        customer->TurnToPoint(actor->Position());
    }
    Clear();
    // Runs before the collecting below, so the quest and dialog rows are decided on refreshed
    // topics.
    actor->RefreshTalkTopics();
    auto* npc = dynamic_cast<Npc*>(actor);
    if (npc && npc->ShopWindow()) AddCommandRow(TradeTextKey(ShopModes(*npc->ShopWindow())).c_str(), kCommandTrade);
    if (npc && npc->heal) AddCommandRow("c.heal", kCommandHeal);
    // The quests and dialogs rows open the lists of the quests under way and the dialogs read:
    // offered only when those lists have something to show.
    const char* speaker = actor->Name().c_str();
    std::vector<Quest*> current;
    std::vector<Dialog*> read;
    // The vectors are scratch space; what matters is the returned count. These are the same calls
    // that FillCurrentQuests and FillReadDialogs make, so a row is offered on the same condition
    // that fills its window.
    if (Quests().CollectFrom(speaker, nullptr, &current, nullptr) > 0) AddCommandRow("c.quests", kCommandQuests);
    if (Dialogs().CollectFrom(speaker, nullptr, &read, nullptr) > 0) AddCommandRow("c.dialogs", kCommandDialogs);
    // ShowActorList takes false as a reason not to open the window. The characters have already
    // been set idle by then.
    if (rows.empty()) return false;
    selected = 0;
    layoutDirty = true;
    return true;
}
