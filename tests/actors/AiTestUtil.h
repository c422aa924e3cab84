// Shared fixture of the AI and hologram tests: the actor location fixture with a game flow whose
// "ai off" switch the test sets, AI definitions written from
// keyword rows and actors spawned from a definition with a standard weapon (and an AI when rows
// are given), linked into the location's sectors as its update would link them.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include "ActorTestFixture.h"

#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/ActorAi.h"
#include "actors/ActorsSubsystem.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/script/MethodRegistry.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"
#include "tools/actors/AiGenerator.h"

namespace aitest {

// The object the script function `go` calls its methods on.
inline Object* methodTarget = nullptr;

inline int GoOnTarget(lua_State* L)
{
    const ScriptArgs args(L, "go");
    if (args.Type(1) != LUA_TSTRING) args.Error(1);
    ScriptMethod* m = methodTarget ? methodTarget->FindScriptMethod(lua_tostring(L, 1)) : nullptr;
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 1));
    return CallScriptMethod(L, methodTarget, m, 2);
}

inline constexpr const char* kAiFile = "data\\ai\\test.ai";

class AiSwitches : public GameFlowPort {
public:
    bool CheatOn(const char* name) override { return aiOff && std::string(name) == "ai off"; }
    bool aiOff = false;
};

class AiLocationFixture : public actortest::ActorLocationFixture {
protected:
    AiLocationFixture() { flowPort = &flow; }
    void SetUp() override
    {
        ActorLocationFixture::SetUp();
        if (HasFatalFailure()) return;
        SetAiWalkingEnabled(true);
        // The weapon every spawned actor draws: an order to attack needs one.
        testutil::WriteFile(game->dir.path() / "data/items/fist.weapon",
                            std::string("(model \"") + actortest::kActorModel +
                                "\")\n(codeName fist)\n(itemType WEAPON_HIT)\n(attackRange 30)\n(attackRangeMax 40)\n"
                                "(bestAttackDist 20)\n(damageMin 10)\n(damageMax 10)\n");
    }
    void TearDown() override
    {
        methodTarget = nullptr;
        if (methodsRegistered) scriptMethods.Clear();
        ActorLocationFixture::TearDown();
    }

    void WriteAi(const std::vector<DefinitionRow>& rows)
    {
        std::string error;
        ASSERT_TRUE(WriteAiDefinition(kAiFile, rows, game->dir.str(), &error)) << error;
    }
    // An actor (of the class T) of the location; with AI rows it gets that AI through its "ai"
    // keyword.
    template <class T = Actor>
    T& Spawn(const Vector3& at, const std::vector<DefinitionRow>* aiRows = nullptr, const char* type = "actor")
    {
        std::vector<std::string> rows = {"(walkSpeed 80)", "(standardWeapon \"data\\items\\fist.weapon\")"};
        if (aiRows) {
            WriteAi(*aiRows);
            rows.push_back(std::string("(ai \"") + kAiFile + "\")");
        }
        const std::string path = std::string("data\\actors\\") + type + std::to_string(++spawned) + ".actor";
        game->WriteActor(path, rows);
        T& actor = AddLoaded<T>(path, at);
        actor.LinkToSectors(); // as the location's update does
        return actor;
    }

    // Registers the script methods of every class and `go`, which calls them on `target`.
    void UseScriptMethods(Object* target)
    {
        if (!methodsRegistered) {
            Object::InstallScriptMethods();
            scriptMethods.RegisterAll();
            RegisterScriptFunction(L, "go", GoOnTarget);
            methodsRegistered = true;
        }
        methodTarget = target;
    }
    // The value of a script expression as text ("nil" for nil, "error" when it fails).
    std::string Eval(const std::string& expression)
    {
        if (Run("result = " + expression) != 0) return "error";
        lua_getglobal(L, "result");
        std::string s = "nil";
        if (lua_isnumber(L, -1))
            s = std::to_string(lua_tonumber(L, -1));
        else if (lua_isstring(L, -1))
            s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }

    bool methodsRegistered = false;
    AiSwitches flow;
    int spawned = 0;
};

} // namespace aitest
