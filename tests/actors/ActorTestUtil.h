// Shared helpers of the actor tests: a game directory with a generated skeletal actor model (a
// two-bone chain with "idle", "walk", "run" and optionally "bore" animations), actor definition
// files written from keyword rows, and the game's model cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/engine/FrameTiming.h"
#include "models/Cal3DModelCache.h"
#include "tests/TestUtil.h"
#include "tools/models/ModelGenerator.h"

namespace actortest {

constexpr const char* kActorModel = "data\\models\\walker\\walker.mdf";

// The walker model: every animation is a loop of one second bending the chain a little.
inline GeneratedModel WalkerModel(bool withBore)
{
    GeneratedModel m;
    m.skeletonName = "walker";
    m.boxes = {{10.0f, 4.0f, 3.0f, 0x806040, "", ""}, {8.0f, 3.0f, 3.0f, 0x406080, "", ""}};
    const char* names[] = {"idle", "walk", "run", "bore", "attack"};
    for (const char* name : names) {
        if (!withBore && std::string(name) == "bore") continue;
        GeneratedAnimation a;
        a.name = name;
        a.duration = 1.0f;
        a.keys = {{0.0f, {0.0f, 0.0f}}, {0.5f, {10.0f, -10.0f}}, {1.0f, {0.0f, 0.0f}}};
        m.animations.push_back(a);
    }
    return m;
}

// A game directory in a temporary folder made the working directory, with the walker model and
// the model cache; definition files are added with WriteActor.
class ActorGameDir {
public:
    explicit ActorGameDir(bool withBore = true)
    {
        GeneratedModel m = WalkerModel(withBore);
        written = WriteGeneratedModelBinary(m, dir.str(), kActorModel, &error);
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        modelCache = new Cal3DModelCache;
        modelCache->Init();
        actFrameTime = 0.05;
    }
    ~ActorGameDir()
    {
        delete modelCache;
        modelCache = nullptr;
        cwd.reset();
    }
    ActorGameDir(const ActorGameDir&) = delete;
    ActorGameDir& operator=(const ActorGameDir&) = delete;

    // Writes a definition file of keyword rows ("(walkSpeed 80)") after the model keyword.
    void WriteActor(const std::string& path, const std::vector<std::string>& rows, bool withModel = true) const
    {
        std::string text;
        if (withModel) text += std::string("(model \"") + kActorModel + "\")\n";
        for (const std::string& row : rows) text += row + "\n";
        testutil::WriteFile(dir.path() / DataPathToRelative(path), text);
    }
    static std::string DataPathToRelative(std::string path)
    {
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    }

    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    bool written = false;
    std::string error;
};

} // namespace actortest
