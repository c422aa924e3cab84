// Shared body of the fuzz targets of the effect kinds made through FxList::Create by extension:
// the input is the text of one definition file of the kind. Whatever the text, making the effect
// either works, makes no effect (a file that cannot be read, said on the console) or stops with the
// engine's Parcon error (an exception), never crashes, hangs or ends the program; a made effect starts, follows a path
// of moves, advances for a while, clones and is deleted, and its list never holds more than the effects added to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "fuzz_core_common.h"
#include "fx/FxList.h"
#include "tools/fx/EffectFile.h"

namespace fuzzfx {

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes the seeds of a kind: the generated definition files given, one file each.
inline void WriteSeeds(const char* dir, const std::vector<fxgen::EffectFileDescription>& seeds)
{
    for (std::size_t i = 0; i < seeds.size(); ++i)
        WriteText(std::string(dir) + "/" + seeds[i].kind + "_" + std::to_string(i), fxgen::EffectFileText(seeds[i]));
}

// One input: the definition file of the kind with that extension.
inline int RunOne(const char* target, const char* extension, const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzcore::WorkDir(target) + "/input." + extension;
    if (!fuzzcore::WriteInput(path, data, size)) return 0;
    actFrameTime = 0.1;
    FxList list;
    Fx* fx = nullptr;
    try {
        fx = list.Create(path);
    } catch (const Exception&) {
        if (list.Count() != 0) std::abort(); // a refused file adds nothing
        return 0;
    }
    if (!fx) { // a file that cannot be read makes no effect, said on the console
        if (list.Count() != 0) std::abort();
        return 0;
    }
    if (list.Count() != 1) std::abort();
    std::unique_ptr<WorldObject> copy = fx->Clone();
    fx->Start(Vector3(1, 2, 3), Vector3(0, 0, 1), nullptr);
    // A path with a turn, a vertical leg, a pause and a long jump.
    const Vector3 path3[] = {Vector3(1, 2, 13),   Vector3(11, 2, 13),    Vector3(11, 40, 13),
                             Vector3(11, 40, 13), Vector3(-300, 40, 13), Vector3(-300, -40, 13)};
    for (const Vector3& p : path3) {
        std::vector<FxHandle> owner{list.HandleOf(fx)};
        Vector3 shared = p;
        MoveFxList(owner, &shared, nullptr);
        if (!(shared == p)) std::abort(); // the mover's point is its own
        list.Update();
        if (list.Count() > 1) std::abort();
        fx = list.At(0);
        if (!fx) break;
    }
    for (int i = 0; i < 20 && list.Count() > 0; ++i) list.Update();
    list.Clear();
    return 0;
}

} // namespace fuzzfx
