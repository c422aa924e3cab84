/*
 * Turns a parsed Parcon list back into text by mutual recursion: ParconElementsText walks the
 * elements and AppendNode writes each one, calling back for nested lists.
 */
#include "actors/ItemGuiObject.h"

#include "core/text/Parcon.h"

namespace {

void AppendNode(std::string& out, const ParconNode& node)
{
    if (node.IsLeaf()) {
        out += ParconQuote(node.Text() ? node.Text() : "");
        return;
    }
    if (!node.IsList()) return;
    const ParconNode* first = node.At(0);
    // A list for which At(0) gives null counts as unnamed too and comes out as [].
    const bool unnamed = !first || !first->IsLeaf() || !first->Text();
    out += unnamed ? '[' : '(';
    if (!unnamed) out += ParconQuote(first->Text());
    const std::string rest = ParconElementsText(node, 1);
    if (!unnamed && !rest.empty()) out += ' ';
    out += rest;
    out += unnamed ? ']' : ')';
}

} // namespace

std::string ParconElementsText(const ParconNode& list, std::size_t from)
{
    std::string out;
    for (std::size_t i = from; i < list.Count(); ++i) {
        if (!out.empty()) out += ' ';
        AppendNode(out, *list.At(i));
    }
    return out;
}
