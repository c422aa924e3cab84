/*
 * Supplies the test data for chests, mines and missiles: a small animated model and one set of
 * rows per kind. The row functions depend on their arguments alone, so the same variant gives the
 * same rows, and a negative variant gives those of its absolute value. The caller puts the rows
 * into an ActorDefinition, which WriteTrapDefinition hands on to the actor writer.
 */
#include "tools/actors/TrapGenerator.h"

#include <utility>

namespace {

std::string Number(int n) { return std::to_string(n); }

} // namespace

GeneratedModel TrapModel(const std::string& name, bool withAttackFast, float seconds, std::vector<GeneratedBox> boxes)
{
    GeneratedModel m;
    m.skeletonName = name;
    m.boxes = {{20.0f, 12.0f, 12.0f, 0x705030, "", ""}, {10.0f, 8.0f, 8.0f, 0x305070, "", ""}};
    if (!boxes.empty()) m.boxes = std::move(boxes);
    const char* names[] = {"idle", "hit", "die", "attack", "attack_fast"};
    for (const char* animation : names) {
        const std::string n = animation;
        if (!withAttackFast && n == "attack_fast") continue;
        GeneratedAnimation a;
        a.name = n;
        a.duration = seconds;
        // The first and last keys are the same pose, so a repeated animation joins without a jump.
        // With seconds = 2 the keys lie at 0, 1 and 2.
        a.keys = {{0.0f, {0.0f, 0.0f}}, {seconds * 0.5f, {5.0f, -15.0f}}, {seconds, {0.0f, 0.0f}}};
        m.animations.push_back(a);
    }
    return m;
}

std::vector<DefinitionRow> StandardChestRows(int variant, const std::string& itemFile)
{
    const int v = variant < 0 ? -variant : variant;
    std::vector<DefinitionRow> rows;
    rows.push_back({"hp", {Number(10 + v % 5 * 10)}});
    rows.push_back({"boundingRadius", {Number(10 + v % 3)}});
    if (!itemFile.empty()) rows.push_back({"itemOnDie", {itemFile}});
    rows.push_back({"fxDieFull", {"data\\fx\\chest_full.fxlight"}});
    rows.push_back({"fxDieEmpty", {"data\\fx\\chest_empty.fxlight"}});
    // Odd variants alone get this row, and the remainder of an odd number by 4 is 1 or 3, so the
    // time is never 0. Variant 7 gives 3.
    if (v % 2 == 1) rows.push_back({"timeRemoveAfterDie", {Number(v % 4)}});
    return rows;
}

std::vector<DefinitionRow> StandardMineRows(int variant, const std::string& missileFile, const std::string& bone)
{
    const int v = variant < 0 ? -variant : variant;
    static const char* const kClasses[] = {"HERO", "ENEMY", "ACTOR", "TO_DESTROY"};
    std::vector<DefinitionRow> rows;
    rows.push_back({"hp", {Number(5 + v % 4 * 5)}});
    // The ranges of the next three values keep their order for each variant: hearDist is 40 to 50,
    // attackRange 50 or 60, attackMisRange 100 to 140.
    rows.push_back({"hearDist", {Number(40 + v % 3 * 5)}});
    rows.push_back({"attackRange", {Number(50 + v % 2 * 10)}});
    rows.push_back({"attackMisRange", {Number(100 + v % 5 * 10)}});
    // The remainder by 3 never reaches the fourth name, TO_DESTROY, which is instead the fixed
    // second target. Variant 4 detects ENEMY and targets ENEMY and TO_DESTROY.
    rows.push_back({"detectType", {kClasses[v % 3]}});
    rows.push_back({"targetType", {kClasses[v % 3], kClasses[3]}});
    rows.push_back({"damage", {Number(10 + v % 6), Number(30 + v % 10)}});
    rows.push_back({"updateTime", {"0.5"}});
    rows.push_back({"removeOnExplode", {Number(v % 2)}});
    rows.push_back({"fxExplode", {"data\\fx\\mine_explode.fxlight", Number(v % 3)}});
    rows.push_back({"fxDamage", {"data\\fx\\mine_damage.fxlight"}});
    rows.push_back({"damageFactor", {v % 2 ? "1.5" : "1"}});
    if (!missileFile.empty()) rows.push_back({"missile", {missileFile, bone}});
    return rows;
}

std::vector<DefinitionRow> StandardMissileRows(int variant)
{
    const int v = variant < 0 ? -variant : variant;
    std::vector<DefinitionRow> rows;
    // Both numbers move together, 40 apart: variant 7 gives 100 and 140.
    rows.push_back({"speed", {Number(80 + v % 5 * 10), Number(120 + v % 5 * 10)}});
    rows.push_back({"lifeTime", {Number(3 + v % 3)}});
    rows.push_back({"skew", {"1", "30"}});
    rows.push_back({"maxDamageCount", {Number(1 + v % 2)}});
    rows.push_back({"fxFire", {"data\\fx\\mine_fire.fxlight"}});
    return rows;
}

bool WriteTrapDefinition(const ActorDefinition& definition, const std::string& root, std::string* error)
{
    return WriteActorDefinition(definition, root, error);
}
