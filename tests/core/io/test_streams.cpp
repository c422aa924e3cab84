// File and memory streams: open modes, the 16 KB cache, positions, lines and error states.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FifoUtil.h"
#include "TestUtil.h"
#include "core/io/Stream.h"
#include "platform/PathResolver.h"

namespace {

// Gives a test its own temporary directory and makes it the working directory, so a relative name
// passed to Open and dir_ / name in a testutil call mean the same file. The save directory lies
// inside it but is not created here; a test that needs it makes it first.
class StreamTest : public ::testing::Test {
protected:
    StreamTest() : cwd_(dir_.path())
    {
        platform::SetGameDirectory("");
        platform::SetSaveDirectory((dir_ / "save").string());
    }
    // The save directory is set through a platform function and not held by the fixture, so it is
    // set again here, before the directory it points into goes away.
    ~StreamTest() override { platform::SetSaveDirectory(""); }

    // Takes the low 8 bits of each draw. The standard fixes the mt19937 sequence for a given seed,
    // so a failure repeats on the next run. Zero bytes and values above 127 can occur, so the
    // result has to be handled by its length and not as a C string.
    std::string Pattern(std::size_t n, unsigned seed = 1)
    {
        std::string s(n, '\0');
        std::mt19937 rng(seed);
        for (char& c : s) c = static_cast<char>(rng() & 0xFF);
        return s;
    }

    // dir_ must stay declared before cwd_: members are built in declaration order and cwd_ is
    // built from dir_.path(). Destruction runs the other way round, so cwd_ ends while the
    // directory object still lives.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

TEST_F(StreamTest, OpenModesOnMissingAndExistingFiles)
{
    // Upper and lower case mode letters act alike. Only 'c' may make a missing file; 'w' needs one
    // that exists, and its open fails otherwise.
    struct Case {
        char mode;
        bool exists;
        int state;
        bool createsFile;
    } cases[] = {
        {'r', false, kStreamOpenError, false}, {'R', false, kStreamOpenError, false},
        {'w', false, kStreamOpenError, false}, {'W', false, kStreamOpenError, false},
        {'c', false, kStreamOk, true},         {'C', false, kStreamOk, true},
        {'r', true, kStreamOk, false},         {'w', true, kStreamOk, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + (c.exists ? " existing" : " missing"));
        // A new name per case (f0.bin to f7.bin) keeps a file made by 'c' from turning a later
        // "missing" case into an existing one.
        const std::string name = "f" + std::to_string(i++) + ".bin";
        if (c.exists) testutil::WriteFile(dir_ / name, "abc");
        FileStream f;
        EXPECT_EQ(f.State(), kStreamClosed);
        EXPECT_EQ(f.Open(name.c_str(), c.mode), c.state);
        EXPECT_EQ(f.State(), c.state);
        // Close is called after failed opens too, and takes the state from kStreamOpenError back
        // to kStreamClosed.
        f.Close();
        EXPECT_EQ(f.State(), kStreamClosed);
        if (c.exists) {
            EXPECT_EQ(testutil::ReadFile(dir_ / name), "abc") << "'w' must not truncate";
        } else {
            EXPECT_EQ(std::filesystem::exists(dir_ / name), c.createsFile);
        }
    }
}

TEST_F(StreamTest, DirectoryIsNotAStream)
{
    std::filesystem::create_directories(dir_ / "sub");
    FileStream f;
    EXPECT_EQ(f.Open("sub"), kStreamOpenError);
}

TEST_F(StreamTest, OpenFindsFileIgnoringCaseAndBackslashes)
{
    testutil::WriteFile(dir_ / "Data/Textures/Wall.TGA", "pixels");
    FileStream f;
    // Directory names, file name and extension all differ in case from what was written, and the
    // separators are backslashes, so on a case-sensitive system an exact lookup would find
    // nothing.
    ASSERT_EQ(f.Open("data\\textures\\wall.tga"), kStreamOk);
    EXPECT_EQ(f.ReadAll(), "pixels");
}

// Writes in chunks of one size and reads back in chunks of another, across the 16 KB cache.
TEST_F(StreamTest, RoundTripAcrossCacheBoundaries)
{
    // 16383, 16384 and 16385 sit on both sides of the cache size. 7 and 60 do not divide it (both
    // leave 4 bytes after 16380), so one chunk straddles the boundary, and 40000 spans more than
    // two caches in a single call.
    const std::size_t sizes[] = {1, 7, 60, 16383, 16384, 16385, 40000};
    // 100000 is 6 * 16384 + 1696, so the data ends in a partly filled cache.
    const std::string data = Pattern(100000);
    for (std::size_t wchunk : sizes)
        for (std::size_t rchunk : sizes) {
            SCOPED_TRACE("write " + std::to_string(wchunk) + " read " + std::to_string(rchunk));
            FileStream w;
            ASSERT_EQ(w.Open("rt.bin", 'c'), kStreamOk);
            for (std::size_t p = 0; p < data.size(); p += wchunk)
                ASSERT_TRUE(w.Write(data.data() + p, std::min(wchunk, data.size() - p)));
            // Asked before Close, so the size has to count bytes that may not have reached the
            // disk yet.
            EXPECT_EQ(w.Size(), static_cast<std::int64_t>(data.size()));
            // The file is read by other means next, so no written byte may still be held in the
            // stream.
            w.Close();
            ASSERT_EQ(testutil::ReadFile(dir_ / "rt.bin"), data);

            FileStream r;
            ASSERT_EQ(r.Open("rt.bin"), kStreamOk);
            ASSERT_EQ(r.Size(), static_cast<std::int64_t>(data.size()));
            std::string back(data.size(), '\0');
            for (std::size_t p = 0; p < data.size(); p += rchunk)
                ASSERT_TRUE(r.Read(back.data() + p, std::min(rchunk, data.size() - p)));
            EXPECT_EQ(back, data);
            EXPECT_EQ(r.Tell(), r.Size());
        }
}

// Random seeks, writes and reads compared against a model of the file.
TEST_F(StreamTest, RandomAccessMatchesModel)
{
    std::mt19937 rng(7);
    std::string model;
    {
        // No Close is called on w: the end of this block destroys it, and the comparison after the
        // block holds only if the destructor stores what is still cached.
        FileStream w;
        ASSERT_EQ(w.Open("model.bin", 'c'), kStreamOk);
        for (int op = 0; op < 400; ++op) {
            // The range includes the size itself, because a write may start exactly at the end. A
            // position beyond it would put the stream in an error state.
            const std::int64_t pos = model.empty() ? 0 : static_cast<std::int64_t>(rng() % (model.size() + 1));
            // One write in four is 16384 to 21383 bytes, at least a full cache; the others are 0
            // to 299 bytes, so empty writes occur as well.
            const std::size_t n = (rng() % 4 == 0) ? 16384 + rng() % 5000 : rng() % 300;
            const std::string chunk = Pattern(n, static_cast<unsigned>(op));
            // About one time in three there is no seek and the write carries on where the last one
            // stopped. The model must therefore use Tell and not pos.
            if (rng() % 3) w.Seek(pos);
            const std::size_t at = static_cast<std::size_t>(w.Tell());
            ASSERT_TRUE(w.Write(chunk.data(), chunk.size()));
            // A write replaces bytes in place and lengthens the file only by the part past the
            // end: with 100 bytes in the model, 30 bytes written at 90 give 120.
            if (model.size() < at + n) model.resize(at + n);
            model.replace(at, n, chunk);
            ASSERT_EQ(w.Size(), static_cast<std::int64_t>(model.size()));
        }
    }
    ASSERT_EQ(testutil::ReadFile(dir_ / "model.bin"), model);

    FileStream r;
    ASSERT_EQ(r.Open("model.bin"), kStreamOk);
    for (int op = 0; op < 400; ++op) {
        const std::size_t pos = rng() % model.size();
        // Cut to what is left after pos, since a read past the end would set a sticky error and
        // fail the following operations.
        const std::size_t n = std::min<std::size_t>(model.size() - pos, (rng() % 4 == 0) ? 20000 : rng() % 200);
        r.Seek(static_cast<std::int64_t>(pos));
        std::string got(n, '\0');
        ASSERT_TRUE(r.Read(got.data(), n));
        ASSERT_EQ(got, model.substr(pos, n)) << "at " << pos << " length " << n;
    }
}

TEST_F(StreamTest, ReadingPastTheEndGivesZerosUntilClearError)
{
    testutil::WriteFile(dir_ / "d.bin", "0123456789");
    FileStream f;
    ASSERT_EQ(f.Open("d.bin"), kStreamOk);
    f.Seek(f.Size() - 4);
    unsigned char buf[10];
    // Filled with a value that is not zero, so that zeros found afterwards must have been put
    // there by Read.
    std::memset(buf, 0xAA, sizeof buf);
    // The position is 6, with 4 bytes left and 10 asked for. The whole buffer becomes zero: not
    // even the 4 available bytes are delivered.
    EXPECT_FALSE(f.Read(buf, 10));
    EXPECT_EQ(f.State(), kStreamReadError);
    for (unsigned char b : buf) EXPECT_EQ(b, 0);

    // Seeking to a good position does not lift the error. The next read still fails and zeroes the
    // bytes asked for.
    f.Seek(0);
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_FALSE(f.Read(buf, 2)); // sticky
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);

    // No seek follows, yet the next read has to begin at 0, so neither the failed read nor
    // ClearError may leave the position elsewhere.
    f.ClearError();
    EXPECT_EQ(f.State(), kStreamOk);
    ASSERT_TRUE(f.Read(buf, 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "01");
}

// The file shrinks under an open stream: the bytes the cache already held are delivered, the part
// that cannot be read is zeroed and the state is 23.
TEST_F(StreamTest, ShortReadKeepsWhatTheCacheServed)
{
    const std::string data = Pattern(20000, 3);
    testutil::WriteFile(dir_ / "shrink.bin", data);
    FileStream f;
    ASSERT_EQ(f.Open("shrink.bin"), kStreamOk);
    char first[10];
    ASSERT_TRUE(f.Read(first, sizeof first)); // the cache now holds bytes 0 to 16383
    std::filesystem::resize_file(dir_ / "shrink.bin", 16384);

    // The read covers bytes 10 to 16389, which is within the 20000 bytes present at Open. The
    // cache can serve 10 to 16383, that is 16374 bytes; the remaining 6 lie beyond the new end of
    // the file and come back as zeros.
    std::string got(16380, '\xAA');
    EXPECT_FALSE(f.Read(got.data(), got.size()));
    EXPECT_EQ(f.State(), kStreamReadError);
    EXPECT_EQ(got.substr(0, 16374), data.substr(10, 16374));
    EXPECT_EQ(got.substr(16374), std::string(6, '\0'));
}

TEST_F(StreamTest, ClearErrorLeavesAClosedStreamClosed)
{
    FileStream f;
    // ClearError turns a read error into kStreamOk on an open stream. With nothing open it must
    // not do so, or the stream would look usable.
    f.ClearError();
    EXPECT_EQ(f.State(), kStreamClosed);
    EXPECT_EQ(f.Open("missing.bin"), kStreamOpenError);
    f.Close();
    f.ClearError();
    EXPECT_EQ(f.State(), kStreamClosed);
}

TEST_F(StreamTest, BadPositionsAndWrongModes)
{
    testutil::WriteFile(dir_ / "fifty.bin", std::string(50, 'x'));
    char b[4] = {};
    {
        FileStream f;
        ASSERT_EQ(f.Open("fifty.bin"), kStreamOk);
        // The state is looked at only after the read, so the test does not settle whether Seek or
        // Read raises the error.
        f.Seek(100);
        f.Read(b, 1);
        EXPECT_EQ(f.State(), kStreamReadError);
    }
    {
        FileStream f;
        ASSERT_EQ(f.Open("fifty.bin", 'w'), kStreamOk);
        // Position 100 in a 50-byte file would leave a gap. The write is refused and the gap is
        // not filled, while writing exactly at the end is allowed.
        f.Seek(100);
        EXPECT_FALSE(f.Write("y", 1));
        EXPECT_EQ(f.State(), kStreamWriteError);
    }
    {
        FileStream f;
        ASSERT_EQ(f.Open("fifty.bin", 'w'), kStreamOk);
        f.Read(b, 1); // reading a stream opened for writing
        EXPECT_EQ(f.State(), kStreamReadError);
    }
    {
        FileStream f;
        ASSERT_EQ(f.Open("fifty.bin"), kStreamOk);
        EXPECT_FALSE(f.Write("y", 1));
        EXPECT_EQ(f.State(), kStreamWriteError);
    }
    // None of the four blocks may have changed the file, including the two that opened it with
    // 'w'.
    EXPECT_EQ(testutil::ReadFile(dir_ / "fifty.bin"), std::string(50, 'x'));
}

TEST_F(StreamTest, WriteModeOverwritesInPlaceAndTruncateCuts)
{
    testutil::WriteFile(dir_ / "t.bin", "abcdefghij");
    FileStream f;
    ASSERT_EQ(f.Open("t.bin", 'w'), kStreamOk);
    EXPECT_EQ(f.Size(), 10);
    // The content goes from "abcdefghij" to "abXYefghij" and, with the append at 10, to
    // "abXYefghijKL".
    f.Seek(2);
    f.Write("XY", 2);
    f.Seek(10);
    f.Write("KL", 2); // appending at the end is allowed
    // Truncate cuts at the current position, so this seek decides the new length: 12 bytes become
    // 6.
    f.Seek(6);
    f.Truncate();
    EXPECT_EQ(f.State(), kStreamOk);
    EXPECT_EQ(f.Size(), 6);
    f.Close();
    EXPECT_EQ(testutil::ReadFile(dir_ / "t.bin"), "abXYef");
}

TEST_F(StreamTest, MemoryStreamIsReadOnly)
{
    const char block[] = "hello world";
    FileStream m;
    // A null block leaves the stream closed; it does not give kStreamOpenError as a missing file
    // does.
    EXPECT_EQ(m.OpenMemory(nullptr, 5), kStreamClosed);
    // The length 11 leaves out the terminating zero of the literal.
    ASSERT_EQ(m.OpenMemory(block, 11), kStreamOk);
    EXPECT_TRUE(m.IsMemory());
    char buf[5];
    m.Seek(6);
    ASSERT_TRUE(m.Read(buf, 5));
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_FALSE(m.Write("x", 1));
    EXPECT_EQ(m.State(), kStreamWriteError);
    EXPECT_EQ(std::string(block), "hello world");
}

TEST_F(StreamTest, ReadLineSplitsOnLfAndFoldsCrLf)
{
    // Six bytes are opened, again without the terminator. The last line has no line feed and is
    // returned without one; null comes only on the call after it, with the buffer set to an empty
    // string.
    const char data[] = "ab\r\ncd";
    FileStream m;
    ASSERT_EQ(m.OpenMemory(data, 6), kStreamOk);
    char line[64];
    ASSERT_NE(m.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "ab\n");
    ASSERT_NE(m.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "cd");
    EXPECT_EQ(m.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "");
}

TEST_F(StreamTest, ReadLineCutsLongLinesAndSkipsTheirRest)
{
    // The capacity includes the terminator. With capacity 3, "abcdef\ngh" gives "ab"; "cdef" and
    // the line feed are skipped, so the next call starts at "gh". With capacity 100, 99 of the 250
    // 'y' are kept and the other 151 are dropped together with their line feed. A cut line
    // therefore has no "\n" at its end, just like an unfinished last line.
    struct Case {
        std::string text;
        int capacity;
        std::vector<std::string> lines;
    } cases[] = {
        {"abcdef\ngh", 3, {"ab", "gh"}},
        {"abc", 2, {"a"}},
        // CR and LF on both sides of the 60-byte piece boundary.
        {std::string(59, 'x') + "\r\n" + "next", 200, {std::string(59, 'x') + "\n", "next"}},
        {std::string(250, 'y') + "\r\nz\n", 300, {std::string(250, 'y') + "\n", "z\n"}},
        {std::string(250, 'y') + "\nz", 100, {std::string(99, 'y'), "z"}},
        {"\n\n", 10, {"\n", "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + " capacity " + std::to_string(c.capacity));
        FileStream m;
        ASSERT_EQ(m.OpenMemory(c.text.data(), c.text.size()), kStreamOk);
        // One byte more than ReadLine is told about. It has to remain '#' after each call.
        std::vector<char> buf(static_cast<std::size_t>(c.capacity) + 1, '#');
        for (const std::string& expected : c.lines) {
            ASSERT_NE(m.ReadLine(buf.data(), c.capacity), nullptr);
            EXPECT_EQ(std::string(buf.data()), expected);
            EXPECT_EQ(buf[static_cast<std::size_t>(c.capacity)], '#') << "wrote past the capacity";
        }
        // Null right after the expected lines shows that the skipped rest of a cut line does not
        // return as a line of its own.
        EXPECT_EQ(m.ReadLine(buf.data(), c.capacity), nullptr);
    }
}

TEST_F(StreamTest, ReadLineRefusesTinyBuffersAndErrorStates)
{
    const char data[] = "abc\n";
    FileStream m;
    ASSERT_EQ(m.OpenMemory(data, 4), kStreamOk);
    // A capacity of 1 has room for the terminator only: the result is null, but the buffer is
    // still made an empty string. With 0 not even that fits.
    char one[1] = {'#'};
    EXPECT_EQ(m.ReadLine(one, 1), nullptr);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(m.ReadLine(one, 0), nullptr);

    m.SetError(kStreamReadError);
    // Holds old text so that the check below shows ReadLine emptying the buffer in an error state,
    // and a caller does not take the previous line for a new one.
    char line[16] = "junk";
    EXPECT_EQ(m.ReadLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "");

    FileStream closed;
    EXPECT_EQ(closed.ReadLine(line, sizeof line), nullptr);
}

TEST_F(StreamTest, ReadLineOverAFileCrossesTheCache)
{
    std::string text;
    // The lines add up to 31890 bytes, so the text runs past the 16384-byte cache once and the
    // reading has to refill it.
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
    testutil::WriteFile(dir_ / "lines.txt", text);
    FileStream f;
    ASSERT_EQ(f.Open("lines.txt"), kStreamOk);
    char line[32];
    int n = 0;
    while (f.ReadLine(line, sizeof line)) {
        ASSERT_EQ(std::string(line), "line " + std::to_string(n) + "\n");
        ++n;
    }
    EXPECT_EQ(n, 3000);
    // Running out of lines is not an error: ReadLine returned null, yet the state is still
    // kStreamOk.
    EXPECT_EQ(f.State(), kStreamOk);
}

TEST_F(StreamTest, WriteTextWritesCrLf)
{
    FileStream f;
    ASSERT_EQ(f.Open("text.txt", 'c'), kStreamOk);
    // Each LF becomes CR LF, also when several follow one another or when a line is spread over
    // two calls. ReadLine folds the pair back.
    f.WriteText("a\nb");
    f.WriteText("\n\nc\n");
    f.Close();
    EXPECT_EQ(testutil::ReadFile(dir_ / "text.txt"), "a\r\nb\r\n\r\nc\r\n");
}

TEST_F(StreamTest, CopyFromCopiesBlocksAndReportsShortSources)
{
    const std::string data = Pattern(40000);
    FileStream src;
    ASSERT_EQ(src.OpenMemory(data.data(), data.size()), kStreamOk);
    FileStream dst;
    ASSERT_EQ(dst.Open("copy.bin", 'c'), kStreamOk);
    dst.CopyFrom(src, static_cast<std::int64_t>(data.size()));
    // The copy took exactly the bytes the source holds. Reaching the end without asking for more
    // is no error.
    EXPECT_EQ(src.State(), kStreamOk);
    dst.Close();
    EXPECT_EQ(testutil::ReadFile(dir_ / "copy.bin"), data);

    // The first copy left the source at its end, so it has to be rewound before it can be used
    // again.
    src.Seek(0);
    ASSERT_EQ(dst.Open("copy2.bin", 'c'), kStreamOk);
    dst.CopyFrom(src, 50000); // more than the source holds
    // The shortage of 10000 bytes shows up in the state of the source, which is where a caller has
    // to look for it.
    EXPECT_EQ(src.State(), kStreamReadError);
}

TEST_F(StreamTest, LittleEndianHelpers)
{
    FileStream w;
    ASSERT_EQ(w.Open("le.bin", 'c'), kStreamOk);
    // The sizes are 1, 2, 4, 4 and 4 bytes, 15 in all with no padding. The 16-bit value starts at
    // offset 1 and the 32-bit one at offset 3, where the lowest bytes 0x56 and 0xDE are expected.
    w.WriteU8(0x12);
    w.WriteU16(0x3456);
    w.WriteU32(0x789ABCDEu);
    w.WriteI32(-2);
    w.WriteF32(1.5f);
    w.Close();
    const std::string bytes = testutil::ReadFile(dir_ / "le.bin");
    ASSERT_EQ(bytes.size(), 15u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x56);
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0xDE);

    FileStream r;
    ASSERT_EQ(r.Open("le.bin"), kStreamOk);
    EXPECT_EQ(r.ReadU8(), 0x12);
    EXPECT_EQ(r.ReadU16(), 0x3456);
    EXPECT_EQ(r.ReadU32(), 0x789ABCDEu);
    EXPECT_EQ(r.ReadI32(), -2);
    EXPECT_FLOAT_EQ(r.ReadF32(), 1.5f);
    EXPECT_EQ(r.Remaining(), 0);
    // A read at the end yields 0, which could also be a stored value; only the state tells the two
    // apart.
    EXPECT_EQ(r.ReadU32(), 0u);
    EXPECT_EQ(r.State(), kStreamReadError);
}

TEST_F(StreamTest, ReopeningTheSameObject)
{
    testutil::WriteFile(dir_ / "a.txt", "first");
    testutil::WriteFile(dir_ / "b.txt", "second");
    FileStream f;
    ASSERT_EQ(f.Open("a.txt"), kStreamOk);
    EXPECT_EQ(f.ReadAll(), "first");
    // Open is called again without Close. A failed open must neither keep a.txt readable nor stop
    // the next open from working.
    ASSERT_EQ(f.Open("missing.txt"), kStreamOpenError);
    ASSERT_EQ(f.Open("b.txt"), kStreamOk);
    EXPECT_EQ(f.ReadAll(), "second");
}

TEST_F(StreamTest, WritesOutsideTheRootsAreRefused)
{
    std::filesystem::create_directories(dir_ / "game");
    // The working directory moves down into "game", which puts dir_ itself outside the roots.
    testutil::ScopedCwd inGame(dir_ / "game");
    platform::SetSaveDirectory((dir_ / "save").string());
    // Kept in a named variable because paths stores its c_str() pointer. All three entries name
    // the same file: one step up, down into "sub" and up twice, and the absolute path.
    const std::string outside = (dir_ / "outside.txt").string();
    const char* paths[] = {"..\\outside.txt", "sub\\..\\..\\outside.txt", outside.c_str()};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        FileStream f;
        EXPECT_EQ(f.Open(p, 'c'), kStreamOpenError);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "outside.txt"));
    }
    // The save directory is a root for writing and reading; reading is confined as writing is.
    std::filesystem::create_directories(dir_ / "save");
    FileStream s;
    EXPECT_EQ(s.Open((dir_ / "save" / "x.sav").string().c_str(), 'c'), kStreamOk);
    s.Write("saved", 5);
    s.Close();
    // The file now exists, so the refusals below cannot come from a missing file; kOutside names
    // the reason.
    testutil::WriteFile(dir_ / "outside.txt", "read me");
    FileStream r;
    ASSERT_EQ(r.Open((dir_ / "save" / "x.sav").string().c_str()), kStreamOk);
    EXPECT_EQ(r.ReadAll(), "saved");
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        EXPECT_EQ(r.Open(p), kStreamOpenError);
        EXPECT_EQ(r.OpenResult(), platform::DataOpen::kOutside);
        EXPECT_TRUE(r.Refused());
    }
}

// A FIFO or a device in place of a data file is refused at once, whatever the mode and whether
// the plain file or an archive is asked for; a link inside the roots is written through.
TEST_F(StreamTest, FifosAndDevicesAreRefusedNotWaitedOn)
{
    testutil::ScopedFifo fifo(dir_ / "data" / "strings.txt");
    ASSERT_TRUE(fifo.Made());
    // A link to a character device: the check has to look at what the link leads to, because the
    // link itself is neither a device nor a FIFO.
    std::filesystem::create_symlink("/dev/zero", dir_ / "zero.bin");
    for (const char* path : {"data\\strings.txt", "zero.bin"}) {
        for (char mode : {'r', 'w', 'c'}) {
            SCOPED_TRACE(std::string(path) + " " + mode);
            FileStream f;
            EXPECT_EQ(f.Open(path, mode), kStreamOpenError);
        }
        PakFile p;
        EXPECT_EQ(p.Open(path), kStreamOpenError) << path;
    }
    FileStream e;
    // A separate entry point that takes a full native path; it has to refuse a FIFO as well.
    // Opening one plainly can block until another process opens the other end.
    EXPECT_EQ(e.OpenEnginePath((dir_ / "data" / "strings.txt").c_str(), 'c'), kStreamOpenError);
    EXPECT_FALSE(fifo.Rescued());
    EXPECT_TRUE(fifo.StillThere());

    // A missing file makes the pak system look for an archive of its directory: a FIFO by that
    // name is not one.
    testutil::ScopedFifo pak(dir_ / "data.pak");
    ASSERT_TRUE(pak.Made());
    PakFile p;
    EXPECT_EQ(p.Open("data\\missing.txt"), kStreamOpenError);
    EXPECT_FALSE(pak.Rescued());

    testutil::WriteFile(dir_ / "real.txt", "old");
    // The target is relative and is resolved from the directory of the link, not from the working
    // directory.
    std::filesystem::create_symlink("real.txt", dir_ / "link.txt");
    FileStream w;
    ASSERT_EQ(w.Open("link.txt", 'c'), kStreamOk);
    w.Write("new", 3);
    w.Close();
    EXPECT_EQ(testutil::ReadFile(dir_ / "real.txt"), "new");
    // Putting a new file in the place of the name would also store "new", but would destroy the
    // link and leave real.txt with its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.txt"));
}

} // namespace
