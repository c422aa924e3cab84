// Shared helpers of the item tests: a game directory to write definition files into, string-table
// entries set for one test, and a counted stand-in for missiles made by the factory.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text/Local.h"
#include "objects/GameObject.h"
#include "objects/GameObjectFactory.h"
#include "tests/TestUtil.h"

namespace itemtest {

// A game directory (the working directory for the test) with files written into it.
class GameDir {
public:
    GameDir() : cwd_(dir_.path()) {}
    // Writes text to the data path (backslashes as the game writes them) and returns the path.
    std::string Write(const std::string& dataPath, const std::string& text)
    {
        std::string rel = dataPath;
        for (char& c : rel)
            if (c == '\\') c = '/';
        testutil::WriteFile(dir_ / rel, text);
        return dataPath;
    }
    const testutil::TempDir& Dir() const { return dir_; }

private:
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

// String-table entries for the scope of a test; the table is cleared afterwards.
class ScopedStrings {
public:
    ScopedStrings(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        localStrings.Clear();
        for (const auto& e : entries) localStrings.Set(e.first, e.second);
    }
    ~ScopedStrings() { localStrings.Clear(); }
};

// A game object the factory makes for the class "missile", counting the live ones.
class CountedMissile : public GameObject {
public:
    CountedMissile() { ++live; }
    ~CountedMissile() override { --live; }
    std::unique_ptr<WorldObject> Clone() const override
    {
        auto copy = std::make_unique<CountedMissile>();
        copy->CopyFrom(*this);
        return copy;
    }
    static inline int live = 0;
};

// Installs the counted missile for the scope of a test.
class ScopedMissileMaker {
public:
    ScopedMissileMaker()
    {
        CountedMissile::live = 0;
        SetGameObjectMaker("missile", [] { return std::unique_ptr<GameObject>(std::make_unique<CountedMissile>()); });
    }
    ~ScopedMissileMaker() { SetGameObjectMaker("missile", nullptr); }
};

} // namespace itemtest
