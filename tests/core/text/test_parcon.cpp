#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <zip.h>

#include "FatalUtil.h"
#include "TestUtil.h"
#include "core/base/Exception.h"
#include "core/io/PakSystem.h"
#include "core/text/Parcon.h"

namespace {

// The parser's texts, typed here in UTF-8 independently of the parser's own copy.
const std::string kNotFound = "Błąd w Parcon: Nie mogę znaleźć pliku ";
const std::string kTooDeep = "Błąd w Parcon: Przy dołączaniu plików maksymalna liczba zagłebień to 5!";
const std::string kMoreData = "Błąd w Parcon: Spodziewałem się większej ilości danych! Ostatnio wczytane:\n\n";

class ParconTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text) { testutil::WriteFile(dir_ / name, text); }

    // Parses text as "main.txt" and returns the root.
    const ParconNode* ParseText(const std::string& text)
    {
        Write("main.txt", text);
        EXPECT_TRUE(parser_.Parse("main.txt", true));
        return parser_.Root();
    }

    // The texts of a list's elements ("<list>" for sub-lists, "<null>" for an unnamed leaf).
    static std::vector<std::string> Texts(const ParconNode* list)
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < list->Count(); ++i) {
            const ParconNode* n = list->At(i);
            if (n->IsList())
                out.push_back("<list>");
            else
                out.push_back(n->Text() ? n->Text() : "<null>");
        }
        return out;
    }

    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_{dir_.path()};
    Parcon parser_;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(ParconTest, OneListUnderTheRoot)
{
    const ParconNode* root = ParseText("(pos 1 2 3)\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Texts(root), (Strings{"__root__", "<list>"}));
    const ParconNode* pos = root->At(1);
    EXPECT_EQ(Texts(pos), (Strings{"pos", "1", "2", "3"}));
    EXPECT_STREQ(pos->Name(), "pos");
    EXPECT_STREQ(pos->FileName(), "main.txt");
}

TEST_F(ParconTest, SquareListsHaveAnUnnamedName)
{
    const ParconNode* root = ParseText("[1 2]");
    const ParconNode* list = root->At(1);
    EXPECT_EQ(Texts(list), (Strings{"<null>", "1", "2"}));
    EXPECT_EQ(list->Name(), nullptr);
    ParconCursor cursor(list);
    cursor.NextInt();
    cursor.NextInt();
    std::string msg = testutil::FatalMessage([&] { cursor.NextInt(); });
    EXPECT_EQ(msg, kMoreData + "Plik: main.txt\nWartość: 2\nNazwa listy: bez nazwy");
    EXPECT_EQ(cursor.Index(), 2u); // the index stays on the last element
}

TEST_F(ParconTest, TreeShapes)
{
    struct Case {
        const char* text;
        Strings top;   // the root's elements
        Strings first; // the first sub-list's elements (when there is one)
    } cases[] = {
        {"(a 1]", {"__root__", "<list>"}, {"a", "1"}},               // ( closed by ]
        {"(a 1 (b 2", {"__root__", "<list>"}, {"a", "1", "<list>"}}, // open at the end of file
        {"x ) (y)", {"__root__", "x"}, {}},                          // ")" at the top ends the parse
        {"a#b", {"__root__", "a#b"}, {}},                            // "#" inside a token
        {"a #b c\nd", {"__root__", "a", "d"}, {}},                   // comment to the line end
        {"# whole line\n  # indented\ne", {"__root__", "e"}, {}},
        {"a(b)c", {"__root__", "a", "<list>", "c"}, {"b"}}, // brackets end bare tokens
        {"a\\\"b", {"__root__", "a\\\"b"}, {}},             // bare: backslash and quote kept
        {"\"x\\\"y\" \"\"", {"__root__", "x\"y", ""}, {}},  // quoted: \" is a quote; empty string
        {"\"a\\b\"", {"__root__", "a\\b"}, {}},             // a lone backslash stands for itself
        {"\"q#r\" \"s t\"", {"__root__", "q#r", "s t"}, {}},
        {"\"(\" k 1 \")\" z", {"__root__", "<list>", "z"}, {"k", "1"}}, // quoting changes no meaning
        {"\"open\nnext", {"__root__", "open\n", "next"}, {}},           // unterminated: to the line end
        {"a\r\nb\r\n", {"__root__", "a", "b"}, {}},
        {"()", {"__root__", "<list>"}, {}},
        {"<", {"__root__", "<"}, {}},
        {"\xc5\x82\xc3\xb3"
         "d\xc5\xba",
         {"__root__", "\xc5\x82\xc3\xb3"
                      "d\xc5\xba"},
         {}},
        {"", {"__root__"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParconNode* root = ParseText(c.text);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Texts(root), c.top);
        if (!c.first.empty()) {
            const ParconNode* first = nullptr;
            for (std::size_t i = 0; i < root->Count() && !first; ++i)
                if (root->At(i)->IsList()) first = root->At(i);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(Texts(first), c.first);
        }
    }
}

TEST_F(ParconTest, QuotedTextsReadBackAsWritten)
{
    // Each text quoted in a list reads back as the expected element: the same text where the
    // format can hold it, the text without what no quoted string can hold otherwise.
    const struct {
        const char* text;
        const char* back;
    } cases[] = {
        {"data\\t\\grass", "data\\t\\grass"},
        {"two words", "two words"},
        {"", ""},
        {"say \"hi\"", "say \"hi\""},
        {"a\\\"b", "a\\\"b"}, // a backslash before a quote
        {"\"", "\""},
        {"open\n", "open"}, // what an unclosed string read from a line holds
        {"one\r\ntwo", "onetwo"},
        {"dir\\", "dir"}, // a backslash would escape the closing quote
        {"q\"\\", "q\""},
        {"#x", "#x"},
        {"(", ""}, // would open a list
        {"]", ""},
        {"((", "(("},
        {"<inc.txt>", ""}, // would include a file
        {"<", "<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string written = "(k " + ParconQuote(c.text) + " 7)\n";
        const ParconNode* root = ParseText(written);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(Texts(root), (Strings{"__root__", "<list>"})) << written;
        EXPECT_EQ(Texts(root->At(1)), (Strings{"k", c.back, "7"})) << written;
    }
}

TEST_F(ParconTest, LongLinesAreReadWhole)
{
    std::string big(5000, 'x');
    const ParconNode* root = ParseText("(k " + big + " end)");
    EXPECT_EQ(Texts(root->At(1)), (Strings{"k", big, "end"}));
}

TEST_F(ParconTest, DeepNestingDoesNotExhaustTheStack)
{
    std::string text(200000, '(');
    const ParconNode* root = ParseText(text);
    const ParconNode* node = root->At(1);
    std::size_t depth = 0;
    while (node && node->IsList()) {
        ++depth;
        node = node->At(0);
    }
    EXPECT_EQ(depth, 200000u);
    parser_.Clear(); // frees the deep tree without recursion
    EXPECT_EQ(parser_.Root(), nullptr);
}

TEST_F(ParconTest, IncludesContinueTheOpenList)
{
    Write("main.txt", "(list 1 <inc.txt> 4 <<missing.txt>> 5)\n");
    Write("inc.txt", "2\n3 ");
    ASSERT_TRUE(parser_.Parse("main.txt", true));
    const ParconNode* list = parser_.Root()->At(1);
    EXPECT_EQ(Texts(list), (Strings{"list", "1", "2", "3", "4", "5"}));
    EXPECT_STREQ(list->At(2)->FileName(), "inc.txt");
    EXPECT_STREQ(list->At(4)->FileName(), "main.txt");
}

TEST_F(ParconTest, ListsMayOpenInOneFileAndCloseInAnother)
{
    Write("main.txt", "<head.txt> b) (c)");
    Write("head.txt", "(a");
    ASSERT_TRUE(parser_.Parse("main.txt", true));
    const ParconNode* root = parser_.Root();
    ASSERT_EQ(root->Count(), 3u);
    EXPECT_EQ(Texts(root->At(1)), (Strings{"a", "b"}));
    EXPECT_EQ(Texts(root->At(2)), (Strings{"c"}));
}

TEST_F(ParconTest, QuotedIncludeFormIncludes)
{
    Write("main.txt", "(x \"<inc.txt>\")");
    Write("inc.txt", "y");
    ASSERT_TRUE(parser_.Parse("main.txt", true));
    EXPECT_EQ(Texts(parser_.Root()->At(1)), (Strings{"x", "y"}));
}

TEST_F(ParconTest, IncludeDirectoryNamesUseBackslashes)
{
    Write("data/defs/Inc.TXT", "v");
    Write("main.txt", "(k <data\\defs\\inc.txt>)");
    ASSERT_TRUE(parser_.Parse("main.txt", true));
    EXPECT_EQ(Texts(parser_.Root()->At(1)), (Strings{"k", "v"}));
    // A leading backslash is the game directory, as for every other data path.
    Write("main.txt", "(k <\\data\\defs\\inc.txt> <<\\..\\inc.txt>>)");
    ASSERT_TRUE(parser_.Parse("main.txt", true));
    EXPECT_EQ(Texts(parser_.Root()->At(1)), (Strings{"k", "v"}));
}

TEST_F(ParconTest, MissingFiles)
{
    EXPECT_FALSE(parser_.Parse("nothing.txt", false));
    EXPECT_EQ(parser_.Root(), nullptr);

    EXPECT_EQ(testutil::FatalMessage([&] { parser_.Parse("nothing.txt", true); }), kNotFound + "nothing.txt!");

    Write("main.txt", "(a <gone.txt>)");
    EXPECT_EQ(testutil::FatalMessage([&] { parser_.Parse("main.txt", true); }), kNotFound + "gone.txt!");

    Write("main.txt", "(a <>)");
    EXPECT_EQ(testutil::FatalMessage([&] { parser_.Parse("main.txt", true); }), kNotFound + "!");

    // The parser is usable again after an error.
    Write("main.txt", "(a <<gone.txt>>)");
    ASSERT_TRUE(parser_.Parse("main.txt", true));
    EXPECT_EQ(Texts(parser_.Root()->At(1)), (Strings{"a"}));
}

TEST_F(ParconTest, IncludesOutsideTheGameDirectoryAreNotRead)
{
    testutil::TempDir outside;
    testutil::WriteFile(outside / "secret.txt", "hidden");
    std::string abs = (outside / "secret.txt").string();

    Write("main.txt", "(a <" + abs + ">)");
    EXPECT_EQ(testutil::FatalMessage([&] { parser_.Parse("main.txt", true); }), kNotFound + abs + "!");

    Write("main.txt", "(a <<" + abs + ">> <<..\\..\\etc\\passwd>>)");
    ASSERT_TRUE(parser_.Parse("main.txt", true));
    EXPECT_EQ(Texts(parser_.Root()->At(1)), (Strings{"a"}));
}

// A main file outside the game and save directories, by an absolute path, a path that climbs
// out or a link inside leading out, is never opened: the parse raises the refusal whether the
// caller requires the file or not (such a file is not missing).
TEST_F(ParconTest, MainFilesOutsideTheGameDirectoryAreRefusedRequiredOrNot)
{
    testutil::TempDir outside;
    testutil::WriteFile(outside / "secret.txt", "(hidden)");
    std::filesystem::create_symlink(outside / "secret.txt", dir_ / "link.txt");
    const std::string names[] = {(outside / "secret.txt").string(),
                                 "..\\" + outside.path().filename().string() + "\\secret.txt", "link.txt"};
    for (const std::string& name : names) {
        for (const bool fatal : {false, true}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(testutil::FatalMessage([&] { parser_.Parse(name.c_str(), fatal); }),
                      "File \"" + name + "\" lies outside the game and save directories");
            EXPECT_EQ(parser_.Root(), nullptr);
        }
    }
}

TEST_F(ParconTest, IncludeDepthIsLimitedToFive)
{
    // main -> f1 -> ... -> f5 is allowed; f6 is one too many, optional or not.
    Write("main.txt", "(a <f1.txt>)");
    for (int i = 1; i <= 5; ++i)
        Write("f" + std::to_string(i) + ".txt", "v" + std::to_string(i) + " <f" + std::to_string(i + 1) + ".txt>");
    Write("f6.txt", "deep");
    EXPECT_EQ(testutil::FatalMessage([&] { parser_.Parse("main.txt", true); }), kTooDeep);

    Write("f5.txt", "v5 <<f6.txt>>");
    EXPECT_EQ(testutil::FatalMessage([&] { parser_.Parse("main.txt", true); }), kTooDeep);

    Write("f5.txt", "v5");
    ASSERT_TRUE(parser_.Parse("main.txt", true));
    EXPECT_EQ(Texts(parser_.Root()->At(1)), (Strings{"a", "v1", "v2", "v3", "v4", "v5"}));
}

TEST_F(ParconTest, SelfIncludeStopsAtTheDepthLimit)
{
    Write("main.txt", "(a <main.txt>)");
    EXPECT_EQ(testutil::FatalMessage([&] { parser_.Parse("main.txt", true); }), kTooDeep);
}

TEST_F(ParconTest, CursorConversions)
{
    const ParconNode* list = ParseText("(v 12abc -7 x 1.5 1.2.3 \"\" 2.5e1z (sub 1) end)")->At(1);
    ParconCursor c(list);
    EXPECT_EQ(c.NextInt(), 12);
    EXPECT_FALSE(c.IsInt());
    EXPECT_EQ(c.NextInt(), -7);
    EXPECT_FALSE(c.IsInt()); // no sign allowed
    EXPECT_FALSE(c.IsNumber());
    EXPECT_EQ(c.NextInt(), 0);
    EXPECT_NEAR(c.NextFloat(), 1.5f, 1e-6f);
    EXPECT_TRUE(c.IsNumber());
    EXPECT_FALSE(c.IsInt());
    EXPECT_STREQ(c.NextString(), "1.2.3");
    EXPECT_FALSE(c.IsNumber());
    EXPECT_STREQ(c.NextString(), "");
    EXPECT_TRUE(c.IsInt()); // an empty text counts
    EXPECT_TRUE(c.IsNumber());
    EXPECT_NEAR(c.NextFloat(), 25.0f, 1e-5f);
    EXPECT_FALSE(c.NextIsLeaf());
    EXPECT_EQ(c.NextInt(), 0); // a sub-list gives 0 and is passed
    EXPECT_FALSE(c.IsInt());
    EXPECT_TRUE(c.NextIsLeaf());
    EXPECT_STREQ(c.NextString(), "end");
    EXPECT_FALSE(c.HasNext());
    EXPECT_FALSE(c.NextIsLeaf());

    ParconCursor s(list, 7);
    EXPECT_EQ(s.NextString(), nullptr); // a sub-list gives null
    EXPECT_EQ(s.Index(), 8u);
    ParconCursor f(list, 7);
    EXPECT_EQ(f.NextFloat(), 0.0f);
    ParconCursor n(list, 7);
    const ParconNode* sub = n.NextNode();
    ASSERT_TRUE(sub->IsList());
    EXPECT_STREQ(sub->Name(), "sub");

    struct Case {
        const char* text;
        bool isInt, isNumber;
    } cases[] = {{"123", true, true},     {"-7", false, false},  {"1.5", false, true}, {".", false, true},
                 {"1.2.3", false, false}, {"1e5", false, false}, {"+1", false, false}, {"0", true, true}};
    for (const Case& k : cases) {
        ParconNode* holder = ParconNode::NewList("t");
        holder->Append(ParconNode::NewLeaf(k.text, std::strlen(k.text), "t"));
        ParconCursor at(holder, 0);
        EXPECT_EQ(at.IsInt(), k.isInt) << k.text;
        EXPECT_EQ(at.IsNumber(), k.isNumber) << k.text;
        delete holder;
    }
}

TEST_F(ParconTest, MissingDataMessages)
{
    Write("inc.txt", "(sub)");
    const ParconNode* root = ParseText("(win <inc.txt>) ()");
    const ParconNode* win = root->At(1);

    ParconCursor c(win);
    const ParconNode* sub = c.NextNode();
    ASSERT_TRUE(sub->IsList());
    // The last element read is a sub-list: no value, its own file.
    EXPECT_EQ(testutil::FatalMessage([&] { c.NextString(); }),
              kMoreData + "Plik: inc.txt\nWartość: \nNazwa listy: win");

    ParconCursor fresh(win);
    fresh.SetIndex(1);
    EXPECT_EQ(testutil::FatalMessage([&] { fresh.NextFloat(); }),
              kMoreData + "Plik: inc.txt\nWartość: \nNazwa listy: win");

    // An empty list has no element 0: the list's own file, no value, no name.
    ParconCursor empty(root->At(2));
    EXPECT_EQ(testutil::FatalMessage([&] { empty.NextInt(); }),
              kMoreData + "Plik: main.txt\nWartość: \nNazwa listy: bez nazwy");

    ParconCursor onName(sub);
    EXPECT_EQ(testutil::FatalMessage([&] { onName.NextString(); }),
              kMoreData + "Plik: inc.txt\nWartość: sub\nNazwa listy: sub");

    ParconCursor none;
    EXPECT_FALSE(none.HasNext());
    EXPECT_EQ(testutil::FatalMessage([&] { none.NextString(); }),
              kMoreData + "Plik: \nWartość: \nNazwa listy: bez nazwy");
}

TEST_F(ParconTest, ReparseReplacesTheTree)
{
    ParseText("(a)");
    const ParconNode* root = ParseText("(b) (c)");
    EXPECT_EQ(root->Count(), 3u);
    EXPECT_STREQ(root->At(1)->Name(), "b");
}

TEST_F(ParconTest, ParseFromMemory)
{
    Write("inc.txt", "(i 1)");
    std::string text = std::string("(m <inc.txt> a\0b c)\n", 21);
    ASSERT_TRUE(parser_.ParseMemory(text.data(), text.size(), "mem"));
    const ParconNode* m = parser_.Root()->At(1);
    // A zero byte ends its line, as it ends a line read as C text.
    EXPECT_EQ(Texts(m), (Strings{"m", "<list>", "a"}));
    EXPECT_STREQ(m->FileName(), "mem");
    EXPECT_STREQ(m->At(1)->FileName(), "inc.txt");
    EXPECT_STREQ(parser_.Root()->At(0)->Text(), "__root__");
}

// A reader that refuses a damaged file learns how the text ended: the lists still open at its
// end (a file cut short) and whether a stray closing bracket stopped the parse before text that
// was then not read, and a number no reader can hold, said together as the damage (ParseWhole
// raises it), and whether it holds a list at all. None of it changes the tree.
TEST_F(ParconTest, HowTheTextEndedIsTold)
{
    Write("open.txt", "(a");
    Write("closing.txt", ") (q)");
    const char* const cut = "it ends inside an entry (the file is cut short)";
    const char* const stray = "a closing bracket without an opening one ends it before its end";
    struct Case {
        const char* text;
        int open;
        bool after;
        const char* damage;
        bool lists;
    } cases[] = {
        {"(a 1) (b)", 0, false, nullptr, true},
        {"(a 1 (b 2", 2, false, cut, true},
        {"(a 1) (b \"cut", 1, false, cut, true},
        {"x ) (y)", 0, true, stray, false},
        {"(x) )", 0, false, nullptr, true},
        {"(x) ) # a comment\n\n", 0, false, nullptr, true},
        {"<open.txt> b) (c)", 0, false, nullptr, true}, // a list opened in an include and closed after it
        {"(z) <closing.txt>", 0, true, stray, true},    // the stray bracket in the include, text after it there
        {"", 0, false, nullptr, false},
        {"# a comment\nwords and words", 0, false, nullptr, false},
        // A number no float holds (it would be read as infinity and written back as 0); the
        // largest float, a phrase that begins with a huge number, and a number beyond a double
        // too, cut in the message.
        {"(pos 1 2.6e83 3)", 0, false, "it holds the number 2.6e83, beyond the range of any value read from it", true},
        {"(x -3.5e38x)", 0, false, "it holds the number -3.5e38x, beyond the range of any value read from it", true},
        {"(x 3.4028e38 -3.4028e38 1e-60)", 0, false, nullptr, true},
        {"(t \"1e99 reasons\")", 0, false, nullptr, true},
        {"(x 1e99999999999999999999999999999999999999999999)", 0, false,
         "it holds the number 1e99999999999999999999999999999999999999..., beyond the range of any value read "
         "from it", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParseText(c.text);
        EXPECT_EQ(parser_.ListsOpenAtEnd(), c.open);
        EXPECT_EQ(parser_.TextAfterEnd(), c.after);
        EXPECT_STREQ(parser_.Damage(), c.damage);
        EXPECT_EQ(parser_.HoldsList(), c.lists);
        if (c.damage) {
            EXPECT_EQ(testutil::FatalMessage([&] { parser_.ParseWhole("main.txt", true); }),
                      std::string("File \"main.txt\" is damaged: ") + c.damage);
        } else {
            EXPECT_TRUE(parser_.ParseWhole("main.txt", true));
        }
        ASSERT_TRUE(parser_.ParseMemory(c.text, std::strlen(c.text), "mem"));
        EXPECT_EQ(parser_.ListsOpenAtEnd(), c.open);
        EXPECT_EQ(parser_.TextAfterEnd(), c.after);
        EXPECT_STREQ(parser_.Damage(), c.damage);
    }
    const ParconNode* root = ParseText("x ) (y)");
    EXPECT_EQ(Texts(root), (Strings{"__root__", "x"})) << "the parse still ends at the bracket";
}

namespace {

// Writes a zip archive with the given entries (name, bytes), deflated.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

} // namespace

TEST_F(ParconTest, FilesAndIncludesFromPakArchives)
{
    WriteZip((dir_ / "data.pak").string(),
             {{"defs/main.txt", "(win <data\\defs\\inc.txt> <<data\\defs\\none.txt>>)"}, {"defs/inc.txt", "(ctl 1)"}});
    ASSERT_TRUE(parser_.Parse("data\\defs\\main.txt", true));
    const ParconNode* win = parser_.Root()->At(1);
    EXPECT_EQ(Texts(win), (Strings{"win", "<list>"}));
    EXPECT_EQ(Texts(win->At(1)), (Strings{"ctl", "1"}));
    EXPECT_STREQ(win->At(1)->FileName(), "data\\defs\\inc.txt");
    parser_.Clear();
    pakSystem.UnmountAll();
}
