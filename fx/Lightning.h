// `Lightning`: the record of a lightning bolt between two points that scripts create and remove by
// id. A bolt is cut into segments of about a wanted length (at most 255), keeps its texture, its
// colour and the settings its creator passed, and lives in one program-wide list until it is
// removed. Nothing draws or advances the records yet: they are data the scripts keep by id.
//
// The bolts still listed when the engine shuts down are removed then (EffectsPort::Shutdown),
// while the texture registry their textures come from is still there.
//
// Ids come from a program-wide counter and start at 1; they are never given twice.
//
// Degenerate bolts: a wanted segment length of 0, below 0 or not a number, and a bolt whose ends
// coincide, give one segment (there is no count to divide by); a bolt of no length points up.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/math/Matrix.h"

class TextureSet;

class Lightning {
public:
    static constexpr int kMaxPoints = 256;
    static constexpr int kMaxSegments = kMaxPoints - 1;
    static constexpr float kMaxParameter5 = 100.0f;
    static constexpr std::uint32_t kDefaultColour = 0x7FFFFFFFu; // white at half alpha

    // Builds a record, appends it to the list and returns its id. textureNames (a texture set's
    // name list, or null for none) is loaded into a texture of the record's own.
    static int Create(const Vector3& from, const Vector3& to, float parameter3 = 1.0f,
                      const char* textureNames = nullptr, float parameter5 = 10.0f, float parameter6 = 3.0f,
                      float segmentLength = 8.0f, std::uint32_t colour = kDefaultColour, float parameter9 = 3.0f,
                      float parameter10 = 0.0f, bool flag = false, float parameter12 = 0.0f);
    // Removes and frees the record of that id (below 0: every record); an unknown id changes
    // nothing. False when nothing was removed.
    static bool Remove(int id);
    // The record of that id, or null.
    static const Lightning* Find(int id);
    static std::size_t Count();

    ~Lightning();
    Lightning(const Lightning&) = delete;
    Lightning& operator=(const Lightning&) = delete;

    // Whether the corner point has its place; the points between the ends have none yet.
    bool PointSet(int index) const;

    int id = 0;
    std::array<Vector3, kMaxPoints> points{}; // 0 = from, segments = to
    float parameter3 = 1.0f;
    float parameter5 = 10.0f;
    float parameter6 = 3.0f;
    float segmentLength = 0.0f; // the bolt's length / segments
    Vector3 direction;          // unit, from -> to
    int pointCount = 0;         // segments + 1
    float parameter12 = 0.0f;
    float parameter9 = 3.0f;
    float parameter10 = 0.0f;
    bool flag = false;
    std::uint32_t colour = kDefaultColour;
    TextureSet* texture = nullptr; // owned reference

private:
    Lightning() = default;
    std::array<bool, kMaxPoints> set_{};
};
