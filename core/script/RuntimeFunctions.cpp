// The runtime script functions of the engine core.
#include "core/script/RuntimeFunctions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/Keyboard.h"
#include "core/base/MessageBox.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "core/base/Time.h"
#include "core/script/EnginePort.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "core/script/Tasks.h"

bool cutsceneFlag = false;
bool choiceFlag = false;

namespace {

// Lua counts the number 0 as true, so false has to be pushed as nil. Either way exactly one value
// is pushed, which is why callers return 1.
void PushTruth(lua_State* L, bool value)
{
    if (value)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
}

// The key name argument of KbdIs and KbdStruck as a key code.
int CheckKeyArgument(const ScriptArgs& args)
{
    const int code = ScriptKeyCode(args.String(1));
    if (code < 0) args.Error(1, "invalid key name");
    return code;
}

std::uint32_t CheckButtonArgument(const ScriptArgs& args)
{
    // Mask 0 is valid ("anybutton"), so only a negative result means an unknown name.
    const int mask = ScriptButtonMask(args.String(1));
    if (mask < 0) args.Error(1, "invalid button name");
    return static_cast<std::uint32_t>(mask);
}

// Reads one vector component: a number or a numeric string; false otherwise.
bool ReadComponent(lua_State* L, int index, double& out)
{
    if (!lua_isnumber(L, index)) return false;
    out = lua_tonumber(L, index);
    return true;
}

// The text of a profile name for messages.
void NameText(lua_State* L, int index, char* out, std::size_t capacity)
{
    // Numbers are formatted here because lua_tostring would turn the number on the stack into a
    // string in place.
    if (lua_type(L, index) == LUA_TNUMBER)
        std::snprintf(out, capacity, "%.14g", lua_tonumber(L, index));
    else if (lua_type(L, index) == LUA_TSTRING)
        std::snprintf(out, capacity, "%s", lua_tostring(L, index));
    else
        std::snprintf(out, capacity, "(%s)", lua_typename(L, lua_type(L, index)));
}

// Checks the name argument of ProfEnter/ProfLeave and pushes the `_profile` table.
// Returns the stack index of the table.
int PushProfileTable(const ScriptArgs& args)
{
    // IsString also accepts numbers, and the value is not converted, so 1 and "1" name two
    // different profiles.
    if (!args.IsString(1)) args.Error(1, "name expected");
    lua_State* L = args.State();
    // Dropping everything above the name puts the table at index 2 and keeps the name at index 1,
    // where the profile functions and their error messages read it.
    lua_settop(L, 1);
    lua_pushliteral(L, "_profile");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, 2)) ScriptRaiseError(L, "%s: the global _profile is not a table", args.Function());
    return 2;
}

// Reads a number field of the entry table at index (raw); a missing or wrong field is a script
// error naming the field.
double EntryNumber(lua_State* L, int entry, const char* field, const char* function)
{
    // Here and in SetEntryNumber, entry must be an absolute index, because pushing the key would
    // shift a negative one. Both leave the stack height as they found it.
    lua_pushstring(L, field);
    lua_rawget(L, entry);
    if (lua_type(L, -1) != LUA_TNUMBER) {
        char name[256];
        NameText(L, 1, name, sizeof name);
        ScriptRaiseError(L, "%s: _profile[\"%s\"].%s is not a number", function, name, field);
    }
    double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

void SetEntryNumber(lua_State* L, int entry, const char* field, double value)
{
    lua_pushstring(L, field);
    lua_pushnumber(L, value);
    lua_rawset(L, entry);
}

} // namespace

int ScriptKeyCode(const char* name)
{
    if (!name || !name[0]) return -1;
    if (!name[1]) {
        static const char kPunctuation[] = " ',-./;=[\\]`";
        // "," returns 44, its character code. A single character outside the list goes on to the
        // keyboard's own names.
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::strchr(kPunctuation, c)) return c;
    }
    int code = Keyboard::KeyCode(name);
    return code == Keyboard::kNoKey ? -1 : code;
}

std::int32_t ScriptNumberToInt(double number)
{
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast. 3.9 gives 3, -3.9 gives -3 and 1e10 gives 2147483647.
    if (std::isnan(number)) return 0;
    if (number >= 2147483647.0) return 2147483647;
    if (number <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(number);
}

int ScriptButtonMask(const char* name)
{
    static const struct {
        const char* name;
        int mask;
    } buttons[] = {
        {"anybutton", 0}, {"lbutton", 1}, {"rbutton", 2}, {"mbutton", 4}, {"wheelup", 8}, {"wheeldown", 16},
    };
    if (!name) return -1;
    for (const auto& b : buttons)
        if (std::strcmp(b.name, name) == 0) return b.mask;
    return -1;
}

bool GetScriptVector(lua_State* L, Vector3d& out, int index, int argCount)
{
    out = Vector3d();
    // A relative index is made absolute because the pushes below would shift it: with 4 values on
    // the stack, -1 becomes 4. Pseudo-indices, at or below LUA_REGISTRYINDEX, are left alone.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    if (lua_istable(L, index)) {
        int top = lua_gettop(L);
        // Read raw: a tag method of the table is script code that would run while the native
        // function that reads its arguments may hold what the script frees.
        for (const char* key : {"x", "y", "z"}) {
            lua_pushstring(L, key);
            lua_rawget(L, index);
        }
        // Components go into a local first, so a failure at y or z leaves out at (0, 0, 0) instead
        // of half filled.
        Vector3d v;
        bool ok = ReadComponent(L, top + 1, v.x) && ReadComponent(L, top + 2, v.y) && ReadComponent(L, top + 3, v.z);
        lua_settop(L, top);
        if (ok) out = v;
        return ok;
    }
    // For index 2 the numbers sit at 2, 3 and 4, so argCount must be at least 4. This keeps values
    // pushed after the arguments from being read as components.
    if (argCount < index + 2) return false;
    Vector3d v;
    if (!ReadComponent(L, index, v.x) || !ReadComponent(L, index + 1, v.y) || !ReadComponent(L, index + 2, v.z))
        return false;
    out = v;
    return true;
}

void PushScriptVector(lua_State* L, const Vector3d& v)
{
    // The pushed value sits above the table, hence -2, and lua_setfield pops it again. Unlike the
    // raw reads of GetScriptVector, lua_setfield can run a __newindex metamethod.
    lua_pushnumber(L, v.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, v.y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, v.z);
    lua_setfield(L, -2, "z");
}

// ==================================================================== script functions

namespace runtimefn {

int MsgBox(lua_State* L)
{
    if (ports::Engine().IsFullScreen()) return 0;
    std::string text = ScriptJoinArguments(L, 2047);
    int answer = ports::Engine().MessageBox(ports::Engine().MainWindow(), text.c_str(), "LUA Message",
                                            platform::kMbOkCancel | platform::kMbTaskModal);
    // Cancel requests a quit, but the function carries on and still returns the answer to the
    // script.
    if (answer == platform::kIdCancel) RequestQuit();
    // The script waited while the box was open, so input state and frame timing from before it are
    // discarded.
    keyboard.Reset();
    mouse.Reset();
    ports::Engine().ResetFrameTimer();
    lua_pushnumber(L, answer);
    return 1;
}

int ResetTimer(lua_State*)
{
    keyboard.Reset();
    mouse.Reset();
    ports::Engine().ResetFrameTimer();
    return 0;
}

int Exit(lua_State*)
{
    RequestQuit();
    return 0;
}

int KbdIs(lua_State* L)
{
    int code = CheckKeyArgument(ScriptArgs(L, "KbdIs"));
    PushTruth(L, keyboard.IsDown(code));
    return 1;
}

int KbdStruck(lua_State* L)
{
    int code = CheckKeyArgument(ScriptArgs(L, "KbdStruck"));
    PushTruth(L, keyboard.WasPressed(code));
    return 1;
}

int KbdGetStruck(lua_State* L)
{
    const ScriptArgs args(L, "KbdGetStruck");
    // Only a numeric 0 (or "0") makes this false; no argument, nil or any other value keeps it
    // true.
    const bool highest = !(args.IsNumber(1) && args.Number(1) == 0);
    int code = keyboard.FirstPressed(highest);
    if (code == 0) return 0;
    lua_pushstring(L, Keyboard::KeyName(code));
    return 1;
}

int KbdReset(lua_State*)
{
    keyboard.Reset();
    return 0;
}

int KbdUseMB(lua_State* L)
{
    const ScriptArgs args(L, "KbdUseMB");
    // Without a numeric argument the mode stays as it is and the call only reports it.
    if (args.IsNumber(1)) keyboard.SetMultibyte(args.Number(1) != 0);
    PushTruth(L, keyboard.Multibyte());
    return 1;
}

int MouseIs(lua_State* L)
{
    PushTruth(L, mouse.IsDown(CheckButtonArgument(ScriptArgs(L, "MouseIs"))));
    return 1;
}

int MouseStruck(lua_State* L)
{
    PushTruth(L, mouse.WasPressed(CheckButtonArgument(ScriptArgs(L, "MouseStruck"))));
    return 1;
}

int MouseDblClk(lua_State* L)
{
    PushTruth(L, mouse.WasDoubleClicked(CheckButtonArgument(ScriptArgs(L, "MouseDblClk"))));
    return 1;
}

int MouseGetXY(lua_State* L)
{
    lua_pushnumber(L, mouse.X());
    lua_pushnumber(L, mouse.Y());
    return 2;
}

int MouseSetXY(lua_State* L)
{
    const ScriptArgs args(L, "MouseSetXY");
    // Both coordinates are read before the move, so a wrong second argument raises its error with
    // the mouse still in place.
    const int x = args.Int(1);
    const int y = args.Int(2);
    mouse.SetPosition(x, y, ports::Engine().MainWindow());
    return 0;
}

int MouseReset(lua_State*)
{
    mouse.Reset();
    return 0;
}

int ProfEnter(lua_State* L)
{
    int profile = PushProfileTable(ScriptArgs(L, "ProfEnter"));
    lua_pushvalue(L, 1);
    lua_rawget(L, profile);
    // The first use of a name stores a zeroed entry in _profile. The entry stays on top of the
    // stack, just as when it already existed.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        SetEntryNumber(L, lua_gettop(L), "count", 0);
        SetEntryNumber(L, lua_gettop(L), "ttime", 0);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, -2);
        lua_rawset(L, profile);
    } else if (!lua_istable(L, -1)) {
        char name[256];
        NameText(L, 1, name, sizeof name);
        ScriptRaiseError(L, "ProfEnter: _profile[\"%s\"] is not a table", name);
    }
    // The clock is read last, so the lookup above is not counted. Entering again before leaving
    // overwrites the start time.
    SetEntryNumber(L, lua_gettop(L), "_time", ports::Engine().Clock());
    return 0;
}

int ProfLeave(lua_State* L)
{
    // The clock is read before any table work, so the cost of this function is not charged to the
    // profile.
    double now = ports::Engine().Clock();
    int profile = PushProfileTable(ScriptArgs(L, "ProfLeave"));
    SetEntryNumber(L, profile, "_time", now);
    lua_pushvalue(L, 1);
    lua_rawget(L, profile);
    // A name without an entry is ignored, with no error.
    if (lua_isnil(L, -1)) return 0;
    if (!lua_istable(L, -1)) {
        char name[256];
        NameText(L, 1, name, sizeof name);
        ScriptRaiseError(L, "ProfLeave: _profile[\"%s\"] is not a table", name);
    }
    int entry = lua_gettop(L);
    // The three fields are read before the totals are written, so a wrong field raises its error
    // with the totals unchanged. Entered at 10.0 and left at 10.5, a profile with count 3 and
    // ttime 2.0 ends with 4 and 2.5.
    double count = EntryNumber(L, entry, "count", "ProfLeave");
    double total = EntryNumber(L, entry, "ttime", "ProfLeave");
    double started = EntryNumber(L, entry, "_time", "ProfLeave");
    SetEntryNumber(L, entry, "count", count + 1);
    SetEntryNumber(L, entry, "ttime", total + (now - started));
    return 0;
}

int Cutscene(lua_State* L)
{
    // Any number or numeric string sets the flag; anything else clears it.
    cutsceneFlag = ScriptArgs(L, "Cutscene").IsNumber(1);
    return 0;
}

int Choice(lua_State* L)
{
    // Only the kind of the argument counts, not its value: Choice(0) sets the flag and Choice()
    // clears it.
    choiceFlag = ScriptArgs(L, "Choice").IsNumber(1);
    return 0;
}

} // namespace runtimefn

void RegisterRuntimeFunctions(lua_State* L)
{
    static const struct {
        const char* name;
        ScriptFunction fn;
    } functions[] = {
        {"CreateTask", taskfn::CreateTask},
        {"RemoveTask", taskfn::RemoveTask},
        {"RemoveAllTasks", taskfn::RemoveAllTasks},
        {"RestoreTask", taskfn::RestoreTask},
        {"BeginTask", taskfn::BeginTask},
        {"EndTask", taskfn::RemoveTask},
        {"FindTask", taskfn::FindTask},
        {"GetNumTasks", taskfn::GetNumTasks},
        {"GetTaskName", taskfn::GetTaskName},
        {"EnableTasks", taskfn::EnableTasks},
        {"MsgBox", runtimefn::MsgBox},
        {"ResetTimer", runtimefn::ResetTimer},
        {"Exit", runtimefn::Exit},
        {"KbdIs", runtimefn::KbdIs},
        {"KbdStruck", runtimefn::KbdStruck},
        {"KbdGetStruck", runtimefn::KbdGetStruck},
        {"KbdReset", runtimefn::KbdReset},
        {"KbdUseMB", runtimefn::KbdUseMB},
        {"MouseIs", runtimefn::MouseIs},
        {"MouseStruck", runtimefn::MouseStruck},
        {"MouseDblClk", runtimefn::MouseDblClk},
        {"MouseGetXY", runtimefn::MouseGetXY},
        {"MouseSetXY", runtimefn::MouseSetXY},
        {"MouseReset", runtimefn::MouseReset},
        {"ProfEnter", runtimefn::ProfEnter},
        {"ProfLeave", runtimefn::ProfLeave},
    };
    // Functions that read through ScriptArgs throw ScriptRaise on a bad argument, so they need the
    // wrapper that RegisterScriptFunction puts around them.
    for (const auto& f : functions) RegisterScriptFunction(L, f.name, f.fn);
    lua_register(L, "NextTask", taskfn::NextTask); // raises its own errors: see there
}

void RegisterCutsceneFunctions(lua_State* L)
{
    RegisterScriptFunction(L, "Cutscene", runtimefn::Cutscene);
    RegisterScriptFunction(L, "Choice", runtimefn::Choice);
}
