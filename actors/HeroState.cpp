/*
 * Saves the hero's own values as keyed lists after the actor's, and reads them back one key at a
 * time, passing other keys to the actor's reader.
 */
#include "actors/Hero.h"

#include <string_view>

#include "core/text/Parcon.h"

void HeroState::Write(std::string& out, int indent) const
{
    ActorState::Write(out, indent);
    statefile::AppendKey(out, indent, "exp", statefile::Int(experience) + ' ' + statefile::Int(freePoints));
    if (selectedHiTech != 0) statefile::AppendKey(out, indent, "actHiTech", statefile::Base36(selectedHiTech));
    if (runningHiTechs.empty()) return;
    std::string keys;
    for (const std::int64_t key : runningHiTechs) {
        if (!keys.empty()) keys += ' ';
        keys += statefile::Base36(key);
    }
    statefile::AppendKey(out, indent, "hiTechRun", keys);
}

bool HeroState::ReadKey(ParconCursor& key)
{
    // A missing name becomes an empty view, since a string_view must not be built from null; it
    // then falls through to ActorState.
    const char* raw = key.List() ? key.List()->Name() : nullptr;
    const std::string_view name = raw ? std::string_view(raw) : std::string_view();
    if (name == "exp") {
        // Same order as Write: experience, then free points.
        experience = statefile::NextWhole(key);
        freePoints = statefile::NextWhole(key);
    } else if (name == "actHiTech") {
        selectedHiTech = statefile::NextId(key);
    } else if (name == "hiTechRun") {
        // A repeated key replaces the list instead of extending it.
        runningHiTechs.clear();
        while (key.HasNext()) runningHiTechs.push_back(statefile::NextId(key));
    } else {
        return ActorState::ReadKey(key);
    }
    return true;
}
