// Pak archives: mounting on demand, numbered parts, the CD path, lookups and damaged archives.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "ZipFixture.h"
#include "core/io/PakSystem.h"
#include "core/io/Stream.h"
#include "platform/PathResolver.h"

namespace {

using ziptest::Entry;
using ziptest::MakeZip;

// These tests write small zip archives into a temporary directory that is also the working
// directory, open game-style paths through PakFile and compare the bytes. Opening data\a.txt tries
// the plain file first, then mounts data.pak and looks for a.txt in it. Mounted archives stay in
// the PakSystem, so ArchiveCount() tells what a lookup has mounted, and the order of reads within
// a test matters. Lookups that fail and entries that are damaged both come back as
// kStreamOpenError.
class PakTest : public ::testing::Test {
protected:
    // The game directory is a process-wide setting, so it is cleared here in case another test
    // left one, and relative paths then follow the working directory.
    PakTest() : cwd_(dir_.path()) { platform::SetGameDirectory(""); }

    // Opens path through the test's own pak system; "" with the state when it fails.
    std::string Read(const char* path, int* state = nullptr)
    {
        PakFile f(sys_);
        // Each call uses a new PakFile, but the archives it mounts remain in sys_ for later calls.
        // An empty entry also reads as "", so tests that expect a failure check the state as well.
        const int s = f.Open(path);
        if (state) *state = s;
        return s == kStreamOk ? f.ReadAll() : std::string();
    }

    // Construction order matters: cwd_ needs the path of dir_. Destruction runs backwards, so the
    // pak system goes first and the working directory is left before the temporary one is dropped.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
    PakSystem sys_;
};

TEST_F(PakTest, LeadingAndDoubledBackslashesNameTheSameFile)
{
    testutil::WriteFile(dir_ / "data/sub/x.txt", "plain");
    EXPECT_EQ(Read("data\\sub\\x.txt"), "plain");
    EXPECT_EQ(Read("\\data\\sub\\x.txt"), "plain");
    EXPECT_EQ(Read("data\\\\sub\\x.txt"), "plain");
    EXPECT_EQ(Read("data/sub/x.txt"), "plain");
    // Leading backslashes are dropped and each later run shrinks to its first separator, so in the
    // next case "\\/" becomes a backslash. A leading "/" stays, since it marks an absolute path.
    EXPECT_EQ(NormalisePakPath("\\\\a\\\\\\b\\c"), "a\\b\\c");
    EXPECT_EQ(NormalisePakPath("a//b\\/c"), "a/b\\c");
    EXPECT_EQ(NormalisePakPath("/abs//x"), "/abs/x");
}

TEST_F(PakTest, OnlyLowerCaseReadModeReachesTheArchives)
{
    MakeZip(dir_ / "data.pak", {{"a.txt", "in archive"}});
    for (char mode : {'w', 'c', 'R'}) {
        SCOPED_TRACE(mode);
        PakFile f(sys_);
        // The directory data/missing does not exist, so the writing modes cannot create the file
        // either. The count of 0 then shows that data.pak was not even mounted.
        EXPECT_EQ(f.Open("data\\missing\\a.txt", mode), kStreamOpenError);
        EXPECT_EQ(sys_.ArchiveCount(), 0u);
    }
    EXPECT_EQ(Read("data\\a.txt"), "in archive");
    EXPECT_EQ(sys_.ArchiveCount(), 1u);
}

TEST_F(PakTest, PlainFileWinsOverArchiveEntry)
{
    MakeZip(dir_ / "data.pak", {{"x.txt", "archived"}, {"y.txt", "only archived"}});
    testutil::WriteFile(dir_ / "data/x.txt", "plain");
    // Reading y.txt first mounts data.pak, so the next line checks that a plain file wins even
    // over an archive that is already open.
    EXPECT_EQ(Read("data\\y.txt"), "only archived");
    EXPECT_EQ(Read("data\\x.txt"), "plain");
}

TEST_F(PakTest, EntryLookupIgnoresCaseAndSlashes)
{
    MakeZip(dir_ / "data.pak", {{"sub/x.txt", "found"}, {"B/c/D.dat", "deep"}});
    EXPECT_EQ(Read("Data\\SUB\\X.TXT"), "found");
    EXPECT_EQ(Read("data\\b\\C\\d.DAT"), "deep");
    EXPECT_EQ(Read("DATA/sub/x.txt"), "found");
    EXPECT_EQ(Read("data//sub\\\\x.txt"), "found"); // doubled separators of either kind act as one
    int state = 0;
    EXPECT_EQ(Read("data\\sub\\y.txt", &state), "");
    EXPECT_EQ(state, kStreamOpenError);
}

TEST_F(PakTest, NumberedPartsWinOverTheMainArchive)
{
    struct Case {
        // The sets {2}, {3} and {1, 9} have gaps: a missing number must not end the search for
        // higher parts.
        std::vector<int> parts; // part numbers besides data.pak
        std::string expected;
    } cases[] = {
        {{}, "main"}, {{2}, "p02"}, {{1, 2}, "p02"}, {{1, 9}, "p09"}, {{3}, "p03"},
    };
    for (const Case& c : cases) {
        // Mounted archives would carry over from one case to the next, so each case has its own
        // directory and PakSystem.
        testutil::TempDir d;
        testutil::ScopedCwd here(d.path());
        MakeZip(d / "data.pak", {{"a.txt", "main"}, {"only_main.txt", "main only"}});
        for (int p : c.parts) {
            char name[16];
            std::snprintf(name, sizeof name, "data.p%02d", p);
            // name + 5 skips "data.", so the part data.p02 holds the text "p02" and the bytes read
            // tell which archive served them.
            MakeZip(d / name, {{"a.txt", std::string(name + 5)}});
        }
        PakSystem sys;
        PakFile f(sys);
        ASSERT_EQ(f.Open("data\\a.txt"), kStreamOk);
        EXPECT_EQ(f.ReadAll(), c.expected);
        ASSERT_EQ(f.Open("data\\only_main.txt"), kStreamOk);
        EXPECT_EQ(f.ReadAll(), "main only");
        // Main archive and parts are all mounted by the first lookup; parts {1, 2} give 3.
        EXPECT_EQ(sys.ArchiveCount(), c.parts.size() + 1);
    }
}

TEST_F(PakTest, PartsWithoutTheirMainArchiveAreNeverSearched)
{
    MakeZip(dir_ / "data.p01", {{"a.txt", "part"}});
    int state = 0;
    Read("data\\a.txt", &state);
    EXPECT_EQ(state, kStreamOpenError);
    // Parts are looked for only once their main archive is found, so data.p01 is not mounted by
    // itself.
    EXPECT_EQ(sys_.ArchiveCount(), 0u);
}

TEST_F(PakTest, SubdirectoryArchiveIsMountedWhenTheTopOneIsMissing)
{
    MakeZip(dir_ / "data/sub.pak", {{"a.txt", "sub archive"}});
    // There is no data.pak, so the search moves one directory down to data/sub.pak, and the entry
    // name shrinks to a.txt.
    EXPECT_EQ(Read("data\\sub\\a.txt"), "sub archive");
    ASSERT_EQ(sys_.ArchiveCount(), 1u);
    EXPECT_EQ(sys_.Archive(0).Name(), "data\\sub.pak");
}

TEST_F(PakTest, SearchStopsAtAnArchiveMountedForAnOuterDirectory)
{
    MakeZip(dir_ / "data.pak", {{"a.txt", "top"}});
    MakeZip(dir_ / "data/sub.pak", {{"b.txt", "sub"}});
    EXPECT_EQ(Read("data\\a.txt"), "top");
    int state = 0;
    // data.pak is already mounted and is asked for sub\b.txt, which it lacks. That ends the
    // search, so data/sub.pak stays unmounted although it has the file.
    Read("data\\sub\\b.txt", &state);
    EXPECT_EQ(state, kStreamOpenError);
    EXPECT_EQ(sys_.ArchiveCount(), 1u);
}

TEST_F(PakTest, MountedArchiveServesWholePathsToo)
{
    MakeZip(dir_ / "data.pak", {{"a.txt", "top"}, {"scripts/a.lua", "print(1)"}});
    EXPECT_EQ(Read("data\\a.txt"), "top");
    // No scripts.pak exists. The path is found because archives already mounted are also searched
    // for the whole path, which is why data\a.txt has to be read first.
    EXPECT_EQ(Read("scripts\\a.lua"), "print(1)");
}

TEST_F(PakTest, ArchiveUnderTheCdPathIsMountedOnceUnderItsLocalName)
{
    testutil::TempDir cd;
    MakeZip(cd / "data.pak", {{"a.txt", "from cd"}});
    MakeZip(dir_ / "data.p01", {{"b.txt", "local part"}}); // parts come from the working directory
    sys_.SetCdPath(cd.str());
    EXPECT_EQ(Read("data\\a.txt"), "from cd");
    EXPECT_EQ(Read("data\\b.txt"), "local part");
    ASSERT_EQ(sys_.ArchiveCount(), 2u);
    // The part sits at index 0 and the main archive after it. The name leaves out the CD
    // directory, so later lookups recognise data.pak as mounted; otherwise the two misses below
    // could mount it again.
    EXPECT_EQ(sys_.Archive(1).Name(), "data.pak");
    int state = 0;
    Read("data\\missing.txt", &state);
    Read("data\\missing2.txt", &state);
    EXPECT_EQ(state, kStreamOpenError);
    EXPECT_EQ(sys_.ArchiveCount(), 2u);
}

TEST_F(PakTest, LocalArchiveHidesTheCdOne)
{
    testutil::TempDir cd;
    MakeZip(cd / "data.pak", {{"a.txt", "from cd"}});
    MakeZip(dir_ / "data.pak", {{"a.txt", "local"}});
    sys_.SetCdPath(cd.str());
    EXPECT_EQ(Read("data\\a.txt"), "local");
}

TEST_F(PakTest, ZeroLengthEntryOpensEmpty)
{
    // Both storage methods are covered, since they differ on disk: an empty deflated entry still
    // has a few compressed bytes, while a stored one has none.
    MakeZip(dir_ / "data.pak", {{"empty.txt", ""}, {"stored.txt", "", false}});
    for (const char* p : {"data\\empty.txt", "data\\stored.txt"}) {
        PakFile f(sys_);
        ASSERT_EQ(f.Open(p), kStreamOk) << p;
        // A failed open also reports size 0, so the state checked above is what tells an empty
        // entry from a missing one.
        EXPECT_EQ(f.Size(), 0);
        EXPECT_TRUE(f.IsMemory());
    }
}

TEST_F(PakTest, ManyStreamsOverOneArchiveAtOnce)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({"f" + std::to_string(i) + ".txt", std::string(1000 + i, char('a' + i))});
    MakeZip(dir_ / "data.pak", entries);
    std::vector<std::unique_ptr<PakFile>> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(std::make_unique<PakFile>(sys_));
        ASSERT_EQ(files.back()->Open(("data\\f" + std::to_string(i) + ".txt").c_str()), kStreamOk);
    }
    // Reading in the reverse order of opening would expose streams that share one read position in
    // the archive. Each entry has its own letter and length, so mixed-up data cannot pass.
    for (int i = 19; i >= 0; --i)
        EXPECT_EQ(files[static_cast<std::size_t>(i)]->ReadAll(), entries[static_cast<std::size_t>(i)].data);
    // A stream over an entry reads lines like any other.
    MakeZip(dir_ / "text.pak", {{"t.txt", "one\r\ntwo\n"}});
    PakFile t(sys_);
    ASSERT_EQ(t.Open("text\\t.txt"), kStreamOk);
    char line[16];
    EXPECT_STREQ(t.ReadLine(line, sizeof line), "one\n");
    EXPECT_STREQ(t.ReadLine(line, sizeof line), "two\n");
}

TEST_F(PakTest, DamagedEntriesAreOpenErrorsAndSpareTheRest)
{
    const std::string big(5000, 'q');
    // MakeZip compresses with the same function, so these are exactly the bytes it stores for big.
    // They give the cut length and let the test find garbage.txt in the archive.
    const std::string deflated = ziptest::RawDeflate(big);
    // After the name and data come the deflate flag, the stored CRC, the claimed size and the
    // number of compressed bytes kept. The claims of 100 and 6000 stand against 5000 real bytes,
    // and 0xF0000000 claims 3.75 GiB for a 4-byte text.
    std::vector<Entry> entries = {
        {"good.txt", "intact"},
        {"badcrc_stored.txt", "hello", false, 0x12345678u},
        {"badcrc_deflate.txt", big, true, 0xDEADBEEFu},
        {"cut.txt", big, true, std::nullopt, std::nullopt, deflated.size() / 2},
        {"longer_than_claimed.txt", big, true, std::nullopt, 100},
        {"shorter_than_claimed.txt", big, true, std::nullopt, 6000},
        {"stored_size_mismatch.txt", "abc", false, std::nullopt, 10},
        {"huge_claim.txt", "tiny", true, std::nullopt, 0xF0000000ull},
        {"garbage.txt", big, true, std::nullopt, std::nullopt, std::nullopt},
    };
    MakeZip(dir_ / "data.pak", entries);
    // Overwrite the compressed bytes of garbage.txt in place with junk.
    {
        std::string zip = testutil::ReadFile(dir_ / "data.pak");
        const std::size_t at = zip.rfind(deflated); // the last copy belongs to garbage.txt
        ASSERT_NE(at, std::string::npos);
        // The junk has the same length, so the offsets in the directory stay right. Its first byte
        // 0xFF sets both block type bits, a type deflate reserves, so inflating fails at once.
        for (std::size_t i = 0; i < deflated.size(); ++i) zip[at + i] = static_cast<char>(0xFF - i);
        testutil::WriteFile(dir_ / "data.pak", zip);
    }
    EXPECT_EQ(Read("data\\good.txt"), "intact");
    for (const Entry& e : entries) {
        if (e.name == "good.txt") continue;
        SCOPED_TRACE(e.name);
        PakFile f(sys_);
        EXPECT_EQ(f.Open(("data\\" + e.name).c_str()), kStreamOpenError);
        EXPECT_EQ(f.State(), kStreamOpenError);
        // No partly inflated data may be left in a stream whose open failed.
        EXPECT_EQ(f.Size(), 0);
    }
    // The good entry is read again because the failures before it used the same mounted archive.
    EXPECT_EQ(Read("data\\good.txt"), "intact");
}

// The layouts archive writers produce read the same: a comment after the directory, a local
// header longer than the directory's record, and sizes and offsets held in ZIP64 records.
TEST_F(PakTest, ArchiveLayoutsReadTheSame)
{
    const std::string text(3000, 'k');
    Entry longLocal("long_local.txt", text);
    // An extra field starts with a two-byte ID and a two-byte length, low byte first: 0x0040 is
    // 64, followed by 64 bytes. The data of long_local.txt thus begins 30 + 14 + 68 = 112 bytes
    // into its local header, where the directory's lengths alone would give 44.
    longLocal.localExtra = std::string("\xfe\xca\x40\x00", 4) + std::string(64, 'x');
    Entry storedLongLocal("stored_long_local.txt", "plain bytes", false);
    storedLongLocal.localExtra = longLocal.localExtra;
    MakeZip(dir_ / "data.pak", {{"first.txt", "one"}, longLocal, storedLongLocal}, "an archive comment");
    testutil::WriteFile(dir_ / "big.pak", ziptest::MakeZip64("in64.txt", "stored in zip64"));
    EXPECT_EQ(Read("data\\first.txt"), "one");
    EXPECT_EQ(Read("data\\long_local.txt"), text);
    EXPECT_EQ(Read("data\\stored_long_local.txt"), "plain bytes");
    EXPECT_EQ(Read("big\\in64.txt"), "stored in zip64");
}

TEST_F(PakTest, EntriesThatCannotBeReadAreOpenErrors)
{
    MakeZip(dir_ / "data.pak", {{"bzip.txt", "not really bzip2", false}, {"fine.txt", "fine"}});
    std::string zip = testutil::ReadFile(dir_ / "data.pak");
    // Only the method number changes, in the local header and in the directory, so the entry is
    // listed but names a compression the reader does not accept.
    ziptest::SetMethod(zip, "bzip.txt", 12);
    testutil::WriteFile(dir_ / "data.pak", zip);
    const std::string zip64 = ziptest::MakeZip64("x.txt", "data");
    // This offset is inside the file but leaves 10 bytes, too few for a 30-byte local header. The
    // 1ull << 62 below is far past the end, yet still positive as a signed 64-bit value.
    testutil::WriteFile(dir_ / "past.pak", ziptest::MakeZip64("x.txt", "data", zip64.size() - 10));
    testutil::WriteFile(dir_ / "huge.pak", ziptest::MakeZip64("x.txt", "data", 1ull << 62));
    for (const char* path : {"data\\bzip.txt", "past\\x.txt", "huge\\x.txt"}) {
        int state = 0;
        EXPECT_EQ(Read(path, &state), "") << path;
        EXPECT_EQ(state, kStreamOpenError) << path;
    }
    EXPECT_EQ(Read("data\\fine.txt"), "fine");
    // All three archives do mount: the faults show only when an entry is opened, so fine.txt stays
    // readable.
    EXPECT_EQ(sys_.ArchiveCount(), 3u);
}

// A directory that claims far more than an entry holds (still within what deflate could give)
// is an open error that costs no more memory than the entry really inflates to.
TEST_F(PakTest, OverstatedEntrySizeFailsWithoutAllocatingTheClaim)
{
    // About 1 MB that deflate cannot shrink, so the claim below passes the ratio check.
    std::string noise(1 << 20, '\0');
    // A fixed seed gives the same bytes on each run. The top byte is taken because the low bits of
    // such a generator repeat after short cycles.
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    // About 1000 times the compressed size, just under the roughly 1032 to 1 that deflate can
    // reach, so the claim looks possible until the entry is really inflated.
    const std::uint64_t claim = 1000ull << 20; // 1000 MiB
    MakeZip(dir_ / "data.pak", {{"noise.bin", noise, true, std::nullopt, claim}, {"ok.txt", "fine"}});

    struct rusage before {};
    // The peak is measured after the noise and the archive are built, so their memory is already
    // counted in it.
    getrusage(RUSAGE_SELF, &before);
    int state = 0;
    EXPECT_EQ(Read("data\\noise.bin", &state), "");
    EXPECT_EQ(state, kStreamOpenError);
    struct rusage after {};
    // The allowed growth of 256 * 1024 KiB is 256 MiB: ample for an entry of 1 MiB, far too little
    // for a claim of 1000 MiB.
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is in KiB: the peak may grow by a few blocks, never by the claimed size.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024)
        << "peak grew by " << (after.ru_maxrss - before.ru_maxrss) << " KiB";
    EXPECT_EQ(Read("data\\ok.txt"), "fine");
}

// An entry that truly inflates to more than the size limit (a few KB of deflate making
// megabytes, within the ratio) is refused by its size before it is inflated; the rest of the
// archive still reads.
TEST_F(PakTest, EntriesLargerThanTheLimitAreRefusedUninflated)
{
    const std::string bomb(4 << 20, '\0');
    MakeZip(dir_ / "data.pak", {{"bomb.bin", bomb}, {"ok.txt", "fine"}});
    EXPECT_EQ(Read("data\\bomb.bin").size(), bomb.size()); // within the default limit

    // A second system is used so that the limit is in place before it mounts anything. At 1 MiB
    // the limit is a quarter of the 4 MiB entry.
    PakSystem limited;
    limited.SetMaxEntrySize(1 << 20);
    PakFile f(limited);
    EXPECT_EQ(f.Open("data\\bomb.bin"), kStreamOpenError);
    EXPECT_EQ(f.Size(), 0);
    PakFile ok(limited);
    ASSERT_EQ(ok.Open("data\\ok.txt"), kStreamOk);
    EXPECT_EQ(ok.ReadAll(), "fine");
}

TEST_F(PakTest, TruncatedOrJunkArchiveIsNotMounted)
{
    MakeZip(dir_ / "full.pak", {{"a.txt", std::string(3000, 'z')}});
    const std::string zip = testutil::ReadFile(dir_ / "full.pak");
    // A zip keeps its directory and end record at the back, so the first half has no end record
    // and nothing to build an index from.
    testutil::WriteFile(dir_ / "data.pak", zip.substr(0, zip.size() / 2));
    testutil::WriteFile(dir_ / "more.pak", "this is not a zip archive at all");
    testutil::WriteFile(dir_ / "data/plain.txt", "still here");
    int state = 0;
    Read("data\\a.txt", &state);
    EXPECT_EQ(state, kStreamOpenError);
    Read("more\\a.txt", &state);
    EXPECT_EQ(state, kStreamOpenError);
    EXPECT_EQ(sys_.ArchiveCount(), 0u);
    // A rejected data.pak must not hide plain files in the directory data.
    EXPECT_EQ(Read("data\\plain.txt"), "still here");
}

TEST_F(PakTest, ArchiveNamesResolveIgnoringCase)
{
    MakeZip(dir_ / "DATA.PAK", {{"a.txt", "upper"}});
    EXPECT_EQ(Read("data\\a.txt"), "upper");
    EXPECT_TRUE(sys_.IsMounted("Data.Pak"));
    EXPECT_TRUE(sys_.Mount("data.pak")); // mounted already: nothing changes
    EXPECT_EQ(sys_.ArchiveCount(), 1u);
    EXPECT_FALSE(sys_.Mount("nothing.pak"));
}

TEST_F(PakTest, ArchiveIndexAndEntryCalls)
{
    MakeZip(dir_ / "x.pak", {{"b/Two.txt", "22"}, {"a.txt", "1"}, {"C.txt", "333"}});
    PakArchive a;
    ASSERT_TRUE(a.BuildIndex("x.pak"));
    ASSERT_EQ(a.EntryCount(), 3u);
    // Entries are sorted ignoring case and not kept in archive order: plain byte order would put
    // C.txt first. Slashes in stored names come back as backslashes.
    EXPECT_EQ(a.EntryName(0), "a.txt");
    EXPECT_EQ(a.EntryName(1), "b\\Two.txt");
    EXPECT_EQ(a.EntryName(2), "C.txt");
    EXPECT_EQ(a.EntrySize(), 0u);
    ASSERT_TRUE(a.OpenEntry("B\\two.TXT"));
    EXPECT_EQ(a.EntrySize(), 2u);
    char buf[8] = {};
    // Asking for 0 bytes must not move the read position; the next call still gets both bytes, and
    // fewer than the 8 requested. The zeroed buffer ends the string.
    EXPECT_EQ(a.ReadEntry(buf, 0), 0);
    EXPECT_EQ(a.ReadEntry(buf, 8), 2);
    EXPECT_EQ(std::string(buf), "22");
    EXPECT_TRUE(a.CloseEntry());
    EXPECT_FALSE(a.OpenEntry("missing"));
    a.Close();
    // Close drops the index, so even an entry that was there before can no longer be opened.
    EXPECT_FALSE(a.OpenEntry("a.txt"));
    EXPECT_FALSE(a.BuildIndex("no_such.pak"));
}

// Reads are served from what an earlier read brought when they can, large entries are read
// and inflated in pieces, and the block of a closed large entry is handed to the next: none of
// that may change a byte, in whatever order entries are read and however many are open at once.
TEST_F(PakTest, EntriesReadTheSameInAnyOrderAndAnySize)
{
    auto noise = [](std::size_t n, std::uint32_t seed) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // In each run of 97 bytes, 60 follow a pattern of seven letters and 37 come from the
            // generator, so the data shrinks under deflate but stays large enough to need several
            // reads.
            s[i] = static_cast<char>(i % 97 < 60 ? 'a' + i % 7 : static_cast<char>(seed >> 24));
        }
        return s;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < 60; ++i) entries.emplace_back("s" + std::to_string(100 + i) + ".txt", noise(300 + 37 * i, i));
    // The 60 small entries take indexes 0 to 59, so the large ones stand at 60, 61 and 62. The
    // checks at the end of the test rely on those numbers.
    entries.emplace_back("big_deflated.bin", noise(900000, 7));
    entries.emplace_back("big_stored.bin", noise(700000, 8), false);
    entries.emplace_back("mid.bin", noise(150000, 9));
    Entry longLocal("long_local.txt", noise(5000, 10));
    longLocal.localExtra = std::string("\xfe\xca\xf0\x00", 4) + std::string(240, 'x');
    entries.push_back(longLocal);
    for (int i = 60; i < 90; ++i) entries.emplace_back("s" + std::to_string(100 + i) + ".txt", noise(200 + 11 * i, i));
    MakeZip(dir_ / "data.pak", entries);

    std::vector<std::size_t> forward(entries.size()), backward, alternate;
    for (std::size_t i = 0; i < forward.size(); ++i) forward[i] = i;
    backward.assign(forward.rbegin(), forward.rend());
    // Alternates between the two ends and moves inwards: with 94 entries the order is 0, 93, 1, 92
    // and so on, each index once. Neighbouring reads are thus far apart in the archive.
    for (std::size_t i = 0; i < forward.size(); ++i) alternate.push_back(i % 2 ? forward.size() - 1 - i / 2 : i / 2);
    // The forward order comes again at the end, when earlier reads in other orders have left their
    // data behind.
    for (const auto* order : {&forward, &backward, &alternate, &forward}) {
        for (std::size_t i : *order) {
            SCOPED_TRACE(entries[i].name);
            ASSERT_EQ(Read(("data\\" + entries[i].name).c_str()), entries[i].data);
        }
    }
    // Large entries open side by side keep their own bytes; reopened, they read the same.
    for (int round = 0; round < 2; ++round) {
        // All three close at the end of a round, so the second round opens large entries after
        // their blocks have been given back. They are read in the reverse order of opening.
        PakFile a(sys_), b(sys_), c(sys_);
        ASSERT_EQ(a.Open("data\\big_deflated.bin"), kStreamOk);
        ASSERT_EQ(b.Open("data\\mid.bin"), kStreamOk);
        ASSERT_EQ(c.Open("data\\big_stored.bin"), kStreamOk);
        EXPECT_EQ(c.ReadAll(), entries[61].data);
        EXPECT_EQ(b.ReadAll(), entries[62].data);
        EXPECT_EQ(a.ReadAll(), entries[60].data);
    }
}

TEST_F(PakTest, CdPathFromSettingAndCommandLine)
{
    const char* withCd[] = {"game", "-window", "-CD", "/media/disc"};
    // The option stands last with no value after it, and the array has no closing null, so argc is
    // the only bound on the reading.
    const char* cdLast[] = {"game", "-cd"};
    const char* none[] = {"game"};
    struct Case {
        const char* setting;
        int argc;
        const char* const* argv;
        std::string expected;
    } cases[] = {
        {"D:\\games", 1, none, "D:\\games"},
        {"D:\\games", 4, withCd, "/media/disc"},
        {nullptr, 4, withCd, "/media/disc"},
        {"kept", 2, cdLast, "kept"}, // an option without its value leaves the setting
        {nullptr, 1, none, ""},
    };
    for (const Case& c : cases) {
        PakSystem s;
        // A value set beforehand shows that ReadCdPath replaces it: with no setting and no option
        // the path must become empty, not stay "old". When both are given, the command line wins.
        s.SetCdPath("old");
        s.ReadCdPath(c.setting, c.argc, c.argv);
        EXPECT_EQ(s.CdPath(), c.expected);
    }
}

} // namespace
