// The fixture of the task, loader and 4.0 library tests: the shared script fixture, with
// booleans read back as "true"/"false".
#pragma once

#include "HostTestUtil.h"

namespace g2test {

using scripttest::Console;
using scripttest::ConsoleRecord;

class HostFixture : public scripttest::ScriptFixture {
protected:
    // A global as text: "<nil>" for nil, "true"/"false" for booleans.
    std::string String(const char* global)
    {
        lua_getglobal(L, global);
        std::string v;
        if (lua_isboolean(L, -1)) {
            v = lua_toboolean(L, -1) ? "true" : "false";
        } else {
            const char* s = lua_tostring(L, -1);
            v = s ? s : "<nil>";
        }
        lua_pop(L, 1);
        return v;
    }
};

} // namespace g2test
