// The frame textures of the effect kinds with texture frames, read from their definition files:
//   (fileNameMask "mask" n)      frames mask(0) .. mask(n - 1)
//   (fileNameMask "mask" a b)    frames mask(a) .. mask(b)
//   (frameTime index seconds)    the display time of one frame read so far
// Several masks append to the same sequence; frames without a time take the default frame time.
//
// A mask comes from data, so it is used as a format only when it holds exactly one integer
// conversion ("%d", "%03i", "%x" ...) and no other '%', and no name separator (',' or ';', which
// would split one frame into two textures): any other mask adds no frame. A sequence keeps at
// most kMaxFrames frames; numbers past that are not made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ParconCursor;
class TextureSet;

// Whether the mask may be formatted with one int.
bool FxFrameMaskValid(std::string_view mask);
// The mask formatted with the number (at most 511 characters); empty for a mask that is not valid.
std::string FxFrameName(const std::string& mask, int number);

class FxFrameReader {
public:
    static constexpr std::size_t kMaxFrames = 1024;

    // The rest of a "fileNameMask" list (the cursor just past the keyword); required reads.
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
