// The console: the engine's on-screen message log and command line.
//
// Every part of the program prints its messages, warnings and script errors into it
// (Console::Printf / Console::Print). While the scripts run, the frame draws the newest lines
// that fit a band along the bottom of the screen (kBandShare of its height) under the windows and
// the editor's panels, so the log never hides a menu or a list the player works with; in the
// developer's run ("-cheat") every line stays there until newer ones push it out of the band, a player's
// run keeps the log of running scripts off the screen (in the ring and the trace log): its lines
// are the program's (file paths, counts, the scripts' own notes), and what the player is told the
// game says in its own words (the scripts' HUD lines). The open line editor and the halted console are drawn over the
// whole picture, every line the screen holds. Started with "-cheat", Tab opens a one-line editor with a command
// history. The console also carries the state word of script execution: 0 running, 1 console open (scripts paused), 2
// halted after a script error. Only the developer's run leaves the halted state: Enter there empties the log and runs
// the scripts again, as Enter in the line editor does (a player's run stays halted for the rest of the run).
//
// The text is drawn with the platform's system font (platform/SystemFont.h) into a device
// texture, independent of the game's bitmap fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Exception.h" // ENGINE_PRINTF
#include "core/script/ScriptConsolePort.h"

class RDevice;

class Keyboard;

// A circular store of text lines in one fixed block: line offsets, then the text area. Lines are
// stored whole with their terminating zero; adding a line that does not fit drops the oldest
// lines until it does. Nothing is allocated after Init.
class TextRing {
public:
    TextRing() = default;
    ~TextRing();
    TextRing(const TextRing&) = delete;
    TextRing& operator=(const TextRing&) = delete;

    // Frees what the ring held; with both counts above 0 allocates the block (the ring stays
    // empty when that fails).
    void Init(int slots, int bytes);
    void Free();
    void Clear();

    // Appends a line (cut to the area size - 1 characters). Nothing without a block.
    void Add(const char* text);
    // The i-th newest line (0 the newest); null when i is negative or not below the count.
    const char* Get(int i) const;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    int AreaSize() const { return areaSize_; }

private:
    int* offsets_ = nullptr; // capacity_ entries, then the text area, in one block
    int writeSlot_ = 0;
    int count_ = 0;
    int capacity_ = 0;
    char* text_ = nullptr;
    int areaSize_ = 0;
    int writePos_ = 0;
    int limit_ = 0;
};

class Console {
public:
    static constexpr int kMaxLine = 1023; // characters of one printed line / Printf text
    static constexpr int kMaxEdit = 255;  // characters of the edit line
    static constexpr int kHistorySlots = 128;
    static constexpr int kHistoryBytes = 2048;
    static constexpr int kScrollStep = 30;
    // The share of the screen's height, from its bottom edge, that the log of running scripts
    // covers: a quarter leaves the game and its windows in view whatever the log holds.
    static constexpr float kBandShare = 0.25f;

    // Key codes the editor reacts to.
    static constexpr int kKeyTab = 16;
    static constexpr int kKeyLCtrl = 20;
    static constexpr int kKeyRCtrl = 21;
    static constexpr int kKeyCtrl = 132;
    static constexpr int kKeyEnter = 128;

    Console() = default;
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Sizes the output ring; the history ring gets 128 slots and 2048 bytes. The edit line, cursor,
    // history position and scroll start afresh.
    void Init(int slots, int bytes);
    // Frees both rings and the drawing resources; the state stays.
    void Free();

    // Empties the output ring.
    void Clear();
    // Splits the text at every line feed and adds each piece (at most 1023 characters) as a line;
    // the text after the last line feed is a line too. Null prints nothing.
    void Print(const char* text);
    // Formats (at most 1023 characters) and prints. Never pass outside text as the format.
    void Printf(const char* format, ...) ENGINE_PRINTF(2, 3);

    // The per-frame key handling (Tab toggles with "-cheat"; editing keys while open; Enter
    // leaves the halted state with "-cheat").
    void EditKey(const Keyboard& keyboard);

    // Reads a history file (a plain file; a missing one adds nothing).
    void LoadHistory(const char* path);

    // Draws the console over the back buffer of the render device in a scene of its own: the
    // newest output lines from the bottom of its area up, and the edit line while open. The area
    // is the bottom part of the rectangle that AreaHeight gives; width is the area's width.
    void Draw(int x, int y, int width, int height);
    // The same inside the frame being drawn (its scene and its 2D mode begun by the caller), so
    // that what the frame draws afterwards (the windows) lies over the log.
    void DrawInFrame(int x, int y, int width, int height);
    // The height of the console's area at the bottom of a screen of that height: the band of
    // kBandShare while the scripts run, the whole screen while the editor is open or halted.
    int AreaHeight(int screenHeight) const;
    // Releases the device texture (before the device goes) and the font.
    void ReleaseDrawing();

    int State() const { return state_; }
    // Entering the halted state in the developer's run prints how to go on.
    void SetState(int state);

    // Whether the program was started with "-cheat" (read by EditKey). The game's configuration
    // sets it; the default reads the command line.
    void SetCheatMode(bool on) { cheat_ = on ? 1 : 0; }
    bool CheatMode() const;

    const TextRing& Output() const { return output_; }
    const TextRing& History() const { return history_; }
    const char* EditLine() const { return edit_; }
    int Cursor() const { return cursor_; }
    int Scroll() const { return scroll_; }
    int HistoryIndex() const { return historyIndex_; }

    // The rows that Draw shows for an area of the given height and row height: the text of each
    // row from the top (null for an empty row), of the newest `lines` output lines at most (all
    // when negative). Used by Draw and by tests.
    // rowText receives at most maxRows entries; returns the number of rows.
    int LayoutRows(int height, int rowHeight, const char** rowText, int maxRows, int lines = -1) const;

    // A line cut into rows that are each at most width wide (widthOf measures a piece), broken
    // after spaces where it can be, inside a word only where one word alone is wider; never
    // inside a UTF-8 character. A line that fits, or a width of 0 or less, is one row. Draw
    // wraps the log's lines so (a long line was cut at the window's right edge); the open edit
    // line stays one row, with its cursor.
    static std::vector<std::string> WrapRow(std::string_view text, int width,
                                            const std::function<int(std::string_view)>& widthOf);

    // How many of the newest output lines the screen shows: all of them in the developer's run,
    // while the console is open and once it has halted; none in a player's run.
    int ShownLines() const;
    // Whether Draw would draw anything (a shown line, or the open edit line).
    bool HasSomethingToShow() const { return state_ == kConsoleOpen || ShownLines() > 0; }

    // Changes with every modification that Draw shows (lines, edit line, cursor, scroll, state).
    std::uint32_t Version() const { return version_; }

private:
    void RunLine();
    // Empties the log and runs the scripts again (Enter in the developer's run).
    void Resume();
    // The edit line's character boundaries before and after a byte position (a character is one
    // byte of 8-bit text, or one UTF-8 sequence in UTF-8 text mode).
    int PreviousCharStart(int position) const;
    int NextCharStart(int position) const;
    void HistoryBack();
    void HistoryForward();
    // The edit line becomes text (cut to its size), the cursor at its end.
    void SetEditLine(const char* text);
    void Touch() { ++version_; }

    TextRing output_;
    TextRing history_;
    int state_ = 0;
    char edit_[kMaxEdit + 1] = {};
    int cursor_ = 0;
    int historyIndex_ = 0;
    int historyDirection_ = 0;
    int scroll_ = 0;
    int cheat_ = -1; // -1: not set, read "-cheat" from the command line
    std::uint32_t version_ = 0;
    struct Drawing;
    Drawing* drawing_ = nullptr;
    // Renders rows first..last (the ones with text) into a new texture of the drawing.
    bool MakeTexture(RDevice* device, Drawing& d, const char* const* rows, int first, int last, int rowHeight,
                     int width, bool utf8) const;
    // The texture of the area's rows with text, made again when what it shows changed; false when
    // nothing is to be drawn (no device, no font, no row with text).
    bool PrepareTexture(int width, int areaHeight);
    // The prepared texture as a quad at the area whose top is y (from the top of the screen).
    void DrawTexture(int x, int areaTop) const;
};

// The engine's one console.
extern Console console;

// The console as the script host's console (its print, state and halting), which the program's
// entry installs (ports::SetScriptConsolePort).
ScriptConsolePort& EngineScriptConsole();
