/*
 * Holds text as coloured paragraphs, breaks it into lines and draws those in view inside a
 * scrollable control. Text arrives through SetText, AddText, LoadFile or the keys of a window
 * file, and is wrapped at once with the width and font held at that moment. Placing is a separate
 * step: PlaceLines works out how many lines fit, which ones show and where they stand on the
 * screen. Changes to text, font or scroll position set the dirty flag, and Render places the lines
 * again before it draws. Refresh breaks the kept paragraphs anew, which a changed width or font
 * needs.
 */
#include "gui/GuiMemo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "core/base/CodePage.h"
#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/script/ScriptApiPort.h"
#include "core/text/Parcon.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "gui/GuiManager.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiWindow.h"
#include "platform/PathResolver.h"

namespace {

// A missing string reads as an empty one, since callers build a std::string from the result and
// that must not be given null.
const char* NextText(ParconCursor& cursor)
{
    const char* text = cursor.NextString();
    return text ? text : "";
}

// The font measures at most this many bytes per call: longer texts are measured in pieces.
constexpr std::size_t kMeasurePiece = 1000;

} // namespace

// The global pointers to this memo are dropped here, so that no later info text or script call
// writes through a dangling pointer.
GuiMemo::~GuiMemo()
{
    // A memo outside any window (a list's row template) is still never left behind as the info
    // or the active memo.
    if (guiManager.infoMemo == this) guiManager.infoMemo = nullptr;
    if (activeMemo == this) activeMemo = nullptr;
    ports::ScriptApi().MemoDeleted(this);
}

// The main font stands in until SetFont gives another. The result can still be null, so code that
// measures or draws tests it first.
BitmapFont* GuiMemo::Font() const { return font_ ? font_ : engineMainFont; }

void GuiMemo::Free()
{
    GuiScrollable::Free();
    Clear();
}

// Keys take effect in the order they are read. The "text" and "file" keys wrap at once, so a size
// or font key read after them does not change the line breaks already made here. A key not known
// here goes to the base class, whose result tells whether it was taken.
bool GuiMemo::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    if (!keyName) return false;
    const std::string_view key(keyName);
    if (key == "alignH") {
        const std::string word = NextText(cursor);
        alignH = EqualNoCase(word, "right") ? kRight : EqualNoCase(word, "center") ? kCentre : kLeft;
    } else if (key == "alignV") {
        const std::string word = NextText(cursor);
        // An unknown word gives 0, which PlaceLines treats like top.
        alignV = EqualNoCase(word, "center")   ? kCentre
                 : EqualNoCase(word, "bottom") ? kBottom
                 : EqualNoCase(word, "top")    ? kTop
                                               : 0;
    } else if (key == "fontColor") {
        const float r = cursor.NextFloat(), g = cursor.NextFloat(), b = cursor.NextFloat();
        // Alpha is optional: three numbers give an opaque colour, and a fourth is read only when
        // another leaf follows.
        const float a = cursor.NextIsLeaf() ? cursor.NextFloat() : 1.0f;
        fontColor = PackColor(r, g, b, a);
    } else if (key == "fontSize") {
        fontSize = cursor.NextFloat();
    } else if (key == "fontOffset") {
        fontOffset = cursor.NextFloat();
    } else if (key == "lineSpace") {
        lineSpace = cursor.NextFloat();
    } else if (key == "fontShadow") {
        fontShadow = cursor.NextInt() != 0;
    } else if (key == "default") {
        // There is one info memo per manager, so the last memo read with this key takes the role.
        if (GuiManager* manager = Manager()) manager->infoMemo = this;
    } else if (key == "text") {
        const std::string text = NextText(cursor);
        LayoutForLoading();
        SetText(text.c_str(), 0, true);
    } else if (key == "file") {
        const std::string file = NextText(cursor);
        LayoutForLoading();
        LoadFile(file.c_str());
    } else {
        return GuiScrollable::ReadKey(cursor);
    }
    return true;
}

// Works out the screen size of the memo before its text is wrapped, since WrapParagraph compares
// against screenW. The window is laid out first, as the memo is placed within it; a memo without a
// window uses the screen as its own reference size.
void GuiMemo::LayoutForLoading()
{
    // The text wraps to the memo's width on the screen it is loaded for.
    const GuiScreenSize screen = CurrentGuiScreen();
    if (window) window->Layout(screen, false);
    Layout(screen, window ? GuiScreenSize{window->refW, window->refH} : screen);
}

std::unique_ptr<GuiControl> GuiMemo::Clone() const
{
    auto control = std::make_unique<GuiMemo>();
    control->CopyFrom(*this);
    return control;
}

// Copies the look but neither lines nor paragraphs, so a clone starts without text. The font
// pointer is shared, not owned. The scroll counts restart at zero and are worked out again by
// PlaceLines.
void GuiMemo::CopyFrom(const GuiControl& other)
{
    GuiScrollable::CopyFrom(other);
    if (const auto* o = dynamic_cast<const GuiMemo*>(&other)) {
        alignH = o->alignH, alignV = o->alignV;
        font_ = o->font_;
        fontSize = o->fontSize, fontOffset = o->fontOffset, fontColor = o->fontColor;
        lineSpace = o->lineSpace;
        fontShadow = o->fontShadow;
        tabWidth = o->tabWidth;
        first = maxFirst = shown = capacity = 0;
        dirty = true;
    }
}

// Marks the lines for placing but does not break them again: Refresh is needed for the wrapping to
// follow the new font. Null selects the main font. Lines already made keep the colour they were
// given.
void GuiMemo::SetFont(BitmapFont* newFont, float size, float offset, std::uint32_t colour)
{
    font_ = newFont;
    fontSize = size;
    fontOffset = offset;
    fontColor = colour;
    dirty = true;
}

void GuiMemo::Clear()
{
    lines_.clear();
    paragraphs_.clear();
    // With capacity at zero the mouse wheel moves nothing until PlaceLines has run again.
    first = maxFirst = shown = capacity = 0;
    dirty = true;
}

// Null leaves the memo without lines, while an empty string leaves one blank line, because AddText
// makes a paragraph even of empty text.
void GuiMemo::SetText(const char* text, std::uint32_t colour, bool wrap)
{
    Clear();
    if (text) AddText(text, colour, wrap);
}

// A "|" ends a paragraph, so "a||b" gives three, the middle one blank, and "a|" gives two. The
// text is added after what the memo already holds.
bool GuiMemo::AddText(const char* text, std::uint32_t colour, bool wrap)
{
    const std::string_view all(text ? text : "");
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = all.find('|', start);
        AddParagraph(
            std::string(all.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)),
            colour, wrap, true);
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return true;
}

// keep is false when Refresh replays the stored paragraphs; storing them again would double the
// list at each refresh.
bool GuiMemo::AddParagraph(const std::string& text, std::uint32_t colour, bool wrap, bool keep)
{
    if (keep) paragraphs_.push_back(GuiMemoParagraph{text, colour});
    if (wrap)
        WrapParagraph(text, colour);
    else
        AddLine(text, colour);
    return true;
}

// Colour 0 means "as before": the line takes the colour of the line above it, or fontColor when it
// is the first. A line added with 0 after a red one is therefore red too.
std::uint32_t GuiMemo::NewLineColour(std::uint32_t colour) const
{
    if (colour != 0) return colour;
    return lines_.empty() ? fontColor : lines_.back().colour;
}

float GuiMemo::MeasureWide(const std::u16string& text) const
{
    const BitmapFont* font = Font();
    return font && !text.empty() ? font->TextWidthWide(fontOffset, text.c_str()) : 0.0f;
}

// Gives the width before scaling; callers multiply by fontSize. UTF-8 text is converted whole and
// never cut into byte pieces, as a cut could fall inside a character.
float GuiMemo::Measure(const std::string& text) const
{
    const BitmapFont* font = Font();
    if (!font || text.empty()) return 0.0f;
    if (utf8Mode) return MeasureWide(Utf8ToWide(text));
    // The font measures a bounded number of bytes per call; every byte adds its own advance, so
    // the pieces add up to the whole.
    float sum = 0.0f;
    for (std::size_t at = 0; at < text.size(); at += kMeasurePiece)
        sum += font->TextWidth(fontOffset, text.substr(at, kMeasurePiece).c_str());
    return sum;
}

// Outside UTF-8 mode the text becomes one line however wide it is; in UTF-8 mode AddWideLine may
// cut it into several.
void GuiMemo::AddLine(const std::string& text, std::uint32_t colour)
{
    if (utf8Mode) {
        AddWideLine(Utf8ToWide(text), colour);
        return;
    }
    GuiMemoLine line;
    line.text = text;
    line.colour = NewLineColour(colour);
    lines_.push_back(std::move(line));
    dirty = true;
}

void GuiMemo::AddWideLine(std::u16string text, std::uint32_t colour)
{
    const float limit = screenW;
    const auto fits = [&](std::size_t n) { return MeasureWide(text.substr(0, n)) * fontSize <= limit; };
    // The body runs once even for empty text, so that a blank paragraph still gets its line.
    do {
        // The longest prefix that fits, found by halving; a line takes at least one character.
        std::size_t take = text.size();
        if (!fits(take)) {
            std::size_t lo = 0, hi = text.size();
            // The search keeps lo at a length that fits and hi at one that does not. With 10
            // characters of which 6 fit, the pair goes 0/10, 5/10, 5/7, 6/7 and stops with lo at
            // 6.
            while (hi - lo > 1) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (fits(mid))
                    lo = mid;
                else
                    hi = mid;
            }
            // Taking at least one character makes the text shrink on each pass; with a memo
            // narrower than a character the loop would otherwise not end.
            take = std::max<std::size_t>(lo, 1);
        }
        GuiMemoLine line;
        line.wide = true;
        line.wideText = text.substr(0, take);
        line.colour = NewLineColour(colour);
        lines_.push_back(std::move(line));
        text.erase(0, take);
    } while (!text.empty());
    dirty = true;
}

// Adds word after word to a trial line and puts out the part that fitted once a word goes over.
// With 10-pixel characters, font size 1 and a width of 65, "abc de fgh" first accepts "abc" (30),
// then "abc de" (60); "abc de fgh" (100) is too wide, so "abc de" goes out and "fgh" begins the
// next line.
void GuiMemo::WrapParagraph(const std::string& text, std::uint32_t colour)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const std::size_t linesBefore = lines_.size();
    std::string line;         // the line being built
    std::size_t blanks = 0;   // pending blanks
    std::size_t accepted = 0; // bytes of line that fit
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++blanks;
            ++i;
            continue;
        }
        if (text[i] == '\t') {
            // Tabs become a fixed number of blanks rather than moving to a column.
            blanks += tabWidth;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end])) ++end;
        std::size_t rest = end;
        while (rest < text.size() && isBlank(text[rest])) ++rest;
        const bool last = rest == text.size();
        line.append(blanks, ' ');
        line.append(text, i, end - i);
        const float width = std::trunc(Measure(line) * fontSize);
        bool fits = width < screenW;
        // accepted counts the pending blanks too, so it stays equal to the length of the part of
        // line that fitted.
        if (fits) accepted += blanks + (end - i);
        if (!fits || last) {
            if (accepted > 0) {
                std::string out = line.substr(0, accepted);
                // Blanks after the last word stay on the last line.
                if (last && fits)
                    for (std::size_t k = end; k < text.size(); ++k) out.append(text[k] == '\t' ? tabWidth : 1, ' ');
                AddLine(out, colour);
            } else {
                AddLine(line, colour); // a word wider than the memo stands alone
                // Marking the word as fitting moves i past it; otherwise the same word would be
                // tried again without end.
                fits = true;
            }
            line.clear();
            accepted = 0;
        }
        // The blanks before a word that did not fit are dropped here, so the next line starts with
        // the word itself.
        blanks = 0;
        if (fits) i = last ? text.size() : end; // a word that did not fit starts the next line
    }
    // Reached with no new line only when the text holds no word at all. The blank line keeps the
    // paragraph's height on the screen.
    if (lines_.size() == linesBefore) AddLine(std::string(blanks, ' '), colour); // an empty paragraph
}

// The old text goes first, so a file that cannot be opened leaves the memo empty; only a refused
// name is logged. Lines may end in LF or CRLF, and a "|" inside a line still splits it, as AddText
// does the adding.
void GuiMemo::LoadFile(const char* fileName)
{
    Clear();
    if (!fileName) return;
    // The name comes from a window file: it may name only files of the game or save directory.
    PakFile file;
    if (file.Open(fileName, 'r') != 0) {
        if (file.Refused())
            traceLog->Printf("MEMO: text file \"%s\" refused: %s\n", fileName,
                             platform::DataOpenReason(file.OpenResult()));
        return;
    }
    const std::string all = file.ReadAll();
    file.Close();
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        AddText(line.c_str(), 0, true);
        // When the last line has no line end, this goes past the size and stops the loop. A file
        // that ends with a line end gets no extra blank line.
        start = end + 1;
    }
}

// Rebuilds the lines from the paragraphs for the present width and font. Paragraphs with colour 0
// take their colour anew, so a changed fontColor reaches them from the first line on. The scroll
// position is kept, and PlaceLines brings it back into range if there are now fewer lines.
void GuiMemo::Refresh()
{
    lines_.clear();
    for (const GuiMemoParagraph& p : std::vector<GuiMemoParagraph>(paragraphs_))
        AddParagraph(p.text, p.colour, true, false);
    dirty = true;
}

float GuiMemo::LineWidth(const GuiMemoLine& line) const
{
    return (line.wide ? MeasureWide(line.wideText) : Measure(line.text)) * fontSize;
}

// Sets the scroll counts and the screen position of the lines in view; lines outside the view keep
// old positions. Without a font or lines it returns early and leaves dirty set, so Render tries
// again.
void GuiMemo::PlaceLines()
{
    const BitmapFont* font = Font();
    if (!font || lines_.empty()) return;
    const float lineH = font->Height() * fontSize;
    const float gap = lineSpace * scaleY;
    const int count = static_cast<int>(lines_.size());
    // A zero font size or a negative line space leaves no height per line: at least one line
    // is shown all the same.
    const double perLine = static_cast<double>(lineH) + gap;
    // There is one gap fewer than there are lines, so one gap is added to the height before
    // dividing. With lines of 16, a gap of 4 and a height of 100, 104 / 20 gives 5 lines, which
    // take 96.
    const double fit = perLine > 0 ? std::floor((static_cast<double>(gap) + screenH) / perLine) : 1.0;
    capacity =
        std::isfinite(fit) ? static_cast<std::int32_t>(std::clamp(fit, 1.0, static_cast<double>(INT_MAX / 2))) : 1;
    first = std::clamp(first, 0, count - 1);
    shown = std::min(capacity, count - first);
    maxFirst = std::max(0, count - shown);

    const float T = static_cast<float>(top), B = static_cast<float>(bottom);
    const float block = static_cast<float>(shown) * lineH + static_cast<float>(shown - 1) * gap;
    float row = alignV == kCentre   ? std::trunc(T + ((B - T) - block) / 2.0f)
                : alignV == kBottom ? std::trunc(T + (B - T) - block)
                                    : std::trunc(T);
    const GuiAlignedImage* I = innerImage.get();
    // The strip the inner image takes, margins included. Text gives way by this much only when it
    // is aligned to the side where the image stands.
    const float e = I ? I->marginEdgeScaled + I->screenW + I->marginScaled : 0.0f;
    const float L = static_cast<float>(left), R = static_cast<float>(right);
    const float H = static_cast<float>(GetScreenHeight());
    for (int i = first; i < first + shown; ++i) {
        GuiMemoLine& line = lines_[static_cast<std::size_t>(i)];
        row = std::trunc(row + lineH);
        const float width = LineWidth(line);
        if (alignH == kRight) {
            line.x = R - width;
            if (I && I->align == GuiAlignedImage::kRight) line.x -= e;
        } else if (alignH == kCentre) {
            // Equal to (L + R - width) / 2: for edges 100 and 300 and a width of 50 the line
            // starts at 175.
            line.x = ((L - R) - width) / 2.0f + R;
        } else {
            line.x = L;
            if (I && I->align == GuiAlignedImage::kLeft) line.x += e;
        }
        // row counts down from the top of the screen while y counts up from the bottom. On a
        // screen 600 high, a memo with its top at 100 and lines of 16 puts its first line at row
        // 116, so y is 484.
        line.y = H - row;
        line.z = 0;
        row = std::trunc(row + gap);
    }
    if (verticalBar) verticalBar->visible = count > capacity;
    dirty = false;
}

// The height of the whole text, not just of the lines in view: 3 lines of 16 with a gap of 4 need
// 56. A negative line space cannot take the result below zero.
float GuiMemo::LinesHeight() const
{
    const BitmapFont* font = Font();
    if (!font || lines_.empty()) return 0.0f;
    const float lineH = font->Height() * fontSize;
    const float gap = lineSpace * scaleY;
    const float count = static_cast<float>(lines_.size());
    return std::max(0.0f, count * lineH + (count - 1.0f) * gap);
}

float GuiMemo::WidestLine() const
{
    if (!Font()) return 0.0f;
    float widest = 0.0f;
    for (const GuiMemoLine& line : lines_) widest = std::max(widest, LineWidth(line));
    return widest;
}

// Only makes the memo taller, never lower, and stops at the limit in whole pixels. The lines must
// already be wrapped, as their number decides the height.
void GuiMemo::GrowToLines(float limit)
{
    const float need = std::min(std::ceil(LinesHeight()), std::trunc(limit));
    if (need <= screenH) return;
    // The bottom edge stays where the control was placed; the top rises. The reference height
    // stays the definition's: a new layout (another screen size) wraps and grows anew.
    screenH = need;
    UpdateScreenRect();
    dirty = true;
}

void GuiMemo::Render()
{
    // Must come before the loop, which relies on first, shown and the line positions.
    if (dirty) PlaceLines();
    GuiScrollable::Render();
    BitmapFont* font = Font();
    if (!font) return;
    SetGuiFilter(linearFilter);
    // The second test matters when the lines were rebuilt but not placed, since shown may still
    // count lines that are gone.
    for (int i = first; i < first + shown && i < static_cast<int>(lines_.size()); ++i) {
        const GuiMemoLine& line = lines_[static_cast<std::size_t>(i)];
        const auto draw = [&](float px, float py, std::uint32_t colour) {
            if (line.wide)
                DrawTextWide(font, Vector3(px, py, line.z), fontSize, fontSize, fontOffset, colour,
                             line.wideText.c_str());
            else
                DrawTextf(font, Vector3(px, py, line.z), fontSize, fontSize, fontOffset, colour, "%s",
                          line.text.c_str());
        };
        // Drawn before the text so that it lies beneath it, two pixels to the right and two down,
        // as y grows upwards.
        if (fontShadow) draw(line.x + 2.0f, line.y - 2.0f, 0x99000000u);
        draw(line.x, line.y, line.colour);
    }
}

void GuiMemo::Layout(GuiScreenSize screen, GuiScreenSize reference)
{
    GuiScrollable::Layout(screen, reference);
    // Runs after the base class has set the screen rectangle, from which the line positions are
    // taken.
    PlaceLines();
    const BitmapFont* font = Font();
    linearFilter = font && font->NeedsRescale(fontSize, fontSize);
}

void GuiMemo::MoveTo(float px, float py)
{
    GuiScrollable::MoveTo(px, py);
    // Line positions are screen coordinates, so they have to be worked out again after a move.
    PlaceLines();
}

// Moves three lines, or fewer in a memo that shows fewer, so that no line is skipped unseen.
void GuiMemo::OnWheelUp() { ScrollUp(std::min(capacity, 3)); }

void GuiMemo::OnWheelDown() { ScrollDown(std::min(capacity, 3)); }

bool GuiMemo::AttachScrollBar(GuiScrollBar* bar)
{
    if (!GuiScrollable::AttachScrollBar(bar)) return false;
    // Placing the lines decides whether the new bar is visible.
    dirty = true;
    return true;
}

// Tells the bar the new first line within the range 0 to maxFirst, so it follows scrolling done by
// wheel or script.
void GuiMemo::Scrolled()
{
    dirty = true;
    if (verticalBar) verticalBar->SetPosition(0.0f, static_cast<float>(maxFirst), static_cast<float>(first));
}

// Returns the number of lines really moved: 0 at the top or for a count below one.
int GuiMemo::ScrollUp(int lines)
{
    const int k = std::min(lines, first);
    if (k < 1) return 0;
    first -= k;
    Scrolled();
    return k;
}

// The limit comes from the last placing, so lines added since then cannot be reached until
// PlaceLines has run.
int GuiMemo::ScrollDown(int lines)
{
    const int k = std::min(lines, maxFirst - first);
    if (k < 1) return 0;
    first += k;
    Scrolled();
    return k;
}

float GuiMemo::ScrollToFraction(float fraction)
{
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    const int line = std::clamp(
        static_cast<int>(std::clamp(static_cast<float>(maxFirst) * f, -1.0f, static_cast<float>(maxFirst) + 1.0f)), 0,
        maxFirst);
    if (line != first) {
        first = line;
        Scrolled();
    }
    return f;
}
