// The keyboard.
#include "core/base/Keyboard.h"

#include <array>
#include <cstring>

#include "core/base/CodePage.h"
#include "platform/Events.h"

// Collects key, mouse-press and character events between frames and turns them into key states and
// a typed-character queue that stay fixed for the whole frame. HandleMessage maps scan codes
// through a table built at compile time and writes only to live_ and chord_. Update copies live_
// into frame_, adds the noted modifiers, the derived keys and anykey there, and then empties the
// live presses and queue. The state queries read frame_ alone, so an event shows up only after the
// next Update. The object is constant-initialised and can be used before any dynamic
// initialisation.
constinit Keyboard keyboard;

namespace {

// The code doubles as the bit index in the held and pressed sets, so it must stay within 0..255.
// Extended keys have 0x100 added to the scan code: 0x1D is lctrl (20), 0x11D is rctrl (21).
struct NameEntry {
    const char* name;
    int code;
    int scan; // -1 for derived keys (and anykey)
};

// The name table: 82 entries (the digits and letters have one-letter names of their own).
constexpr NameEntry kNames[] = {
    {"anykey", 0, -1},
    {"f1", 1, 0x3B},
    {"f2", 2, 0x3C},
    {"f3", 3, 0x3D},
    {"f4", 4, 0x3E},
    {"f5", 5, 0x3F},
    {"f6", 6, 0x40},
    {"f7", 7, 0x41},
    {"f8", 8, 0x42},
    {"f9", 9, 0x43},
    {"f10", 10, 0x44},
    {"f11", 11, 0x57},
    {"f12", 12, 0x58},
    {"kenter", 13, 0x1C},
    {"esc", 14, 0x01},
    {"backspace", 15, 0x0E},
    {"tab", 16, 0x0F},
    {"capslock", 17, 0x3A},
    {"lalt", 18, 0x38},
    {"ralt", 19, 0x138},
    {"lctrl", 20, 0x1D},
    {"rctrl", 21, 0x11D},
    {"lshift", 22, 0x2A},
    {"rshift", 23, 0x36},
    {"backapostrophe", 96, 0x29},
    {"kminus", 45, 0x0C},
    {"equal", 61, 0x0D},
    {"lbracket", 91, 0x1A},
    {"rbracket", 93, 0x1B},
    {"semicolon", 59, 0x27},
    {"kslash", 47, 0x35},
    {"space", 32, 0x39},
    {"printscreen", 33, 0x137},
    {"scrolllock", 34, 0x46},
    {"pause", 35, 0x45},
    {"numlock", 63, 0x145},
    {"nslash", 64, 0x135},
    {"nasterisk", 65, 0x37},
    {"nminus", 66, 0x4A},
    {"nplus", 67, 0x4E},
    {"nenter", 68, 0x11C},
    {"nins", 69, 0x52},
    {"ndel", 70, 0x53},
    {"nhome", 71, 0x47},
    {"nend", 72, 0x4F},
    {"npageup", 73, 0x49},
    {"npagedn", 74, 0x51},
    {"nup", 75, 0x48},
    {"ndown", 76, 0x50},
    {"apostrophe", 39, 0x28},
    {"comma", 44, 0x33},
    {"point", 46, 0x34},
    {"backslash", 92, 0x2B},
    {"nleft", 77, 0x4B},
    {"nright", 78, 0x4D},
    {"nmiddle", 79, 0x4C},
    {"eins", 80, 0x152},
    {"edel", 81, 0x153},
    {"ehome", 82, 0x147},
    {"eend", 83, 0x14F},
    {"epageup", 84, 0x149},
    {"epagedn", 85, 0x151},
    {"eup", 86, 0x148},
    {"edown", 87, 0x150},
    {"eleft", 88, 0x14B},
    {"eright", 89, 0x14D},
    {"enter", 128, -1},
    {"minus", 129, -1},
    {"slash", 130, -1},
    {"shift", 131, -1},
    {"ctrl", 132, -1},
    {"alt", 133, -1},
    {"ins", 134, -1},
    {"del", 135, -1},
    {"home", 136, -1},
    {"end", 137, -1},
    {"pageup", 138, -1},
    {"pagedn", 139, -1},
    {"up", 140, -1},
    {"down", 141, -1},
    {"left", 142, -1},
    {"right", 143, -1},
};
static_assert(sizeof kNames / sizeof kNames[0] == 82, "the name table has 82 entries");

// Digit keys (scan 02..0B: '1'..'9', '0') and letter keys at their scan codes.
constexpr std::pair<int, int> kCharKeys[] = {
    {0x02, '1'}, {0x03, '2'}, {0x04, '3'}, {0x05, '4'}, {0x06, '5'}, {0x07, '6'}, {0x08, '7'}, {0x09, '8'}, {0x0A, '9'},
    {0x0B, '0'}, {0x1E, 'a'}, {0x30, 'b'}, {0x2E, 'c'}, {0x20, 'd'}, {0x12, 'e'}, {0x21, 'f'}, {0x22, 'g'}, {0x23, 'h'},
    {0x17, 'i'}, {0x24, 'j'}, {0x25, 'k'}, {0x26, 'l'}, {0x32, 'm'}, {0x31, 'n'}, {0x18, 'o'}, {0x19, 'p'}, {0x10, 'q'},
    {0x13, 'r'}, {0x1F, 's'}, {0x14, 't'}, {0x16, 'u'}, {0x2F, 'v'}, {0x11, 'w'}, {0x2D, 'x'}, {0x15, 'y'}, {0x2C, 'z'},
};

// Runs at compile time. No scan code occurs in both source tables, so the order of the two filling
// loops does not matter; a duplicate added later would silently let the last one win.
constexpr std::array<std::uint8_t, Keyboard::kNumScan> BuildScanTable()
{
    std::array<std::uint8_t, Keyboard::kNumScan> t{};
    // Zero would be the code of anykey, so scan codes without a key must be set to kNoKey
    // explicitly.
    for (auto& v : t) v = Keyboard::kNoKey;
    for (const NameEntry& e : kNames)
        if (e.scan >= 0) t[static_cast<std::size_t>(e.scan)] = static_cast<std::uint8_t>(e.code);
    for (const auto& [scan, code] : kCharKeys) t[static_cast<std::size_t>(scan)] = static_cast<std::uint8_t>(code);
    return t;
}

constexpr std::array<std::uint8_t, Keyboard::kNumScan> kScanTable = BuildScanTable();

// Derived keys: code and the source codes.
struct Derived {
    int code;
    int a, b;
};
// The sources are physical keys, never other derived keys, so Update can resolve the table in a
// single pass in any order.
constexpr Derived kDerived[] = {
    {128, 13, 68}, // enter: kenter, nenter
    {129, 45, 66}, // minus: kminus, nminus
    {130, 47, 64}, // slash: kslash, nslash
    {131, 22, 23}, // shift
    {132, 20, 21}, // ctrl
    {133, 18, 19}, // alt
    {134, 69, 80}, // ins: nins, eins
    {135, 70, 81}, // del
    {136, 71, 82}, // home
    {137, 72, 83}, // end
    {138, 73, 84}, // pageup
    {139, 74, 85}, // pagedn
    {140, 75, 86}, // up
    {141, 76, 87}, // down
    {142, 77, 88}, // left
    {143, 78, 89}, // right
};

// The modifier keys' own codes: lalt, ralt, lctrl, rctrl, lshift, rshift.
constexpr int kModifierCodes[] = {18, 19, 20, 21, 22, 23};

// Eight 32-bit words hold the 256 codes: code 132 is word 4 (132 >> 5), bit 4 (132 & 31). The
// helpers do no range check; callers must pass 0..255.
inline bool TestBit(const std::uint32_t* bits, int code) { return (bits[code >> 5] >> (code & 31)) & 1u; }
inline void SetBit(std::uint32_t* bits, int code) { bits[code >> 5] |= 1u << (code & 31); }
inline void ClearBit(std::uint32_t* bits, int code) { bits[code >> 5] &= ~(1u << (code & 31)); }
inline bool AnyBit(const std::uint32_t* bits)
{
    for (int i = 0; i < 8; ++i)
        if (bits[i]) return true;
    return false;
}

} // namespace

void Keyboard::ClearHalf(Half& h) { std::memset(&h, 0, sizeof h); }

// Keys still physically down count as up afterwards, until another KeyDown arrives for them.
// chord_ goes too, or the next Update would bring back modifiers from before the reset.
void Keyboard::Reset()
{
    ClearHalf(frame_);
    ClearHalf(live_);
    chord_ = 0;
}

// Queues the value once per repeat and drops whatever no longer fits into the 64 entries. A times
// of zero or less queues nothing.
void Keyboard::Append(std::uint16_t value, int times, bool navigation)
{
    for (int i = 0; i < times && live_.count < kQueueSize; ++i) {
        live_.navigation[live_.count] = navigation;
        live_.queue[live_.count++] = value;
    }
}

void Keyboard::HandleMessage(const platform::Event& e)
{
    using platform::EventType;
    switch (e.type) {
    case EventType::KeyDown: {
        // The mask keeps the index within the 512 table entries, whatever the event carries.
        int code = kScanTable[e.scanCode & (kNumScan - 1)];
        // The modifiers have the contiguous codes 18..23. Any other key, even one without a code,
        // notes the modifiers held at this moment.
        if (code < kModifierCodes[0] || code > kModifierCodes[5]) NoteChord();
        // Auto-repeat sends KeyDown again for a key already held; the test keeps such repeats from
        // counting as new presses.
        if (!TestBit(live_.held, code)) {
            SetBit(live_.held, code);
            SetBit(live_.pressed, code);
        }
        // This stands outside the held test, so auto-repeat of a navigation key keeps filling the
        // queue. Virtual key 0x25 is queued as 0x2500, flagged as navigation to tell it from the
        // character U+2500.
        switch (e.virtualKey) {
        case platform::kVkPageUp:
        case platform::kVkPageDown:
        case platform::kVkEnd:
        case platform::kVkHome:
        case platform::kVkLeft:
        case platform::kVkUp:
        case platform::kVkRight:
        case platform::kVkDown:
        case platform::kVkInsert:
        case platform::kVkDelete: Append(static_cast<std::uint16_t>(e.virtualKey * 256), e.repeatCount, true); break;
        default: break;
        }
        break;
    }
    case EventType::KeyUp: {
        int code = kScanTable[e.scanCode & (kNumScan - 1)];
        // Only the held bit goes. The pressed bit stays until Update, so a key tapped between two
        // frames is still reported.
        ClearBit(live_.held, code);
        // Releasing either shift key lets go of both.
        if (code == kLShift || code == kRShift) {
            ClearBit(live_.held, kLShift);
            ClearBit(live_.held, kRShift);
        }
        break;
    }
    case EventType::MouseDown:
    case EventType::MouseDoubleClick: NoteChord(); break;
    case EventType::Char: {
        // Multibyte input and UTF-8 text mode take the character itself; 8-bit text takes its
        // byte in the code page of the game's texts (nothing when that code page lacks it).
        std::uint16_t value;
        // A character above U+FFFF does not fit a 16-bit queue entry; it becomes 0 and is dropped
        // below.
        if (multibyte_ || utf8Mode)
            value = e.character <= 0xFFFF ? static_cast<std::uint16_t>(e.character) : 0;
        else
            value = UnicodeToCodePage(e.character);
        if (value != 0) Append(value, e.repeatCount, false);
        break;
    }
    default: break;
    }
}

// Bit 0 stands for code 18 and bit 5 for code 23, so a held lctrl (20) sets bit 2, value 4. Bits
// add up over all presses until Update or Reset clears them.
void Keyboard::NoteChord()
{
    for (int code : kModifierCodes)
        if (TestBit(live_.held, code)) chord_ |= static_cast<std::uint8_t>(1u << (code - kModifierCodes[0]));
}

// The order matters: chord modifiers must be in frame_ before the derived keys are worked out, and
// anykey comes last because it sums up everything else.
void Keyboard::Update()
{
    // Keys without a code all share bit 255. Left set, it would make anykey and FirstPressed react
    // to them.
    ClearBit(live_.held, kNoKey);
    ClearBit(live_.pressed, kNoKey);
    frame_ = live_;
    // With lctrl down, Tab down and lctrl up all before this call, the live held bit 20 is already
    // gone; chord_ restores it here, and the loop below then makes ctrl (132) held as well.
    for (int code : kModifierCodes)
        if (chord_ & (1u << (code - kModifierCodes[0]))) SetBit(frame_.held, code);
    chord_ = 0;
    for (const Derived& d : kDerived) {
        bool pressed = TestBit(frame_.pressed, d.a) || TestBit(frame_.pressed, d.b);
        // A derived key counts as held when a source was only tapped, whereas the source's own
        // held bit stays clear.
        bool held = pressed || TestBit(frame_.held, d.a) || TestBit(frame_.held, d.b);
        if (pressed)
            SetBit(frame_.pressed, d.code);
        else
            ClearBit(frame_.pressed, d.code);
        if (held)
            SetBit(frame_.held, d.code);
        else
            ClearBit(frame_.held, d.code);
    }
    ClearBit(frame_.held, kAnyKey);
    ClearBit(frame_.pressed, kAnyKey);
    if (AnyBit(frame_.held)) SetBit(frame_.held, kAnyKey);
    if (AnyBit(frame_.pressed)) SetBit(frame_.pressed, kAnyKey);
    // The live held bits are kept, since a key stays down across frames until its KeyUp. Setting
    // count to 0 is enough to empty the queue.
    std::memset(live_.pressed, 0, sizeof live_.pressed);
    live_.count = 0;
}

// Tests both sets because a key that went down and up between two updates has only its pressed
// bit. The range check keeps the word index within the eight words.
bool Keyboard::IsDown(int code) const
{
    if (code < 0 || code > 255) return false;
    return TestBit(frame_.held, code) || TestBit(frame_.pressed, code);
}

bool Keyboard::WasPressed(int code) const
{
    if (code < 0 || code > 255) return false;
    return TestBit(frame_.pressed, code);
}

// Code 0 is left out because anykey is pressed whenever any key is. The direction decides between
// a derived key and its source: for kenter alone, highest gives 128 (enter) and lowest gives 13.
int Keyboard::FirstPressed(bool highest) const
{
    if (highest) {
        for (int c = 255; c >= 1; --c)
            if (TestBit(frame_.pressed, c)) return c;
    } else {
        for (int c = 1; c <= 255; ++c)
            if (TestBit(frame_.pressed, c)) return c;
    }
    return 0;
}

int Keyboard::GetChar(int index) const
{
    if (index < 0 || index >= frame_.count) return -1;
    return frame_.queue[index];
}

bool Keyboard::IsNavigationKey(int index) const
{
    return index >= 0 && index < frame_.count && frame_.navigation[index];
}

// Returns a pointer to static text that the caller must not free.
const char* Keyboard::KeyName(int code)
{
    // Each name takes two bytes, the character and its NUL, so 'c' is at offset 2 * (10 + 2) = 24.
    // The literals are separate because "\01" in one piece would be read as a single octal escape.
    static constexpr char kOneLetter[] = "0\0"
                                         "1\0"
                                         "2\0"
                                         "3\0"
                                         "4\0"
                                         "5\0"
                                         "6\0"
                                         "7\0"
                                         "8\0"
                                         "9\0"
                                         "a\0"
                                         "b\0"
                                         "c\0"
                                         "d\0"
                                         "e\0"
                                         "f\0"
                                         "g\0"
                                         "h\0"
                                         "i\0"
                                         "j\0"
                                         "k\0"
                                         "l\0"
                                         "m\0"
                                         "n\0"
                                         "o\0"
                                         "p\0"
                                         "q\0"
                                         "r\0"
                                         "s\0"
                                         "t\0"
                                         "u\0"
                                         "v\0"
                                         "w\0"
                                         "x\0"
                                         "y\0"
                                         "z";
    if (code >= '0' && code <= '9') return kOneLetter + 2 * (code - '0');
    if (code >= 'a' && code <= 'z') return kOneLetter + 2 * (10 + code - 'a');
    for (const NameEntry& e : kNames)
        if (e.code == code) return e.name;
    return "unknownkey";
}

// Single digits and lower-case letters are their own codes; an upper-case letter falls through to
// the table, matches nothing and gives kNoKey.
int Keyboard::KeyCode(const char* name)
{
    if (!name || name[0] == '\0') return kNoKey;
    if (name[1] == '\0') {
        unsigned char c = static_cast<unsigned char>(name[0]);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) return c;
    }
    for (const NameEntry& e : kNames)
        if (std::strcmp(e.name, name) == 0) return e.code;
    return kNoKey;
}

// Out-of-range scan codes are rejected here, while HandleMessage wraps them with its mask.
int Keyboard::ScanToCode(int scanCode)
{
    if (scanCode < 0 || scanCode >= kNumScan) return kNoKey;
    return kScanTable[static_cast<std::size_t>(scanCode)];
}
