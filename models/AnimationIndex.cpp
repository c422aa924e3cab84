/*
 * Keeps animations in a tree of sorted vectors, one level each for stem, first code, second code
 * and number. Insert cuts the name with SplitAnimationName and makes the missing nodes on its way
 * down. Find walks the same levels with the same comparisons, then leaves the choice of variant to
 * ChooseVariant, with DrawBelow as its source of numbers. Both search by halving, so each level
 * must stay sorted and free of duplicates.
 */
#include "models/AnimationIndex.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "core/math/Random.h"
#include "core/text/TextNumber.h"
#include "models/AnimEvent.h"
#include "models/Cal3DCoreModel.h"

namespace {

constexpr std::size_t kMaxStem = 63;

// Folds only A to Z, so the order does not depend on the locale, and compares bytes as unsigned. A
// text that is a prefix of the other sorts first: "Walk" against "walking" matches for four
// characters, then 4 < 7 gives -1.
int CompareNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    for (std::size_t i = 0; i < a.size() && i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) return ca - cb;
    }
    return a.size() < n ? -1 : (a.size() > n ? 1 : 0);
}

// The part of text up to the next '.' (or its end), and where the part after it starts (null
// when there is no further '.').
std::string_view NextPart(const char*& text)
{
    const char* dot = std::strchr(text, '.');
    std::string_view part(text, dot ? static_cast<std::size_t>(dot - text) : std::strlen(text));
    text = dot ? dot + 1 : nullptr;
    return part;
}

std::int32_t PartCode(std::string_view part)
{
    char code[5] = {};
    // At most 4 bytes are copied, so the fifth stays zero and ends the text; an empty part leaves
    // all five zero.
    std::memcpy(code, part.data(), std::min<std::size_t>(part.size(), 4));
    return static_cast<std::int32_t>(PackCode(code));
}

// A draw in 0..n-1 from the game's random numbers, for any positive 64-bit n.
long long DrawBelow(long long n)
{
    if (n <= INT_MAX) return RandomInt(0, static_cast<int>(n - 1));
    // The quotient is rounded down, which keeps the product below n: for n = 5000000000 it is 2,
    // and the largest draw becomes 2147483646 * 2 = 4294967292.
    const long long r = static_cast<long long>(RandomInt(0, INT_MAX - 1)) * (n / INT_MAX);
    return std::min(r, n - 1);
}

template <typename Node>
std::size_t LowerBoundCode(const std::vector<Node>& nodes, std::int32_t code)
{
    return static_cast<std::size_t>(
        std::lower_bound(nodes.begin(), nodes.end(), code, [](const Node& n, std::int32_t c) { return n.code < c; }) -
        nodes.begin());
}

// Inserts at the lower bound, which keeps the codes sorted and unique. The reference holds only
// until the next insertion into the same vector.
template <typename Node>
Node& FindOrInsertCode(std::vector<Node>& nodes, std::int32_t code)
{
    const std::size_t at = LowerBoundCode(nodes, code);
    if (at < nodes.size() && nodes[at].code == code) return nodes[at];
    Node node;
    node.code = code;
    return *nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
}

// The child of that code, else the first child when it has no code; null otherwise.
template <typename Node>
const Node* FindCode(const std::vector<Node>& nodes, std::int32_t code)
{
    if (nodes.empty()) return nullptr;
    const std::size_t at = LowerBoundCode(nodes, code);
    if (at < nodes.size() && nodes[at].code == code) return &nodes[at];
    return nodes.front().code == 0 ? &nodes.front() : nullptr;
}

} // namespace

// A null name is read as an empty one, and parts the name lacks keep 0. "walk.abcdef.x.12" gives
// the stem "walk", codes packed from "abcd" and "x", and the number 12.
AnimationNameParts SplitAnimationName(const char* name)
{
    AnimationNameParts parts;
    const char* rest = name ? name : "";
    const std::string_view stem = NextPart(rest);
    parts.stem.assign(stem.substr(0, kMaxStem));
    if (rest) parts.code1 = PartCode(NextPart(rest));
    if (rest) parts.code2 = PartCode(NextPart(rest));
    if (rest) {
        char number[8] = {};
        std::strncpy(number, rest, 7);
        parts.number = ParseIntPrefix(number);
    }
    return parts;
}

// The animation must not be null and must outlive its entry, since only the pointer is stored.
void AnimationIndex::Insert(Cal3DAnimation* animation, int weight)
{
    const AnimationNameParts parts = SplitAnimationName(animation->name.c_str());
    auto stemAt =
        std::lower_bound(stems_.begin(), stems_.end(), parts.stem,
                         [](const StemNode& n, const std::string& s) { return CompareNoCase(n.stem, s.c_str()) < 0; });
    if (stemAt == stems_.end() || CompareNoCase(stemAt->stem, parts.stem.c_str()) != 0) {
        StemNode node;
        node.stem = parts.stem;
        stemAt = stems_.insert(stemAt, std::move(node));
    }
    // code1 stays valid through the next call, which grows only the vector inside it.
    Code1Node& code1 = FindOrInsertCode(stemAt->children, parts.code1);
    Code2Node& code2 = FindOrInsertCode(code1.children, parts.code2);
    auto leafAt = std::lower_bound(code2.leaves.begin(), code2.leaves.end(), parts.number,
                                   [](const AnimationVariant& v, int n) { return v.number < n; });
    if (leafAt == code2.leaves.end() || leafAt->number != parts.number)
        leafAt = code2.leaves.insert(leafAt, AnimationVariant{});
    leafAt->number = parts.number;
    leafAt->animation = animation;
    leafAt->weight = weight;
}

// The descent never backtracks: once a first code is matched, a second code missing below it gives
// null, even if the entry without a first code has it. A range that holds no variant still yields
// the lowest-numbered one.
Cal3DAnimation* AnimationIndex::Find(const char* stem, std::int32_t code1, std::int32_t code2, int lowest,
                                     int highest) const
{
    if (!stem) return nullptr;
    auto stemAt = std::lower_bound(stems_.begin(), stems_.end(), stem,
                                   [](const StemNode& n, const char* s) { return CompareNoCase(n.stem, s) < 0; });
    if (stemAt == stems_.end() || CompareNoCase(stemAt->stem, stem) != 0) return nullptr;
    const Code1Node* first = FindCode(stemAt->children, code1);
    if (!first) return nullptr;
    const Code2Node* second = FindCode(first->children, code2);
    if (!second) return nullptr;
    return ChooseVariant(second->leaves, lowest, highest, DrawBelow);
}
