// Fuzz target for the collision-solid file: the input is the file's bytes. Whatever the bytes,
// the reader either refuses them (the list as it was) or takes them, and then every solid keeps
// the limits the models and the editor rely on; the models build and segment tests run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/Stream.h"
#include "location/CDO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDOList list;
    list.solids.push_back(std::make_unique<CDO>());
    list.solids[0]->name = "before";
    FileStream f;
    f.OpenMemory(size ? data : reinterpret_cast<const std::uint8_t*>(""), size);
    if (!list.Read(f)) {
        if (list.solids.size() != 1 || list.solids[0]->name != "before") std::abort();
        return 0;
    }
    for (const auto& s : list.solids) {
        if (s->bottom.size() != s->top.size() || s->bottom.size() > CDO::kMaxVertices) std::abort();
        if (s->sideEdges.size() % 2 || s->capEdges.size() % 2 || s->capTriangles.size() % 3) std::abort();
        const int count = static_cast<int>(s->bottom.size());
        for (const auto* list16 : {&s->sideEdges, &s->capEdges, &s->capTriangles})
            for (std::int16_t i : *list16)
                if (i < 0 || i >= count) std::abort();
        if (s->name.size() >= CDO::kNameSize) std::abort();
    }
    list.BuildCollisionModels();
    Vector3 hit;
    list.RayTest(Vector3(-100, 50, -100), Vector3(100, -50, 100), &hit, true);
    list.RayTest(Vector3(0, 1000, 0), Vector3(0, -1000, 0), &hit, false);
    return 0;
}
