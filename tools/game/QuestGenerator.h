// Generated quest and dialog definitions with their text files, for the tests, the fuzz seeds and
// the demo. A definition's text is written from its rows alone (not through the engine's reader),
// so a reader test compares two independent implementations.
//
// Text files: paragraphs joined by "|" (the memo's paragraph break), optionally with the UTF-8
// byte-order mark in front; a text's voice is a short ".wav" beside it (same name, extension
// "wav"), a valid 8-bit mono PCM wave of silence.
#pragma once

#include <string>
#include <vector>

#include "tools/terrain_effects/TerrainEffectGenerator.h" // DefinitionRow, GenerateDefinitionText

// The rows of a quest given by giver "from" that becomes active at whereActive (empty: anywhere)
// with its three texts (taskTxt, gloryTxt, failTxt: "<stem>_task.txt", "_glory.txt",
// "_fail.txt"), a KILL task on the named enemy, a KILL_ANY fail condition on the class NPC, the
// glory hook onGlory and a reward item of the type WEAPON. The variant varies the letter case of
// the kind and class words, the task mix (BRING, KILL_ALL) and the reward's values.
std::vector<DefinitionRow> StandardQuestRows(int variant, const std::string& stem, const std::string& from,
                                             const std::string& whereActive, const std::string& target);
// The rows of a dialog of speaker "from" active at whereActive (empty: active from the start),
// with the text "<stem>.txt"; the variant varies whereDeactive, whereDo, the tied quest and the
// reward.
std::vector<DefinitionRow> StandardDialogRows(int variant, const std::string& stem, const std::string& from,
                                              const std::string& whereActive);

// A definition file's text from its rows.
std::string GenerateQuestText(const std::vector<DefinitionRow>& rows);

// A text file's content: the paragraphs joined by "|", with the byte-order mark when bom is set.
std::string GenerateTalkText(const std::vector<std::string>& paragraphs, bool bom);
// A valid PCM wave file of silence, samples long (8 bits, mono, 11025 Hz).
std::string GenerateVoiceWave(int samples);

// Writes a definition file (rows) at the data path below root. False with the reason when the
// path is refused (absolute, a drive, "..") or the file cannot be written.
bool WriteQuestFile(const std::vector<DefinitionRow>& rows, const std::string& path, const std::string& root,
                    std::string* error);
// Writes a text file at the data path below root and, with voice, its ".wav" beside it.
bool WriteTalkText(const std::vector<std::string>& paragraphs, bool bom, bool voice, const std::string& path,
                   const std::string& root, std::string* error);
