// The developer cheat commands: four program-wide switches the actor, hero and item code read,
// and bringing the hero back to life. The hero is the actor the active location's camera
// follows; every switch but "ai off" acts on the hero only.
#pragma once

struct CheatSwitches {
    bool aiOff = false;       // no actor AI acts on its own
    bool immortal = false;    // the hero's hit points do not fall; its stamina stays above a tenth
    bool superItems = false;  // the hero meets every requirement, spends no energy, nothing wears
    bool superDamage = false; // the hero's blows do a hundred times the damage
};

// All off at start.
extern CheatSwitches cheatSwitches;

// Runs a command, compared as a whole text ignoring case: "ai on", "ai off", "mortal",
// "immortal", "super items", "normal items", "super damage", "normal damage", "resurrect" (the
// hero of the active location comes back with full hit points, energy and stamina) and "off" (all
// four switches cleared). A null or empty text, or one that is no command, does nothing; false
// then.
bool RunCheatCommand(const char* command);

// A switch by the name the actor code asks for: "ai off", "immortal", "super items",
// "super damage"; false for another name.
bool CheatSwitchOn(const char* name);
