// Shared part of the fuzz targets of the effect kinds: any bytes are an effect file of one kind,
// made through the live list by its extension (FxList::Create), started in a location with a
// light manager, moved, updated, copied, stopped and deleted. A file the reader refuses throws
// the engine exception and leaves nothing in the list. Never a crash, a hang or a huge
// allocation. The seeds are effect files from the effect-file generator; the member files they
// name are written beside the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "fx/Fx.h"
#include "fx/FxList.h"
#include "graphics/LightManager.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tools/fx/EffectFile.h"

namespace fuzzfx {

// The directory the inputs are written into and read from, with the member files the seeds name
// (each run works in it and goes back to the directory it came from, so the driver's relative
// corpus paths stay valid).
inline const std::filesystem::path& WorkDir()
{
    static const std::filesystem::path dir = [] {
        const std::string root = fuzzcore::WorkDir("fx");
        std::string error;
        fxgen::EffectFileDescription light;
        light.name = "member";
        light.kind = "fxlight";
        light.Key("color", {"1", "0", "0"}).Key("range", {"30"});
        fxgen::EffectFileDescription anim;
        anim.name = "member";
        anim.kind = "fxanim";
        anim.Key("width", {"4"}).Key("height", {"4"}).Key("lifeTime", {"1"}).Key("fileNameMask", {"frame%d", "2"});
        anim.Texture("frame0.tga", 0xFF0000).Texture("frame1.tga", 0x00FF00);
        if (!fxgen::WriteEffectFile(light, root, &error) || !fxgen::WriteEffectFile(anim, root, &error)) std::abort();
        return std::filesystem::path(root);
    }();
    return dir;
}

// Writes the effect texts of the descriptions as seeds into $FUZZ_WRITE_SEEDS.
inline void WriteSeeds(const std::vector<fxgen::EffectFileDescription>& seeds, const char* stem)
{
    WorkDir();
    const char* dir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!dir) return;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream f(std::string(dir) + "/" + stem + "_" + std::to_string(i), std::ios::binary);
        const std::string text = fxgen::EffectFileText(seeds[i]);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
}

inline fxgen::EffectFileDescription Seed(const char* kind)
{
    fxgen::EffectFileDescription d;
    d.name = "seed";
    d.kind = kind;
    return d;
}

// Runs one input as an effect file of the kind.
inline void RunEffect(const std::uint8_t* data, std::size_t size, const char* kind)
{
    const std::string file = "fuzz." + std::string(kind);
    struct BackTo {
        std::filesystem::path from = std::filesystem::current_path();
        ~BackTo() { std::filesystem::current_path(from); }
    } back;
    std::filesystem::current_path(WorkDir());
    {
        std::ofstream f(WorkDir() / file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    actFrameTime = 0.1;
    LightManager lights;
    Location location;
    location.lightManager = &lights;
    {
        FxList list(&location);
        Fx* fx = nullptr;
        try {
            fx = list.Create(file);
        } catch (const Exception&) {
            if (list.Count() != 0) std::abort();
        }
        if (fx) {
            fx->SetAutoRemove(false);
            fx->Start(Vector3(1, 2, 3), Vector3(0, 0, 1), &location);
            for (int i = 0; i < 12; ++i) {
                fx->SetPosition(Vector3(static_cast<float>(i) * 3.0f, 2, 3));
                fx->SetDirection(Vector3(0, 0, 0)); // a direction of no length on purpose
                list.Update();
            }
            fx->Translate(Vector3(1, 0, 0));
            std::unique_ptr<WorldObject> copy = fx->Clone();
            if (auto* other = dynamic_cast<Fx*>(copy.get())) {
                other->Start(Vector3(), Vector3(0, 1, 0), &location);
                other->UpdateEffect();
            }
            fx->Stop();
            fx->SetAutoRemove(true);
            for (int i = 0; i < 3; ++i) list.Update();
        }
    }
    location.lightManager = nullptr;
    if (lights.Count() != 0) std::abort(); // no light outlives its effect
    textureRegistry.Collect();
}

} // namespace fuzzfx
