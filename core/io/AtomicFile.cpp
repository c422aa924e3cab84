#include "core/io/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/Log.h"
#include "platform/PathResolver.h"

namespace {

void SyncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

} // namespace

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
    struct stat st {};
    mode_t fileMode = 0644;
    if (stat(native.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            SetError(kStreamOpenError, path);
            return state_;
        }
        fileMode = st.st_mode & 07777;
    }
    std::string tmpl = native + ".tmpXXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(kStreamOpenError, path);
        return state_;
    }
    fchmod(fd, fileMode);
    ::close(fd);
    const std::string temp(buf.data());
    if (OpenNative(temp, 'w', path) != kStreamOk) {
        ::unlink(temp.c_str());
        return state_;
    }
    target_ = native;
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
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed("Replacing the file failed");
    const std::string dir = platform::NativeParent(target_);
    SyncDirectory(dir);
    platform::InvalidateDirectoryCache(dir);
    temp_.clear();
    target_.clear();
    return true;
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
