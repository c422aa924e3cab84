// Small GL helpers the device's parts share: extension and version queries, plain textures and
// shader programs. Each needs the device's context to be current.
#pragma once

#include <cstdint>

namespace rendev {

// True when the current context lists the extension.
bool HasExtension(const char* name);
// The context's GL version as major * 10 + minor (21 for 2.1), 0 when unknown.
int GlVersion();
// A new texture of one level with nearest filtering, left bound to the active unit (pixels may be
// null).
unsigned NewPlainTexture(unsigned internalFormat, std::uint32_t w, std::uint32_t h, unsigned format, unsigned type,
                         const void* pixels = nullptr);
// A linked program of the two sources, or 0 when either does not compile or they do not link.
unsigned BuildProgram(const char* vertexSource, const char* fragmentSource);

} // namespace rendev
