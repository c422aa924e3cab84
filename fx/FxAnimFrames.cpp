/*
 * Turns frame masks, file names with one number conversion, into texture sets and manages shared
 * ownership of those sets. ReadFrameMask only appends names for a caller that keeps its own times,
 * while FxFrameReader gathers names and times together and builds the set in Make. Both check the
 * mask before formatting with it. FxFrameSet holds one reference to a set, which copies share.
 */
#include "fx/FxAnimFrames.h"

#include <cstring>

#include "core/engine/ScriptDraw.h"
#include "core/text/Parcon.h"
#include "graphics/TextureSet.h"
#include "scene/TextureAnim.h"

bool FxFrameMaskValid(std::string_view mask)
{
    const std::size_t percent = mask.find('%');
    if (percent == std::string_view::npos || mask.find('%', percent + 1) != std::string_view::npos) return false;
    // The names are later joined with ';' into one list, where a separator inside a name would
    // split it.
    if (mask.find_first_of(",;") != std::string_view::npos) return false;
    std::string probe;
    return FormatIndexMask(std::string(mask).c_str(), 0, probe);
}

std::string FxFrameName(const std::string& mask, int number)
{
    std::string name;
    if (!FxFrameMaskValid(mask) || !FormatIndexMask(mask.c_str(), number, name)) return std::string();
    return name;
}

// The checks all come before the first append, so names is unchanged when this returns false.
bool ReadFrameMask(const ParconNode& list, std::vector<std::string>* names, std::string* error)
{
    ParconCursor c(&list);
    const char* mask = c.NextString();
    const std::vector<int> numbers = MaskIndexes(c);
    if (!mask || !FxFrameMaskValid(mask)) {
        if (error)
            *error = std::string("frame mask refused (one integer conversion, no other '%', ',' or ';'): ") +
                     (mask ? mask : "");
        return false;
    }
    // The list counts its keyword too: keyword, mask and count make 3.
    if (list.Count() < 3) {
        if (error) *error = std::string("frame mask without a frame count: ") + mask;
        return false;
    }
    // The limit covers the names from earlier masks as well.
    if (names->size() + numbers.size() > kMaxEffectFrames) {
        if (error) *error = "more than " + std::to_string(kMaxEffectFrames) + " frames";
        return false;
    }
    for (int n : numbers) {
        std::string name;
        if (FormatIndexMask(mask, n, name)) names->push_back(name);
    }
    return true;
}

// With under four elements the number is a count from 0, so 3 gives frames 0, 1, 2; otherwise two
// numbers give an inclusive range, so 5 and 8 give 5 to 8. The long long bounds keep the
// subtraction and the loop's last increment from overflowing an int.
void FxFrameReader::ReadMask(ParconCursor& cursor)
{
    const std::size_t elements = cursor.List() ? cursor.List()->Count() : 0;
    const char* text = cursor.NextString();
    const std::string mask = text ? text : "";
    long long first = 0;
    long long last = 0;
    if (elements < 4) {
        last = static_cast<long long>(cursor.NextInt()) - 1;
    } else {
        first = cursor.NextInt();
        last = cursor.NextInt();
    }
    if (!FxFrameMaskValid(mask)) return;
    for (long long i = first; i <= last && names_.size() < kMaxFrames; ++i) {
        names_.push_back(FxFrameName(mask, static_cast<int>(i)));
        // Grows with names_, so one index serves both.
        times_.push_back(0.0f);
    }
}

void FxFrameReader::ReadFrameTime(ParconCursor& cursor)
{
    const int index = cursor.NextInt();
    const float seconds = cursor.NextFloat();
    if (index >= 0 && static_cast<std::size_t>(index) < times_.size())
        times_[static_cast<std::size_t>(index)] = seconds;
}

// The caller receives the new set together with its reference, ready for Adopt.
TextureSet* FxFrameReader::Make(float defaultFrameTime, std::vector<float>* times)
{
    std::string list;
    for (const std::string& name : names_) {
        if (!list.empty()) list += ';';
        list += name;
    }
    auto* frames = new TextureSet();
    frames->Load(list.c_str());
    if (times) {
        *times = times_;
        for (float& t : *times)
            if (t == 0.0f) t = defaultFrameTime;
    }
    LoadPendingTextures();
    return frames;
}

FxFrameSet::FxFrameSet(const FxFrameSet& other) : set_(other.set_)
{
    if (set_) set_->AddRef();
}

FxFrameSet& FxFrameSet::operator=(const FxFrameSet& other)
{
    // The new reference is taken before Adopt drops the old one; in a self-assignment with a
    // single holder the set would otherwise be released first.
    if (other.set_) other.set_->AddRef();
    Adopt(other.set_);
    return *this;
}

FxFrameSet::~FxFrameSet() { Adopt(nullptr); }

// Takes over the caller's reference without adding one; null just lets go of the current set.
void FxFrameSet::Adopt(TextureSet* set)
{
    TextureSet* old = set_;
    set_ = set;
    if (old) old->Release();
}

int FxFrameSet::Count() const { return set_ ? set_->Count() : 0; }
