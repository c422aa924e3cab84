// Fuzz target for the dynamic-light keywords and the "light" block definition files carry: the
// input is a Parcon text; every top-level "light" list is read as a block and every other list as
// one keyword, into one light, which is then attached to a location with a light manager, moved,
// copied and detached. A text the parser refuses, or a keyword without its value, throws the
// engine exception. Never a crash, a light left registered, or a factor of the light record that
// is not a number while the light's own values are finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "fuzz_core_common.h"
#include "fx/DynamicLight.h"
#include "graphics/LightManager.h"
#include "location/Location.h"
#include "tools/fx/EffectFile.h"

namespace {

bool Finite(const DynamicLight& l)
{
    return std::isfinite(l.range) && std::isfinite(l.attenuation0) && std::isfinite(l.attenuation1) &&
           std::isfinite(l.attenuation2);
}

void CheckRecord(const LightManager& lights, const DynamicLight& light)
{
    const LightRecord* record = lights.Find(&light.Record());
    if (!record) std::abort(); // attached: registered
    if (!Finite(light)) return;
    const D3DLIGHT7& r = light.Record();
    for (float f : {r.dvAttenuation0, r.dvAttenuation1, r.dvAttenuation2, record->attenuation[0],
                    record->attenuation[1], record->attenuation[2]})
        if (std::isnan(f)) std::abort();
}

} // namespace

// With FUZZ_WRITE_SEEDS=<dir>, writes the seeds: generated definition texts with a light block,
// single keywords, both colour forms and ranges at the edges (none, tiny, huge).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* dir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!dir) return 0;
    std::vector<fxgen::EffectFileDescription> seeds(5);
    seeds[0].Raw("(light (color 1 0.5 0) (range 40) (attenuation0 0.2) (attenuation1 1) (attenuation2 0.5))");
    seeds[1].Key("color", {"FF8040"}).Key("range", {"120"});
    seeds[2].Raw("(light (color \"80FFFFFF\") (range 0) (attenuation2 0))").Key("range", {"-5"});
    seeds[3].Key("range", {"1e-39"}).Key("attenuation1", {"0"}).Key("attenuation2", {"0"});
    seeds[4].Raw("(light (range 1e38) (attenuation1 1e30) (other 1) light)").Key("color", {"1", "1"});
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string text = fxgen::EffectFileText(seeds[i]);
        fuzzcore::WriteInput(std::string(dir) + "/light_block_" + std::to_string(i),
                             reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LightManager lights;
    Location location;
    location.lightManager = &lights;
    {
        DynamicLight light;
        bool read = true;
        try {
            Parcon parcon;
            parcon.ParseMemory(reinterpret_cast<const char*>(data), size, "fuzz_light");
            const ParconNode* root = parcon.Root();
            for (std::size_t i = 1; root && i < root->Count(); ++i) {
                const ParconNode* list = root->At(i);
                if (!list->IsList()) continue;
                if (list->Name() && std::strcmp(list->Name(), "light") == 0)
                    light.ReadBlock(ParconCursor(list, 0));
                else
                    light.ReadKeyword(ParconCursor(list));
            }
        } catch (const Exception&) {
            read = false;
        }
        if (read) {
            light.Attach(&location, Vector3(1, 2, 3));
            CheckRecord(lights, light);
            light.SetPosition(Vector3(-4, 5, 6));
            light.Disable();
            light.Enable();
            light.Refresh();
            CheckRecord(lights, light);
            DynamicLight copy;
            copy.CopyFrom(light);
            if (lights.Count() != 1) std::abort(); // a copy is not registered
            copy.Attach(&location, Vector3(0, 0, 0));
            CheckRecord(lights, copy);
            if (lights.Count() != 2) std::abort();
            copy.Detach();
        }
    }
    location.lightManager = nullptr;
    if (lights.Count() != 0) std::abort(); // no light outlives its owner
    return 0;
}
