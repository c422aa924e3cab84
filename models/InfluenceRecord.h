// One vertex-to-bone binding of a text skeleton, kept in the model cache's influence list until
// the next text mesh of the same description applies it (Cal3DModelCache::Influences).
#pragma once

#include <cstdint>

struct InfluenceRecord {
    std::int32_t submesh = 0;
    std::int32_t vertex = 0; // source vertex id
    std::int32_t bone = 0;   // skeleton-wide bone id
    float weight = 0.0f;
    float spare = 0.0f;
};
