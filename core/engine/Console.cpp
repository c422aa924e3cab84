/*
 * Keeps the console's output and input history in two text rings, edits one input line and draws
 * the visible rows as a single textured quad. Print feeds the output ring and the trace log, while
 * EditKey turns queued keys into edits and opens, closes or resumes the console. Draw and
 * DrawInFrame both go through PrepareTexture, which wraps the rows and keeps the finished texture
 * while text, size, encoding and shown line count stay the same. DrawTexture may follow only a
 * PrepareTexture that returned true, since it uses the device and the drawing data unchecked.
 */
#include "core/engine/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/CodePage.h"
#include "core/base/CommandLine.h"
#include "core/base/Keyboard.h"
#include "core/base/Log.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/Stream.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "image/ImageDesc.h"
#include "platform/SystemFont.h"
#include "rendev/RDevice.h"

Console console;

// ------------------------------------------------------------------ TextRing

TextRing::~TextRing() { Free(); }

void TextRing::Free()
{
    // offsets_ owns the whole block and text_ points into it, so there is one free. Zeroing the
    // fields lets Free run again and makes Add and Get do nothing until the next Init.
    std::free(offsets_);
    offsets_ = nullptr;
    text_ = nullptr;
    writeSlot_ = count_ = capacity_ = areaSize_ = writePos_ = limit_ = 0;
}

void TextRing::Init(int slots, int bytes)
{
    Free();
    if (slots <= 0 || bytes <= 0) return;
    // One block holds the slot table and then the text: 4 slots and 10 bytes take 16 + 10 = 26
    // bytes with a 4-byte int. The table comes first so that its ints are aligned.
    const std::size_t size = static_cast<std::size_t>(slots) * sizeof(int) + static_cast<std::size_t>(bytes);
    void* block = std::malloc(size);
    if (!block) return;
    offsets_ = static_cast<int*>(block);
    text_ = reinterpret_cast<char*>(offsets_ + slots);
    capacity_ = slots;
    areaSize_ = bytes;
    Clear();
}

void TextRing::Clear()
{
    writeSlot_ = 0;
    count_ = 0;
    writePos_ = 0;
    // The free bytes run from writePos_ up to limit_; in an empty ring that is the whole area.
    limit_ = areaSize_;
}

// Stores each line unbroken with its terminator, dropping old lines to make room. With 10 bytes,
// "abc" lies at 0 and "de" at 4, which leaves writePos_ 7 and limit_ 10. Adding "fgh" needs 4
// bytes and finds 3, so "abc" is dropped, writePos_ goes to 0 and limit_ to 4, and the new line
// takes bytes 0 to 3 while "de" stays.
void TextRing::Add(const char* text)
{
    if (!offsets_) return;
    if (!text) text = "";
    std::size_t length = std::strlen(text);
    // Cutting to areaSize_ - 1 characters makes the line and its terminator fit an emptied ring,
    // so the loop below can end.
    if (length > static_cast<std::size_t>(areaSize_ - 1)) length = static_cast<std::size_t>(areaSize_ - 1);
    const int n = static_cast<int>(length) + 1;

    // Drop the oldest lines until the new one fits in front of the write position.
    while (limit_ - writePos_ < n) {
        if (count_ <= 0) {
            count_ = 0;
            writePos_ = 0;
            limit_ = areaSize_;
            break;
        }
        --count_;
        if (count_ == 0) {
            writePos_ = 0;
            limit_ = areaSize_;
            break;
        }
        // count_ is already lowered, so this is the slot of the line being dropped. Adding
        // capacity_ keeps the index from going negative: writeSlot_ 0, count_ 2 and capacity_ 4
        // give -3, then 1.
        const int old = ((writeSlot_ - count_ - 1) % capacity_ + capacity_) % capacity_;
        const int next = (old + 1) % capacity_;
        if (offsets_[old] > offsets_[next]) {
            // The next line lies at the start of the area: everything up to the end is free.
            limit_ = areaSize_;
        } else {
            if (limit_ > offsets_[old]) writePos_ = 0;
            limit_ = offsets_[next];
        }
    }

    // With every slot in use the count stays, and the next store overwrites the oldest line's
    // slot.
    if (count_ < capacity_) ++count_;
    offsets_[writeSlot_] = writePos_;
    writeSlot_ = (writeSlot_ + 1) % capacity_;
    std::memcpy(text_ + writePos_, text, length);
    text_[writePos_ + static_cast<int>(length)] = '\0';
    writePos_ += n;
}

// Index 0 is the newest line. The pointer leads into the ring's own block, so a later Add may
// overwrite the text and Free ends its life.
const char* TextRing::Get(int i) const
{
    if (!offsets_ || i < 0 || i >= count_) return nullptr;
    const int slot = ((writeSlot_ - 1 - i) % capacity_ + capacity_) % capacity_;
    return text_ + offsets_[slot];
}

// ------------------------------------------------------------------ drawing resources

struct Console::Drawing {
    std::unique_ptr<platform::SystemFont> font;
    // Remembers a failed open, so the font is not tried and the error not logged again on every
    // draw; ReleaseDrawing forgets it.
    bool fontFailed = false;
    std::uint32_t texture = 0;
    RDevice* textureDevice = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    // The drawn values record what the texture was built from; PrepareTexture compares them with
    // the current ones.
    std::uint32_t drawnVersion = 0;
    int drawnWidth = -1;
    int drawnHeight = -1;
    int drawnUtf8 = -1;
    int drawnLines = -1;
    bool madeAfterModeChange = false;
    int bandTop = 0; // the rows with text, in pixels from the top of the console's area
    int bandHeight = 0;

    ~Drawing() { ReleaseTexture(); }

    void ReleaseTexture()
    {
        // The handle belongs to the device that made it. If that is no longer the current device,
        // the handle is only forgotten, as the old device may no longer exist.
        if (texture && textureDevice && textureDevice == renderDevice) textureDevice->ReleaseTexture(texture);
        texture = 0;
        textureDevice = nullptr;
    }

    bool EnsureFont()
    {
        if (font) return true;
        if (fontFailed) return false;
        std::string error;
        font = platform::SystemFont::Open(14, &error);
        if (font) return true;
        traceLog->Printf("Console: %s\n", error.c_str());
        fontFailed = true;
        return false;
    }
};

namespace {

// Rounds up to a power of two but stops at 2048: 800 gives 1024, and 3000 gives 2048.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v && p < 2048) p <<= 1;
    return p;
}

void DrawLine(const platform::SystemFont& font, platform::TextCanvas& canvas, const char* text, int x, int y, bool utf8)
{
    if (!text || !*text) return;
    // 8-bit text is in the code page of the game's texts, not Latin-1.
    const std::string converted = utf8 ? std::string(text) : CodePageToUtf8(text);
    // A one-pixel shadow keeps the white text readable on bright pictures.
    font.Draw(canvas, converted.c_str(), x + 1, y + 1, 0xff000000u);
    font.Draw(canvas, converted.c_str(), x, y, 0xffffffffu);
}

} // namespace

// ------------------------------------------------------------------ Console

Console::~Console() { Free(); }

void Console::Init(int slots, int bytes)
{
    output_.Init(slots, bytes);
    history_.Init(kHistorySlots, kHistoryBytes);
    edit_[0] = '\0';
    cursor_ = historyIndex_ = historyDirection_ = scroll_ = 0;
    Touch();
}

void Console::Free()
{
    output_.Free();
    history_.Free();
    ReleaseDrawing();
    Touch();
}

void Console::ReleaseDrawing()
{
    delete drawing_;
    drawing_ = nullptr;
}

bool Console::CheatMode() const
{
    // A negative cheat_ leaves the choice to the command line; 0 forces the mode off and a
    // positive value forces it on.
    if (cheat_ >= 0) return cheat_ != 0;
    return FindOption("-cheat") > 0;
}

void Console::Clear()
{
    output_.Clear();
    Touch();
}

// Outside cheat mode a running game shows no output lines, though they are still stored and appear
// once the state is open or halted.
int Console::ShownLines() const { return CheatMode() || state_ != kConsoleRunning ? output_.Count() : 0; }

void Console::Print(const char* text)
{
    if (!text) return;
    char piece[kMaxLine + 1];
    const char* p = text;
    // Each line feed ends a piece and the rest forms one more, so "a\nb\n" adds "a", "b" and an
    // empty line. A piece longer than kMaxLine is cut, not continued on the next line.
    for (;;) {
        const char* end = std::strchr(p, '\n');
        std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        std::size_t copy = length > kMaxLine ? kMaxLine : length;
        std::memcpy(piece, p, copy);
        piece[copy] = '\0';
        output_.Add(piece);
        // Headless runs have no screen to read the console from: its lines go to the trace too.
        traceLog->Printf("%s\n", piece);
        if (!end) break;
        p = end + 1;
    }
    Touch();
}

void Console::Printf(const char* format, ...)
{
    if (!format) {
        Print("");
        return;
    }
    char text[kMaxLine + 1];
    va_list args;
    va_start(args, format);
    // The cut at kMaxLine applies to the whole formatted text, before Print splits it into lines.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Print(text);
}

void Console::SetState(int state)
{
    // Tests the old state, so the hint is printed on entering the halt and not again when the halt
    // is set twice.
    if (state == kConsoleHalted && state_ != kConsoleHalted && CheatMode())
        Print("Scripts halted by the error above (script_error.log keeps it): Enter runs them again");
    state_ = state;
    Touch();
}

void Console::Resume()
{
    Clear();
    state_ = kConsoleRunning;
    ResetFrameTimer();
    keyboard.Reset();
    mouse.Reset();
    Touch();
}

// Handles one update's keys in order of precedence: a halted console takes Enter alone, then an
// unmodified Tab toggles in cheat mode, and only an open console edits. The toggle returns at
// once, so characters queued in the same update are not typed into the line.
void Console::EditKey(const Keyboard& kb)
{
    // The developer's run goes on after a script error: the designer reads the error, mends the
    // script or the callback, and goes on editing instead of losing the session.
    if (state_ == kConsoleHalted) {
        if (CheatMode() && kb.WasPressed(kKeyEnter)) Resume();
        return;
    }
    if (kb.WasPressed(kKeyTab) && !kb.IsDown(kKeyLCtrl) && !kb.IsDown(kKeyRCtrl) && CheatMode()) {
        if (state_ == kConsoleRunning) {
            state_ = kConsoleOpen;
        } else if (state_ == kConsoleOpen) {
            state_ = kConsoleRunning;
            ResetFrameTimer();
        }
        Touch();
        return;
    }
    if (state_ != kConsoleOpen) return;

    const int count = kb.CharCount();
    for (int i = 0; i < count; ++i) {
        const int entry = kb.GetChar(i);
        if (entry < 0) continue;
        // Measured anew for every entry, since the one before may have changed the line.
        const int length = static_cast<int>(std::strlen(edit_));
        if (!kb.IsNavigationKey(i)) {
            // A Tab that did not toggle the console, for example with Ctrl held, is typed as a
            // space.
            const int c = entry == 9 ? ' ' : entry;
            if (c == 8) {
                const int start = PreviousCharStart(cursor_);
                if (start < cursor_) {
                    // The count takes the terminator along: in "abcd" with the cursor at 2, the 3
                    // bytes of "cd" and its zero move to 1, giving "acd".
                    std::memmove(edit_ + start, edit_ + cursor_, static_cast<std::size_t>(length - cursor_ + 1));
                    cursor_ = start;
                }
            } else if (c == 13) {
                RunLine();
                Touch();
                // Stops here because RunLine may have gone through Resume, which resets the global
                // keyboard; the count read before the loop may no longer fit the queue.
                return;
            } else if (c >= 32) {
                // UTF-8 text mode queues characters; 8-bit text queues bytes of its code page
                // (a 16-bit character of multibyte input is not for this editor then).
                std::string bytes;
                if (utf8Mode)
                    AppendUtf8(bytes, static_cast<std::uint32_t>(c));
                else if (c < 256)
                    bytes.assign(1, static_cast<char>(c));
                const int n = static_cast<int>(bytes.size());
                // A character that does not fit whole is refused, so a UTF-8 sequence is never
                // stored in part.
                if (n > 0 && length + n <= kMaxEdit) {
                    std::memmove(edit_ + cursor_ + n, edit_ + cursor_, static_cast<std::size_t>(length - cursor_ + 1));
                    std::memcpy(edit_ + cursor_, bytes.data(), bytes.size());
                    cursor_ += n;
                }
            }
            Touch();
            continue;
        }
        // A navigation entry carries its key code above the low eight bits.
        switch (entry >> 8) {
        case 33: // Page Up
            scroll_ += kScrollStep;
            break;
        case 34: // Page Down
            // A step down is taken only when a full step is left, which keeps scroll_ from going
            // below 0; with Ctrl the view returns to the newest line.
            if (kb.IsDown(kKeyCtrl))
                scroll_ = 0;
            else if (scroll_ >= kScrollStep)
                scroll_ -= kScrollStep;
            break;
        case 35: cursor_ = length; break;
        case 36: cursor_ = 0; break;
        case 37: cursor_ = PreviousCharStart(cursor_); break;
        case 38: HistoryBack(); break;
        case 39: cursor_ = NextCharStart(cursor_); break;
        case 40: HistoryForward(); break;
        case 46: {
            // At the end of the line NextCharStart returns the cursor itself, so nothing is moved.
            // The cursor stays where it is in either case.
            const int end = NextCharStart(cursor_);
            if (end > cursor_) std::memmove(edit_ + cursor_, edit_ + end, static_cast<std::size_t>(length - end + 1));
            break;
        }
        default: break;
        }
        Touch();
    }
}

// Returns the byte index where the character before position begins. For the bytes 61 C3 A9 and
// position 3, UTF-8 mode steps over A9 and returns 1; 8-bit mode returns 2.
int Console::PreviousCharStart(int position) const
{
    if (position <= 0) return 0;
    int p = position - 1;
    // In UTF-8 text mode a character is its lead byte and the continuation bytes after it.
    if (utf8Mode)
        while (p > 0 && (static_cast<unsigned char>(edit_[p]) & 0xC0) == 0x80) --p;
    return p;
}

int Console::NextCharStart(int position) const
{
    const int length = static_cast<int>(std::strlen(edit_));
    if (position >= length) return length;
    int p = position + 1;
    if (utf8Mode)
        while (p < length && (static_cast<unsigned char>(edit_[p]) & 0xC0) == 0x80) ++p;
    return p;
}

// Executes nothing: the line is echoed, kept in the history and cleared. In cheat mode Resume then
// wipes the output, echo included, and sets the game running, so the echo remains only in the
// trace log; otherwise the console stays open.
void Console::RunLine()
{
    // The typed text goes through "%s" so that a percent sign in it is not taken as a format.
    Printf("%s", edit_);
    history_.Add(edit_);
    if (CheatMode()) Resume();
    edit_[0] = '\0';
    cursor_ = 0;
    historyIndex_ = 0;
}

// After a step back historyIndex_ is one past the entry shown; after a step forward it is that
// entry. The first line corrects this when the direction turns. With entries 0, 1 and 2, three
// steps back show 0, 1, 2 and leave 3; one forward shows 1 and leaves 1; another back raises it to
// 2, shows 2 and leaves 3. At the oldest entry the line stays as it is.
void Console::HistoryBack()
{
    if (historyIndex_ != 0 && historyDirection_ == 0) ++historyIndex_;
    historyDirection_ = 1;
    if (const char* entry = history_.Get(historyIndex_)) {
        ++historyIndex_;
        SetEditLine(entry);
    }
}

void Console::HistoryForward()
{
    if (historyIndex_ != 0 && historyDirection_ == 1) --historyIndex_;
    historyDirection_ = 0;
    // Index 0 means there is nothing newer, so the line is emptied: one step back and one forward
    // end with a blank line.
    if (historyIndex_ != 0) {
        --historyIndex_;
        if (const char* entry = history_.Get(historyIndex_)) SetEditLine(entry);
    } else {
        SetEditLine("");
    }
}

void Console::SetEditLine(const char* text)
{
    // Text longer than the edit buffer is cut to fit, and the cursor goes behind the last
    // character.
    std::snprintf(edit_, sizeof edit_, "%s", text);
    cursor_ = static_cast<int>(std::strlen(edit_));
}

void Console::LoadHistory(const char* path)
{
    if (!path) return;
    FileStream file;
    if (file.Open(path, 'r') != kStreamOk) return;
    char line[kMaxLine + 1];
    while (file.ReadLine(line, sizeof line)) {
        std::size_t length = std::strlen(line);
        // The line end goes (a last line without one loses its last character, as stored files expect).
        if (length > 0) line[length - 1] = '\0';
        // Lines are added in file order, so the file's last line becomes the newest entry and the
        // first one HistoryBack offers.
        history_.Add(line);
    }
    file.Close();
    Touch();
}

// Splits text into rows no wider than width, breaking at spaces where it can. With one unit per
// character and width 5, "aaa bbb ccc" fits up to "aaa b", breaks after the space and gives "aaa",
// "bbb" and "ccc". Text that already fits, or a width of 0 or less, comes back as one row.
std::vector<std::string> Console::WrapRow(std::string_view text, int width,
                                          const std::function<int(std::string_view)>& widthOf)
{
    std::vector<std::string> rows;
    if (width <= 0 || widthOf(text) <= width) {
        rows.emplace_back(text);
        return rows;
    }
    auto boundary = [&text](std::size_t i) {
        return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u;
    };
    while (!text.empty()) {
        // The longest prefix that fits, at a character boundary: at least one character.
        std::size_t fit = 0;
        for (std::size_t end = 1; end <= text.size(); ++end) {
            if (!boundary(end)) continue;
            // The first character is taken even when it is too wide, so every pass consumes
            // something and the loop ends.
            if (fit > 0 && widthOf(text.substr(0, end)) > width) break;
            fit = end;
        }
        std::size_t cut = fit;
        if (fit < text.size()) {
            // Looks one byte past the fitting part, so a word that exactly fills the row and is
            // followed by a space stays whole. A space at index 0 is no break, as it would give an
            // empty row.
            const std::size_t space = text.substr(0, fit + 1).rfind(' ');
            if (space != std::string_view::npos && space > 0) cut = space + 1;
        }
        std::string_view row = text.substr(0, cut);
        while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
        rows.emplace_back(row);
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return rows;
}

// Fills rowText from the top down, null where a row is blank. Height 100 with 16-pixel rows gives
// 7 rows: row 6 is the input line, row 5 the newest output line and row 0 the sixth newest. The
// pointers lead into output_ and edit_, so they hold only until either changes.
int Console::LayoutRows(int height, int rowHeight, const char** rowText, int maxRows, int lines) const
{
    if (rowHeight <= 0 || height <= 0) return 0;
    const int rows = (height + rowHeight - 1) / rowHeight;
    const int shown = rows < maxRows ? rows : maxRows;
    for (int r = 0; r < shown; ++r) {
        const char* text = nullptr;
        if (r < rows - 1) {
            const int back = rows - 2 - r + scroll_;
            // While scrolled back, the row above the input line shows dots in place of its output
            // line.
            if (r == rows - 2 && scroll_ != 0)
                text = ". . .";
            else if (lines < 0 || back < lines)
                text = output_.Get(back);
        } else if (state_ == kConsoleOpen) {
            text = edit_;
        }
        rowText[r] = text;
    }
    return shown;
}

bool Console::MakeTexture(RDevice* device, Drawing& d, const char* const* rows, int first, int last, int rowHeight,
                          int width, bool utf8) const
{
    const int texW = NextPowerOfTwo(width);
    const int texH = NextPowerOfTwo(d.bandHeight);
    platform::TextCanvas canvas(texW, texH);
    for (int r = first; r <= last; ++r) {
        const int rowY = (r - first) * rowHeight;
        if (!rows[r]) continue;
        DrawLine(*d.font, canvas, rows[r], 0, rowY, utf8);
        // In the open state the bottom row is present even when empty, so last is the input line.
        // Drawing the prefix again puts the underscore at the cursor without measuring the text.
        if (r == last && state_ == kConsoleOpen) {
            // The cursor: the same row again with the text before the cursor and a '_'.
            std::string marker(edit_, static_cast<std::size_t>(cursor_));
            marker += '_';
            DrawLine(*d.font, canvas, marker.c_str(), 0, rowY, utf8);
        }
    }

    ImageDesc image;
    image.format = pixel_formats::A8R8G8B8();
    image.width = static_cast<std::uint32_t>(texW);
    image.height = static_cast<std::uint32_t>(texH);
    image.levelCount = 1;
    image.levels[0].pixels = reinterpret_cast<std::uint8_t*>(canvas.pixels.data());
    image.levels[0].pitch = texW * 4;
    d.texture = device->CreateTexture(0, image, -1, RDEVICE_TEXTURE_KEEP_DEPTH);
    // The texture stays 0 on failure, which makes the next PrepareTexture try again.
    if (!d.texture) return false;
    d.textureDevice = device;
    d.madeAfterModeChange = displayModeChanged != 0;
    d.textureWidth = texW;
    d.textureHeight = texH;
    return true;
}

int Console::AreaHeight(int screenHeight) const
{
    if (state_ != kConsoleRunning) return screenHeight;
    return static_cast<int>(static_cast<float>(screenHeight) * kBandShare);
}

// Makes sure a texture of the current rows exists and returns whether there is anything to draw.
// The font and the drawing data are created on the first call.
bool Console::PrepareTexture(int width, int areaHeight)
{
    RDevice* device = renderDevice;
    if (!device || width <= 0 || areaHeight <= 0) return false;
    if (!drawing_) drawing_ = new Drawing;
    Drawing& d = *drawing_;
    if (!d.EnsureFont()) return false;
    // A new device, or a mode change (which drops every texture): the handle is gone. A texture
    // made after the change (the flag stays set until the next update) is kept.
    if (!displayModeChanged) d.madeAfterModeChange = false;
    if ((d.textureDevice && d.textureDevice != device) || (d.texture && displayModeChanged && !d.madeAfterModeChange)) {
        d.texture = 0;
        d.textureDevice = nullptr;
    }

    const int rowHeight = d.font->LineSkip();
    const bool utf8 = utf8Mode != 0;
    const int lines = ShownLines();
    if (!d.texture || d.drawnVersion != version_ || d.drawnWidth != width || d.drawnHeight != areaHeight ||
        d.drawnUtf8 != static_cast<int>(utf8) || d.drawnLines != lines) {
        constexpr int kMaxRows = 512;
        const char* lineRows[kMaxRows];
        const int rowCount = LayoutRows(areaHeight, rowHeight, lineRows, kMaxRows, lines);
        // The lines wrapped at the area's width, from the bottom row up, until the rows are full.
        const bool editRow = state_ == kConsoleOpen && rowCount > 0;
        auto widthOf = [&d, utf8](std::string_view piece) {
            const std::string text(piece);
            return d.font->TextWidth(utf8 ? text.c_str() : CodePageToUtf8(text.c_str()).c_str());
        };
        std::vector<std::string> wrapped; // bottom row first
        std::vector<bool> present;        // whether that row holds text
        // Working upwards, a wrapped line pushes the oldest ones out at the top. With three rows,
        // an input line and an output line that wraps into A and B, the list becomes input, B, A
        // and is full, so the line above is left out.
        for (int r = rowCount - 1; r >= 0 && static_cast<int>(wrapped.size()) < rowCount; --r) {
            if (!lineRows[r] || (editRow && r == rowCount - 1)) {
                wrapped.emplace_back(lineRows[r] ? lineRows[r] : "");
                // A blank row keeps its place in the list, so the rows above it do not slide down.
                present.push_back(lineRows[r] != nullptr);
                continue;
            }
            const std::vector<std::string> pieces = WrapRow(lineRows[r], width - 2, widthOf);
            for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
                wrapped.push_back(*piece);
                present.push_back(true);
            }
        }
        // These pointers refer to the strings in wrapped, which must stay untouched until
        // MakeTexture has returned.
        const char* rows[kMaxRows];
        for (int r = 0; r < rowCount; ++r) {
            const std::size_t back = static_cast<std::size_t>(rowCount - 1 - r);
            rows[r] = back < wrapped.size() && present[back] ? wrapped[back].c_str() : nullptr;
        }
        // Rows are aligned to the bottom edge, so the top one may be partly cut off: height 100
        // and 16-pixel rows give 100 - 112 = -12.
        const int top = areaHeight - ((areaHeight + rowHeight - 1) / rowHeight) * rowHeight;
        // The overlay covers only the rows that hold text: a blended quad over the whole screen
        // costs a frame about a millisecond at 1024 x 768 even where it is transparent.
        int first = rowCount, last = -1;
        for (int r = 0; r < rowCount; ++r) {
            if (!rows[r]) continue;
            first = first < r ? first : r;
            last = r;
        }
        d.ReleaseTexture();
        d.bandTop = 0;
        d.bandHeight = 0;
        if (last >= first) {
            d.bandTop = top + first * rowHeight;
            d.bandHeight = (last - first + 1) * rowHeight;
            if (!MakeTexture(device, d, rows, first, last, rowHeight, width, utf8)) return false;
        }
        // Recorded only after success, so a failed build is not taken for a finished one.
        d.drawnVersion = version_;
        d.drawnWidth = width;
        d.drawnHeight = areaHeight;
        d.drawnUtf8 = utf8 ? 1 : 0;
        d.drawnLines = lines;
    }
    return d.texture != 0; // false: no row holds text
}

void Console::DrawTexture(int x, int areaTop) const
{
    RDevice* device = renderDevice;
    const Drawing& d = *drawing_;
    const float screenH = static_cast<float>(device->height);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0); // the text quad carries its own colour
    ApplyBlendText("sa 1-sa");
    device->SetTexture(0, d.texture);
    // The quad is drawn at the texture's own size, so point sampling keeps the glyphs sharp.
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    // Positions here count from the top, while the quad's corner counts from the bottom. With a
    // screen height of 600, areaTop 0, bandTop 500 and a texture height of 64, the corner lies at
    // 36.
    const Vector3 corner{static_cast<float>(x),
                         screenH - static_cast<float>(areaTop + d.bandTop) - static_cast<float>(d.textureHeight), 0.0f};
    DrawPrimRect(corner, static_cast<float>(d.textureWidth), static_cast<float>(d.textureHeight), 0xffffffffu);
    device->SetTexture(0, 0);
}

// Draws in a scene of its own. The texture is prepared first, so with nothing to show no scene is
// begun.
void Console::Draw(int x, int y, int width, int height)
{
    const int area = AreaHeight(height);
    if (!PrepareTexture(width, area)) return;
    RDevice* device = renderDevice;
    if (!device->BeginScene()) return;
    BeginHUD();
    // Places the area against the lower edge, so the shorter band of a running game lies at the
    // bottom.
    DrawTexture(x, y + height - area);
    ApplyBlendText("1 0");
    EndHUD();
    device->EndScene();
}

// Begins neither a scene nor the HUD, so the caller must have both set up; the text blend mode
// stays set afterwards.
void Console::DrawInFrame(int x, int y, int width, int height)
{
    const int area = AreaHeight(height);
    if (!PrepareTexture(width, area)) return;
    DrawTexture(x, y + height - area);
}

// ------------------------------------------------------------------ the script host's console

namespace {
// The script host prints into the console and reads and sets its state.
class HostConsole final : public ScriptConsolePort {
public:
    void Print(const char* text) override { console.Print(text); }
    int State() override { return console.State(); }
    void SetState(int state) override { console.SetState(state); }
};
} // namespace

ScriptConsolePort& EngineScriptConsole()
{
    // Created on the first call and kept until the program ends, so the returned reference can be
    // held.
    static HostConsole hostConsole;
    return hostConsole;
}
