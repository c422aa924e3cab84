// Text, path and number utilities on 8-bit strings.
//
// Paths here are data paths with "\" as the only separator. Results are returned as
// std::string, so no caller buffer can overflow; the few functions that fill a caller's buffer
// take its capacity and cut the text to fit (always terminated).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Ascii.h"

// ---------------------------------------------------------------- text

// Decodes UTF-8 into 16-bit units: lead bytes with j leading 1 bits (j counted over the top five
// bits) take j - 1 continuation bytes; a sequence whose continuation bytes run out early is
// dropped and decoding goes on with the byte that broke it; a lone continuation byte gives its
// low 6 bits; characters above U+FFFF keep their low 16 bits.
// limit: the most characters to decode (negative: all).
std::u16string Utf8ToWide(std::string_view text, int limit = -1);
// The same into a caller buffer of capacity units (capacity - 1 characters at most, then a 0
// unit). Returns the characters written. capacity 0 writes nothing.
int Utf8ToWide(const char* text, char16_t* destination, std::size_t capacity, int limit = -1);

// Byte length of the UTF-8 sequence at the start of text: 0 for null or empty text, 1 for a
// byte below 128, else 1 plus the following bytes with the top bit set (at most j - 1).
int Utf8CharLength(const char* text);

// True for null text and for text whose every byte, taken as signed, is at most 32 (so bytes
// 128 to 255 count as blank).
bool IsBlank(const char* text);

// The text with the first occurrence of part removed; false (out untouched) when part does not
// occur (an empty part occurs at the start).
bool CutSubString(std::string& out, std::string_view text, std::string_view part);

// Whether a target name of the object movement methods names something other than a point of the
// location. No name is special.
bool IsSpecialTargetName(const char* name);

// An ASCII letter folded to lower case; every other byte as it is.
inline unsigned char FoldAscii(char c) { return platform::FoldAscii(static_cast<unsigned char>(c)); }

// Byte-by-byte comparison with ASCII letters folded to lower case (<0, 0, >0).
using platform::CompareNoCase;
using platform::EqualNoCase;

// ---------------------------------------------------------------- paths ("\" separated)

// The part before the last "\" (without it); empty when there is none.
std::string PathDir(std::string_view path);
// The part after the last "\" (the whole path when there is none); without keepExtension cut at
// its last ".".
std::string PathFileName(std::string_view path, bool keepExtension);
// The path up to its last "." anywhere (a dot in a directory name counts too), or the whole path.
std::string PathCutExt(std::string_view path);
// The text after the last ".", or empty.
std::string PathExt(std::string_view path);
// PathCutExt, then "." and the extension when one is given (null: none).
std::string PathChangeExt(std::string_view path, const char* extension);

// ---------------------------------------------------------------- numbers and names

// '0'-'9' give 0-9, 'A'-'Z' and 'a'-'z' 10-35, anything else 0; a value not below base gives
// base - 1.
int DigitValue(char c, int base);
// Sum of DigitValue(c) * base^position, positions counted from the last character; no sign;
// empty gives 0. Wraps modulo 2^32 like the 32-bit original.
int ParseBase(std::string_view text, int base);
// The value in the base (2 to 36; lower-case digits above 9; negative values with a minus sign
// in base 10, as their 32-bit two's complement otherwise), padded on the left with "0" to width.
// A width beyond 511 is treated as 511.
std::string IntToPadded(int value, int base, int width);
// The next name of a numbered series: fallback + "_00001" for no previous name; previous +
// "_00001" when it has no "_"; otherwise, when the (at most seven) characters after its last
// "_" are all digits, the name up to that "_" and their value + 1 (five digits at least), else
// the name up to that "_" and 00001.
std::string UniqueName(const char* previous, const char* fallback);
