// Level scaling of a location's enemies. Enemy definitions carry no fixed strength: every time a
// location becomes active the game works out the level a hero could have reached with the
// experience of the locations visited so far, hardens it as the game proceeds, and gives every
// enemy of the location not scaled yet the hit points, damage and fight skill of a hero of that
// level, times the factors of the enemy's definition ("charFactors"). Mines get their damage range
// from the same level. The summed experience values of the enemies scaled in a location become
// that location's value in the visited list, which raises the level of the next location.
//
// The values worked out for one definition file are an EnemyProp. During a pass the records in
// use are pending (every enemy of one definition gets the same record); at its end the records of
// definitions that ask for it (the once flag) are kept for the rest of the game, and the others
// are dropped, so those definitions get new values in every location.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Enemy;
class GameObject;
class Location;

// The scaled values of one enemy definition.
class EnemyProp {
public:
    std::string file; // the enemy's definition file: the key of the lists
    bool once = false;
    float hp = 0.0f;
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    float fight = 0.0f;
    std::uint32_t energyType = 0; // en1, en2 or en3 (actors/ItemVocabulary.h), 0 none
    float energyDamageFactor = 1.0f;

    // A new record with every field of this one.
    std::unique_ptr<EnemyProp> Clone() const;
    void CopyFrom(const EnemyProp& other);
    // Replaces the file (null: empty).
    void SetName(const char* name);
    // Writes the record into the enemy: its maximum hit points and fight skill; without a weapon
    // its unarmed damage becomes the middle of the range; with one the weapon's damage range.
    // A weapon with an energy kind is given the record's kind (its attachments on the enemy's
    // model changed with it), its damage range and the enemy's fight skill are multiplied by the
    // energy damage factor, and the enemy resists its weapon's kind at the rules' maximum.
    void ApplyTo(Enemy& enemy) const;
};

// What one pass needs of the rules and of the game's progress.
struct EnemyScalingInput {
    std::int32_t visitedSum = 0; // the summed values of the visited locations
    float progress = 0.0f;       // the share of the game's locations visited, 0..1
    float charIncreaseStart = 0.0f;
    float charIncreaseEnd = 0.0f;
    float energyDamIncr = 0.0f;
};

// The bases of one pass: what a hero of the scaling level would have, before the enemy's factors.
struct EnemyScalingBases {
    float level = 1.0f;                             // the scaling level, fractional
    std::int32_t characteristics[4] = {0, 0, 0, 0}; // of a hero of that level
    float hp = 0.0f;                                // hit-point base
    float meleeDamage = 0.0f, meleeFight = 0.0f;    // enemies without an energy or thrown weapon
    float energyDamage = 0.0f, energyFight = 0.0f;  // energy weapons
    float thrownDamage = 0.0f, thrownFight = 0.0f;  // weapons with a missile
    float energyFactor = 1.0f;                      // the energy damage factor of new records
};

// The level: (the hero level reached with the visited sum as experience - 1) x (1 + the
// characteristic increase at this progress) + 1, so 1 while nothing was visited; the
// characteristics of a hero of that level; and the bases from the hero's formulas at the whole
// level (hit points x 0.2; hit-weapon damage x 2; energy and thrown damage x 3.5; the fight skill
// of each family), with the energy factor 1 + energyDamIncr x progress. The experience curve and
// characteristic points are the rules' (through the game-flow port, as the hero reads them).
EnemyScalingBases ComputeEnemyScalingBases(const EnemyScalingInput& input);

// The kept and pending records and the passes over a location.
class EnemyScaling {
public:
    EnemyScaling() = default;
    ~EnemyScaling();
    EnemyScaling(const EnemyScaling&) = delete;
    EnemyScaling& operator=(const EnemyScaling&) = delete;

    // Scales every visible enemy and mine of the location's registry (all its slots): enemies
    // not scaled yet by the bases of their weapon's family, mines not restored from a saved
    // state by the melee damage base (through the actors port). The records used are committed
    // at the end. Returns the summed experience values of the enemies scaled now, truncated one
    // by one: the location's value. Null or a location without a registry: 0.
    std::int32_t ScaleLocationEnemies(Location* location, const EnemyScalingInput& input);
    // One enemy: 0 for none or one scaled already. Otherwise the record of its definition (a
    // pending one, a kept one taken into the pass, or a new one from the bases and the enemy's
    // factors with a random energy kind) is applied, the enemy counts as scaled, and its
    // experience value, truncated, is returned.
    std::int32_t ScaleEnemy(Enemy* enemy, float hpBase, float damageBase, float fightBase, float energyFactor);

    // The pending record of the file; else a kept one, which joins the pass with its energy
    // kind drawn again; else null. Case is ignored.
    EnemyProp* FindEnemyProp(const char* file);
    // Takes a record into the pass (in place of a pending one of the same file).
    EnemyProp* AddPendingEnemyProp(std::unique_ptr<EnemyProp> record);
    // Keeps the pending records marked once whose file has no kept record yet and drops the
    // others; the pass then holds none.
    void CommitEnemyProps();
    // Drops the records of the pass (kept ones stay kept).
    void ClearPendingEnemyProps();
    // Drops every record, kept and pending.
    void ClearEnemyProps();

    // The kept records, sorted by file ignoring case (saved with the game).
    const std::vector<std::unique_ptr<EnemyProp>>& Kept() const { return kept_; }
    // Puts a record among the kept ones (a loaded game's), replacing one of the same file.
    void Keep(std::unique_ptr<EnemyProp> record);
    int PendingCount() const { return static_cast<int>(pending_.size()); }

private:
    struct Pending {
        EnemyProp* record = nullptr;
        std::unique_ptr<EnemyProp> owned; // null when the record is a kept one
    };

    std::vector<std::unique_ptr<EnemyProp>> kept_;
    std::vector<Pending> pending_;
};
