// The argument reader of native script functions: names its function once per body, counts the
// arguments the script gave, and raises the engine's argument error for a missing or wrong one.
// Every script function reads its arguments this one way:
//
//     int DrawTriangle(lua_State* L)
//     {
//         const ScriptArgs args(L, "DrawTriangle");  // first, before anything is pushed
//         const Vector3d a = args.Vector(1);
//         const float width = args.Float(2);
//         const char* style = args.OptString(3, "line");
//         if (width < 0) args.Error(2, "negative width");
//         ...
//         return 1;  // the number of results pushed
//     }
//
// Helpers that read arguments for several functions (objects, positions, bitmaps ...) take the
// reader, never the name again. Every check raises the one argument error of the engine:
//   bad argument #2 to "DrawTriangle"
//   file <script file>, line <current line>
// with " (reason)" after the function name when a reason is given. The file and line are those of
// the script code that called, also when pcall or `call` called the function for it. The error is a ScriptRaise
// exception, so the reader must run inside a native function called through the host's wrapper
// (RegisterScriptFunction does that).
// Argument indices are 1-based; an index past the arguments the script gave is missing even when
// the function has pushed values since.
//
// A group of script functions lives in one file per subsystem: a table of {name, function}
// entries and one Register...ScriptFunctions(L) that registers the table (see
// script_api/ScriptApiGroups.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/Matrix.h"

struct lua_State;

class ScriptArgs {
public:
    ScriptArgs(lua_State* L, const char* function);

    lua_State* State() const { return L_; }
    const char* Function() const { return function_; }
    // The number of arguments the script gave.
    int Count() const { return count_; }
    // True when the argument was given and is not nil (a script's truth).
    bool Has(int index) const;
    // True when the argument was given and is of that kind, for functions that take one of
    // several kinds (a number is also a string, a numeric string also a number).
    bool IsNumber(int index) const;
    bool IsString(int index) const;
    bool IsTable(int index) const;
    bool IsUserdata(int index, int tag) const;
    // The script type of the argument as it stands (LUA_TNUMBER ...; LUA_TNONE when not given),
    // for functions that tell a number from a numeric string.
    int Type(int index) const;

    // A number, or a string that reads as one.
    double Number(int index) const;
    float Float(int index) const { return static_cast<float>(Number(index)); }
    // A number truncated to 32 bits (NaN gives 0; out-of-range values saturate).
    std::int32_t Int(int index) const;
    // A string, or a number converted to one. The text belongs to the script state and stays
    // valid while the argument is on the stack.
    const char* String(int index) const;
    // The same with its length in bytes (the text may hold zero bytes).
    const char* String(int index, std::size_t& length) const;
    // The same with the reason the error gives for a missing or wrong one.
    const char* String(int index, const char* reason) const;
    // A table (returns nothing: the function reads it at index).
    void Table(int index) const;
    // A vector: a table with x, y and z, or three numbers from index on.
    Vector3d Vector(int index) const;
    // A vector that must be given as a table.
    Vector3d TableVector(int index) const;
    // The pointer of a host userdata of that tag; may be null when the userdata holds null.
    void* Userdata(int index, int tag) const;
    // A pointer-sized value (a colour and the like) held by a host userdata of that tag.
    std::uintptr_t UserValue(int index, int tag) const;
    // The pointer of a host userdata of that tag that must hold an object: null raises the
    // error too.
    template <class T>
    T* Pointer(int index, int tag) const
    {
        void* p = Userdata(index, tag);
        if (!p) Error(index);
        return static_cast<T*>(p);
    }

    // The same for optional arguments: missing or nil gives the fallback; anything else must be
    // of the kind asked for.
    double OptNumber(int index, double fallback) const;
    float OptFloat(int index, float fallback) const;
    std::int32_t OptInt(int index, std::int32_t fallback) const;
    const char* OptString(int index, const char* fallback) const;

    // Raises the argument error for argument index with a reason (may be null).
    [[noreturn]] void Error(int index, const char* reason = nullptr) const;

private:
    // The argument must have been given (index within the count) and pass test, else Error.
    void Require(int index, bool ok) const;

    lua_State* L_;
    const char* function_;
    int count_;
};
