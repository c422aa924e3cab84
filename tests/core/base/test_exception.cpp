// The engine exception, fatal errors, assertions, allocation wrappers, FPU calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/Exception.h"

// Checks the engine's error path and the low-level calls beside it. Fatal errors, failed
// assertions and exhausted memory all end in a thrown Exception, told apart by its code: 0, 1 and
// 3 here. The tests therefore put FAIL right after the call, which is reached only if nothing was
// thrown, and examine code and message in the handler. The FPU tests change the control word and
// put the former one back before they end.
TEST(Exception, CopiesAndTerminatesMessage)
{
    Exception e(7, "hello");
    EXPECT_EQ(e.Code(), 7);
    EXPECT_STREQ(e.Message(), "hello");
    // A null text becomes an empty message, so Message can be read as a string.
    Exception n(0, nullptr);
    EXPECT_STREQ(n.Message(), "");
}

TEST(Exception, CutsAt1023Characters)
{
    std::string longText(3000, 'x');
    Exception e(0, longText.c_str());
    // Longer text is cut, not refused; with the terminator the message takes 1024 bytes.
    EXPECT_EQ(std::strlen(e.Message()), 1023u);
}

TEST(Exception, FatalErrorWithoutFormatThrowsCodeZeroEmpty)
{
    try {
        FatalError();
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), 0);
        EXPECT_STREQ(e.Message(), "");
    }
}

TEST(Exception, FatalErrorNullFormatIsEmpty)
{
    // A null held in a variable reaches the format parameter, unlike the call without arguments in
    // the test above.
    const char* none = nullptr;
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
        FatalError(none); // a null format is allowed: empty text
#pragma GCC diagnostic pop
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), 0);
        EXPECT_STREQ(e.Message(), "");
    }
}

TEST(Exception, FatalErrorFormatsAndCuts)
{
    std::string arg(2000, 'a');
    // The different first letter shows that the cut removes the end of the text and keeps its
    // start.
    arg[0] = 'b';
    try {
        FatalError("%s", arg.c_str());
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), 0);
        EXPECT_EQ(std::string(e.Message()), arg.substr(0, 1023));
    }
}

TEST(Exception, ThrowErrorKeepsCode)
{
    try {
        // Unlike FatalError, which gives code 0, the caller chooses the code here.
        ThrowError(3, "n=%d", 42);
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), 3);
        EXPECT_STREQ(e.Message(), "n=42");
    }
}

TEST(Exception, IsNotAStandardException)
{
    // A handler for standard exceptions must never swallow the engine's (the quit unwind).
    bool engine = false;
    // The inner handler would take the exception if it derived from std::exception; only the outer
    // one may see it.
    try {
        try {
            FatalError();
        } catch (const std::exception&) {
            FAIL() << "caught as std::exception";
        }
    } catch (const Exception&) {
        engine = true;
    }
    EXPECT_TRUE(engine);
}

TEST(Assert, FormatsFileLineExpression)
{
    try {
        AssertFailed("a > b", "mod.cpp", 12);
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), 1);
        EXPECT_STREQ(e.Message(), "Assertion failed!\nmod.cpp(12) : a > b");
    }
}

TEST(Assert, WithoutExpressionPrintsEmpty)
{
    try {
        // The file and line are still reported, and nothing follows the colon.
        AssertFailed(nullptr, "x.cpp", 3);
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.Message(), "Assertion failed!\nx.cpp(3) : ");
    }
}

TEST(Assert, MacroPassesAndFails)
{
    int v = 1;
    EXPECT_NO_THROW(ENGINE_ASSERT(v == 1));
    try {
        ENGINE_ASSERT(v == 2);
        FAIL() << "no throw";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), 1);
        std::string m = e.Message();
        // Only parts are compared, since the path before the file name depends on the build and
        // the line number on this file.
        EXPECT_NE(m.find("test_exception.cpp("), std::string::npos) << m;
        EXPECT_NE(m.find(") : v == 2"), std::string::npos) << m;
    }
}

TEST(Memory, AllocReallocFree)
{
    auto* p = static_cast<char*>(MemAlloc(16));
    ASSERT_NE(p, nullptr);
    // Fifteen characters and the terminator fill the 16 bytes exactly, so the string comparison
    // after the move also proves that the terminator was copied.
    std::memcpy(p, "0123456789abcde", 16);
    p = static_cast<char*>(MemRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "0123456789abcde");
    MemFree(p);
    MemFree(nullptr);
    // A request for zero bytes still gives a pointer, which is freed like the others.
    void* z = MemAlloc(0);
    EXPECT_NE(z, nullptr);
    MemFree(z);
}

TEST(Memory, ReallocToZeroDoesNotThrow)
{
    void* p = MemAlloc(32);
    // The C realloc may return null for size zero, and that must not be mistaken for exhausted
    // memory.
    EXPECT_NO_THROW(MemRealloc(p, 0));
}

TEST(Memory, ReallocNullIsAlloc)
{
    void* p = MemRealloc(nullptr, 64);
    EXPECT_NE(p, nullptr);
    MemFree(p);
}

TEST(Memory, HugeAllocationThrowsOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(ENGINE_ASAN)
    GTEST_SKIP() << "AddressSanitizer reports huge allocations itself";
#else
    // Half of the address range is more than an allocator can provide, so failure is certain.
    const std::size_t huge = static_cast<std::size_t>(-1) / 2;
    // The rounds try MemAlloc, MemNew and MemRealloc in turn; the last one starts from a real
    // block of 8 bytes, so it is growth that fails.
    for (int which = 0; which < 3; ++which) {
        try {
            void* keep = which == 2 ? MemAlloc(8) : nullptr;
            void* p = which == 0 ? MemAlloc(huge) : which == 1 ? MemNew(huge) : MemRealloc(keep, huge);
            (void)p;
            FAIL() << "no throw " << which;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), 3);
            EXPECT_STREQ(e.Message(), "Not enough memory!");
        }
    }
#endif
}

TEST(Memory, NewDelete)
{
    void* p = MemNew(100);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 100);
    // Memory from MemNew goes back through MemDelete, not MemFree; null is accepted here too.
    MemDelete(p);
    MemDelete(nullptr);
}

TEST(Fpu, SetPrecisionAndRestore)
{
    unsigned before = GetFpuControl();
    // The call returns the former control word, which is needed for the restore below. The word
    // belongs to the thread, so a changed one would go on affecting later arithmetic.
    unsigned old = SetFpuPrecision(true);
    EXPECT_EQ(old, before);
    unsigned ext = GetFpuControl();
    EXPECT_EQ(ext & 0x300u, 0x300u); // extended precision
    EXPECT_EQ(ext & 0x3Fu, 0x3Fu);   // all six exceptions masked
    EXPECT_EQ(ext & 0xC00u, 0u);     // round to nearest
    RestoreFpuControl(old);
    EXPECT_EQ(GetFpuControl(), before);

    old = SetFpuPrecision(false);
    EXPECT_EQ(GetFpuControl() & 0x300u, 0u); // single precision
    RestoreFpuControl(old);
    EXPECT_EQ(GetFpuControl(), before);
}

TEST(Fpu, OtherBitsKept)
{
    unsigned before = GetFpuControl();
    // This word also has the six exception masks clear, so x87 arithmetic could trap until
    // SetFpuPrecision sets them.
    RestoreFpuControl(0x1C00 | 0x1000); // rounding towards zero plus an unrelated bit
    unsigned old = SetFpuPrecision(false);
    EXPECT_EQ(old, 0x1C00u | 0x1000u);
    // From 0x1C00 the rounding bits 0xC00 are cleared, leaving 0x1000; the masks add 0x3F, and
    // single precision adds no bits.
    EXPECT_EQ(GetFpuControl(), 0x1000u | 0x3Fu); // rounding cleared to nearest, bit 12 kept
    RestoreFpuControl(before);
}
