// Shared helpers of the game-flow tests: a game directory with three small generated locations
// ("a", "b" and "c", each with a developer POINT "arrival" and a teleport), the game object
// installed as the game-flow port, and the objects subsystem the locations register with.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RootsUtil.h"
#include "core/engine/Console.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/ObjectsPort.h"
#include "game/Game.h"
#include "location/Location.h"
#include "objects/ObjectsSubsystem.h"
#include "tools/location/LocationGenerator.h"

namespace gameflowtest {

inline const char* const kA = "data\\locations\\a\\a.trn";
inline const char* const kB = "data\\locations\\b\\b.trn";
inline const char* const kC = "data\\locations\\c\\c.trn";
inline const Vector3 kArrival(75.0f, 0.0f, -25.0f);

inline LocationDescription SmallLocation(const char* name)
{
    LocationDescription d;
    d.path = std::string("data\\locations\\") + name + "\\" + name + ".trn";
    d.name = name;
    d.width = 6;
    d.height = 6;
    GeneratedTexture ground;
    ground.name = std::string("data\\locations\\") + name + "\\ground";
    d.textures.push_back(ground);
    d.teleports.emplace_back(-100.0f, 0.0f, -100.0f);
    d.points.push_back({"arrival", kArrival});
    return d;
}

// A save and a load asked through the game's doors from the scripts' own turn (nothing waits, the
// engine is idle): they run at once, and their answer comes back.
inline bool SaveNow(Game& game, const std::string& path, const char* title = nullptr, bool localised = false)
{
    const SaveGames::SaveRequest save{path, title ? std::optional<std::string>(title) : std::nullopt, localised};
    const std::optional<SaveGames::Ticket> ticket = game.Saves().RequestSave(save, false);
    if (!ticket) return false;
    EXPECT_FALSE(ticket->waits) << "asked with nothing waiting, a save runs at once";
    return game.Saves().Answer(ticket->id).value_or(false);
}

inline bool LoadNow(Game& game, const std::optional<std::string>& path)
{
    const std::optional<SaveGames::Ticket> ticket = game.Saves().RequestLoad(path, false);
    if (!ticket) return false;
    EXPECT_FALSE(ticket->waits) << "asked with nothing waiting, a load runs at once";
    return game.Saves().Answer(ticket->id).value_or(false);
}

class GameWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.Init(64, 16384);
        ports::SetObjectsPort(&objects);
        ports::SetGameFlowPort(&game);
        actFrameTime = 0.05;
        for (const char* name : {"a", "b", "c"}) {
            std::string error;
            ASSERT_TRUE(WriteGeneratedLocation(SmallLocation(name), roots.Game("").string(), &error)) << error;
        }
    }
    void TearDown() override
    {
        game.Free();
        ports::SetGameFlowPort(nullptr);
        ports::SetObjectsPort(nullptr);
        console.Free();
    }

    static std::string Key(const Location* location)
    {
        return location && location->filePath ? *location->filePath : std::string("(none)");
    }
    // The file keys of the loaded locations, in list order, joined by blanks.
    std::string LoadedKeys() const
    {
        std::string keys;
        for (int i = 0; i < game.LoadedCount(); ++i) keys += (i ? " " : "") + Key(game.LoadedAt(i));
        return keys;
    }

    testutil::ScopedRoots roots;
    ObjectsSubsystem objects;
    Game game;
};

} // namespace gameflowtest
