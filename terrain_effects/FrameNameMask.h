// Frame texture names from a "fileNameMask" record of a terrain-effect definition: a name mask
// with one integer conversion, then either a count n (frames 0 .. n-1) or a first and a last
// frame number.
//
// The mask comes from a data file, so it never reaches printf as a format: it is expanded here.
// Accepted: plain characters, "%%" for one '%', and exactly one conversion "%[flags][width]d"
// (also i and u) with flags from "-+ 0" and a width of at most three digits. Anything else
// (precision, length modifiers, %s, %n, a second conversion, none at all) is refused, and so is
// an expanded name of kMaxFrameName characters or more.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class ParconCursor;

inline constexpr std::size_t kMaxFrameName = 512; // an expanded name must be shorter
inline constexpr int kMaxMaskFrames = 1024;       // frames one record may add

// The name for one frame number; false (error says why, out untouched) when the mask is refused.
bool ExpandFrameNameMask(std::string_view mask, int index, std::string& out, std::string* error = nullptr);

// The frame numbers of a record whose cursor stands after the mask: with fewer than three values
// in the record one count n gives 0 .. n-1, otherwise first .. last. A count of 0 or less gives
// none; last below first, or more than kMaxMaskFrames numbers, is refused (false, error set).
bool ReadFrameNumbers(ParconCursor& cursor, std::vector<int>& numbers, std::string* error = nullptr);

// Every name of a whole "fileNameMask" record (cursor at the keyword): false with nothing in
// names when the mask or its numbers are refused.
bool ExpandFrameNameRecord(ParconCursor& cursor, std::vector<std::string>& names, std::string* error = nullptr);
