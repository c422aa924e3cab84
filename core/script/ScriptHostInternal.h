// Private to the script host's own sources: the state they share (the definitions, the fatal
// exception waiting to be rethrown, the closing flag) and the functions one of them defines and
// another installs or calls. Nothing outside core/script includes it.
#pragma once

#include <cstddef>
#include <exception>

#include "core/script/ScriptHost.h"
#include "core/script/ScriptLoader.h"

namespace hostdetail {

inline constexpr const char* kDefaultErrorMessageKey = "kesh.errormessage"; // the built-in _ERRORMESSAGE
inline constexpr const char* kOutOfMemoryText = "Not enough memory!";

// ScriptHost.cpp
extern ScriptMacro* macros;
extern std::exception_ptr pending;
extern bool closing; // CloseScripting is under way
void RecordOutOfMemory() noexcept;
void CopyText(char* out, std::size_t capacity, const char* text);
// The wrapper every native function is called through (upvalue 1 the function, upvalue 2 true to
// keep boolean arguments).
int NativeTrampoline(lua_State* L);

// ScriptHostErrors.cpp
int MessageHandler(lua_State* L);
void AlertLoadError(const char* message);
int DefaultErrorMessage(lua_State* L);

// ScriptHostLibrary.cpp
int SafePcall(lua_State* L);
int SafeXpcall(lua_State* L);
int SafeResume(lua_State* L);
int TaskAwareYield(lua_State* L);
int SafeLoadstring(lua_State* L);
int SafeLoad(lua_State* L);
void RegisterBaseReplacements(lua_State* L);

} // namespace hostdetail
