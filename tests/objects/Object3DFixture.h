// A generated location with Object3Ds made from a generated two-bone model ("arm_0", "arm_1"),
// model layers in the layer library, the test effect kind ("fxtest"), the method tables of the
// game-object classes and a script function go(id, method, ...) that reaches a registered object
// of the location by id, the way the game's own `go` does. Everything is written into the script
// fixture's game directory.
//
// Layer files written (name, level, fade in, fade out, flags): "glow" 5 0 0, "aura" 3 0 0,
// "shine" 5 1 0.5, "mark" 0 0 0 REMOVE_ON_DIE, "forced" 1 1 0 FORCE_ALPHA with model alpha 0.5.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "LocationTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ObjectsPort.h"
#include "core/script/MethodRegistry.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "fx/EffectsSubsystem.h"
#include "fx/FxList.h"
#include "location/Location.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "scene/ModelLayer.h"
#include "tests/SkeletalTestUtil.h"
#include "tests/TestUtil.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/fx/FxTestUtil.h"
#include "tools/models/ModelGenerator.h"

namespace o3dtest {

inline constexpr const char* kArm = "data\\objects\\arm.Object3D";

inline ObjectRegistry*& GoRegistry()
{
    static ObjectRegistry* registry = nullptr;
    return registry;
}

// go(id, method, ...): the method of the registered object of that id.
inline int GoById(lua_State* L)
{
    const ScriptArgs args(L, "go");
    const auto id = static_cast<std::int32_t>(args.Float(1));
    Object* object = GoRegistry() ? GoRegistry()->Find(id, true, 0) : nullptr;
    if (!object) ScriptRaiseError(L, "no object %d", static_cast<int>(id));
    if (args.Type(2) != LUA_TSTRING) args.Error(2);
    ScriptMethod* m = object->FindScriptMethod(lua_tostring(L, 2));
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 2));
    return CallScriptMethod(L, object, m, 3);
}

class Object3DFixture : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        ports::SetObjectsPort(&subsystem);
        ports::SetEffectsPort(&EffectsSubsystem());
        Object::InstallScriptMethods();
        scriptMethods.RegisterAll();
        RegisterScriptFunction(L, "go", GoById);
        RegisterFxKind("fxtest", &fxtest::MakeTestFx);
        savedMask = effectsDetailMask;
        effectsDetailMask = 31;

        std::string error;
        ASSERT_TRUE(objtest::WriteSmallLocation(&error)) << error;
        GeneratedModel m = testutil::TwoBoneModel();
        m.objectPath = kArm;
        m.standardAnim = "wave";
        m.objectKeys = ObjectKeys();
        ASSERT_TRUE(WriteGeneratedModelBinary(m, ".", "data\\models\\arm\\arm.mdf", &error)) << error;
        WriteLayer("glow", "(level 5)");
        WriteLayer("aura", "(level 3)");
        WriteLayer("shine", "(level 5) (timeStart 1) (timeStop 0.5)");
        WriteLayer("mark", "(level 0) (state REMOVE_ON_DIE)");
        WriteLayer("forced", "(level 1) (modelAlpha 0.5) (timeStart 1) (state FORCE_ALPHA)");
        testutil::WriteFile(dir / "data/fx/spark.fxtest", "(life 100)\n");
        testutil::WriteFile(dir / "data/fx/short.fxtest", "(life 0.3)\n");
        subsystem.InitModelCache();
        location = std::make_unique<Location>();
        location->Load(objtest::kSmallLocation);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        GoRegistry() = registry;
        actFrameTime = 0.1;
    }
    void TearDown() override
    {
        location.reset();
        subsystem.FreeModelCache();
        ModelLayers().Clear();
        fxCache.Clear();
        UnregisterFxKind("fxtest");
        effectsDetailMask = savedMask;
        GoRegistry() = nullptr;
        scriptMethods.Clear();
        ports::SetEffectsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ScriptFixture::TearDown();
    }
    // Further definition keys of the arm (before the model is written).
    virtual std::vector<std::string> ObjectKeys() const { return {}; }

    void WriteLayer(const std::string& name, const std::string& keys)
    {
        testutil::WriteFile(dir / ("data/layers/" + name + ".lay"), keys + "\n");
        ModelLayers().Add("data\\layers\\" + name + ".lay");
    }

    // An arm loaded from its definition, registered in the location and placed on its walk area
    // (the default point lies off the cells' edges and diagonals: one walk triangle under it).
    Object3D& AddArm(const Vector3& at = Vector3(-63.0f, 0.0f, -37.0f))
    {
        auto owned = std::make_unique<Object3D>();
        owned->SetLocation(location.get());
        owned->Load(kArm, false);
        Object3D* arm = owned.get();
        registry->Add(std::move(owned));
        arm->Place(at, false);
        return *arm;
    }

    // Runs a chunk and expects it to succeed.
    void RunOk(const std::string& code) { ASSERT_EQ(Run(code), 0) << code; }

    ObjectsSubsystem subsystem;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
    std::uint32_t savedMask = 31;
};

} // namespace o3dtest
