// The item's icon definition ("guiObject"): written back as Parcon text that reads back to the
// same tree, kept by the item through copies and forgotten when it is freed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "actors/Item.h"
#include "actors/ItemGuiObject.h"
#include "core/text/Parcon.h"
#include "tests/actors/ItemTestUtil.h"

namespace {

// Two trees are the same: kinds, texts (none and empty told apart) and shape.
bool SameTree(const ParconNode* a, const ParconNode* b)
{
    // Two missing nodes count as equal, a missing and a present one do not.
    if (!a || !b) return a == b;
    // Comparing the counts first lets the loop below index both nodes with the same i.
    if (a->GetKind() != b->GetKind() || a->Count() != b->Count()) return false;
    if (a->IsLeaf()) {
        // At least one text is null here, so the pointers are equal only if both are. A leaf
        // without text thus differs from one with an empty text.
        if (!a->Text() || !b->Text()) return a->Text() == b->Text();
        return std::strcmp(a->Text(), b->Text()) == 0;
    }
    for (std::size_t i = 0; i < a->Count(); ++i)
        if (!SameTree(a->At(i), b->At(i))) return false;
    return true;
}

// The first entry of the parsed text, or null when the parse left no root.
const ParconNode* FirstList(const Parcon& p) { return p.Root() ? p.Root()->At(0) : nullptr; }

} // namespace

TEST(ItemGuiObject, TheTextReadsBackAsTheSameTree)
{
    // Covers quoted blanks, escaped backslashes and quotes, bracketed lists, an empty list, a bare
    // keyword and deep nesting.
    const char* cases[] = {
        "(guiObject (DYNAMIC (x 1) (y 2.5)))",
        "(guiObject (DYNAMIC (label \"a b\") (texture \"gui\\\\icons\\\\sword\")))",
        "(guiObject (DYNAMIC [1 2 3] (empty)))",
        "(guiObject (DYNAMIC (quote \"say \\\"hi\\\"\")))",
        "(guiObject)",
        "(guiObject plain 7 (nested (deeper (deepest x))))",
    };
    for (const char* text : cases) {
        Parcon original;
        ASSERT_TRUE(original.ParseMemory(text, std::strlen(text), "case")) << text;
        const ParconNode* list = FirstList(original);
        ASSERT_NE(list, nullptr) << text;
        // The elements are written from index 1, past the keyword, so the keyword is put back by
        // hand. Without it the second tree would be one element short.
        const std::string written = "(guiObject " + ParconElementsText(*list, 1) + ")";
        Parcon again;
        ASSERT_TRUE(again.ParseMemory(written.data(), written.size(), "again")) << written;
        EXPECT_TRUE(SameTree(list, FirstList(again))) << text << " -> " << written;
    }
}

TEST(ItemGuiObject, TheItemKeepsItsIconDefinitionThroughCopies)
{
    itemtest::GameDir dir;
    dir.Write("data\\items\\icon.item", "(guiObject (DYNAMIC (x 1) (label \"Sword\")))\n(value 10)\n");
    Item item;
    item.Load("data\\items\\icon.item", false);
    ASSERT_TRUE(item.IsLoaded());
    // The stored text lacks the guiObject keyword and quotes every word, numbers included. The
    // neighbouring value entry does not get into it.
    EXPECT_EQ(item.guiObject, "(\"DYNAMIC\" (\"x\" \"1\") (\"label\" \"Sword\"))");
    std::unique_ptr<WorldObject> copy = item.Clone();
    auto* c = dynamic_cast<Item*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->guiObject, item.guiObject);
    // Freeing comes after the comparison with the copy, because it empties the text the copy is
    // compared against.
    item.Free();
    EXPECT_TRUE(item.guiObject.empty());

    // A definition without the entry leaves the text empty, which is also the state after Free.
    dir.Write("data\\items\\bare.item", "(value 10)\n");
    Item bare;
    bare.Load("data\\items\\bare.item", false);
    EXPECT_TRUE(bare.guiObject.empty());
}
