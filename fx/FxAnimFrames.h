// Texture frames of the effect kinds with texture frames, read from their definition files:
//   (fileNameMask mask n)           frames mask(0) .. mask(n - 1)
//   (fileNameMask mask first last)  frames mask(first) .. mask(last)
//   (frameTime index seconds)       the display time of one frame read so far
// Several masks append to the same sequence; frames without a time take the default frame time.
//
// The mask comes from a data file, so it is never used as a printf format: it must hold exactly
// one integer conversion and no other '%' (the rules of FormatIndexMask, scene/TextureAnim.h),
// and no ',' or ';' (the separators of a texture set's name list, which would split one frame
// into two textures). Any other mask adds no frame.
//
// Two readers share these rules: ReadFrameMask (the sprites: a faulty list adds nothing and says
// why) and FxFrameReader (the beams, ribbons, tubes and welding arcs: required reads, and a long
// range cut at kMaxFrames). FxFrameSet holds the texture set the frames make.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ParconCursor;
class ParconNode;
class TextureSet;

// At most this many frames in one effect, over all its masks.
constexpr std::size_t kMaxEffectFrames = 4096;

// Whether the mask may name frames: one integer conversion, no other '%', no ',' or ';'.
bool FxFrameMaskValid(std::string_view mask);
// The frame name of the mask for the number; empty for a mask that is not valid.
std::string FxFrameName(const std::string& mask, int number);

// Appends the names of the list's frames to *names. A missing mask is the Parcon missing-data
// error (thrown); a mask that is not allowed, a mask without a frame count, or a range that would
// take the names beyond kMaxEffectFrames appends nothing and gives the reason in *error (false).
bool ReadFrameMask(const ParconNode& list, std::vector<std::string>* names, std::string* error);

class FxFrameReader {
public:
    static constexpr std::size_t kMaxFrames = 1024;

    // The rest of a "fileNameMask" list (the cursor just past the keyword); required reads, so a
    // mask without its count is the Parcon missing-data error. Frames past kMaxFrames are not made.
    void ReadMask(ParconCursor& cursor);
    // The rest of a "frameTime" list; an index outside the frames read so far is ignored.
    void ReadFrameTime(ParconCursor& cursor);
    // A new texture set of the frames (reference count 1; empty without frames), their textures
    // queued and then loaded; times: one per frame, 0 replaced by defaultFrameTime.
    TextureSet* Make(float defaultFrameTime, std::vector<float>* times);

    const std::vector<std::string>& Names() const { return names_; }

private:
    std::vector<std::string> names_;
    std::vector<float> times_;
};

// The texture set of an effect's frames, held by reference count: a copy shares the set (clones of
// an effect draw the same textures) and the last holder to let go releases it.
class FxFrameSet {
public:
    FxFrameSet() = default;
    FxFrameSet(const FxFrameSet& other);
    FxFrameSet& operator=(const FxFrameSet& other);
    ~FxFrameSet();

    // Holds set, taking over the caller's reference (a new set's first one); null lets go.
    void Adopt(TextureSet* set);
    TextureSet* Get() const { return set_; }
    TextureSet* operator->() const { return set_; }
    explicit operator bool() const { return set_ != nullptr; }
    // The number of frames; 0 without a set.
    int Count() const;

private:
    TextureSet* set_ = nullptr;
};
