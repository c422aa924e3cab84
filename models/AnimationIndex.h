// The animation index of a core model: every animation filed under the parts of its dotted name,
// stem.code1.code2.number, so that a caller asks for an action (stem) in a situation (two codes)
// and gets one of its numbered variants, drawn by their weights.
//
// Stems compare without regard to ASCII letter case; codes are the first 4 characters of a part
// packed into an int (PackCode) and ordered by their signed value, so the empty code 0 comes
// first; variants are ordered by number. The index points at animations it does not own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Cal3DAnimation;

struct AnimationVariant {
    int number = 0;
    Cal3DAnimation* animation = nullptr;
    int weight = 100;
};

// The parts of an animation name: stem (up to 63 characters), two codes and a number.
struct AnimationNameParts {
    std::string stem;
    std::int32_t code1 = 0;
    std::int32_t code2 = 0;
    int number = 0;
};
AnimationNameParts SplitAnimationName(const char* name);

class AnimationIndex {
public:
    // Files the animation under its name with the weight; an animation of the same full name
    // replaces the earlier one here.
    void Insert(Cal3DAnimation* animation, int weight);
    // The lookup: stem (any case), code 1 and code 2 (the code, else the entry without a code),
    // then a variant in lowest..highest drawn by weight (lowest < 0: every variant). Null when
    // the stem or codes have no entry.
    Cal3DAnimation* Find(const char* stem, std::int32_t code1, std::int32_t code2, int lowest, int highest) const;
    void Free() { stems_.clear(); }
    bool Empty() const { return stems_.empty(); }

    // The choice among variants for a draw, without the random generator: `draw(n)` returns a
    // number in 0..n-1. Shared by Find and its tests.
    template <typename Draw>
    static Cal3DAnimation* ChooseVariant(const std::vector<AnimationVariant>& leaves, int lowest, int highest,
                                         Draw&& draw);

private:
    struct Code2Node {
        std::int32_t code = 0;
        std::vector<AnimationVariant> leaves; // by number
    };
    struct Code1Node {
        std::int32_t code = 0;
        std::vector<Code2Node> children; // by code
    };
    struct StemNode {
        std::string stem;
        std::vector<Code1Node> children; // by code
    };
    std::vector<StemNode> stems_; // by stem, any case
};

// ---------------------------------------------------------------- implementation of the template
template <typename Draw>
Cal3DAnimation* AnimationIndex::ChooseVariant(const std::vector<AnimationVariant>& leaves, int lowest, int highest,
                                              Draw&& draw)
{
    if (leaves.empty()) return nullptr;
    std::size_t first = 0;
    std::size_t end = leaves.size();
    if (lowest >= 0) {
        first = leaves.size();
        end = first;
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            if (leaves[i].number > highest) break;
            if (leaves[i].number < lowest) continue;
            if (first == leaves.size()) first = i;
            end = i + 1;
        }
    }
    if (first >= end) return leaves.front().animation;
    // Summed in 64 bits: weights come from description files and any int is allowed there.
    long long sum = 0;
    for (std::size_t i = first; i < end; ++i) sum += leaves[i].weight;
    if (sum == 0) return leaves.front().animation;
    if (sum > 0) {
        const long long r = draw(sum);
        long long running = 0;
        for (std::size_t i = first; i < end; ++i) {
            running += leaves[i].weight;
            if (running >= r) return leaves[i].animation;
        }
    }
    // Only negative weights get here: any variant of the range, uniformly.
    return leaves[first + static_cast<std::size_t>(draw(static_cast<long long>(end - first)))].animation;
}
