#include "objects/GameObjectFactory.h"

#include <cstring>

#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/text/Local.h"
#include "objects/GameObject.h"
#include "objects/ObjectRegistry.h"
#include "platform/Ascii.h"
#include "scene/DefinitionFile.h"

namespace {

struct ClassRow {
    const char* name;
    GameObjectMaker maker;
};

// In the order class names are compared.
ClassRow classRows[] = {
    {"object3d", nullptr}, {"chest", nullptr},  {"item", nullptr},    {"hiTech", nullptr},
    {"weapon", nullptr},   {"armour", nullptr}, {"actor", nullptr},   {"npc", nullptr},
    {"hero", nullptr},     {"enemy", nullptr},  {"missile", nullptr}, {"mine", nullptr},
};

ClassRow* FindRow(const char* name)
{
    if (!name) return nullptr;
    for (ClassRow& row : classRows)
        if (platform::EqualNoCase(name, row.name)) return &row;
    return nullptr;
}

// Whether the definition file can be read whole, said on the console when not: an object is
// made only of a file that is there, inside the game and save directories, not cut short or
// ended early by a stray bracket, and holding at least one entry. (A record inside it that lacks
// its value is the object's own reader's fault: the object keeps what was read before it.)
bool DefinitionReadable(const char* file)
{
    if (!CheckDataPath(file, "Object definition")) return false;
    std::size_t entries = 0;
    try {
        if (!ReadDefinitionLists(file, false, "Object definition", [&entries](const ParconNode&) { ++entries; })) {
            console.Printf("Object definition \"%s\" not found", file);
            return false;
        }
    } catch (const Exception& e) {
        if (!IsFileFault(e)) throw;
        console.Printf("%s", e.Message());
        return false;
    }
    if (entries > 0) return true;
    console.Printf("Object definition \"%s\" holds no entry", file);
    return false;
}

} // namespace

bool SetGameObjectMaker(const char* className, GameObjectMaker maker)
{
    ClassRow* row = FindRow(className);
    if (!row) return false;
    row->maker = maker;
    return true;
}

const char* FindGameObjectClassName(const char* name)
{
    const ClassRow* row = FindRow(name);
    return row ? row->name : nullptr;
}

GameObject* CreateGameObject(ObjectRegistry& registry, const char* definitionFile, const char* className,
                             bool registerIt, std::unique_ptr<GameObject>* unregistered)
{
    if (unregistered) unregistered->reset();
    if (!definitionFile) return nullptr;
    if (!className) {
        className = std::strrchr(definitionFile, '.');
        if (!className) return nullptr;
        ++className;
    }
    const ClassRow* row = FindRow(className);
    if (!row || !row->maker) return nullptr;
    if (!DefinitionReadable(definitionFile)) return nullptr;
    std::unique_ptr<GameObject> object = row->maker();
    if (!object) return nullptr;
    object->SetLocation(registry.GetLocation());
    // A definition that reads badly still gives its object, with what was read before the fault:
    // one damaged record of a data file does not end the game.
    try {
        object->Load(definitionFile, false);
    } catch (const Exception& e) {
        if (e.Code() != kErrorGeneral || e.Message()[0] == '\0') throw; // the quit unwind
        console.Printf("%s", e.Message());
    }
    if (registerIt) {
        GameObject* kept = object.get();
        registry.Add(std::move(object));
        return kept;
    }
    object->SetLocation(nullptr);
    GameObject* made = object.get();
    if (unregistered)
        *unregistered = std::move(object);
    else
        return nullptr; // nobody to own it
    return made;
}

const char* ObjectDisplayName(const char* codeName)
{
    if (!codeName) return nullptr;
    const std::string key = std::string("obDyn.") + codeName;
    return localStrings.Get(key.c_str(), true);
}
