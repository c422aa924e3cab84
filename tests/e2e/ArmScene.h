// The scene the Object3D end-to-end tests share: a flat 16 x 16 location of 50-unit cells with a
// grey-brown ground (so that neither box colour is found where a box is not), a magenta
// background, fog far behind, one teleport out of the way and the camera at the given eye; and
// the generated two-bone arm at the size of that location, a red lower box and a green upper box.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/Matrix.h"
#include "tests/SkeletalTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace e2e {

constexpr float kArmLowerLength = 100.0f, kArmUpperLength = 80.0f;

// The location "data\locations\<name>\<name>.trn" seen from the eye along the view.
inline LocationDescription ArmLocation(const std::string& name, const Vector3& eye, const Vector3& view)
{
    const std::string folder = "data\\locations\\" + name + "\\";
    LocationDescription d;
    d.path = folder + name + ".trn";
    d.width = 16;
    d.height = 16;
    d.cellSize = 50.0f;
    d.name = name;
    d.fog = std::make_pair(900, 1200);
    d.bkgColor[0] = 200;
    d.bkgColor[1] = 90;
    d.bkgColor[2] = 200;
    GeneratedTexture ground;
    ground.name = folder + "ground";
    ground.colour[0] = 130;
    ground.colour[1] = 110;
    ground.colour[2] = 90;
    d.textures.push_back(ground);
    d.teleports.emplace_back(-300.0f, 0.0f, -300.0f);
    d.camera = std::make_pair(eye, view);
    return d;
}

// A red lower box 100 long (40 x 40) and a green upper box 80 long (30 x 30) on the two bones;
// the object definition is "data\objects\arm.Object3D".
inline GeneratedModel RedGreenArm()
{
    GeneratedModel m = testutil::TwoBoneModel();
    m.boxes[0].length = kArmLowerLength;
    m.boxes[0].width = 40.0f;
    m.boxes[0].depth = 40.0f;
    m.boxes[0].colour = 0xD02020;
    m.boxes[1].length = kArmUpperLength;
    m.boxes[1].width = 30.0f;
    m.boxes[1].depth = 30.0f;
    m.boxes[1].colour = 0x20D020;
    m.objectPath = "data\\objects\\arm.Object3D";
    return m;
}

// A colour channel of a screenshot pixel 0xRRGGBB (0 red, 1 green, 2 blue), and whether the
// pixel is the red of the lower box or the green of the upper one, lit or in shade.
inline int ArmChannel(std::uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255u); }
inline bool IsArmRed(std::uint32_t c)
{
    return ArmChannel(c, 0) > ArmChannel(c, 1) + 40 && ArmChannel(c, 0) > ArmChannel(c, 2) + 40;
}
inline bool IsArmGreen(std::uint32_t c)
{
    return ArmChannel(c, 1) > ArmChannel(c, 0) + 40 && ArmChannel(c, 1) > ArmChannel(c, 2) + 40;
}

} // namespace e2e
