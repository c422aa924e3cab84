// Decimal number conversions of the text formats, independent of the C locale.
#pragma once

// Converts the longest decimal prefix of s: leading blanks, optional sign, digits with an
// optional point, optional exponent. No hexadecimal, infinity or NaN forms. When end is given it
// receives the first character not used (s itself when there were no digits; the value is then 0).
// Values beyond the range of a double give plus or minus infinity.
double ParseDecimalPrefix(const char* s, const char** end = nullptr);

// Converts the longest decimal integer prefix: leading blanks, optional sign, digits; no digits
// give 0. The value is clamped to the range of int. When end is given it receives the first
// character not used (s itself when there were no digits).
int ParseIntPrefix(const char* s, const char** end = nullptr);
