/*
 * Writes and reads back a mine's own two lines of saved state, handing any other key to the
 * destroyable's record.
 */
#include <string_view>

#include "actors/Mine.h"
#include "core/text/Parcon.h"

void MineState::Write(std::string& out, int indent) const
{
    using namespace statefile;
    ToDestroyState::Write(out, indent);
    AppendKey(out, indent, "dam", Float(damageMin, 1) + " " + Float(damageMax, 1));
    AppendKey(out, indent, "chargeVis", chargeShown ? "1" : "0");
}

bool MineState::ReadKey(ParconCursor& key)
{
    const char* name = key.List() ? key.List()->Name() : nullptr;
    // A null name becomes an empty view, which matches neither key; building the view from null
    // would be undefined.
    const std::string_view keyName = name ? name : "";
    if (keyName == "dam") {
        damageMin = key.NextFloat();
        damageMax = key.NextFloat();
        return true;
    }
    if (keyName == "chargeVis") {
        chargeShown = key.NextInt() != 0;
        return true;
    }
    return ToDestroyState::ReadKey(key);
}
