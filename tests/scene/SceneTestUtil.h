// Shared helpers of the scene tests: MDL2 bytes read from memory or written into a game
// directory, and a small location that owns its scene objects, keeps developer objects by name,
// and can be made the game's active location.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/engine/GameFlowPort.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "scene/BaseObject.h"
#include "scene/DevModel.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "scene/Object.h"
#include "scene/SceneLocation.h"
#include "scene/SceneObject.h"

namespace scenetest {

// Reads MDL2 bytes into the mesh through a memory stream.
inline bool ReadMdl(MdlMesh& mesh, const std::string& bytes)
{
    FileStream stream;
    stream.OpenMemory(bytes.data(), bytes.size());
    return mesh.ReadFile(stream);
}

// A box sub-mesh of the given name and size (see MakeBoxSubMesh).
inline MdlSubMeshData Box(const std::string& name, const Vector3& lo, const Vector3& hi)
{
    return MakeBoxSubMesh(name, lo, hi);
}

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A game directory of its own for the test (the working directory while it lives).
class GameDir {
public:
    GameDir() : cwd_(dir_.path()) {}
    ~GameDir() { MdlMeshCache::Clear(); }

    // Writes a file under a data path ("data\models\a.mdl").
    void Write(const std::string& dataPath, const std::string& bytes) const
    {
        std::string native = dataPath;
        std::replace(native.begin(), native.end(), '\\', '/');
        testutil::WriteFile(dir_.path() / native, bytes);
    }
    std::string Read(const std::string& dataPath) const
    {
        std::string native = dataPath;
        std::replace(native.begin(), native.end(), '\\', '/');
        return testutil::ReadFile(dir_.path() / native);
    }
    const std::filesystem::path& Path() const { return dir_.path(); }

private:
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

// A location that owns the scene objects added to it, numbers them, keeps developer objects by
// name and answers the grid of a W x H cell terrain. While it lives it is the active location.
class TestLocation : public SceneLocation {
public:
    TestLocation() { ports::SetGameFlowPort(&game_); }
    ~TestLocation() override
    {
        for (auto& o : objects) o->Detach();
        for (BASE_OBJECT* d : devObjects) d->Detach();
        devObjects.clear();
        objects.clear();
        ports::SetGameFlowPort(nullptr);
    }

    // ---------------------------------------------------------------- fields
    Vector3 LightDirection() const override { return lightDirection; }
    float ShadowValue() const override { return shadowValue; }
    Vector3 LightColour() const override { return lightColour; }
    float CellSize() const override { return cellSize; }
    int GridWidth() const override { return gridWidth; }
    int GridHeight() const override { return gridHeight; }
    std::uint8_t ForceAlpha(ForceAlphaLevel level) const override { return forceAlpha[level]; }
    bool GroundShadowTest(const Vector3& /*point*/) const override { return groundShadow; }
    LightManager* Lights() override { return lights; }
    bool CameraPosition(Vector3& out) const override
    {
        out = camera;
        return hasCamera;
    }
    void MarkChanged() override { ++changes; }
    const SceneObject* SelectedObject() const override { return selected; }
    bool EditorOn() const override { return editorOn; }
    Vector3 GridNodePosition(int column, int row) const override
    {
        return Vector3(static_cast<float>(column) * cellSize / 2.0f, 0.0f, static_cast<float>(row) * cellSize / 2.0f);
    }
    Object* FindGameObject(std::int32_t id) override
    {
        for (Object* o : gameObjects)
            if (o->scriptId == id) return o;
        return nullptr;
    }

    // ---------------------------------------------------------------- objects
    void AddSceneObject(SceneObject* object) override
    {
        object->id = ++lastId;
        object->owner = this;
        objects.emplace_back(object);
    }
    bool RemoveSceneObject(std::int32_t id, bool destroy) override
    {
        const auto at = std::find_if(objects.begin(), objects.end(), [id](const auto& o) { return o->id == id; });
        if (at == objects.end()) return false;
        std::unique_ptr<SceneObject> taken = std::move(*at);
        objects.erase(at);
        if (!destroy) taken.release();
        return true;
    }
    void AddDevObject(BASE_OBJECT* object) override
    {
        object->devId = ++lastDevId;
        object->location = this;
        devObjects.push_back(object);
    }
    void RemoveDevObject(BASE_OBJECT* object, bool destroy) override
    {
        const auto at = std::find(devObjects.begin(), devObjects.end(), object);
        if (at != devObjects.end()) devObjects.erase(at);
        if (destroy) DestroyDevObject(object);
    }
    BASE_OBJECT* FindDevObjectByName(const char* name) override
    {
        for (BASE_OBJECT* d : devObjects)
            if (d->GetName() && name && EqualNoCase(d->GetName(), name)) return d;
        return nullptr;
    }

    SceneObject* Find(std::int32_t id) const
    {
        for (const auto& o : objects)
            if (o->id == id) return o.get();
        return nullptr;
    }
    std::vector<std::string> DevNames() const
    {
        std::vector<std::string> names;
        for (BASE_OBJECT* d : devObjects) names.push_back(d->GetName() ? d->GetName() : "");
        return names;
    }

    Vector3 lightDirection{0.0f, -1.0f, 0.0f};
    float shadowValue = 0.5f;
    Vector3 lightColour{1.0f, 1.0f, 1.0f};
    float cellSize = 1.0f;
    int gridWidth = 8;
    int gridHeight = 8;
    std::uint8_t forceAlpha[3] = {34, 68, 102};
    bool groundShadow = false;
    bool hasCamera = false;
    Vector3 camera;
    bool editorOn = false;
    const SceneObject* selected = nullptr;
    LightManager* lights = nullptr; // the dynamic lights models are shaded by, when set
    int changes = 0;
    std::int32_t lastId = 0;
    std::int32_t lastDevId = 0;
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<BASE_OBJECT*> devObjects;
    std::vector<Object*> gameObjects;

private:
    class Game : public GameFlowPort {
    public:
        explicit Game(SceneLocation* l) : location(l) {}
        SceneLocation* ActiveLocation() override { return location; }
        SceneLocation* location;
    };
    Game game_{this};
};

// A model file of the sub-meshes in the game directory.
inline void WriteModel(const GameDir& dir, const std::string& dataPath, const std::vector<MdlSubMeshData>& subMeshes)
{
    dir.Write(dataPath, WriteMdl2(subMeshes));
}

} // namespace scenetest
