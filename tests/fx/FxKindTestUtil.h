// Helpers of the tests of the effect kinds: effect files written with the effect-file generator
// into the current directory (the FxTest fixture's own), and a location with a light manager.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/LightManager.h"
#include "location/Location.h"
#include "tools/fx/EffectFile.h"

namespace fxkind {

// Writes the effect file of kind `kind` named `name` (without extension) with the entries and
// textures of `d` into the current directory; returns its file name.
inline std::string WriteEffect(fxgen::EffectFileDescription d)
{
    std::string error;
    EXPECT_TRUE(fxgen::WriteEffectFile(d, ".", &error)) << error;
    return d.Path();
}

inline fxgen::EffectFileDescription Effect(const std::string& name, const std::string& kind)
{
    fxgen::EffectFileDescription d;
    d.name = name;
    d.kind = kind;
    return d;
}

// A location whose light manager the test can look into.
struct LitLocation {
    LitLocation() { location.lightManager = &lights; }
    ~LitLocation() { location.lightManager = nullptr; }
    LitLocation(const LitLocation&) = delete;
    LitLocation& operator=(const LitLocation&) = delete;
    LightManager lights;
    Location location;
};

} // namespace fxkind
