/*
 * Checks how a texture set turns a list of names into references in the global registry, and when
 * it gives them back. Each set is made with new and ended by Release, so its own count and the
 * registry's count are watched side by side. The fixture empties the registry after a test, which
 * keeps a leftover entry from upsetting the counts of the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingDevice.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"

namespace {

std::vector<std::string> Names(const TextureSet& set)
{
    std::vector<std::string> out;
    for (int i = 0; i < set.Count(); ++i) out.push_back(set.At(i)->name);
    return out;
}

class TextureSetTest : public ::testing::Test {
protected:
    void TearDown() override { textureRegistry.Clear(); }
};

TEST_F(TextureSetTest, NamesSplitAtCommasAndSemicolons)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a,b;;c", {"a", "b", "c"}}, {";", {}}, {"", {}}, {",,Fire\\Frame1;", {"fire\\frame1"}}, {"one", {"one"}},
    };
    for (const Case& c : cases) {
        TextureSet* set = new TextureSet;
        set->Load(c.text);
        EXPECT_EQ(Names(*set), c.names) << c.text;
        // A new set starts with one reference, so this release ends it and the pointer must not be
        // used afterwards.
        EXPECT_EQ(set->Release(), 0);
    }
    EXPECT_EQ(textureRegistry.Count(), 0) << "the last release gives every reference back";
}

TEST_F(TextureSetTest, LoadingAgainReplacesTheList)
{
    TextureSet* set = new TextureSet;
    set->Load("a,b");
    set->Load("c");
    EXPECT_EQ(Names(*set), std::vector<std::string>{"c"});
    EXPECT_EQ(textureRegistry.Find(0, "a"), nullptr);
    EXPECT_EQ(textureRegistry.Count(), 1);
    set->Release();
}

TEST_F(TextureSetTest, SharedSetsLiveUntilTheLastRelease)
{
    TextureSet* set = new TextureSet;
    set->Load("a");
    EXPECT_EQ(set->AddRef(), 2);
    EXPECT_EQ(set->Release(), 1);
    EXPECT_EQ(set->RefCount(), 1);
    EXPECT_EQ(set->Count(), 1);
    EXPECT_EQ(set->Release(), 0);
}

TEST_F(TextureSetTest, BindChecksTheIndex)
{
    RecordingDevice device;
    TextureSet* set = new TextureSet;
    set->Load("a,b");
    set->At(0)->handle = 5;
    set->At(1)->handle = 6;
    set->Bind(1);
    set->Bind(2);
    set->Bind(-1);
    // The second number is the bound handle. Indexes 2 and -1 lie outside 0..1 and bind 0, so the
    // earlier texture does not stay bound.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, 6}, {0, 0}, {0, 0}};
    EXPECT_EQ(device.bound, expected);
    EXPECT_EQ(set->At(2), nullptr);
    set->Release();
}

} // namespace
