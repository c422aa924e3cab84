// A small effect kind for the tests of the effect base ("fxtest", and "fxtestEx" beside it to
// show that extensions match whole), and a fixture that registers it and runs each test in a
// directory of its own where the effect files are written.
//
// An "fxtest" file is a Parcon file of keyword lists:
//   (life 0.5)       seconds it runs (1 by default)
//   (hidden)         its visibility test fails
//   (sub "x.fxtest") a reference on another effect file (an FxRef with height 0)
// The kind counts its loads and destructions, so the tests see when a file is parsed and when an
// effect is deleted.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "fx/Fx.h"
#include "fx/FxCache.h"
#include "fx/FxFactory.h"
#include "fx/FxRef.h"
#include "scene/AnimSounds.h"

namespace fxtest {

struct Counters {
    int loads = 0;
    int destroyed = 0;
    int updates = 0;
};

inline Counters& Count()
{
    static Counters counters;
    return counters;
}

class TestFx : public Fx {
public:
    ~TestFx() override { ++Count().destroyed; }

    std::unique_ptr<WorldObject> Clone() const override
    {
        auto copy = std::make_unique<TestFx>();
        copy->CopyFrom(*this);
        return copy;
    }
    void CopyFrom(const WorldObject& other) override
    {
        Fx::CopyFrom(other);
        if (const auto* source = dynamic_cast<const TestFx*>(&other)) {
            life = source->life;
            shown = source->shown;
            sub = source->sub;
            kindName = source->kindName;
        }
    }
    void Load(const std::string& file) override
    {
        SetFileName(file);
        ++Count().loads;
        Parcon parcon;
        parcon.Parse(file.c_str(), true);
        const ParconNode* root = parcon.Root();
        for (std::size_t i = 1; root && i < root->Count(); ++i) {
            const ParconNode* list = root->At(i);
            const char* key = list->Name();
            if (!key) continue;
            ParconCursor cursor(list);
            if (std::strcmp(key, "life") == 0) life = cursor.NextFloat();
            if (std::strcmp(key, "hidden") == 0) shown = false;
            if (std::strcmp(key, "sub") == 0)
                if (const char* name = cursor.NextString()) sub.Set(name, 0.0f);
        }
    }
    bool TestVisible() override { return shown; }
    bool UpdateEffect() override
    {
        ++Count().updates;
        ++updates;
        if (onUpdate) onUpdate(*this);
        return IsRunning();
    }
    Vector3 GetPosition() const override { return position; }
    Vector3 GetDirection() const override { return direction; }
    void SetPosition(const Vector3& p) override { position = p; }
    void SetDirection(const Vector3& d) override { direction = d; }
    void Start(const Vector3& p, const Vector3& d, Location* where) override
    {
        Fx::Start(p, d, where);
        position = p;
        direction = d;
        started = true;
    }
    bool IsRunning() const override { return started && !stopped && (immortal || elapsed < life); }
    bool Stop() override
    {
        stopped = true;
        return true;
    }

    float life = 1.0f;
    bool shown = true;
    FxRef sub;
    std::string kindName = "fxtest";
    Vector3 position, direction;
    bool started = false;
    bool stopped = false;
    int updates = 0;
    std::function<void(TestFx&)> onUpdate;
};

inline std::unique_ptr<Fx> MakeTestFx() { return std::make_unique<TestFx>(); }
inline std::unique_ptr<Fx> MakeTestFxEx()
{
    auto fx = std::make_unique<TestFx>();
    fx->kindName = "fxtestEx";
    return fx;
}

inline TestFx* AsTest(Fx* fx) { return dynamic_cast<TestFx*>(fx); }

// Registers the test kinds, counts from zero and runs in a fresh directory; leaves the cache
// empty, the kinds unregistered and the frame time and detail mask as they were.
class FxTest : public ::testing::Test {
protected:
    FxTest() : cwd_(dir_.path()) {}

    void SetUp() override
    {
        RegisterFxKind("fxtest", &MakeTestFx);
        RegisterFxKind("fxtestEx", &MakeTestFxEx);
        Count() = Counters{};
        savedFrameTime_ = actFrameTime;
        savedMask_ = effectsDetailMask;
        actFrameTime = 0.1;
        effectsDetailMask = 31;
    }
    void TearDown() override
    {
        fxCache.Clear();
        UnregisterFxKind("fxtest");
        UnregisterFxKind("fxtestEx");
        actFrameTime = savedFrameTime_;
        effectsDetailMask = savedMask_;
    }

    // Writes an effect file into the test's directory.
    void Write(const std::string& name, const std::string& text) { testutil::WriteFile(dir_ / name, text); }

    testutil::TempDir dir_;

private:
    testutil::ScopedCwd cwd_;
    double savedFrameTime_ = 0.0;
    std::uint32_t savedMask_ = 31;
};

} // namespace fxtest
