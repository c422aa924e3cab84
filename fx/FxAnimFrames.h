// Texture frame names of the sprite effects, made from a "fileNameMask" list:
//   (fileNameMask mask n)           frames 0 .. n-1
//   (fileNameMask mask first last)  frames first .. last
// The mask comes from a data file, so it is never used as a printf format: it must hold exactly
// one integer conversion and no other '%' (the rules of FormatIndexMask, scene/TextureAnim.h),
// and no ',' or ';' (the separators of a texture set's name list).
#pragma once

#include <string>
#include <vector>

class ParconNode;

// At most this many frames in one effect, over all its masks.
constexpr std::size_t kMaxEffectFrames = 4096;

// Appends the names of the list's frames to *names. A missing mask is the Parcon missing-data
// error (thrown); a mask that is not allowed, a mask without a frame count, or a range that would
// take the names beyond kMaxEffectFrames appends nothing and gives the reason in *error (false).
bool ReadFrameMask(const ParconNode& list, std::vector<std::string>* names, std::string* error);
