#include "game/save/SaveWriter.h"

#include <utility>

#include "core/base/Log.h"
#include "core/io/AtomicFile.h"
#include "game/save/GameInfo.h"

namespace {

// Why a file of the set failed, in the words a refusal shows ("its picture could not be
// written"): the machine's path stays out of it. What the file layer said, with the path, goes to
// the trace log for whoever looks into it.
bool Failed(const SaveSetBytes& set, const char* part, const std::string& detail, std::string* error)
{
    if (!detail.empty()) traceLog->Printf("Save \"%s\": %s\n", set.name.c_str(), detail.c_str());
    if (error) *error = std::string("its ") + part;
    return false;
}

} // namespace

bool WriteSaveSetFiles(const SaveSetBytes& set, std::string* error)
{
    AtomicFileSet files;
    std::string detail;
    // The picture: without one (no render device, a loaded save without one) an old picture
    // goes with the old save; a picture not written whole (a full disk) fails the save.
    const std::string picture = SavePicturePath(set.native);
    if (set.picture) {
        AtomicFileStream* stream = files.Stage(picture.c_str(), &detail);
        if (!stream || !stream->Write(set.picture->data(), set.picture->size()) || stream->State() != kStreamOk)
            return Failed(set, "picture could not be written", detail, error);
    } else if (!files.Remove(picture.c_str(), &detail)) {
        return Failed(set, "old picture could not be removed", detail, error);
    }
    AtomicFileStream* infoFile = files.Stage(SaveInfoPath(set.native).c_str(), &detail);
    if (!infoFile || !infoFile->Write(set.info.data(), set.info.size()))
        return Failed(set, "info file could not be written", detail, error);
    AtomicFileStream* stateFile = files.Stage(set.native.c_str(), &detail);
    if (!stateFile || !stateFile->Write(set.state.data(), set.state.size()))
        return Failed(set, "game-state file could not be written", detail, error);
    if (!files.Commit(&detail)) return Failed(set, "files could not be put in place", detail, error);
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
