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

// The standard rows of an actor; the variant (any number) varies the speeds, energy, damage,
// armour, fight skill, resistances and points.
std::vector<DefinitionRow> StandardActorRows(int variant);

// Writes the definition below root ("model" first, then the rows). False with the reason when
// the path is refused (absolute, a drive, "..") or the file cannot be written.
bool WriteActorDefinition(const ActorDefinition& definition, const std::string& root, std::string* error);
