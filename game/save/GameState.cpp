#include "game/save/GameState.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "core/base/Exception.h"
#include "core/engine/GameHooks.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileUtil.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "game/quests/Dialog.h"
#include "game/quests/Quest.h"
#include "location/Location.h"
#include "location/LocationPath.h"
#include "objects/DelayedDamage.h"

namespace {

bool LessNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) < 0; }

template <typename T, typename Key>
auto LowerBoundByName(std::vector<T>& list, std::string_view name, Key key)
{
    return std::lower_bound(list.begin(), list.end(), name,
                            [&key](const T& item, std::string_view n) { return LessNoCase(key(item), n); });
}

// Inserts at the place sorted by name (no case), replacing an entry of the same name.
template <typename T, typename Key>
void InsertByName(std::vector<T>& list, T item, Key key)
{
    const std::string name(key(item));
    auto at = LowerBoundByName(list, name, key);
    if (at != list.end() && EqualNoCase(key(*at), name))
        *at = std::move(item);
    else
        list.insert(at, std::move(item));
}

template <typename T, typename Key>
const T* FindByName(const std::vector<T>& list, std::string_view name, Key key)
{
    auto at = std::lower_bound(list.begin(), list.end(), name,
                               [&key](const T& item, std::string_view n) { return LessNoCase(key(item), n); });
    return at != list.end() && EqualNoCase(key(*at), name) ? &*at : nullptr;
}

const std::string& QuestName(const QuestState& q) { return q.name; }
const std::string& DialogName(const DialogState& d) { return d.name; }

// The location states and the loaded names are ordered and found by location key.
bool KeyLess(const std::string& a, const std::string& b) { return LocationKey(a) < LocationKey(b); }
bool StateKeyLess(const std::unique_ptr<LocationState>& state, const std::string& key)
{
    return LocationKey(state->name) < key;
}

std::string Word(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

bool Flag(ParconCursor& cursor) { return cursor.NextInt() != 0; }

// The next number; one too large for a float reads as fallback (it could not be written back).
float Number(ParconCursor& cursor, float fallback = 0.0f)
{
    const float value = cursor.NextFloat();
    return std::isfinite(value) ? value : fallback;
}

const char* ListName(const ParconNode* node) { return node && node->IsList() && node->Name() ? node->Name() : nullptr; }

// Each element of list that is a list headed by key, as a cursor on its name.
template <typename F>
void ForEachEntry(const ParconNode& list, std::string_view key, F f)
{
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const char* name = ListName(list.At(i));
        if (!name || key != name) continue;
        ParconCursor cursor(list.At(i));
        f(cursor);
    }
}

std::string Flags(std::initializer_list<bool> flags)
{
    std::string out;
    for (bool f : flags) out += f ? " 1" : " 0";
    return out;
}

std::uint32_t Crc(std::string_view bytes)
{
    uLong crc = crc32_z(0L, nullptr, 0);
    return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Whether every list the text opens is closed, and none closed that was not open, read as the
// parser reads (blanks, "#" comments to the line's end, quoted texts with \" inside them ending
// at their quote or the line's end): the parser itself ends open lists at the end of the text,
// so a file cut inside a list would read as a shorter whole one.
bool ListsClosed(std::string_view text)
{
    long depth = 0;
    bool token = false; // inside a word: a "#" there is part of it
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && !token) {
            for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i)
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') ++i;
            token = false;
        } else if (c == '#' && !token) {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '(' || c == '[') {
            ++depth;
            token = false;
        } else if (c == ')' || c == ']') {
            if (--depth < 0) return false;
            token = false;
        } else {
            token = !(c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r');
        }
    }
    return depth == 0;
}

} // namespace

// ---------------------------------------------------------------- the closing list

std::string GameStateCheckLine(std::string_view body)
{
    return std::string("(") + GameState::kCheckKey + " " + statefile::Int(static_cast<std::int64_t>(body.size())) +
           " " + statefile::Int(Crc(body)) + ")\n";
}

bool SplitGameStateCheck(std::string_view text, std::string_view& body, std::string* error, bool* sealed)
{
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    // The closing list is the file's last line. A file whose last line is no check line is of
    // the plain format (the game writes it whole through a temporary, so it is not torn).
    std::string_view rest = text;
    const bool lineEnd = !rest.empty() && rest.back() == '\n';
    if (lineEnd) rest.remove_suffix(1);
    const std::size_t start = rest.rfind('\n') == std::string_view::npos ? 0 : rest.rfind('\n') + 1;
    const std::string_view line = rest.substr(start);
    const std::string key = std::string("(") + GameState::kCheckKey;
    if (line.substr(0, key.size()) != key) {
        body = text;
        if (sealed) *sealed = false;
        return true;
    }
    if (sealed) *sealed = true;
    if (!lineEnd) return fail("the file is cut short (inside its closing check line)");
    const std::string prefix = key + " ";
    if (line.substr(0, prefix.size()) != prefix || line.back() != ')')
        return fail("the closing check line is malformed");
    std::string_view values = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    std::uint64_t length = 0, crc = 0;
    const char* p = values.data();
    const char* end = values.data() + values.size();
    auto r1 = std::from_chars(p, end, length);
    if (r1.ec != std::errc() || r1.ptr == end || *r1.ptr != ' ') return fail("the closing check line is malformed");
    auto r2 = std::from_chars(r1.ptr + 1, end, crc);
    if (r2.ec != std::errc() || r2.ptr != end) return fail("the closing check line is malformed");
    if (length != start) return fail("the file's length does not match its check line (cut short or changed)");
    body = text.substr(0, start);
    if (crc != Crc(body)) return fail("the file's checksum does not match (the file was changed or damaged)");
    return true;
}

// ---------------------------------------------------------------- lifecycle

GameState::GameState() = default;
GameState::~GameState() = default;

void GameState::Clear()
{
    locations_.clear();
    ClearLoaded();
    available.clear();
    visited.clear();
    enemyProps.clear();
    quests_.clear();
    dialogs_.clear();
    portal0.reset();
    portal1.reset();
    fileName_.reset();
}

void GameState::Swap(GameState& other)
{
    std::swap(locations_, other.locations_);
    std::swap(loaded_, other.loaded_);
    std::swap(active_, other.active_);
    std::swap(available, other.available);
    std::swap(visited, other.visited);
    std::swap(enemyProps, other.enemyProps);
    std::swap(quests_, other.quests_);
    std::swap(dialogs_, other.dialogs_);
    std::swap(portal0, other.portal0);
    std::swap(portal1, other.portal1);
    std::swap(fileName_, other.fileName_);
}

// ---------------------------------------------------------------- reading

bool GameState::Read(const char* path, std::string* error, bool loadingScreen)
{
    if (!path || !*path) {
        if (error) *error = "no file name";
        return false;
    }
    if (fileName_ && EqualNoCase(*fileName_, path)) return true;
    if (FileAttributesMatch(path, kFileAttrAll) == 0) {
        if (error) *error = "there is no such file";
        return false;
    }
    if (loadingScreen) ShowLoadingScreen("data\\bitmap\\load_screen", 2, "C_DrawPepareLoadingText");
    FileStream file;
    if (file.Open(path, 'r') != kStreamOk) {
        if (error) *error = "the file cannot be opened";
        return false;
    }
    const std::string text = file.ReadAll();
    file.Close();
    if (!ReadText(text, nullptr, error)) return false;
    // Only a file read whole is the state's file.
    fileName_ = path;
    return true;
}

bool GameState::ReadText(std::string_view text, const char* name, std::string* error)
{
    std::string_view body;
    bool sealed = false;
    if (!SplitGameStateCheck(text, body, error, &sealed)) return false;
    GameState fresh;
    try {
        Parcon parcon;
        parcon.ParseMemory(body.data(), body.size(), name ? name : "game state");
        if (!parcon.Root()) throw StateFormatError("the file cannot be parsed");
        if (!sealed) {
            if (!ListsClosed(body)) throw StateFormatError("the file is cut short (a list is not closed)");
            CheckPlainLists(*parcon.Root());
        }
        fresh.ReadTree(*parcon.Root());
    } catch (const StateFormatError& e) {
        if (error) *error = e.what();
        return false;
    } catch (const Exception& e) {
        // The format's own errors; the quit unwind (no message) and running out of memory go on.
        if (e.Code() != kErrorGeneral || e.Message()[0] == '\0') throw;
        if (error) *error = e.Message();
        return false;
    }
    fresh.fileName_.reset();
    Swap(fresh);
    return true;
}

void GameState::CheckPlainLists(const ParconNode& root)
{
    // Without the check line nothing tells a changed byte (a damaged check line among them) from
    // what was written, but the plain format holds only the game's own lists: anything else is
    // damage.
    static constexpr std::string_view kKeys[] = {"trn",    "loaded",  "trnsAv",  "trnsVis", "enemyProp",
                                                 "quests", "dialogs", "portal0", "portal1"};
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const char* key = ListName(root.At(i));
        if (!key) throw StateFormatError("a word outside every list (the file has no closing check line)");
        if (std::find(std::begin(kKeys), std::end(kKeys), std::string_view(key)) == std::end(kKeys))
            throw StateFormatError(std::string("an unknown list \"") + key + "\" (the file has no closing check line)");
    }
}

void GameState::ReadTree(const ParconNode& root)
{
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode* element = root.At(i);
        const char* key = ListName(element);
        if (!key) continue;
        const std::string_view what = key;
        if (what == "trn") {
            auto state = std::make_unique<LocationState>();
            state->Read(ParconCursor(element));
            AddLocation(std::move(state));
        } else if (what == "loaded") {
            ReadLoaded(*element);
        } else if (what == "trnsAv") {
            ReadAvailable(*element);
        } else if (what == "trnsVis") {
            ReadVisited(*element);
        } else if (what == "enemyProp") {
            ReadEnemyProps(*element);
        } else if (what == "quests") {
            ReadQuests(*element);
        } else if (what == "dialogs") {
            ReadDialogs(*element);
        } else if (what == "portal0" || what == "portal1") {
            std::optional<PortalRecord>& portal = what == "portal0" ? portal0 : portal1;
            if (!portal) portal.emplace();
            portal->Read(*element);
        }
    }
}

void GameState::ReadLoaded(const ParconNode& list)
{
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const char* mark = ListName(list.At(i));
        if (!mark) continue;
        ParconCursor cursor(list.At(i));
        const std::string key = Word(cursor);
        AddLoaded(key.c_str(), std::string_view(mark) == "+");
    }
}

void GameState::ReadAvailable(const ParconNode& list)
{
    ForEachEntry(list, "av", [this](ParconCursor& c) {
        AvailableLocation location;
        location.file = Word(c);
        location.name = Word(c);
        location.biome = Word(c);
        available.push_back(std::move(location));
    });
}

void GameState::ReadVisited(const ParconNode& list)
{
    ForEachEntry(list, "vis", [this](ParconCursor& c) {
        VisitedLocation location;
        location.file = Word(c);
        location.name = Word(c);
        location.value = c.NextInt();
        visited.push_back(std::move(location));
    });
}

void GameState::ReadEnemyProps(const ParconNode& list)
{
    ForEachEntry(list, "ep", [this](ParconCursor& entry) {
        auto prop = std::make_unique<EnemyProp>();
        bool hasFile = false;
        const ParconNode* node = entry.List();
        for (std::size_t i = 1; i < node->Count(); ++i) {
            const char* key = ListName(node->At(i));
            if (!key) continue;
            const std::string_view what = key;
            ParconCursor c(node->At(i));
            if (what == "file") {
                prop->file = Word(c);
                hasFile = true;
            } else if (what == "once") {
                prop->once = Flag(c);
            } else if (what == "hp") {
                prop->hp = Number(c);
            } else if (what == "dam") {
                prop->damageMin = Number(c);
                prop->damageMax = Number(c);
            } else if (what == "fight") {
                prop->fight = Number(c);
            } else if (what == "en") {
                prop->energyType = c.NextIsLeaf() ? EnergyKindFromName(c.NextString()) : 0;
            } else if (what == "enDamInc") {
                prop->energyDamageFactor = Number(c, 1.0f);
            }
        }
        if (hasFile) enemyProps.push_back(std::move(prop));
    });
}

void GameState::ReadQuests(const ParconNode& list)
{
    quests_.clear();
    ForEachEntry(list, "q", [this](ParconCursor& c) {
        QuestState q;
        q.name = Word(c);
        q.active = Flag(c);
        q.taken = Flag(c);
        q.done = Flag(c);
        q.failed = Flag(c);
        q.glory = Flag(c);
        InsertByName(quests_, std::move(q), QuestName);
    });
}

void GameState::ReadDialogs(const ParconNode& list)
{
    dialogs_.clear();
    ForEachEntry(list, "d", [this](ParconCursor& c) {
        DialogState d;
        d.name = Word(c);
        d.deactivated = Flag(c);
        d.active = Flag(c);
        d.read = Flag(c);
        InsertByName(dialogs_, std::move(d), DialogName);
    });
}

// ---------------------------------------------------------------- writing

bool GameState::Write(const char* path, std::string* error)
{
    AtomicFileStream file;
    if (!path || file.Open(path) != kStreamOk) {
        if (error) *error = std::string("cannot create ") + (path ? path : "(no file name)");
        return false;
    }
    const std::string text = Text();
    if (!file.Write(text.data(), text.size())) {
        file.Close();
        if (error) *error = std::string("cannot write ") + path;
        return false;
    }
    if (!file.Commit(error)) return false;
    fileName_ = path;
    return true;
}

void GameState::SetFileName(const char* path)
{
    if (path)
        fileName_ = path;
    else
        fileName_.reset();
}

std::string GameState::Text()
{
    std::string body = WriteBody();
    body += GameStateCheckLine(body);
    return body;
}

std::string GameState::WriteBody()
{
    std::string out;
    for (const auto& state : locations_) {
        if (!state->corpsesRemoved && IsLoaded(state->name.c_str()) == 0) state->RemoveCorpses();
        out += "(trn " + statefile::Quote(state->name) + "\n";
        state->Write(out, 1);
        out += ")\n";
    }
    if (!loaded_.empty()) {
        out += "(loaded\n";
        for (std::size_t i = 0; i < loaded_.size(); ++i)
            out += std::string(" (") + (static_cast<int>(i) == active_ ? "+" : "-") + " " +
                   statefile::Quote(loaded_[i]) + ")\n";
        out += ")\n";
    }
    if (!available.empty()) {
        out += "(trnsAv\n";
        for (const AvailableLocation& a : available)
            out += " (av " + statefile::Quote(a.file) + " " + statefile::Quote(a.name) + " " +
                   statefile::Quote(a.biome.value_or(std::string())) + ")\n";
        out += ")\n";
    }
    if (!visited.empty()) {
        out += "(trnsVis\n";
        for (const VisitedLocation& v : visited)
            out += " (vis " + statefile::Quote(v.file) + " " + statefile::Quote(v.name) + " " +
                   statefile::Int(v.value) + ")\n";
        out += ")\n";
    }
    if (!enemyProps.empty()) {
        out += "(enemyProp\n";
        for (const auto& p : enemyProps) {
            out += " (ep\n";
            if (!p->file.empty()) statefile::AppendKey(out, 2, "file", statefile::Quote(p->file));
            statefile::AppendKey(out, 2, "once", p->once ? "1" : "0");
            statefile::AppendKey(out, 2, "hp", statefile::Float(p->hp, 1));
            statefile::AppendKey(out, 2, "dam",
                                 statefile::Float(p->damageMin, 1) + " " + statefile::Float(p->damageMax, 1));
            statefile::AppendKey(out, 2, "fight", statefile::Float(p->fight, 0));
            if (const std::string en = EnergyKindName(p->energyType); !en.empty())
                statefile::AppendKey(out, 2, "en", en);
            statefile::AppendKey(out, 2, "enDamInc", statefile::Float(p->energyDamageFactor, 2));
            out += " )\n";
        }
        out += ")\n";
    }
    if (!quests_.empty()) {
        out += "(quests\n";
        for (const QuestState& q : quests_)
            statefile::AppendKey(out, 1, "q",
                                 statefile::Quote(q.name) + Flags({q.active, q.taken, q.done, q.failed, q.glory}));
        out += ")\n";
    }
    if (!dialogs_.empty()) {
        out += "(dialogs\n";
        for (const DialogState& d : dialogs_)
            statefile::AppendKey(out, 1, "d", statefile::Quote(d.name) + Flags({d.deactivated, d.active, d.read}));
        out += ")\n";
    }
    if (portal0) out += portal0->Text(0, "portal0");
    if (portal1) out += portal1->Text(0, "portal1");
    return out;
}

// ---------------------------------------------------------------- location states

void GameState::StoreLocation(Location& location)
{
    const std::string key = location.filePath.value_or(std::string());
    LocationState* state = FindLocation(key.c_str());
    if (!state) {
        auto made = std::make_unique<LocationState>();
        made->name = key;
        state = made.get();
        AddLocation(std::move(made));
    }
    state->Capture(location);
    fileName_.reset();
}

LocationState* GameState::FindLocation(const char* fileKey) const
{
    if (!fileKey) return nullptr;
    const std::string key = LocationKey(fileKey);
    const auto at = std::lower_bound(locations_.begin(), locations_.end(), key, StateKeyLess);
    return at != locations_.end() && LocationKey((*at)->name) == key ? at->get() : nullptr;
}

void GameState::AddLocation(std::unique_ptr<LocationState> state)
{
    if (!state) return;
    const std::string key = LocationKey(state->name);
    const auto at = std::lower_bound(locations_.begin(), locations_.end(), key, StateKeyLess);
    if (at != locations_.end() && LocationKey((*at)->name) == key)
        *at = std::move(state);
    else
        locations_.insert(at, std::move(state));
}

// ---------------------------------------------------------------- loaded names

int GameState::AddLoaded(const char* fileKey, bool active)
{
    const std::string name = fileKey ? fileKey : "";
    auto at = std::lower_bound(loaded_.begin(), loaded_.end(), name, KeyLess);
    int index = static_cast<int>(at - loaded_.begin());
    if (at == loaded_.end() || !SameLocation(at->c_str(), name.c_str())) {
        loaded_.insert(at, name);
        if (active_ >= index) ++active_;
    }
    if (active) active_ = index;
    return index;
}

int GameState::IsLoaded(const char* fileKey) const
{
    if (!fileKey) return 0;
    for (std::size_t i = 0; i < loaded_.size(); ++i)
        if (SameLocation(loaded_[i].c_str(), fileKey)) return static_cast<int>(i) + 1;
    return 0;
}

const char* GameState::ActiveName() const
{
    return active_ >= 0 && active_ < static_cast<int>(loaded_.size())
               ? loaded_[static_cast<std::size_t>(active_)].c_str()
               : nullptr;
}

std::string GameState::LocationToGoTo() const
{
    if (const char* active = ActiveName()) return active;
    return loaded_.empty() ? std::string() : loaded_.front();
}

void GameState::ClearLoaded()
{
    loaded_.clear();
    active_ = -1;
}

// ---------------------------------------------------------------- enemies, quests, dialogs

void GameState::StoreEnemyProps(const std::vector<std::unique_ptr<EnemyProp>>& kept)
{
    enemyProps.clear();
    for (const auto& p : kept)
        if (p) enemyProps.push_back(p->Clone());
}

void GameState::RestoreEnemyProps(std::vector<std::unique_ptr<EnemyProp>>& target) const
{
    target.clear();
    for (const auto& p : enemyProps) {
        auto at = std::lower_bound(
            target.begin(), target.end(), p->file,
            [](const std::unique_ptr<EnemyProp>& e, const std::string& f) { return LessNoCase(e->file, f); });
        if (at != target.end() && EqualNoCase((*at)->file, p->file)) continue;
        target.insert(at, p->Clone());
    }
}

void GameState::StoreQuests(const std::vector<std::unique_ptr<Quest>>& quests)
{
    quests_.clear();
    for (const auto& quest : quests) {
        if (!quest || quest->name.empty()) continue;
        InsertByName(quests_,
                     QuestState{quest->name, quest->active, quest->taken, quest->done, quest->failed, quest->glory},
                     QuestName);
    }
}

void GameState::RestoreQuests(const std::vector<std::unique_ptr<Quest>>& quests) const
{
    for (const auto& quest : quests) {
        if (!quest || quest->name.empty()) continue;
        const QuestState* q = FindQuest(quest->name.c_str());
        if (!q) continue;
        quest->active = q->active;
        quest->failed = q->failed;
        quest->glory = q->glory;
        quest->SetTaken(q->taken, false);
        quest->SetDone(q->done, false);
    }
}

void GameState::StoreDialogs(const std::vector<std::unique_ptr<Dialog>>& dialogs)
{
    dialogs_.clear();
    for (const auto& dialog : dialogs) {
        if (!dialog || dialog->name.empty()) continue;
        InsertByName(dialogs_, DialogState{dialog->name, dialog->deactivated, dialog->active, dialog->read},
                     DialogName);
    }
}

void GameState::RestoreDialogs(const std::vector<std::unique_ptr<Dialog>>& dialogs) const
{
    for (const auto& dialog : dialogs) {
        if (!dialog || dialog->name.empty()) continue;
        const DialogState* d = FindDialog(dialog->name.c_str());
        if (!d) continue;
        dialog->deactivated = d->deactivated;
        dialog->active = d->active;
        dialog->SetRead(d->read);
    }
}

const QuestState* GameState::FindQuest(const char* name) const
{
    return name ? FindByName(quests_, name, QuestName) : nullptr;
}

const DialogState* GameState::FindDialog(const char* name) const
{
    return name ? FindByName(dialogs_, name, DialogName) : nullptr;
}
