#include "game/save/SaveWriter.h"

#include <utility>

#include "core/io/AtomicFile.h"
#include "game/save/GameInfo.h"

bool WriteSaveSetFiles(const SaveSetBytes& set, std::string* error)
{
    AtomicFileSet files;
    // The picture: without one (no render device, a loaded save without one) an old picture
    // goes with the old save; a picture not written whole (a full disk) fails the save.
    const std::string picture = SavePicturePath(set.native);
    if (set.picture) {
        AtomicFileStream* stream = files.Stage(picture.c_str(), error);
        if (!stream) return false;
        if (!stream->Write(set.picture->data(), set.picture->size()) || stream->State() != kStreamOk) {
            if (error) *error = "the picture could not be written";
            return false;
        }
    } else if (!files.Remove(picture.c_str(), error)) {
        return false;
    }
    AtomicFileStream* infoFile = files.Stage(SaveInfoPath(set.native).c_str(), error);
    if (!infoFile || !infoFile->Write(set.info.data(), set.info.size())) {
        if (error && error->empty()) *error = "the info file could not be written";
        return false;
    }
    AtomicFileStream* stateFile = files.Stage(set.native.c_str(), error);
    if (!stateFile || !stateFile->Write(set.state.data(), set.state.size())) {
        if (error && error->empty()) *error = "the game-state file could not be written";
        return false;
    }
    if (!files.Commit(error)) return false;
    // Not being able to set the time leaves the file's own write time, which orders it nearly
    // as well: the save stands.
    if (set.madeAt > 0) SetFileWriteTime(set.native, set.madeAt);
    return true;
}

void SaveWriter::Start(SaveSetBytes set)
{
    Wait();
    result_.reset();
    done_ = false;
    thread_ = std::thread([this, bytes = std::move(set)] {
        Result result{bytes.name, std::string(), bytes.ticket};
        if (!WriteSaveSetFiles(bytes, &result.error) && result.error.empty()) result.error = "not written";
        result_ = std::move(result);
        done_ = true;
    });
}

void SaveWriter::Wait()
{
    if (thread_.joinable()) thread_.join();
}

std::optional<SaveWriter::Result> SaveWriter::TakeResult()
{
    if (!thread_.joinable() && !result_) return std::nullopt;
    if (thread_.joinable()) {
        if (!done_) return std::nullopt;
        thread_.join();
    }
    return std::exchange(result_, std::nullopt);
}
