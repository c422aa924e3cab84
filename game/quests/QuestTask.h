// Quest conditions: the tasks that win a quest and the fail conditions that lose it. Four kinds:
// BRING (the hero carries an item of a name), KILL (a named object of a class was destroyed,
// optionally inside an area), KILL_ALL (no living object of a class is left, in an area or in the
// whole active location) and KILL_ANY (some object of a class was destroyed, optionally inside an
// area). A condition once met stays met, except BRING, which is judged again whenever the hero's
// items change: giving the item away undoes it.
//
// The area names an AREA developer object of the active location (the game's active location,
// through the game-flow port); a name that names no AREA never lets a kill condition be met.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Actor;
class ParconCursor;

class QuestTask {
public:
    enum Kind : std::int32_t { kBring = 0, kKill = 1, kKillAll = 2, kKillAny = 3 };

    explicit QuestTask(Kind kind) : kind_(kind) {}
    virtual ~QuestTask() = default;
    QuestTask(const QuestTask&) = delete;
    QuestTask& operator=(const QuestTask&) = delete;

    // Reads the words that follow the kind word in the same list; false when the condition cannot
    // be made (a word missing, a class name without a type bit). A list where a word is expected
    // counts as no word.
    virtual bool Read(ParconCursor& cursor) = 0;
    // A destroyed game object (its registry id, type bits and name) is judged against the kill
    // kinds; BRING is not judged here. Returns the done flag.
    virtual bool CheckDestroyed(std::int32_t /*id*/, std::uint32_t /*typeBits*/, const char* /*name*/) { return done; }

    Kind GetKind() const { return kind_; }
    bool IsDone() const { return done; }
    void Reset() { done = false; }
    // The kind word ("BRING", "KILL", "KILL_ALL", "KILL_ANY").
    const char* KindWord() const;

    bool done = false;

private:
    Kind kind_;
};

class BRING : public QuestTask {
public:
    BRING() : QuestTask(kBring) {}
    bool Read(ParconCursor& cursor) override;
    // Judges the condition again when itemName is null or equals the item name (any letter case):
    // met while the game's hero carries or wears an item of the name. Returns the done flag.
    bool Check(const char* itemName);
    // Removes every item of the name from the actor, equipped or carried; true when any was.
    bool TakeItems(Actor& actor) const;

    std::string item;
};

class KILL : public QuestTask {
public:
    KILL() : QuestTask(kKill) {}
    bool Read(ParconCursor& cursor) override;
    bool CheckDestroyed(std::int32_t id, std::uint32_t typeBits, const char* name) override
    {
        return Check(id, typeBits, name);
    }
    bool Check(std::int32_t id, std::uint32_t typeBits, const char* name);

    std::uint32_t classMask = 0;
    std::string object;
    std::string area; // empty: anywhere
};

class KILL_ALL : public QuestTask {
public:
    KILL_ALL() : QuestTask(kKillAll) {}
    bool Read(ParconCursor& cursor) override;
    bool CheckDestroyed(std::int32_t /*id*/, std::uint32_t typeBits, const char* /*name*/) override
    {
        return Check(typeBits);
    }
    bool Check(std::uint32_t typeBits);

    std::uint32_t classMask = 0;
    std::string area;
};

class KILL_ANY : public QuestTask {
public:
    KILL_ANY() : QuestTask(kKillAny) {}
    bool Read(ParconCursor& cursor) override;
    bool CheckDestroyed(std::int32_t id, std::uint32_t typeBits, const char* /*name*/) override
    {
        return Check(id, typeBits);
    }
    bool Check(std::int32_t id, std::uint32_t typeBits);

    std::uint32_t classMask = 0;
    std::string area;
};

// The cursor stands on a "task" or "fail" list: the next word is the kind (any letter case), the
// rest its words. Null for an unknown kind or a condition that cannot be read; a list without a
// kind word is the format's missing-data error.
std::unique_ptr<QuestTask> CreateQuestTask(ParconCursor& cursor);
