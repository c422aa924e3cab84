// The keyboard. Two halves of equal layout: the live half that the window
// procedure feeds with engine events (platform::Event) and the per-frame snapshot that every
// query reads. Key codes and names are fixed: scripts and data files use them.
#pragma once

#include <cstdint>

namespace platform {
struct Event;
}

class Keyboard {
public:
    static constexpr int kQueueSize = 64;
    static constexpr int kNoKey = 255;   // the code of keys without a code, and of unknown names
    static constexpr int kNumScan = 512; // scan code + 256 for extended keys

    // Key codes with a meaning of their own.
    enum : int {
        kAnyKey = 0,
        kKEnter = 13,
        kEsc = 14,
        kLShift = 22,
        kRShift = 23,
        kEnter = 128,
        kShift = 131,
        kCtrl = 132,
        kAlt = 133,
    };

    constexpr Keyboard() = default;

    // The live half: key down/up and characters; a mouse press only notes the modifiers held at it
    // (IsDown); other events are ignored.
    void HandleMessage(const platform::Event& event);
    // The snapshot, once per frame before anything reads input.
    void Update();
    // Clears both halves (the multibyte flag stays).
    void Reset();

    // Held or pressed in the snapshot; false outside 0..255. A modifier key (shift, ctrl, alt) that
    // was held when another key or a mouse button went down counts as held in that frame's
    // snapshot even when it was let go before the snapshot: the events of one quick chord
    // (ctrl down, Tab or a click, ctrl up) may be split over two frames, and the frame that sees
    // the Tab or the click must see its ctrl too, as the press happened with it.
    bool IsDown(int code) const;
    bool WasPressed(int code) const; // pressed in the snapshot; false outside 0..255
    // The highest pressed code from 255 down to 1 (highest true) or the lowest from 1 up;
    // 0 when none.
    int FirstPressed(bool highest) const;
    // Queue entry of the snapshot: a character, or virtual key x 256 for navigation keys;
    // -1 for an index below 0 or at or beyond the count.
    int GetChar(int index) const;
    // Whether the entry is a navigation key rather than a character (a 16-bit character such as
    // U+2500 looks like virtual key x 256 but is typed text); false outside the queue.
    bool IsNavigationKey(int index) const;
    int CharCount() const { return frame_.count; }

    // Multibyte input (script function KbdUseMB). On Linux characters arrive as Unicode: with
    // the flag, or in UTF-8 text mode, each typed character of the Basic Multilingual Plane is
    // queued as one 16-bit code unit; otherwise only characters of the code page of the game's
    // texts (core/base/CodePage.h) are queued, as their byte.
    void SetMultibyte(bool on) { multibyte_ = on; }
    bool Multibyte() const { return multibyte_; }

    static const char* KeyName(int code); // "unknownkey" for a code without a name
    static int KeyCode(const char* name); // 255 for an empty or unknown name (case-sensitive)
    static int ScanToCode(int scanCode);  // the scan table (255 when none)

private:
    struct Half {
        std::uint32_t held[8];
        std::uint32_t pressed[8];
        std::uint16_t queue[kQueueSize];
        bool navigation[kQueueSize]; // the entry is virtual key x 256
        std::uint32_t pendingLead;   // unused on Linux (characters arrive whole); kept for layout
        int count;
    };
    static void ClearHalf(Half& h);
    // Notes the modifier keys held at a key or button press (into chord_).
    void NoteChord();
    void Append(std::uint16_t value, int times, bool navigation);

    Half frame_{};
    Half live_{};
    std::uint8_t chord_ = 0; // modifiers held at a press since the last snapshot (bit per code 18..23)
    bool multibyte_ = false;
};

extern Keyboard keyboard;
