// Opening files for writing inside the game and save directories, refusing FIFOs and devices,
// and the temporaries of whole-file replacement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FifoUtil.h"
#include "RootsUtil.h"
#include "TestUtil.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"

namespace fs = std::filesystem;

namespace {

class SafeWriteTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_ / "outside"); }
    fs::path Game(const std::string& rel) const { return roots_.Game(rel); }
    fs::path Outside(const std::string& rel) const { return dir_ / "outside" / rel; }

    // Writes text through OpenForWriteInsideRoots; true when it was opened.
    static bool WriteThrough(const char* path, const std::string& text, std::string* error)
    {
        const int fd = platform::OpenForWriteInsideRoots(path, O_WRONLY | O_CREAT | O_APPEND, 0644, error);
        if (fd < 0) return false;
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return ok;
    }

    // Makes a file look as if a writer had left it a minute ago.
    static void Age(const fs::path& p)
    {
        const timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    }

    testutil::ScopedRoots roots_;
    const fs::path& dir_ = roots_.Base();
};

} // namespace

// Planted links and special files: the write goes where the rule allows, or is refused with a
// reason and touches nothing outside.
TEST_F(SafeWriteTest, WritesOnlyInsideTheRoots)
{
    testutil::WriteFile(Game("inside.log"), "old\n");
    testutil::WriteFile(Outside("victim.txt"), "precious\n");
    fs::create_symlink(Game("inside.log"), Game("link_in.log"));
    fs::create_symlink("inside.log", Game("relative_in.log"));
    fs::create_symlink(Outside("victim.txt"), Game("link_out.log"));
    fs::create_symlink(Outside("new.txt"), Game("dangling.log"));
    fs::create_symlink(dir_ / "outside", Game("outdir"));
    fs::create_directories(Game("adir"));
    fs::create_symlink(Game("link_in.log"), Game("chain.log"));

    struct Case {
        const char* path;
        bool opens;
        const char* reason;    // start of the refusal
        const char* writtenTo; // game-relative file that got the text
    } cases[] = {
        {"new.log", true, "", "new.log"},
        {"link_in.log", true, "", "inside.log"},
        {"relative_in.log", true, "", "inside.log"},
        {"chain.log", true, "", "inside.log"},
        {"link_out.log", false, "Path outside the game and save directories", nullptr},
        {"dangling.log", false, "Path outside the game and save directories", nullptr},
        {"outdir\\victim.txt", false, "Path outside the game and save directories", nullptr},
        {"..\\outside\\victim.txt", false, "Path outside the game and save directories", nullptr},
        {"adir", false, "Not a regular file", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const std::string before = c.writtenTo ? testutil::ReadFile(Game(c.writtenTo)) : std::string();
        EXPECT_EQ(WriteThrough(c.path, "text\n", &error), c.opens) << error;
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        if (c.writtenTo) {
            EXPECT_EQ(testutil::ReadFile(Game(c.writtenTo)), before + "text\n");
        }
    }
    EXPECT_EQ(testutil::ReadFile(Outside("victim.txt")), "precious\n");
    EXPECT_FALSE(fs::exists(Outside("new.txt")));
    EXPECT_TRUE(fs::is_symlink(Game("link_in.log")));
}

TEST_F(SafeWriteTest, FifosAreRefusedNotWaitedOn)
{
    testutil::ScopedFifo fifo(Game("pipe"));
    ASSERT_TRUE(fifo.Made());
    std::string error;
    EXPECT_FALSE(WriteThrough("pipe", "x", &error));
    EXPECT_EQ(error, "Not a regular file: pipe");
    errno = 0;
    EXPECT_EQ(platform::OpenRegularForRead(Game("pipe").string()), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(platform::OpenRegularForRead(Game(".").string()), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(platform::OpenRegularForRead("/dev/zero"), -1);
    EXPECT_FALSE(fifo.Rescued());
    EXPECT_TRUE(fifo.StillThere());

    testutil::WriteFile(Game("plain"), "abc");
    const int fd = platform::OpenRegularForRead(Game("plain").string());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
}

// The streams of the script io library: every mode opens a regular file inside the roots only; a
// FIFO in a file's place is refused at once (never waited on in open), and nothing outside is
// read or written.
TEST_F(SafeWriteTest, StreamsOpenOnlyRegularFilesInsideTheRoots)
{
    testutil::WriteFile(Game("in.txt"), "in\n");
    testutil::WriteFile(Outside("victim.txt"), "precious\n");
    testutil::WriteFile(dir_ / "save" / "saved.txt", "saved\n");
    fs::create_symlink(Outside("victim.txt"), Game("link_out.txt"));
    testutil::ScopedFifo fifo(Game("pipe"));
    ASSERT_TRUE(fifo.Made());
    const std::string outside = "Path outside the game and save directories";
    struct Case {
        std::string path;
        const char* mode;
        std::string reason; // the start of the refusal; empty: it opens
    } cases[] = {
        {"in.txt", "r", ""},
        {"in.txt", "a", ""},
        {"in.txt", "r+", ""},
        {"new.txt", "w", ""},
        {(dir_ / "save" / "saved.txt").string(), "r", ""},
        {"missing.txt", "r", "missing.txt: No such file or directory"},
        {"pipe", "r", "pipe: Not a regular file"},
        {"pipe", "w", "Not a regular file: pipe"},
        {"pipe", "a", "Not a regular file: pipe"},
        {"link_out.txt", "r", outside},
        {"link_out.txt", "w", outside},
        {"..\\outside\\victim.txt", "r", outside},
        {"..\\outside\\victim.txt", "a", outside},
        {Outside("victim.txt").string(), "r", outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        std::string error;
        std::FILE* file = platform::OpenStreamInsideRoots(c.path, c.mode, &error);
        EXPECT_EQ(file != nullptr, c.reason.empty()) << error;
        if (file) std::fclose(file);
        if (!c.reason.empty()) {
            EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        }
    }
    EXPECT_EQ(testutil::ReadFile(Outside("victim.txt")), "precious\n");
    EXPECT_FALSE(fifo.Rescued());
    EXPECT_TRUE(fifo.StillThere());
}

TEST_F(SafeWriteTest, FollowsLinksToTheirLastTarget)
{
    fs::create_directories(Game("d"));
    fs::create_symlink("d/t", Game("rel"));
    fs::create_symlink(Game("rel"), Game("abs"));
    fs::create_symlink("loop2", Game("loop1"));
    fs::create_symlink("loop1", Game("loop2"));
    const std::string g = Game("").string();
    EXPECT_EQ(platform::FollowFinalSymlinks(g + "plain"), g + "plain");
    EXPECT_EQ(platform::FollowFinalSymlinks(g + "rel"), g + "d/t"); // dangling: where it would be made
    EXPECT_EQ(platform::FollowFinalSymlinks(g + "abs"), g + "d/t");
    EXPECT_EQ(platform::FollowFinalSymlinks(g + "loop1"), "");
}

TEST_F(SafeWriteTest, TemporariesAreNamedAndLockedWhileWritten)
{
    std::string temp;
    const int fd = platform::CreateTemporaryBeside(Game("save.sav").string(), temp);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(temp.rfind(Game("save.sav.kesh-tmp.").string(), 0), 0u) << temp;
    EXPECT_TRUE(platform::IsTemporaryName(fs::path(temp).filename().string()));
    const int other = ::open(temp.c_str(), O_RDONLY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0); // held by the writer
    ::close(other);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    ASSERT_TRUE(platform::ReplaceWithTemporary(temp, Game("save.sav").string()));
    EXPECT_EQ(testutil::ReadFile(Game("save.sav")), "new");

    // A very long target name still gets a temporary beside it.
    const std::string longName(250, 'n');
    const int lfd = platform::CreateTemporaryBeside(Game(longName).string(), temp);
    ASSERT_GE(lfd, 0) << std::strerror(errno);
    ::close(lfd);
    EXPECT_TRUE(platform::IsTemporaryName(fs::path(temp).filename().string()));

    for (const char* name :
         {"a.kesh-tmp.abc", "a.kesh-tmp.abc-ef", ".kesh-tmp.abcdef", "a.tmpabcdef", "a.kesh-tmp.abcdefg"})
        EXPECT_FALSE(platform::IsTemporaryName(name)) << name;
}

// What a writer killed between creating and renaming leaves is removed at the next start,
// however fresh (a kill a moment before the start leaves one); a temporary another writer still
// holds, other names, and anything behind a symlink stay.
TEST_F(SafeWriteTest, StaleTemporariesAreRemoved)
{
    const fs::path stale1 = Game("a.sav.kesh-tmp.AbC123");
    const fs::path stale2 = Game("sub/deeper/b.tga.kesh-tmp.xyz789");
    const fs::path fresh = Game("c.sav.kesh-tmp.fresh1");
    const fs::path tooDeep = Game("sub/deeper/deepest/d.kesh-tmp.qqqqqq");
    const fs::path notOurs = Game("e.sav.tmp123456");
    const fs::path behindLink = Outside("f.kesh-tmp.zzzzzz");
    for (const fs::path& p : {stale1, stale2, fresh, tooDeep, notOurs, behindLink}) testutil::WriteFile(p, "x");
    for (const fs::path& p : {stale1, stale2, tooDeep, notOurs, behindLink}) Age(p);
    fs::create_symlink(dir_ / "outside", Game("linked"));
    fs::create_symlink(Outside("f.kesh-tmp.zzzzzz"), Game("g.kesh-tmp.linked"));
    Age(Game("g.kesh-tmp.linked"));

    std::string live;
    const int liveFd = platform::CreateTemporaryBeside(Game("h.sav").string(), live);
    ASSERT_GE(liveFd, 0);
    Age(live);

    EXPECT_EQ(platform::RemoveStaleTemporaries(Game("").string(), 2), 3);
    EXPECT_FALSE(fs::exists(stale1));
    EXPECT_FALSE(fs::exists(stale2));
    EXPECT_FALSE(fs::exists(fresh));
    for (const fs::path& p : {tooDeep, notOurs, behindLink, fs::path(live)}) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_symlink(Game("g.kesh-tmp.linked")));

    ::close(liveFd); // the writer is gone now
    EXPECT_EQ(platform::RemoveStaleTemporaries(Game("").string(), 0), 1);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(platform::RemoveStaleTemporaries((dir_ / "missing").string(), 3), 0);
}

// A temporary written and closed, as a killed writer leaves it; its name within the directory.
std::string DeadTemporary(const fs::path& target, const std::string& text)
{
    std::string temp;
    const int fd = platform::CreateTemporaryBeside(target.string(), temp);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    return fs::path(temp).filename().string();
}

// A set replaces and removes its files at once and leaves nothing behind; a set naming a file
// twice, or a name with a directory part, is refused before anything changes.
TEST_F(SafeWriteTest, FileSetsReplaceTheirFilesTogether)
{
    for (const char* name : {"a.trn", "a.col", "a.area"}) testutil::WriteFile(Game(name), std::string("old ") + name);
    std::string tempTrn, tempCol;
    const int trn = platform::CreateTemporaryBeside(Game("a.trn").string(), tempTrn);
    const int col = platform::CreateTemporaryBeside(Game("a.col").string(), tempCol);
    ASSERT_GE(trn, 0);
    ASSERT_GE(col, 0);
    ASSERT_EQ(::write(trn, "new trn", 7), 7);
    ASSERT_EQ(::write(col, "new col", 7), 7);
    const std::vector<platform::FileSetStep> steps = {{fs::path(tempTrn).filename().string(), "a.trn"},
                                                      {fs::path(tempCol).filename().string(), "a.col"},
                                                      {"", "a.area"}};
    const std::string journal = platform::FileSetJournalPath(Game("a.trn").string());
    EXPECT_EQ(journal, Game("a.trn.kesh-set").string());

    std::string error;
    EXPECT_FALSE(platform::CommitFileSet(journal, {steps[0], steps[0]}, &error));
    EXPECT_FALSE(platform::CommitFileSet(journal, {{"", "../a.trn"}}, &error));
    EXPECT_EQ(testutil::ReadFile(Game("a.trn")), "old a.trn");

    ASSERT_TRUE(platform::CommitFileSet(journal, steps, &error)) << error;
    ::close(trn);
    ::close(col);
    EXPECT_EQ(testutil::ReadFile(Game("a.trn")), "new trn");
    EXPECT_EQ(testutil::ReadFile(Game("a.col")), "new col");
    EXPECT_FALSE(fs::exists(Game("a.area")));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_FALSE(fs::exists(tempTrn));
}

// A writer killed after its journal was in place, some renames done: the set is finished by the
// next reader, or by the next start before it removes temporaries. A journal a live writer holds
// is left to it; one that is not well formed is dropped without any step.
TEST_F(SafeWriteTest, InterruptedFileSetsAreFinished)
{
    for (const char* name : {"b.trn", "b.col", "b.area"}) testutil::WriteFile(Game(name), "old");
    const std::string trn = DeadTemporary(Game("b.trn"), "new trn");
    const std::string col = DeadTemporary(Game("b.col"), "new col");
    // The text was renamed already when the writer died.
    ASSERT_EQ(::rename(Game(trn).c_str(), Game("b.trn").c_str()), 0);
    const std::string journal = Game("b.trn.kesh-set").string();
    testutil::WriteFile(journal, "kesh-set 1\nR\t" + trn + "\tb.trn\nR\t" + col + "\tb.col\nD\tb.area\nend\n");

    // A live writer holds the journal: nothing is done.
    const int held = ::open(journal.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(platform::FinishInterruptedSet(journal));
    EXPECT_TRUE(fs::exists(journal));
    ::close(held);

    EXPECT_TRUE(platform::FinishInterruptedSet(journal));
    EXPECT_EQ(testutil::ReadFile(Game("b.trn")), "new trn");
    EXPECT_EQ(testutil::ReadFile(Game("b.col")), "new col");
    EXPECT_FALSE(fs::exists(Game("b.area")));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(platform::FinishInterruptedSet(journal)) << "no journal: nothing to finish";

    // At start: the set in a subdirectory is finished before temporaries are removed.
    testutil::WriteFile(Game("sub/c.trn"), "old");
    const std::string subTrn = DeadTemporary(Game("sub/c.trn"), "new");
    testutil::WriteFile(Game("sub/c.trn.kesh-set"), "kesh-set 1\nR\t" + subTrn + "\tc.trn\nend\n");
    EXPECT_EQ(platform::RemoveStaleTemporaries(Game("").string(), 1), 0);
    EXPECT_EQ(testutil::ReadFile(Game("sub/c.trn")), "new");
    EXPECT_FALSE(fs::exists(Game("sub/c.trn.kesh-set")));

    // Journals that are not whole, or that name what is not theirs, are dropped.
    testutil::WriteFile(Game("d.trn"), "old");
    const std::string dTrn = DeadTemporary(Game("d.trn"), "new");
    for (const std::string& text : std::vector<std::string>{
             "kesh-set 1\nR\t" + dTrn + "\td.trn\n", "kesh-set 1\nR\t" + dTrn + "\t../d.trn\nend\n",
             "kesh-set 1\nR\td.col\td.trn\nend\n", "kesh-set 2\nend\n", "kesh-set 1\nX\td.trn\nend\n"}) {
        testutil::WriteFile(Game("d.trn.kesh-set"), text);
        EXPECT_TRUE(platform::FinishInterruptedSet(Game("d.trn.kesh-set").string())) << text;
        EXPECT_FALSE(fs::exists(Game("d.trn.kesh-set"))) << text;
        EXPECT_EQ(testutil::ReadFile(Game("d.trn")), "old") << text;
    }
}

// Whole-file reads: the size is judged before anything is read, and what is not a regular file
// is refused without waiting.
TEST_F(SafeWriteTest, ReadsWholeRegularFilesUpToTheirLimit)
{
    testutil::WriteFile(Game("four"), "abcd");
    testutil::WriteFile(Game("empty"), "");
    fs::create_directories(Game("adir"));
    testutil::ScopedFifo fifo(Game("pipe"));
    ASSERT_TRUE(fifo.Made());
    // A sparse file far larger than the limit: refused from its size alone.
    {
        const int fd = ::open(Game("huge").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 40), 0);
        ::close(fd);
    }

    struct Case {
        const char* name;
        std::size_t maxBytes;
        bool ok;
        const char* content;
    } cases[] = {
        {"four", 4, true, "abcd"}, {"four", 100, true, "abcd"},   {"four", 3, false, ""},
        {"empty", 0, true, ""},    {"huge", 1u << 20, false, ""}, {"adir", 100, false, ""},
        {"pipe", 100, false, ""},  {"missing", 100, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.maxBytes));
        std::vector<unsigned char> out{'o', 'l', 'd'};
        EXPECT_EQ(platform::ReadRegularFile(Game(c.name).string(), c.maxBytes, out), c.ok);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.content);
    }
    EXPECT_FALSE(fifo.Rescued());
}

// Appends go through the same rule as every write by a data path, and say why they failed.
TEST_F(SafeWriteTest, AppendsInsideTheRootsOnly)
{
    testutil::WriteFile(Outside("victim.txt"), "precious\n");
    fs::create_symlink(Outside("victim.txt"), Game("link_out.log"));
    std::string error;
    EXPECT_TRUE(platform::AppendInsideRoots("new.log", "one\n", &error)) << error;
    EXPECT_TRUE(platform::AppendInsideRoots("NEW.log", "two\n", &error)) << error; // found ignoring case
    EXPECT_EQ(testutil::ReadFile(Game("new.log")), "one\ntwo\n");
    EXPECT_FALSE(platform::AppendInsideRoots("link_out.log", "x", &error));
    EXPECT_EQ(error, "Path outside the game and save directories: link_out.log");
    EXPECT_EQ(testutil::ReadFile(Outside("victim.txt")), "precious\n");
}
