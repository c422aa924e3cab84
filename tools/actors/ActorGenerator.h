// Generated actors: an actor definition file's text from keyword rows, the standard rows of an
// actor, and the small skeletal model actors are tested with (a two-bone chain with "idle",
// "walk", "run", "bore" and "attack" animations; footsteps in "walk" and "run", an attack event
// in "attack"), for the tests, the fuzz seeds and the demo data. The text is written from the rows
// alone (not through the engine's reader), so a reader test compares two independent
// implementations.
#pragma once

#include <string>
#include <vector>

#include "tools/models/ModelGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h" // DefinitionRow, GenerateDefinitionText

struct ActorDefinition {
    std::string path;      // data path of the definition file ("data\actors\guard.actor")
    std::string modelPath; // the model description it names first; empty: no model
    std::vector<DefinitionRow> rows;
};

// The actor model: bones "<name>_0" and "<name>_1", lengths scaled by size (1: 40 and 30 units);
// without bore the "bore" animation is left out.
GeneratedModel ActorModel(const std::string& name, float size, bool withBore);

// The actor model with the reactions of a fight added: "hit", "guard" and "die" (0.5 s each).
GeneratedModel FighterModel(const std::string& name, float size);

// A figure of boxes stacked from the feet up (legs, body, head, a hat...), each box one bone, its
// lengths and widths scaled by size; at least two boxes. It moves as a figure: it breathes when
// idle, sways as it walks, looks about when bored and leans back to strike in "attack" (the
// attack event at the blow). A fighter also staggers in "hit", braces in "guard" and in "die"
// falls flat over 0.8 seconds, its last key lying on the ground.
GeneratedModel FigureModel(const std::string& name, float size, const std::vector<GeneratedBox>& body, bool fighter);
// Adds a raw event list ("(sound 0 \"x.wav\")") to the model's animation of that name; false when
// the model has no such animation.
bool AddAnimationEvent(GeneratedModel& model, const std::string& animation, const std::string& event);

// The rows every fighter of a fight needs: its standard weapon, its AI file (empty: none) and its
// walk speed.
std::vector<DefinitionRow> FighterRows(const std::string& weaponPath, const std::string& aiPath, float walkSpeed);
// The hero's own rows: the endurance points and the free points.
std::vector<DefinitionRow> HeroRows(int endurance, int freePoints);
// An enemy's own rows: life, armour, the factors of the game's level scaling (fight, hit points,
// damage; made once a game), the item it leaves when it dies and its death hook (either empty:
// none).
std::vector<DefinitionRow> EnemyRows(float hp, int armour, float fightFactor, const std::string& itemOnDie,
                                     const std::string& onDie, float hpFactor = 1.0f, float damageFactor = 1.0f);

// The standard rows of an actor; the variant (any number) varies the speeds, energy, damage,
// armour, fight skill, resistances and points.
std::vector<DefinitionRow> StandardActorRows(int variant);

// Writes the definition below root ("model" first, then the rows). False with the reason when
// the path is refused (absolute, a drive, "..") or the file cannot be written.
bool WriteActorDefinition(const ActorDefinition& definition, const std::string& root, std::string* error);
