// Fuzz target for the "walkingPath" block of actor definitions and saved games: the input is the
// block's text. A damaged block either raises the parser's error or reads into a path whose
// indexes name real points; what is read writes back and reads again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "location/WalkingPath.h"

namespace {

bool ReadFirstList(WalkingPath& path, const std::string& text)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "fuzz.txt");
    const ParconNode* root = parser.Root();
    if (!root || root->Count() < 2 || !root->At(1)->IsList()) return false;
    path.Read(ParconCursor(root->At(1), 0));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WalkingPath path;
    try {
        if (!ReadFirstList(path, std::string(reinterpret_cast<const char*>(data), size))) return 0;
    } catch (const Exception&) {
        return 0;
    }
    if (path.actPoint < -1 || path.actPoint >= path.PointCount()) std::abort();
    for (int i = 0; i < 4; ++i) {
        WalkingPoint* p = path.NextPoint();
        if (path.PointCount() > 0 && (!p || p != path.GetPoint(path.actPoint))) std::abort();
        if (p) (void)p->ArrowTransform(WalkingPoint::kArrowScale);
        path.ReachPoint();
    }
    std::string text = "(walkingPath\n";
    path.Write(text, 3);
    text += ")\n";
    WalkingPath again;
    if (!ReadFirstList(again, text) || again.PointCount() != path.PointCount()) std::abort();
    std::string second = "(walkingPath\n";
    again.Write(second, 3);
    second += ")\n";
    if (second != text) std::abort();
    return 0;
}
