// Drawing glue between the render device and the code that draws from scripts and render hooks:
// render-state and blend texts, the colour packer, conversions between world, screen and
// background-picture coordinates under the background camera's world transform, a camera-facing
// sprite and scaled bitmap-font text.
//
// Fonts and texture sets belong to the graphics resources; they reach this code through
// the graphics port (core/engine/GraphicsPort.h), which the program's entry installs.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/base/Exception.h"
#include "core/engine/GraphicsPort.h"
#include "core/math/Matrix.h"

class BitmapFont;
class TextureSet;

// The engine's ambient light colour (0xAARRGGBB, initially 0xFFFFFFFF).
extern std::uint32_t AmbientLightColor;
// The vertex colour written into skeletal models when they are filled (initially 0xFFFFFFFF).
extern std::uint32_t GlobalVertexColor;

// Loads pending textures, makes texture sets and fonts (through the graphics port).
void LoadPendingTextures();
TextureSet* NewTextureSet(const char* names);
BitmapFont* NewFont(const char* bitmaps, const char* characters);

// World to screen and back with the world transform set to the background camera's world
// matrix (it stays set).
void WorldToScreenAbs(Vector3* out, const Vector3& p);
void ScreenToWorldAbs(Vector3* out, const Vector3& p);
// A screen pixel to a background-picture pixel and back (z = 0). An empty picture rectangle or a
// zero screen size maps everything to the rectangle's corner instead of dividing by zero.
void ScreenToBkgPixel(Vector3* out, float x, float y);
void BkgPixelToScreen(Vector3* out, float x, float y);
// Background-picture pixel with screen depth p.z to world, and world to picture pixel.
void BkgToWorld(Vector3* out, const Vector3& p);
void WorldToBkg(Vector3* out, const Vector3& p);
// The camera's eye in world coordinates (world transform: the background camera's world matrix).
void GetEyePosition(Vector3* out);

// Applies a render-state text of the engine's own; a bad token is fatal:
// bad argument #1 to "SetRenderState".
void ParseRenderState(const char* text);
// Applies a blend text of the engine's own; a bad text is fatal: bad argument #1 to "SetBlending".
void ParseBlending(const char* text);

// Packs components 0..1 (clamped; not a number gives 0) into 0xAARRGGBB.
std::uint32_t PackColor(float r, float g, float b, float a);

// A width x height rectangle centred on position, facing the camera, turned by angle (radians)
// about the viewing direction. The world transform is the background camera's world matrix after.
void DrawSpriteBillboard(const Vector3& position, float width, float height, float angle, std::uint32_t colour,
                         const float* uv = nullptr);

// Scaled text with a bitmap font (the formatted text is cut at 2047 characters).
void DrawTextf(BitmapFont* font, const Vector3& position, float scaleX, float scaleY, float spacing,
               std::uint32_t colour, const char* format, ...) ENGINE_PRINTF(7, 8);
void DrawTextWide(BitmapFont* font, const Vector3& position, float scaleX, float scaleY, float spacing,
                  std::uint32_t colour, const char16_t* text);
