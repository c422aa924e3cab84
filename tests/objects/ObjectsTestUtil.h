// Shared helpers of the game-object tests: a small game object with a position, a class bit of
// its choosing, an update hook and a sphere the segment picks test, and a factory maker for it.
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/text/Parcon.h"
#include "objects/GameObject.h"
#include "objects/GameObjectFactory.h"

namespace objtest {

class TestObject : public GameObject {
public:
    explicit TestObject(std::uint32_t bit = kTypeObject3D) : bit_(bit) { typeMask |= bit; }

    std::unique_ptr<WorldObject> Clone() const override
    {
        auto copy = std::make_unique<TestObject>(bit_);
        copy->CopyFrom(*this);
        copy->position = position;
        return copy;
    }
    std::uint32_t GetClassBit() const override { return bit_; }
    void GetPosition(Vector3& out) const override { out = position; }
    void SetPosition(const Vector3& p) override { position = p; }
    void Update() override
    {
        ++updates;
        if (onUpdate) onUpdate(*this);
    }
    void UpdateTransforms() override { ++transformUpdates; }
    bool IsInView() const override { return inView; }
    // A sphere of radius around the position.
    bool IntersectSegment(const Vector3& from, const Vector3& to, Vector3& hit, float& nearest) override
    {
        const Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
        const Vector3 f(from.x - position.x, from.y - position.y, from.z - position.z);
        const float a = d.x * d.x + d.y * d.y + d.z * d.z;
        const float b = 2 * (f.x * d.x + f.y * d.y + f.z * d.z);
        const float c = f.x * f.x + f.y * f.y + f.z * f.z - radius * radius;
        const float disc = b * b - 4 * a * c;
        if (a == 0 || disc < 0) return false;
        const float t = (-b - std::sqrt(disc)) / (2 * a);
        if (t < 0 || t > 1) return false;
        const float distance = t * std::sqrt(a);
        if (distance >= nearest) return false;
        nearest = distance;
        hit = Vector3(from.x + t * d.x, from.y + t * d.y, from.z + t * d.z);
        return true;
    }
    // The class line of this class: its position.
    void WriteState(std::string& out) const override
    {
        GameObject::WriteState(out);
        char line[96];
        std::snprintf(line, sizeof line, " (pos %g %g %g)\n", position.x, position.y, position.z);
        out += line;
    }
    bool ReadStateKeyword(ParconCursor& record) override
    {
        if (GameObject::ReadStateKeyword(record)) return true;
        const char* key = record.List() ? record.List()->Name() : nullptr;
        if (!key || std::string(key) != "pos") return false;
        const float x = record.NextFloat(), y = record.NextFloat(), z = record.NextFloat();
        position = Vector3(x, y, z);
        return true;
    }

    Vector3 position;
    float radius = 1.0f;
    bool inView = true;
    int updates = 0;
    int transformUpdates = 0;
    std::function<void(TestObject&)> onUpdate;

private:
    std::uint32_t bit_;
};

inline std::unique_ptr<GameObject> MakeTestObject() { return std::make_unique<TestObject>(); }

// Installs the test object as the maker of "object3d" while it lives.
class ScopedTestMaker {
public:
    ScopedTestMaker() { SetGameObjectMaker("object3d", MakeTestObject); }
    ~ScopedTestMaker() { SetGameObjectMaker("object3d", nullptr); }
};

} // namespace objtest
