/*
 * Builds a file's new contents in a temporary beside the target and swaps them in by rename, for
 * one file or for a set described by a journal. A stream goes through Open, its writes, an
 * optional Sync, Prepare and then a rename. AtomicFileStream::Commit does that rename itself,
 * while AtomicFileSet::Commit prepares every staged stream first and hands all the names to
 * CommitFileSet together. The temporary's path, the target's path and the lock descriptor are the
 * state that ties these steps together. A failed step ends in Discard, unless a journal already on
 * disk still needs the temporaries.
 */
#include "core/io/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/base/Log.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"
#include "platform/Settings.h"

// The qualified name spells out that this class's own Close runs, as virtual dispatch inside a
// destructor goes no further down than this class anyway.
AtomicFileStream::~AtomicFileStream() { AtomicFileStream::Close(); }

// Works from every state, including never opened and already discarded, because each step checks
// for an empty path or a negative descriptor. After Prepare the lock descriptor is closed only
// once the temporary's name is gone.
void AtomicFileStream::Discard()
{
    synced_ = Synced::No;
    FileStream::Close();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        platform::InvalidateDirectoryCache(platform::NativeParent(temp_));
    }
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    temp_.clear();
    target_.clear();
}

void AtomicFileStream::Close() { Discard(); }

// Returns with target_ and temp_ set only on success, so both stay empty after a refusal and a
// later Prepare reports that there is nothing to commit.
int AtomicFileStream::Open(const char* path, char /*mode*/)
{
    // Reopening drops the temporary of an uncommitted earlier file and resets synced_, so an old
    // Sync result cannot stand for the new contents.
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
    // A target that does not exist passes, since lstat then fails and only the empty path is
    // refused.
    if (target.empty() || (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
        traceLog->Printf("Not a regular file: %s\n", path);
        SetError(kStreamOpenError, path);
        return state_;
    }
    // A mode of zero means lstat found no file, so a new file gets 0644. Otherwise the replacement
    // takes over the old permission bits: a file with 0600 stays 0600 after the rename.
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

bool AtomicFileStream::Prepare(std::string* error)
{
    // The message is put together before Discard, which clears target_.
    auto failed = [&](const char* why) {
        if (error) *error = std::string(why) + ": " + (target_.empty() ? std::string("(not open)") : target_);
        Discard();
        return false;
    };
    if (lock_ >= 0) return true; // prepared already
    if (temp_.empty() || descriptor_ < 0) return failed("Nothing to commit");
    Flush();
    if (state_ != kStreamOk) return failed("Writing failed");
    // A failed fsync is told once: after a failed Sync a second one could succeed.
    if (synced_ == Synced::Failed || (synced_ == Synced::No && fsync(descriptor_) != 0))
        return failed("Flushing to disk failed");
    const int fd = descriptor_;
    // The lock lives on a second descriptor until the temporary is renamed: a game starting
    // meanwhile removes every temporary it can lock.
    lock_ = ::dup(fd);
    if (lock_ < 0) return failed("Keeping the file locked failed");
    descriptor_ = -1; // closed here, so a close error is seen
    FileStream::Close();
    if (::close(fd) != 0) return failed("Closing failed");
    return true;
}

// Reports nothing itself: the outcome stays in synced_ until Prepare reads it. A stream that is
// closed or already prepared is left alone.
void AtomicFileStream::Sync()
{
    if (lock_ >= 0 || temp_.empty() || descriptor_ < 0) return;
    Flush();
    if (state_ != kStreamOk) return; // Prepare tells the write error
    synced_ = fsync(descriptor_) == 0 ? Synced::Yes : Synced::Failed;
}

// Unlike Discard, this never unlinks: the temporary's name is either gone through the rename or
// still needed by the journal.
void AtomicFileStream::ForgetCommitted()
{
    FileStream::Close();
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    temp_.clear();
    target_.clear();
}

// A set that falls back to single replacements calls this on streams it has prepared already;
// Prepare then returns at once and only the rename remains.
bool AtomicFileStream::Commit(std::string* error)
{
    if (!Prepare(error)) return false;
    if (!platform::ReplaceWithTemporary(temp_, target_)) {
        if (error) *error = "Replacing the file failed: " + target_;
        Discard();
        return false;
    }
    ForgetCommitted();
    return true;
}

// ------------------------------------------------------------------ AtomicFileSet

bool AtomicFileSet::Named(const std::string& native) const
{
    for (const Entry& e : entries_)
        if (e.native == native) return true;
    return false;
}

AtomicFileStream* AtomicFileSet::Stage(const char* path, std::string* error)
{
    auto file = std::make_unique<AtomicFileStream>();
    if (file->Open(path) != kStreamOk) {
        if (error) *error = std::string("cannot create ") + (path ? path : "(null)");
        return nullptr;
    }
    // The file is opened before this check because only Open finds the resolved target, so two
    // different links to one file count as the same name. On a duplicate the local stream is
    // destroyed and takes its temporary with it.
    if (Named(file->TargetPath())) {
        if (error) *error = std::string("named twice in one set: ") + path;
        return nullptr;
    }
    Entry entry{std::move(file), std::string()};
    entry.native = entry.file->TargetPath();
    entries_.push_back(std::move(entry));
    // The stream lives on the heap, so this pointer stays valid when entries_ grows; it ends with
    // Unstage or Commit.
    return entries_.back().file.get();
}

void AtomicFileSet::Unstage(AtomicFileStream* file)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->file.get() == file) {
            entries_.erase(it); // the stream's destructor discards its temporary
            return;
        }
}

// Only records the removal; the file stays on disk until Commit.
bool AtomicFileSet::Remove(const char* path, std::string* error)
{
    std::string native, why;
    if (!path || !platform::CheckWritePath(path, platform::WriteAccess::Write, native, &why)) {
        if (error) *error = path ? why : "no file name";
        return false;
    }
    if (Named(native)) {
        if (error) *error = std::string("named twice in one set: ") + path;
        return false;
    }
    entries_.push_back(Entry{nullptr, native});
    return true;
}

// Carries on after a failure and keeps the first reason. If the second of three entries fails, the
// third is still tried, the result is false, and the first stays replaced.
bool AtomicFileSet::CommitOneByOne(std::string* error)
{
    bool ok = true;
    for (Entry& e : entries_) {
        std::string why;
        // A file to remove that is already missing (ENOENT) counts as removed.
        if (e.file ? !e.file->Commit(&why) : (::unlink(e.native.c_str()) != 0 && errno != ENOENT)) {
            if (error && ok) *error = e.file ? why : "cannot remove " + e.native;
            ok = false;
        }
        if (!e.file) platform::InvalidateDirectoryCache(platform::NativeParent(e.native));
    }
    entries_.clear();
    return ok;
}

bool AtomicFileSet::Commit(std::string* error)
{
    if (entries_.empty()) return true;
    // Each fsync waits for the disk; one after another, a save's three files took three times
    // as long. Together the file system writes them in one go.
    std::vector<AtomicFileStream*> files;
    for (Entry& e : entries_)
        if (e.file) files.push_back(e.file.get());
    // A single file is left to the fsync in Prepare, which saves a thread. All threads are joined
    // before Prepare reads synced_.
    if (files.size() > 1) {
        std::vector<std::thread> syncs;
        for (AtomicFileStream* file : files) syncs.emplace_back([file] { file->Sync(); });
        for (std::thread& t : syncs) t.join();
    }
    // Every file is prepared before the first rename, so a failure here still leaves all targets
    // untouched; clearing the entries discards the temporaries.
    for (Entry& e : entries_)
        if (e.file && !e.file->Prepare(error)) {
            entries_.clear();
            return false;
        }
    // The first entry sets the directory and also the journal's name, so the order of staging
    // matters to FinishInterruptedFileSet, which is given that first file.
    const std::string dir = platform::NativeParent(entries_.front().native);
    std::vector<platform::FileSetStep> steps;
    // Without a slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole path.
    auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    for (const Entry& e : entries_) {
        const bool here =
            platform::NativeParent(e.native) == dir && (!e.file || platform::NativeParent(e.file->TempPath()) == dir);
        if (!here) return CommitOneByOne(error);
        // A removal has no temporary, so its step carries an empty first name.
        steps.push_back({e.file ? name(e.file->TempPath()) : std::string(), name(e.native)});
    }
    const std::string journal = platform::FileSetJournalPath(entries_.front().native);
    const bool ok = platform::CommitFileSet(journal, steps, error);
    struct stat st {};
    // A journal still on disk after a failure names these temporaries, so deleting them would make
    // it impossible to finish the set.
    const bool decided = ok || ::lstat(journal.c_str(), &st) == 0;
    for (Entry& e : entries_) {
        if (!e.file) continue;
        // Renamed; or, when the set failed half-way, left for the journal's next reader; or,
        // when it never started, discarded.
        if (decided)
            e.file->ForgetCommitted();
        else
            e.file->Close();
    }
    entries_.clear();
    return ok;
}

void FinishInterruptedFileSet(const char* path)
{
    std::string native;
    if (!path || !platform::CheckWritePath(path, platform::WriteAccess::Write, native, nullptr)) return;
    // Follows links as Open does, so that the journal path is derived from the same target.
    const std::string target = platform::FollowFinalSymlinks(native);
    if (!target.empty()) platform::FinishInterruptedSet(platform::FileSetJournalPath(target));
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
    // The result is not tested here, because Commit fails when the stream's state shows a write
    // error.
    f.Write(data, size);
    return f.Commit(error);
}
