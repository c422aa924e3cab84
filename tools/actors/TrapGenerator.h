// Generated chests, mines and the missiles mines launch: definition files' text from keyword rows,
// the standard rows of each, and the small model they are tested with (a two-bone chain with
// "idle", "hit", "die", "attack" and, when asked, "attack_fast"), for the tests, the fuzz seeds
// and the demo data. The text is written from the rows alone (not through the engine's reader),
// so a reader test compares two independent implementations.
#pragma once

#include <string>
#include <vector>

#include "tools/actors/ActorGenerator.h" // ActorDefinition: a path, a model path and rows

// The trap model: bones "<name>_0" (20 units) and "<name>_1" (10 units) standing up the y axis;
// every animation lasts `seconds`. Boxes given replace the two: a shape of its own from the ground
// up (a chest's box and lid, a mine's plate and trigger), each box a bone of the chain.
GeneratedModel TrapModel(const std::string& name, bool withAttackFast, float seconds,
                         std::vector<GeneratedBox> boxes = {});

// The standard rows; the variant (any number) varies the values. A chest holds the item file
// given (none when empty); a mine names the missile file and the bone it is launched from (no
// missile when the file is empty) and detects and hurts the class names given.
std::vector<DefinitionRow> StandardChestRows(int variant, const std::string& itemFile);
std::vector<DefinitionRow> StandardMineRows(int variant, const std::string& missileFile, const std::string& bone);
std::vector<DefinitionRow> StandardMissileRows(int variant);

// Writes a chest, mine or missile definition below root ("model" first when given, then the
// rows). False with the reason when the path is refused (absolute, a drive, "..") or the file
// cannot be written.
bool WriteTrapDefinition(const ActorDefinition& definition, const std::string& root, std::string* error);
