// Log and FileLog.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FifoUtil.h"
#include "TestUtil.h"
#include "core/base/Log.h"

namespace {

// Guards captured while Capture runs on several threads. The tests read captured without it, so
// they must join their threads first.
std::mutex captureMutex;
std::string captured;

void Capture(const char* text)
{
    std::lock_guard<std::mutex> g(captureMutex);
    captured += text;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The debug sink is shared by all FileLog objects, so the previous one is saved here and
        // put back in TearDown.
        previous_ = FileLog::GetDebugOutput();
        FileLog::SetDebugOutput(&Capture);
        captured.clear();
    }
    void TearDown() override { FileLog::SetDebugOutput(previous_); }
    FileLog::DebugSink previous_ = nullptr;
};

// Shows what Printf hands to the virtual Write after formatting. Only the latest text is kept.
class Recorder : public Log {
public:
    void Write(const char* text) override { last = text; }
    std::string last;
};

} // namespace

TEST_F(LogTest, BaseLogDoesNothing)
{
    Log log;
    log.Open("x", 'c', true);
    log.Write("a");
    log.Printf("%d", 1);
    log.Flush();
    log.Close();
    EXPECT_EQ(captured, "");
}

TEST_F(LogTest, PrintfCutsAt1023)
{
    Recorder r;
    std::string big(5000, 'q');
    r.Printf("%s", big.c_str());
    // The 5000 characters are cut to 1023 and still reach Write as one text, rather than being
    // split or dropped.
    EXPECT_EQ(r.last.size(), 1023u);
    r.Printf("a%db", 5);
    EXPECT_EQ(r.last, "a5b");
}

TEST_F(LogTest, DisabledUntilOpened)
{
    FileLog log;
    log.Write("nothing\n");
    EXPECT_EQ(captured, "");
    EXPECT_FALSE(log.IsEnabled());
}

TEST_F(LogTest, OpenWithoutPathWritesDebugOutputOnly)
{
    testutil::TempDir dir;
    // The working directory is an empty temporary one, so a file created under a relative name
    // would show up in the check below.
    testutil::ScopedCwd cwd(dir.path());
    FileLog log;
    log.Open(nullptr, 'c', true);
    EXPECT_TRUE(log.IsEnabled());
    log.Write("line\n");
    EXPECT_EQ(captured, "line\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(LogTest, CreateKeepOpen)
{
    testutil::TempDir dir;
    auto path = (dir / "trace.log").string();
    // The old contents are there to show that mode 'c' empties an existing file.
    testutil::WriteFile(path, "old contents\n");
    FileLog log;
    log.Open(path.c_str(), 'c', true);
    log.Printf("n=%d\n", 3);
    // A file that is kept open may still hold text in its buffer, so it is flushed before it is
    // read from outside.
    log.Flush();
    EXPECT_EQ(testutil::ReadFile(path), "n=3\n");
    log.Close();
    EXPECT_FALSE(log.IsEnabled());
    log.Write("after\n");
    EXPECT_EQ(testutil::ReadFile(path), "n=3\n");
    EXPECT_EQ(captured, "n=3\n");
}

TEST_F(LogTest, CreateNotKeptOpenAppendsPerWrite)
{
    testutil::TempDir dir;
    auto path = (dir / "trace.log").string();
    FileLog log;
    log.Open(path.c_str(), 'c', false);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(testutil::ReadFile(path), "");
    // With the file not kept open, each write must be readable at once, with no Flush or Close.
    log.Write("one\n");
    log.Write("two\n");
    EXPECT_EQ(testutil::ReadFile(path), "one\ntwo\n");
    // Removed from under the log: per-write appends never create it again.
    std::filesystem::remove(path);
    log.Write("three\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(captured, "one\ntwo\nthree\n");
}

// Per-write appends do not follow a symlink put in the file's place, and a FIFO in its place
// stalls nothing.
TEST_F(LogTest, PerWriteAppendsFollowNoPlantedLinkAndWaitOnNoFifo)
{
    testutil::TempDir dir;
    const auto path = dir / "trace.log";
    testutil::WriteFile(dir / "victim", "precious\n");
    {
        FileLog log;
        log.Open(path.c_str(), 'c', false);
        log.Write("first\n");
        EXPECT_EQ(testutil::ReadFile(path), "first\n");
        std::filesystem::remove(path);
        std::filesystem::create_symlink(dir / "victim", path);
        log.Write("second\n");
        // This removes the link and not its target, and it frees the name for the FIFO below.
        std::filesystem::remove(path);
    }
    EXPECT_EQ(testutil::ReadFile(dir / "victim"), "precious\n");

    testutil::ScopedFifo fifo(path);
    ASSERT_TRUE(fifo.Made());
    FileLog log;
    log.Open(path.c_str(), 'a', false);
    log.Write("into the pipe\n");
    // The same FIFO is opened a second time in keep-open mode, so both ways of writing are tried
    // against it.
    log.Open(path.c_str(), 'a', true);
    log.Write("again\n");
    EXPECT_FALSE(fifo.Rescued());
    // A search rather than a comparison, because captured still holds the lines written in the
    // first half.
    EXPECT_NE(captured.find("into the pipe\nagain\n"), std::string::npos);
}

TEST_F(LogTest, AppendModeDoesNotCreate)
{
    testutil::TempDir dir;
    auto path = (dir / "missing.log").string();
    FileLog log;
    log.Open(path.c_str(), 'a', false);
    // The missing file does not disable the log: its text still goes to the debug output.
    EXPECT_TRUE(log.IsEnabled());
    log.Write("text\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(captured, "text\n");
}

TEST_F(LogTest, AppendModeAppendsToExisting)
{
    testutil::TempDir dir;
    auto path = (dir / "a.log").string();
    testutil::WriteFile(path, "first\n");
    FileLog log;
    log.Open(path.c_str(), 'A', true);
    log.Write("second\n");
    log.Close();
    EXPECT_EQ(testutil::ReadFile(path), "first\nsecond\n");
}

TEST_F(LogTest, ReopenClosesThePrevious)
{
    testutil::TempDir dir;
    auto a = (dir / "a.log").string();
    auto b = (dir / "b.log").string();
    FileLog log;
    log.Open(a.c_str(), 'c', true);
    log.Write("A\n");
    log.Open(b.c_str(), 'c', false);
    log.Write("B\n");
    // Nothing flushed the first file explicitly, so its text is there only because the second Open
    // closed it.
    EXPECT_EQ(testutil::ReadFile(a), "A\n");
    EXPECT_EQ(testutil::ReadFile(b), "B\n");
}

TEST_F(LogTest, LongPathIsCutNotOverflowed)
{
    std::string longPath(400, 'p');
    FileLog log;
    log.Open(longPath.c_str(), 'a', false); // cannot exist: ignored
    log.Write("x");
    EXPECT_EQ(captured, "x");
}

// A path longer than the log keeps for its per-write appends: the text still reaches that file,
// and never the file whose name is the path cut short.
TEST_F(LogTest, TooLongPathKeepsWritingToItsOwnFile)
{
    testutil::TempDir dir;
    // The length is spread over a directory of 200 characters and a name of 124, because common
    // file systems limit a single name to 255 bytes.
    const auto sub = dir / std::string(200, 'd');
    std::filesystem::create_directories(sub);
    std::string name(120, 'n');
    name += ".log";
    const std::string path = (sub / name).string();
    ASSERT_GT(path.size(), static_cast<std::size_t>(FileLog::kMaxPath));
    const std::string cut = path.substr(0, FileLog::kMaxPath);
    // A file under the shortened path acts as a trap: an append that used the cut path would
    // change it.
    testutil::WriteFile(cut, "unrelated\n");

    // The order matters: 'c' creates the file and 'a' then appends to it, which gives "kept"
    // twice. The other way round, 'a' would find no file and one line would be missing.
    for (const char mode : {'c', 'a'}) {
        SCOPED_TRACE(mode);
        FileLog log;
        log.Open(path.c_str(), mode, false);
        log.Write("kept\n");
        log.Close();
    }
    EXPECT_EQ(testutil::ReadFile(path), "kept\nkept\n");
    EXPECT_EQ(testutil::ReadFile(cut), "unrelated\n");
}

TEST_F(LogTest, ThreadsWriteWholeLines)
{
    testutil::TempDir dir;
    auto path = (dir / "t.log").string();
    FileLog log;
    log.Open(path.c_str(), 'c', true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) log.Printf("thread %d line %d\n", t, i);
        });
    for (auto& th : threads) th.join();
    log.Close();
    std::string text = testutil::ReadFile(path);
    int lines = 0;
    std::size_t pos = 0;
    while ((pos = text.find('\n', pos)) != std::string::npos) {
        ++lines;
        ++pos;
    }
    // Four threads with 200 lines each make 800.
    EXPECT_EQ(lines, 800);
    // The count alone would miss mixed lines. Equal texts mean that the file and the debug output
    // received the writes in the same order.
    EXPECT_EQ(text, captured);
}

TEST_F(LogTest, TraceLogIsUsable)
{
    ASSERT_NE(traceLog, nullptr);
    bool wasEnabled = traceLog->IsEnabled();
    traceLog->Open(nullptr, 'c', true);
    traceLog->Printf("trace %s\n", "ok");
    EXPECT_EQ(captured, "trace ok\n");
    // traceLog is shared by the whole program, so it is closed again if it was not enabled before.
    if (!wasEnabled) traceLog->Close();
}

// Text from files and scripts that the log quotes reaches the terminal and the log file as text:
// every byte that is none is written \xNN, text (UTF-8 and its line ends and tabs) as it is.
TEST_F(LogTest, BytesThatAreNoTextAreShownEscaped)
{
    // Well-formed UTF-8 is not enough to pass: \xc2\x9b encodes U+009B, a control character, and
    // is escaped byte by byte. \xed\xa0\x80 would be the surrogate U+D800 and \xf4\x90\x80\x80
    // would be U+110000. When adding cases, note that a C++ hex escape swallows any hex digits
    // after it, so follow it with another character or a new escape.
    const struct {
        std::string given, shown;
    } cases[] = {
        {"plain line\twith a tab\n", "plain line\twith a tab\n"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"a \x1b[2J clear", "a \\x1b[2J clear"},
        {"bell\a cr\r del\x7f", "bell\\x07 cr\\x0d del\\x7f"},
        {"latin-1 caf\xe9!", "latin-1 caf\\xe9!"},
        {"C1 \xc2\x9b control", "C1 \\xc2\\x9b control"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80", "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableLogText(c.given), c.shown) << c.shown;

    testutil::TempDir dir;
    const auto path = (dir / "trace.log").string();
    FileLog log;
    log.Open(path.c_str(), 'c', true);
    // The quoted argument carries an escape, a bell and a stray 0xff. The quotes and the line end
    // of the format must come through unchanged.
    log.Printf("Camera path: \"%s\"\n", "\x1b]0;title\a\xff");
    log.Flush();
    EXPECT_EQ(testutil::ReadFile(path), "Camera path: \"\\x1b]0;title\\x07\\xff\"\n");
    EXPECT_EQ(captured, testutil::ReadFile(path));
}
