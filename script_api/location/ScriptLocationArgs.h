// The argument conventions the location's script functions share: they tell numbers from numeric
// strings (an optional number given as a string is not given at all), answer flags with 1 or no
// result, and read colour channels and vector tables without raising errors.
#pragma once

#include <optional>
#include <string>

#include "core/math/Matrix.h"

struct lua_State;
class ScriptArgs;

namespace location_args {

// The argument is a number / a string (not a value that Lua would convert).
bool IsNumber(const ScriptArgs& args, int i);
bool IsString(const ScriptArgs& args, int i);
// The integer at i, or fallback when it is not a number.
int IntOr(const ScriptArgs& args, int i, int fallback);

// Pushes 1 for true and nothing for false: one result or none.
int PushFlag(lua_State* L, bool flag);
// Pushes the string, or nil without one.
void PushStringOrNil(lua_State* L, const std::optional<std::string>& s);

// A vector table {x, y, z} at i, read raw (no tag method runs); false (nothing read) for
// anything else.
bool VectorTable(const ScriptArgs& args, int i, Vector3* out);

// A colour channel at i clamped to 0..255 (not a number: 0), or current when no number is given.
int Channel(const ScriptArgs& args, int i, int current);

} // namespace location_args
