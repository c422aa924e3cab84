#include "core/io/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/Log.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"
#include "platform/Settings.h"

AtomicFileStream::~AtomicFileStream() { AtomicFileStream::Close(); }

void AtomicFileStream::Discard()
{
    FileStream::Close();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        platform::InvalidateDirectoryCache(platform::NativeParent(temp_));
    }
    temp_.clear();
    target_.clear();
}

void AtomicFileStream::Close() { Discard(); }

int AtomicFileStream::Open(const char* path, char /*mode*/)
{
    Close();
    std::string native, error;
    if (!path || !platform::CheckWritePath(path, platform::WriteAccess::Write, native, &error)) {
        if (path) traceLog->Printf("%s\n", error.c_str());
        SetError(kStreamOpenError, path);
        return state_;
    }
    // A target that is a symlink (inside the roots: the check above followed it) is replaced
    // where it points, so the link stays a link.
    const std::string target = platform::FollowFinalSymlinks(native);
    struct stat st {};
    mode_t fileMode = 0644;
    if (target.empty() || (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
        traceLog->Printf("Not a regular file: %s\n", path);
        SetError(kStreamOpenError, path);
        return state_;
    }
    if (st.st_mode != 0) fileMode = st.st_mode & 07777;
    std::string temp;
    const int fd = platform::CreateTemporaryBeside(target, temp);
    if (fd < 0) {
        SetError(kStreamOpenError, path);
        return state_;
    }
    fchmod(fd, fileMode);
    if (OpenDescriptor(fd, 'w', path) != kStreamOk) {
        ::unlink(temp.c_str());
        return state_;
    }
    target_ = target;
    temp_ = temp;
    return state_;
}

bool AtomicFileStream::Commit(std::string* error)
{
    auto failed = [&](const char* why) {
        if (error) *error = std::string(why) + ": " + (target_.empty() ? std::string("(not open)") : target_);
        Discard();
        return false;
    };
    if (temp_.empty() || descriptor_ < 0) return failed("Nothing to commit");
    Flush();
    if (state_ != kStreamOk) return failed("Writing failed");
    if (fsync(descriptor_) != 0) return failed("Flushing to disk failed");
    const int fd = descriptor_;
    descriptor_ = -1; // closed here, so a close error is seen
    FileStream::Close();
    if (::close(fd) != 0) return failed("Closing failed");
    if (!platform::ReplaceWithTemporary(temp_, target_)) return failed("Replacing the file failed");
    temp_.clear();
    target_.clear();
    return true;
}

void CleanAtomicTemporaries()
{
    const int depth = 16;
    int removed = platform::RemoveStaleTemporaries(platform::GameDirectory(), depth);
    const std::string save = platform::SaveDirectory();
    if (!save.empty()) removed += platform::RemoveStaleTemporaries(save, depth);
    const std::string settings = platform::ProgramSettings().Path();
    if (!settings.empty()) removed += platform::RemoveStaleTemporaries(platform::NativeParent(settings), 0);
    if (removed > 0) traceLog->Printf("Removed %d temporary file(s) left by an interrupted write\n", removed);
}

bool WriteFileAtomic(const char* path, const void* data, std::size_t size, std::string* error)
{
    AtomicFileStream f;
    if (f.Open(path) != kStreamOk) {
        if (error) *error = std::string("Cannot write: ") + (path ? path : "(null)");
        return false;
    }
    f.Write(data, size);
    return f.Commit(error);
}
