// The parts of an actor's saved state that have an entry of their own: the damage and energy
// kind of its current weapon (key "weapon", one line) and the state of its AI (key "ai", an
// entry of sub-lists). The go target is kept as an ActorTarget (actors/ActorTarget.h), whose
// text form is the record's "goTarget" entry.
//
// Ownership: each part owns what it holds (the AI's walking path is a copy the part owns; Apply
// gives the AI a copy of its own). A sub-list without its values is the format's missing-data
// error; a value that is not an id where one is wanted is a StateFormatError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ActorAi;
class GameObject;
class ParconCursor;
class WalkingPath;

struct ActorWeaponState {
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    std::uint32_t energyKind = 0; // en1, en2, en3 or 0 (none)

    // The weapon's damage range and energy kind (a non-weapon gives zeros).
    void Store(const GameObject& weapon);
    // The damage range goes back; the energy kind only when it is en1, en2 or en3.
    void Apply(GameObject& weapon) const;
    // "(weapon MIN MAX KIND)": "%.2f" damages, the kind's name ("" for none).
    void Write(std::string& out, int indent, const char* key) const;
    // Two numbers, then the kind when a word follows (any other word: none).
    void Read(ParconCursor& key);
};

struct AiState {
    struct Possession {
        std::uint32_t enemyClasses = 0;    // the classes the possessed AI attacks
        std::uint32_t previousClasses = 0; // the classes it attacks again when possession ends
        float timeLeft = 0.0f;
    };

    AiState();
    ~AiState();
    AiState(const AiState&) = delete;
    AiState& operator=(const AiState&) = delete;

    std::int32_t state = 1;                // the AI's mode word
    std::unique_ptr<WalkingPath> walkPath; // a copy of the AI's walking path
    std::optional<Possession> possession;
    float time = 0.0f;         // the think timer
    float attackPause = 0.0f;  // the pause after an attack ("actBAA")
    float chaseTime = 0.0f;    // the go-to timer ("goTTT")
    float idleTime = 1000.0f;  // the after-attack timer ("timeAA")
    std::int32_t missedId = 0; // non-zero while the AI pauses after a miss ("missT")
    float missPause = 0.0f;    // the time left of that pause: kept in memory only
    float breakWait = 0.0f;    // the break-wait timer ("breakW")

    void Store(const ActorAi& ai);
    // The AI's walking path and possession are replaced by the stored ones (a possession's
    // classes take effect at once); the timers are copied.
    void Apply(ActorAi& ai) const;
    // The entry: "(KEY", the path's lines under "(wPath", "(poss ...)" while possessed, state,
    // time, goTTT, timeAA, missT, actBAA, breakW one column deeper, ")".
    void Write(std::string& out, int indent, const char* key) const;
    // The entry's sub-lists (the cursor on its key); other sub-lists are skipped.
    void Read(const ParconCursor& entry);
};
