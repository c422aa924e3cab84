// MEMO: coloured multi-line text. Paragraphs separated by "|" are word-wrapped to the control's
// width, aligned horizontally and vertically, drawn with an optional shadow and scrolled by whole
// lines with the wheel or an attached scroll bar. The source paragraphs are kept so the text can
// be wrapped again after the control changes size (Refresh). The GUI manager's info text (hints,
// item texts) is shown in the memo marked "default"; scripts write to the active memo.
//
// Texts are data: drawn and measured as written, never as formats. In the program's UTF-8 text
// mode lines are decoded to 16-bit text and split where one word is wider than the memo; in the
// 8-bit mode a word wider than the memo stands alone on its line, uncut. Lines, words and runs of
// blanks have no length limit, and the memo always shows at least one line (a zero font size or
// a negative line space cannot make it divide by nothing).
//
// The font is the one SetFont gave (the script's font value; the script functions keep it alive
// while the memo lives, and a deleted memo tells them through the script API's port), else the
// engine's main font at the time of use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiScrollable.h"

class BitmapFont;

struct GuiMemoParagraph {
    std::string text;
    std::uint32_t colour = 0; // 0: the previous colour continues
};

struct GuiMemoLine {
    bool wide = false; // wideText holds the line, else text
    std::u16string wideText;
    std::string text;
    std::uint32_t colour = 0;
    float x = 0, y = 0, z = 0; // bottom-left corner, y upwards from the bottom of the screen
};

class GuiMemo : public GuiScrollable {
public:
    // alignH: kLeft (default), kCentre, kRight; alignV: 0 or kTop (top, default), kCentre, kBottom.
    enum : std::int32_t { kCentre = 1, kLeft = 2, kRight = 4, kTop = 8, kBottom = 16 };

    GuiMemo() { kind |= kGuiMemo; }
    ~GuiMemo() override;

    void Free() override;
    bool ReadKey(ParconCursor& cursor) override;
    std::unique_ptr<GuiControl> Clone() const override;
    void CopyFrom(const GuiControl& other) override;
    void Render() override;
    void Layout(GuiScreenSize screen, GuiScreenSize reference) override;
    void MoveTo(float x, float y) override;
    void Refresh() override;
    void OnWheelUp() override;
    void OnWheelDown() override;
    bool AttachScrollBar(GuiScrollBar* bar) override;
    int ScrollUp(int lines) override;
    int ScrollDown(int lines) override;
    float ScrollToFraction(float fraction) override;

    void SetFont(BitmapFont* newFont, float size, float offset, std::uint32_t colour);
    void Clear();
    void SetText(const char* text, std::uint32_t colour, bool wrap);
    bool AddText(const char* text, std::uint32_t colour, bool wrap);
    bool AddParagraph(const std::string& text, std::uint32_t colour, bool wrap, bool keep);
    // Reads a text file line by line (the engine's file access, archives included); a file that
    // cannot be opened, or that lies outside the game and save directories, leaves the memo empty.
    void LoadFile(const char* fileName);
    // Places the shown lines for the control's rectangle and scroll position.
    void PlaceLines();
    // The screen height all the lines take (line height times lines, with the gaps between
    // them); 0 without lines or a font.
    float LinesHeight() const;
    // The screen width of the widest line; 0 without lines or a font.
    float WidestLine() const;
    // Grows the control (its bottom edge stays) to the height all its lines take, at most limit
    // pixels, when they take more than it has: a list row whose text wraps shows every line of
    // it. Never shrinks.
    void GrowToLines(float limit);
    const std::vector<GuiMemoLine>& Lines() const { return lines_; }
    const std::vector<GuiMemoParagraph>& Paragraphs() const { return paragraphs_; }
    BitmapFont* Font() const;

    bool dirty = true;
    bool linearFilter = false;
    std::int32_t alignH = kLeft;
    std::int32_t alignV = 0;
    float fontSize = 1.0f, fontOffset = 0.0f;
    std::uint32_t fontColor = 0xffffffffu;
    float lineSpace = 0;
    bool fontShadow = false;
    std::uint8_t tabWidth = 4;
    std::int32_t first = 0, maxFirst = 0, shown = 0, capacity = 0;

private:
    void AddLine(const std::string& text, std::uint32_t colour);
    void AddWideLine(std::u16string text, std::uint32_t colour);
    void WrapParagraph(const std::string& text, std::uint32_t colour);
    std::uint32_t NewLineColour(std::uint32_t colour) const;
    float Measure(const std::string& text) const;
    float MeasureWide(const std::u16string& text) const;
    float LineWidth(const GuiMemoLine& line) const;
    void Scrolled();
    void LayoutForLoading();

    BitmapFont* font_ = nullptr;
    std::vector<GuiMemoParagraph> paragraphs_;
    std::vector<GuiMemoLine> lines_;
};
