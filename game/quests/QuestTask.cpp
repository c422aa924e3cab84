#include "game/quests/QuestTask.h"

#include "actors/Actor.h"
#include "core/engine/GameFlowPort.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "scene/Area.h"

namespace {

// The next element as a word: null at the end of the list and for a list (a list stands where a
// word is expected, so there is no word).
const char* NextWord(ParconCursor& cursor)
{
    if (!cursor.HasNext()) return nullptr;
    return cursor.NextString();
}

// The class name's type bit; 0 without a word or for a name that is no class.
bool ReadClass(ParconCursor& cursor, std::uint32_t& mask)
{
    mask = GetTypeBit(NextWord(cursor));
    return mask != 0;
}

void ReadArea(ParconCursor& cursor, std::string& area)
{
    const char* word = NextWord(cursor);
    area = word ? word : "";
}

Location* ActiveGameLocation() { return dynamic_cast<Location*>(ports::GameFlow().ActiveLocation()); }

// The active location's AREA of that name; null when there is no active location or the name
// names no developer object or one that is not an AREA.
AREA* FindArea(const std::string& name)
{
    Location* location = ActiveGameLocation();
    if (!location) return nullptr;
    BASE_OBJECT* object = location->FindDevObjectByName(name.c_str());
    if (!object || !object->HasType(BASE_OBJECT::kArea)) return nullptr;
    return dynamic_cast<AREA*>(object);
}

// The hero: the actor the active location's camera follows.
Actor* GameHero()
{
    Location* location = ActiveGameLocation();
    return location ? dynamic_cast<Actor*>(location->CameraTargetActor()) : nullptr;
}

} // namespace

const char* QuestTask::KindWord() const
{
    switch (kind_) {
    case kBring: return "BRING";
    case kKill: return "KILL";
    case kKillAll: return "KILL_ALL";
    case kKillAny: return "KILL_ANY";
    }
    return "";
}

// ---------------------------------------------------------------- BRING

bool BRING::Read(ParconCursor& cursor)
{
    const char* word = NextWord(cursor);
    if (!word) return false;
    item = word;
    return true;
}

bool BRING::Check(const char* itemName)
{
    if (itemName && !EqualNoCase(itemName, item)) return done;
    Actor* hero = GameHero();
    done = hero && hero->FindItemByName(item.c_str()) != nullptr;
    return done;
}

bool BRING::TakeItems(Actor& actor) const
{
    bool taken = false;
    // Each call removes one item; an actor holds finitely many.
    while (actor.RemoveItemByName(item.c_str())) taken = true;
    return taken;
}

// ---------------------------------------------------------------- KILL

bool KILL::Read(ParconCursor& cursor)
{
    if (!ReadClass(cursor, classMask)) return false;
    const char* word = NextWord(cursor);
    if (!word) return false;
    object = word;
    ReadArea(cursor, area);
    return true;
}

bool KILL::Check(std::int32_t id, std::uint32_t typeBits, const char* name)
{
    if (done) return true;
    if ((typeBits & classMask) == 0 || !name || !EqualNoCase(name, object)) return done;
    if (!area.empty()) {
        AREA* inside = FindArea(area);
        if (!inside || !inside->HasObjectInside(id)) return false;
    }
    done = true;
    return true;
}

// ---------------------------------------------------------------- KILL_ALL

bool KILL_ALL::Read(ParconCursor& cursor)
{
    if (!ReadClass(cursor, classMask)) return false;
    ReadArea(cursor, area);
    return true;
}

bool KILL_ALL::Check(std::uint32_t typeBits)
{
    if (done) return true;
    if ((typeBits & classMask) == 0) return false;
    Location* location = ActiveGameLocation();
    if (!location) return false;
    if (!area.empty()) {
        AREA* inside = FindArea(area);
        if (!inside || inside->CountObjectsInside(classMask, 1) > 0) return false;
    } else {
        auto* registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        if (registry && registry->CountAlive(classMask, 1) > 0) return false;
    }
    done = true;
    return true;
}

// ---------------------------------------------------------------- KILL_ANY

bool KILL_ANY::Read(ParconCursor& cursor)
{
    if (!ReadClass(cursor, classMask)) return false;
    ReadArea(cursor, area);
    return true;
}

bool KILL_ANY::Check(std::int32_t id, std::uint32_t typeBits)
{
    if (done) return true;
    if ((typeBits & classMask) == 0) return false;
    if (!area.empty()) {
        AREA* inside = FindArea(area);
        if (!inside || !inside->HasObjectInside(id)) return false;
    }
    done = true;
    return true;
}

// ---------------------------------------------------------------- the factory

std::unique_ptr<QuestTask> CreateQuestTask(ParconCursor& cursor)
{
    // The kind word is required: a list without one is the format's missing-data error.
    const char* kind = cursor.NextString();
    std::unique_ptr<QuestTask> task;
    if (!kind) return nullptr;
    if (EqualNoCase(kind, "BRING"))
        task = std::make_unique<BRING>();
    else if (EqualNoCase(kind, "KILL"))
        task = std::make_unique<KILL>();
    else if (EqualNoCase(kind, "KILL_ALL"))
        task = std::make_unique<KILL_ALL>();
    else if (EqualNoCase(kind, "KILL_ANY"))
        task = std::make_unique<KILL_ANY>();
    else
        return nullptr;
    if (!task->Read(cursor)) return nullptr;
    return task;
}
