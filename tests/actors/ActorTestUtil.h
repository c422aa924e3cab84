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
#include "tools/actors/ActorGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace actortest {

constexpr const char* kActorModel = "data\\models\\walker\\walker.mdf";

// The walker model: the generated actor model at its test size.
inline GeneratedModel WalkerModel(bool withBore) { return ActorModel("walker", 0.25f, withBore); }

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

    // Writes a definition file of raw keyword lists ("(walkSpeed 80)") after the model keyword.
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
