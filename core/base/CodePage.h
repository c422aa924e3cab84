// The 8-bit code page of the game's texts, and the program's UTF-8 text mode.
//
// The game's texts (string tables, scripts, fonts) are either UTF-8 (a file with a byte-order
// mark switches the whole program to UTF-8 text mode) or 8-bit text of one Windows code page:
// 1250 (Central European), 1251 (Cyrillic) or 1252 (Western, the default). The code page follows
// the language chosen for the string tables (CodePageForLanguage). Typed characters, the window
// title, the console and the script text functions convert through it, so Polish or Russian
// texts are not read as Western ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The program's UTF-8 text mode: 0 at start, set to 1 for good by the first string file or
// script file that begins with a UTF-8 byte-order mark.
extern int utf8Mode;

// The current 8-bit code page (1252 at start).
int TextCodePage();
// Sets it; anything but 1250, 1251 and 1252 gives 1252.
void SetTextCodePage(int codePage);
// The code page of a language name as the string tables name their directory (the English
// name, the native one or the two-letter code, any case): 1250 for Polish, Czech, Slovak,
// Hungarian, Slovenian, Croatian and Romanian, 1251 for Russian, Ukrainian, Belarusian,
// Bulgarian, Serbian and Macedonian, 1252 for everything else (null included).
int CodePageForLanguage(const char* language);

// A byte of the current code page as a Unicode code point (0 for the few unassigned bytes).
std::uint32_t CodePageToUnicode(unsigned char byte);
// A Unicode code point as a byte of the current code page; 0 when the code page lacks it.
unsigned char UnicodeToCodePage(std::uint32_t codePoint);
// 8-bit text of the current code page as UTF-8 (unassigned bytes are dropped).
std::string CodePageToUtf8(std::string_view text);
// Appends the UTF-8 encoding of a code point below 0x110000.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

// Upper and lower case of letters of the three code pages (ASCII, Latin, Cyrillic), as
// code points; every other code point as it is.
std::uint32_t UpperCodePoint(std::uint32_t codePoint);
std::uint32_t LowerCodePoint(std::uint32_t codePoint);
// The same for a byte of the current code page.
unsigned char UpperCodePageByte(unsigned char byte);
unsigned char LowerCodePageByte(unsigned char byte);
