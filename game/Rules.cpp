/*
 * Keeps the game's rules as one set of values and answers questions about them. ReadFile and
 * ReadMemory parse their input and hand the root to Apply, which fills a copy of values_ list by
 * list, commits it, and then passes light limits and shortcut blocks on. Each read starts from the
 * present values, so a later file overrides only what it names. FinishReading belongs after the
 * last read, and the location lookup relies on the sorted list that Apply builds.
 */
#include "game/Rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/engine/Console.h"
#include "core/io/TextUtil.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "graphics/LightManager.h"
#include "gui/ShortcutKey.h"
#include "location/LocationPath.h"
#include "platform/PathResolver.h"

namespace {

// A number truncated to an integer; values beyond the int range end at its limits (a cast of
// such a float is undefined) and a value that is not a number gives 0.
int TruncateToInt(float value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? 0 : (value > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
    // 2147483520 is the largest float below 2^31, as floats of this size lie 128 apart. From there
    // up the result is the int maximum, so the cast below only sees values that fit.
    if (value >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
    // The fraction is dropped toward zero: 15.9 gives 15 and -2.7 gives -2.
    return static_cast<int>(value);
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The game locations are location file names: ordered and told apart by their location keys.
bool KeyLess(const std::string& a, const std::string& b) { return LocationKey(a) < LocationKey(b); }

void AddGameLocation(std::vector<std::string>& list, const std::string& name)
{
    // The search needs the list already sorted by KeyLess, and inserting at the found spot keeps
    // it so. If an equal key is there, the earlier spelling stays and the new name is dropped.
    auto at = std::lower_bound(list.begin(), list.end(), name, KeyLess);
    if (at != list.end() && LocationKey(*at) == LocationKey(name)) return;
    list.insert(at, name);
}

// A video field: the first value, or the language directory's file named after the word
// "local"; an empty list only clears the field.
void ReadVideo(ParconCursor& cursor, std::string& field)
{
    field.clear();
    if (!cursor.HasNext()) return;
    const std::string first = Text(cursor.NextString());
    // The word "local" is a marker only when a second value follows; alone, it is taken as the
    // file name itself.
    if (EqualNoCase(first, "local") && cursor.HasNext())
        field = localStrings.MakePath(Text(cursor.NextString()).c_str());
    else
        field = first;
}

} // namespace

bool Rules::IsConfinedSaveDir(const std::string& name)
{
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.find(':') != std::string::npos) return false; // a drive ("C:") or a stream name
    std::size_t start = 0;
    // Whole components are compared, so "a..b" passes and "a/../b" is refused. The bound is
    // inclusive: for "save/" the last pass starts at 5, sees an empty part and moves start past
    // the end.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        start = end + 1;
    }
    // Read as unsigned, bytes from 0x80 up stay above 0x20; as signed chars they would be negative
    // and refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20) return false;
    return true;
}

void Rules::Apply(const ParconNode* root, LightManager* lights)
{
    // If a cursor call throws half way through the loop, only this copy is lost and values_ is
    // untouched.
    RulesValues v = values_;
    // The shortcut-key table lies outside the copy, so its blocks are only noted during the loop
    // and read after it, in file order. The pointers refer to nodes of the caller's parse tree,
    // which must outlive this call.
    std::vector<const ParconNode*> shortcutBlocks;

    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        if (!list->IsList()) continue;
        const char* keyText = list->Name();
        if (!keyText) continue;
        const std::string key = keyText;
        ParconCursor cursor(list, 0);

        if (key == "enemyCharIncr") {
            const float first = cursor.NextFloat();
            // A single number is the end value with a start of 0: "50" gives 0 to 50, while "10
            // 50" gives 10 to 50.
            if (cursor.HasNext()) {
                // A second element that is not a plain value counts as 0.
                const float second = cursor.NextIsLeaf() ? cursor.NextFloat() : 0.0f;
                v.enemyCharIncrStart = first;
                v.enemyCharIncrEnd = second;
            } else {
                v.enemyCharIncrStart = 0.0f;
                v.enemyCharIncrEnd = first;
            }
        } else if (key == "energyDamIncr") {
            v.energyDamIncr = cursor.NextFloat();
        } else if (key == "expLevel1") {
            // The experience curve divides by expLevel1: a value that is not above 0 would make
            // every level computation infinite or undefined.
            const float value = cursor.NextFloat();
            if (value > 0.0f && std::isfinite(value))
                v.expLevel1 = value;
            else
                console.Printf("%s: expLevel1 %g refused (must be above 0), %g kept", list->FileName(),
                               static_cast<double>(value), static_cast<double>(v.expLevel1));
        } else if (key == "qExp") {
            // The level is a logarithm to the base qExp: 1 or less gives no curve.
            const float value = cursor.NextFloat();
            if (value > 1.0f && std::isfinite(value))
                v.qExp = value;
            else
                console.Printf("%s: qExp %g refused (must be above 1), %g kept", list->FileName(),
                               static_cast<double>(value), static_cast<double>(v.qExp));
        } else if (key == "pointsOnNewLevel") {
            v.pointsOnNewLevel = TruncateToInt(cursor.NextFloat());
        } else if (key == "pointsOnLevel1") {
            std::array<int, 4> points{};
            for (int& p : points) p = TruncateToInt(cursor.NextFloat());
            v.pointsOnLevel1 = points;
        } else if (key == "maxResist") {
            v.maxResist = cursor.NextFloat();
        } else if (key == "maxLights") {
            // A negative limit would leave the light manager a negative count of active lights.
            const int without = std::max(cursor.NextInt(), 0);
            // One number sets both limits. The limit without dynamic lights comes first, so "8 4"
            // means 8 without and 4 with them.
            const int with = cursor.HasNext() ? std::max(cursor.NextInt(), 0) : without;
            v.lightLimitsSet = true;
            v.lightsWithoutDynamic = without;
            v.lightsWithDynamic = with;
        } else if (key == "gameLocations") {
            while (cursor.HasNext()) {
                const ParconNode* node = cursor.NextNode();
                if (node->IsLeaf() && node->Text() && *node->Text()) AddGameLocation(v.gameLocations, node->Text());
            }
        } else if (key == "village") {
            v.village = Text(cursor.NextString());
        } else if (key == "portalPoint") {
            v.portalPoint = Text(cursor.NextString());
        } else if (key == "portalGroup") {
            v.portalGroup = Text(cursor.NextString());
        } else if (key == "saveDir") {
            // The directory is created where it points: only a name below the save root is taken.
            const std::string name = Text(cursor.NextString());
            // A refused name costs only this key: the directory set earlier stays and the rest of
            // the file is still applied.
            if (IsConfinedSaveDir(name))
                v.saveDir = name;
            else
                console.Printf("%s: saveDir \"%s\" refused (not a directory below the save root)", list->FileName(),
                               name.c_str());
        } else if (key == "introAvi") {
            ReadVideo(cursor, v.introAvi);
        } else if (key == "outroAvi") {
            ReadVideo(cursor, v.outroAvi);
        } else if (key == "introSound") {
            // An empty list clears the sound, so a later file can switch off one that an earlier
            // file set.
            v.introSound = cursor.HasNext() ? Text(cursor.NextString()) : std::string();
        } else if (key == "outroSound") {
            v.outroSound = cursor.HasNext() ? Text(cursor.NextString()) : std::string();
        } else if (key == "mainTheme") {
            v.mainTheme = Text(cursor.NextString());
        } else if (key == "shortCutKeys") {
            shortcutBlocks.push_back(list);
        }
    }

    // The whole file was read: only now does anything change.
    values_ = std::move(v);
    // SetLightLimits takes the two limits in the opposite order to the maxLights list. The flag
    // stays set across files, so a later file without maxLights passes the earlier limits on
    // again.
    if (lights && values_.lightLimitsSet)
        lights->SetLightLimits(values_.lightsWithDynamic, values_.lightsWithoutDynamic);
    for (const ParconNode* block : shortcutBlocks) {
        ParconCursor cursor(block, 0);
        shortcutKeys.Read(cursor);
    }
}

bool Rules::ReadFile(const char* path, LightManager* lights)
{
    Parcon parcon;
    if (!parcon.Parse(path, false)) return false;
    Apply(parcon.Root(), lights);
    return true;
}

void Rules::ReadMemory(const char* data, std::size_t size, const char* name, LightManager* lights)
{
    Parcon parcon;
    parcon.ParseMemory(data, size, name);
    Apply(parcon.Root(), lights);
}

void Rules::FinishReading()
{
    // Reset empties the name again, so this has to follow each new round of reading; while the
    // name is empty, SaveDirectoryPath returns an empty path.
    if (values_.saveDir.empty()) values_.saveDir = kDefaultSaveDir;
}

bool Rules::IsGameLocation(const char* path) const
{
    if (!path) return false;
    const char* name = path;
    // Whichever separator comes last counts, so "maps/a\b" leaves "b". A path that ends in a
    // separator leaves an empty name.
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return std::binary_search(values_.gameLocations.begin(), values_.gameLocations.end(), std::string(name), KeyLess);
}

float Rules::EnemyCharIncrease(float progress) const
{
    // Linear between the ends and not clamped: from 10 to 50, a progress of 0.25 gives 20 and 1.5
    // gives 70.
    return values_.enemyCharIncrStart + (values_.enemyCharIncrEnd - values_.enemyCharIncrStart) * progress;
}

bool Rules::Value(const char* name, float& out) const
{
    if (!name) return false;
    // For the starting points, the 15 characters "pointsOnLevel1." must be followed by one digit
    // from 0 to 3, which becomes the index: "pointsOnLevel1.2" reads element 2. For an unknown
    // name, out is left as it was.
    const std::string key = name;
    if (key == "enemyCharIncr")
        out = values_.enemyCharIncrEnd;
    else if (key == "energyDamIncr")
        out = values_.energyDamIncr;
    else if (key == "expLevel1")
        out = values_.expLevel1;
    else if (key == "qExp")
        out = values_.qExp;
    else if (key == "pointsOnNewLevel")
        out = static_cast<float>(values_.pointsOnNewLevel);
    else if (key == "maxResist")
        out = values_.maxResist;
    else if (key.size() == 16 && key.compare(0, 15, "pointsOnLevel1.") == 0 && key[15] >= '0' && key[15] <= '3')
        out = static_cast<float>(values_.pointsOnLevel1[static_cast<std::size_t>(key[15] - '0')]);
    else
        return false;
    return true;
}

std::string Rules::SaveDirectoryPath() const
{
    const std::string root = platform::SaveDirectory();
    if (root.empty() || values_.saveDir.empty()) return std::string();
    // IsConfinedSaveDir lets "save/" through, so a trailing '/' is cut off here.
    std::string path = root + "/" + platform::ToNativeSeparators(values_.saveDir);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
