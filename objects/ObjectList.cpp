// The object-list (".dyn") file of a location and the creation of objects from saved states:
// the file half of ObjectRegistry.
//
// The file is the definition syntax: one (obj "<definition file>" (id N) ...) entry per visible
// object in slot order, each class of the object adding its own lines. Reading creates each entry's
// object by the extension of its definition file, lets its classes read the lines they know and
// registers it under a new id (ids are not kept through the file).
#include "objects/ObjectRegistry.h"

#include <cstring>

#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/GameHooks.h"
#include "core/io/AtomicFile.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "location/LocationFileCheck.h"
#include "objects/GameObject.h"
#include "objects/GameObjectFactory.h"

namespace {

// The loading bar of a long read: centred, 160 x 20, redrawn when its whole percent changes.
class LoadingBar {
public:
    LoadingBar() : x_(GetScreenWidth() / 2), y_(GetScreenHeight() / 2 - 20) { Draw(0); }
    void Step(double percent)
    {
        const int p = static_cast<int>(percent);
        if (p != last_) Draw(p);
    }

private:
    void Draw(int p)
    {
        last_ = p;
        if (renderDevice) DrawProgressBar(p, x_, y_, 160, 20, nullptr);
    }
    int x_, y_, last_ = 0;
};

bool IsObjEntry(const ParconNode* node)
{
    const char* name = node && node->IsList() ? node->Name() : nullptr;
    return name && std::strcmp(name, "obj") == 0;
}

} // namespace

bool ObjectRegistry::ReadFile(const char* path)
{
    if (!path) return false;
    Parcon parser;
    std::string why;
    if (!ReadObjectListFile(path, parser, &why)) {
        console.Printf("%s", why.c_str());
        return false;
    }
    return parser.Root() && ReadEntries(*parser.Root()) > 0;
}

int ObjectRegistry::ReadEntries(const ParconNode& root)
{
    LoadingBar bar;
    const std::size_t n = root.Count();
    int made = 0;
    for (std::size_t i = 1; i < n; ++i) {
        bar.Step(static_cast<double>(i) / static_cast<double>(n - 1) * 100.0);
        const ParconNode* entry = root.At(i);
        if (!IsObjEntry(entry)) continue;
        ParconCursor cursor(entry, 0);
        if (ReadObject(cursor)) ++made;
    }
    return made;
}

GameObject* ObjectRegistry::ReadObject(ParconCursor& cursor)
{
    const ParconNode* entry = cursor.List();
    if (!entry) return nullptr;
    // An entry without its file path is skipped with a message; the parser's own reader would
    // end the program over one damaged line.
    const ParconNode* pathNode = entry->At(cursor.Index() + 1);
    const char* file = pathNode ? pathNode->Text() : nullptr;
    if (!file) {
        console.Printf("Object list %s: an \"obj\" entry without its definition file is skipped", entry->FileName());
        return nullptr;
    }
    // A file of more objects than a location holds keeps the first ones; a full registry is
    // fatal only for the game's own additions.
    if (IsFull()) {
        console.Printf("Object list %s: no room for \"%s\", entry skipped", entry->FileName(), file);
        return nullptr;
    }
    std::unique_ptr<GameObject> object;
    CreateGameObject(*this, file, nullptr, false, &object);
    if (!object) return nullptr;
    object->SetLocation(location_);
    for (std::size_t i = cursor.Index() + 2; i < entry->Count(); ++i) {
        const ParconNode* line = entry->At(i);
        if (!line->IsList()) continue;
        ParconCursor record(line, 0);
        try {
            object->ReadStateKeyword(record);
        } catch (const Exception& e) {
            if (e.Code() != kErrorGeneral || e.Message()[0] == '\0') throw; // the quit unwind
            // A line missing its value: the object keeps what it had; the message says which.
            console.Printf("%s", e.Message());
        }
    }
    // Items are prepared as lying in the world here once the item classes exist.
    GameObject* kept = object.get();
    Add(std::move(object));
    return kept;
}

void ObjectRegistry::WriteObject(std::string& out, const GameObject& object)
{
    const char* path = object.FilePath();
    // Quoted so that a path holding a quote still reads back as one value.
    out += "(obj ";
    out += ParconQuote(path ? path : "");
    out += "\n";
    object.WriteState(out);
    out += ")\n";
}

std::string ObjectRegistry::WriteText() const
{
    std::string out;
    for (int slot = 0; slot < kSlots; ++slot)
        if (const GameObject* object = SlotObject(slot); object && !object->IsHidden()) WriteObject(out, *object);
    return out;
}

std::string ObjectRegistry::EntryOf(WorldObject* object)
{
    const auto* game = dynamic_cast<const GameObject*>(object);
    std::string out;
    if (game && !game->IsHidden()) WriteObject(out, *game);
    return out;
}

bool ObjectRegistry::WriteAll(Stream& file)
{
    const std::string text = WriteText();
    return file.Write(text.data(), text.size());
}

bool ObjectRegistry::WriteAll(const char* path, std::string* error)
{
    if (!path) {
        if (error) *error = "no file name";
        return false;
    }
    AtomicFileStream file;
    if (file.Open(path) != 0) {
        if (error) *error = std::string("cannot create ") + path;
        return false;
    }
    const std::string text = WriteText();
    if (!file.Write(text.data(), text.size())) {
        file.Close();
        if (error) *error = std::string("cannot write ") + path;
        return false;
    }
    return file.Commit(error);
}

GameObject* ObjectRegistry::CreateFromState(const GameObjectState& record)
{
    std::unique_ptr<GameObject> object;
    CreateGameObject(*this, record.definitionFile.c_str(), nullptr, false, &object);
    if (!object) return nullptr;
    GameObject* kept = object.get();
    Add(std::move(object));
    kept->RestoreState(record);
    if (record.hidden) Hide(kept, record.hidden->empty() ? nullptr : record.hidden->c_str());
    return kept;
}

void ObjectRegistry::CreateAllFromStates(const LocationSavedState& state)
{
    if (const auto* records = dynamic_cast<const GameObjectStates*>(&state))
        CreateAllFromStates(records->DynamicRecords());
}

void ObjectRegistry::CreateAllFromStates(std::vector<std::unique_ptr<GameObjectState>>& records)
{
    LoadingBar bar;
    const std::size_t count = records.size();
    for (std::size_t i = 0; i < count; ++i) {
        bar.Step(static_cast<double>(i + 1) / static_cast<double>(count) * 100.0);
        records[i]->object = CreateFromState(*records[i]);
    }
    for (auto& record : records)
        if (record->object) record->object->ResolveStateLinks(*record, records);
}
