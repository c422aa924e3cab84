// The frame textures of an animated terrain effect and the durations of its frames, appended one
// at a time from "frame" and "fileNameMask" records. Copies of an effect share one list through
// the shared pointer; the last holder releases the registry references.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ParconCursor;
struct TextureEntry;

class FrameTextures {
public:
    FrameTextures() = default;
    ~FrameTextures();
    FrameTextures(const FrameTextures&) = delete;
    FrameTextures& operator=(const FrameTextures&) = delete;

    // Appends the registry texture of that name (stage hint 0) with its duration (0: the frame
    // time, filled in by FillDurations).
    void Add(const char* name, float seconds);
    // A "fileNameMask" record (cursor at the keyword): every frame it names, or none when the
    // mask or its numbers are refused (a trace-log line names the file and the reason).
    void AddMaskRecord(ParconCursor& cursor, const char* file, const char* what);
    // A "frameTime" record (cursor at the keyword): index and seconds, ignored unless the index
    // names a frame appended so far (then the seconds are not read).
    void SetTimeRecord(ParconCursor& cursor);
    // Every duration still 0 becomes seconds.
    void FillDurations(float seconds);
    // Binds frame index on stage 0; a frame that does not exist (an empty list) binds none, so
    // the effect draws untextured.
    void Bind(int index) const;

    int Count() const { return static_cast<int>(textures_.size()); }
    float Duration(int index) const { return durations_[static_cast<std::size_t>(index)]; }
    const std::vector<float>& Durations() const { return durations_; }
    TextureEntry* At(int index) const;

private:
    std::vector<TextureEntry*> textures_;
    std::vector<float> durations_;
};
