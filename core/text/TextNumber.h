// Decimal number conversions of the text formats, independent of the C locale.
#pragma once

#include <string>

// Converts the longest decimal prefix of s: leading blanks, optional sign, digits with an
// optional point, optional exponent. No hexadecimal, infinity or NaN forms. When end is given it
// receives the first character not used (s itself when there were no digits; the value is then 0).
// Values beyond the range of a double give plus or minus infinity.
double ParseDecimalPrefix(const char* s, const char** end = nullptr);

// Converts the longest decimal integer prefix: leading blanks, optional sign, digits; no digits
// give 0. The value is clamped to the range of int. When end is given it receives the first
// character not used (s itself when there were no digits).
int ParseIntPrefix(const char* s, const char** end = nullptr);

// Writes a float so that ParseDecimalPrefix, taken back to a float, and std::from_chars into a
// float both give the same value: with `decimals` places after the point when that form is exact
// (the usual case, and the form the text formats have always had), else with the fewest
// significant digits that are (nine for any float, a few more in the rare case where rounding
// through a double parts the two readers). Always with a point, never with a comma. A value
// that is not finite has no form the reader takes: it is written as "0", what the reader makes
// of any non-number.
std::string FormatExactFloat(float value, int decimals);
