// The window generator's command line (tools/guigen): a description writes its windows and their
// pictures below the output directory; a faulty description, a path out of that directory or a
// missing file ends with a message naming the fault and a failure status, writing nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestUtil.h"

namespace {

namespace fs = std::filesystem;

// Runs guigen with the description file and the output directory; its exit status, its output.
int RunGuigen(const fs::path& description, const fs::path& out, std::string* output)
{
    const fs::path log = out.parent_path() / "guigen_output.txt";
    const std::string command = "'" + std::string(ENGINE_BINARY_DIR) + "/tools/guigen' '" + description.string() +
                                "' '" + out.string() + "' > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    *output = testutil::ReadFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GuigenTool, WritesTheWindowsOfADescriptionOrNothingAtAFault)
{
    testutil::TempDir dir;
    const fs::path out = dir / "game";
    fs::create_directories(out);
    testutil::WriteFile(dir / "good.guigen", R"((window "data\gui\a.gui" (name "a") (screenSize 640 480) (size 100 50)
    (img "bg" "data\gui\a_bg" 10 20 30 0 50 100 50)
    (pic "sun" "data\bitmap\sun" 70 20 16 16)
    (field BUTTON_EX "ok" 10 40 80 30 (text "x.ok") (img "off" "data\gui\a_ok" 200 0 0 10 40 80 30)
        (img "off_over" "data\gui\a_lit" 250 60 60 10 40 80 30 0))))");
    std::string output;
    EXPECT_EQ(RunGuigen(dir / "good.guigen", out, &output), 0) << output;
    EXPECT_NE(output.find("guigen: data\\gui\\a.gui"), std::string::npos) << output;
    const std::string window = testutil::ReadFile(out / "data/gui/a.gui");
    EXPECT_NE(window.find("BUTTON"), std::string::npos) << window;
    EXPECT_TRUE(fs::exists(out / "data/gui/a_bg.tga"));
    EXPECT_TRUE(fs::exists(out / "data/gui/a_ok.tga"));
    // An image given an opacity starts with it (a lit picture hidden until the pointer comes); a
    // picture another tool makes is named in the window and not written.
    EXPECT_NE(window.find("(name \"off_over\") (pos 10 40) (size 80 30) (alpha 0)"), std::string::npos) << window;
    EXPECT_NE(window.find("(fileName \"data\\bitmap\\sun\")"), std::string::npos) << window;
    EXPECT_FALSE(fs::exists(out / "data/bitmap/sun.tga"));

    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"short.guigen", "(window \"data\\gui\\b.gui\" (name \"b\") (size 1))", "short.guigen"},
        {"escape.guigen", "(window \"..\\..\\b.gui\" (name \"b\") (screenSize 640 480))", "refused path"},
        {"absolute.guigen", "(window \"\\tmp\\b.gui\" (name \"b\") (screenSize 640 480))", "refused path"},
        // The second window's picture would leave the directory: the first is not written either.
        {"picture.guigen",
         "(window \"data\\gui\\b.gui\" (name \"b\"))\n"
         "(window \"data\\gui\\c.gui\" (img \"bg\" \"..\\c_bg\" 1 2 3 0 10 10 10))",
         "refused path: ..\\c_bg"},
        {"pic.guigen", "(window \"data\\gui\\b.gui\" (name \"b\") (pic \"sun\" \"\\etc\\sun\" 0 10 10 10))",
         "refused path: \\etc\\sun"},
    };
    for (const Case& c : cases) {
        testutil::WriteFile(dir / c.name, c.text);
        EXPECT_EQ(RunGuigen(dir / c.name, out, &output), 1) << c.name;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.name << ": " << output;
        EXPECT_FALSE(fs::exists(out / "data/gui/b.gui")) << c.name;
        EXPECT_FALSE(fs::exists(dir.path().parent_path() / "b.gui")) << c.name;
    }
    EXPECT_EQ(RunGuigen(dir / "missing.guigen", out, &output), 1);
    EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
}

} // namespace
