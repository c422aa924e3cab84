// Fuzz target for the terrain-effect definition readers: the first byte chooses the class (fog,
// wave ring, plant, shock wave, waterfall, sprite, particle emitter, weapon fire, animated mesh,
// light shaft, torch), the
// rest is the text of its definition file. Whatever the text, the effect either raises the
// parser's error, refuses the definition, or loads into something that takes one animation step,
// copies and is destroyed, with its geometry inside the limits the classes keep.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "fx/ParticleEffect.h"
#include "location/Location.h"
#include "platform/PathResolver.h"
#include "terrain_effects/TeAnimMesh.h"
#include "terrain_effects/TeFog.h"
#include "terrain_effects/TeLightShaft.h"
#include "terrain_effects/TeParticle.h"
#include "terrain_effects/TePlant.h"
#include "terrain_effects/TeShockWave.h"
#include "terrain_effects/TeSprite.h"
#include "terrain_effects/TeTorch.h"
#include "terrain_effects/TeWaterfall.h"
#include "terrain_effects/TeWaveGen.h"
#include "terrain_effects/TeWeaponFire.h"
#include "terrain_effects/TerrainEffectsSubsystem.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// The position in this table is the first byte of an input, so seeds and saved inputs depend on
// the order. Seed(9, ...) is a SHAFT only while SHAFT stays at index 9; a name added in the middle
// moves the later ones to other classes.
const char* const kTypes[] = {"TE_FOG",      "TE_WAVEGEN",    "TE_PLANT",    "TE_SHOCKWAVE", "WATERFALL", "TE_ANIM",
                              "TE_PARTICLE", "TE_WEAPONFIRE", "TE_MDL_ANIM", "SHAFT",        "TORCH"};
constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

const std::string& GameDir() { return fuzzcore::WorkDir("terrain_effects"); }

Location& Owner()
{
    // One location serves every input of the process, so a generator left in it by one input is
    // still there when a later one reaches the check at the end.
    static Location location;
    return location;
}

// The class's own definition reader: the animated mesh and the torch stand on the mesh instance.
bool LoadDefinition(SceneObject& effect, const char* path)
{
    // Each cast gives null when the effect is not of that class, so the first match picks the
    // reader. A class in kTypes that matches none of the three ends in the abort, so a new one
    // standing on another base needs its own line here.
    if (auto* e = dynamic_cast<TerrainEffect*>(&effect)) return e->Load(path);
    if (auto* e = dynamic_cast<TeAnimMesh*>(&effect)) return e->Load(path);
    if (auto* e = dynamic_cast<TeTorch*>(&effect)) return e->Load(path);
    std::abort();
}

// The inverse of the split in LLVMFuzzerTestOneInput: one raw byte for the class, then the
// definition text unchanged.
std::string Seed(std::size_t type, const std::string& text) { return std::string(1, static_cast<char>(type)) + text; }

std::string Seed(std::size_t type, const std::vector<DefinitionRow>& rows)
{
    return Seed(type, GenerateDefinitionText(rows));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::SetGameDirectory(GameDir());
    // The particle system an emitter's definition may name.
    std::string error;
    // The emitter seed names glow.par, so it has to exist in the game directory before that seed
    // is run.
    if (!WriteStandardParticleSystem(GameDir(), "glow.par", &error)) std::abort();
    // Several seeds give "input.def" as their model. That is the file each input's own text is
    // written to, so the name refers to the definition itself.
    fuzzimage::WriteSeeds(
        {Seed(0, StandardDefinitionRows("TE_FOG", "mist")),
         Seed(0, {{"width", {"50"}}, {"divisions", {"8192"}}, {"bitmap", {"a"}}}), Seed(1, {{"goOutside", {"1"}}}),
         Seed(2, {{"fileNameMask", {"leaf%03d", "2", "6"}},
                  {"frameTime", {"1", "0.5"}},
                  {"divisions", {"3"}},
                  {"moveTop", {"1"}},
                  {"moveSpeed", {"2"}},
                  {"triangles", {"1"}}}),
         Seed(3, {{"size", {"5"}}, {"thickness", {"1"}}, {"fileNameMask", {"r%d", "3"}}, {"frameRate", {"10"}}}),
         Seed(4, {{"model", {"input.def"}}, {"img", {"w"}}, {"speed", {"2"}}, {"color", {"1", "0", "0", "1"}}}),
         Seed(5, {{"fileNameMask", {"pic%02d", "1", "4"}},
                  {"frameTime", {"2", "0.3"}},
                  {"width", {"40"}},
                  {"billboard", {"1"}},
                  {"blink", {"1"}},
                  {"sequenced", {"1"}},
                  {"rotate", {"2"}},
                  {"points", {"p", "1", "3"}},
                  {"moving", {"1"}}}),
         Seed(6, {{"name", {"glow.par"}},
                  {"width", {"5"}},
                  {"height", {"3"}},
                  {"color", {"1", "0.5", "0", "1"}},
                  {"minLevel", {"0"}},
                  {"alwaysUpdate", {"1"}},
                  {"disable", {"1"}}}),
         Seed(7, {{"width", {"10"}},
                  {"height1", {"0"}},
                  {"divisions", {"3"}},
                  {"divisions1", {"8192"}},
                  {"fileNameMask2", {"f%d", "3"}},
                  {"frameRate", {"10", "0", "-1"}},
                  {"moveDown", {"0.5"}}}),
         Seed(8, "(model \"input.def\")\n(scale 2 2 2)\n(subMesh 0 (frame \"a\") (fileNameMask \"b%d\" 2))\n"
                 "(subMesh -1 (frame \"c\"))\n(collide 3)\n(_maxForceAlpha \"vhi\")\n"),
         Seed(9, {{"img", {"w"}}, {"height", {"10"}}, {"telight", {"1"}}}), Seed(9, {{"telight", {"1"}}}),
         Seed(10, {{"frameTime", {"0", "0.2"}},
                   {"frame", {"f"}},
                   {"fileNameMask", {"t%d", "3"}},
                   {"frameTime", {"2", "-1"}},
                   {"randomanim", {"1"}},
                   {"model", {"input.def"}}}),
         // Found: a width past the integer range made a box half-extent no int can hold.
         Seed(5, {{"fileNameMask", {"pic%02d", "4"}}, {"width", {std::string(22, '5')}}, {"height", {"-2147483648"}}})},
        "te");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        platform::SetGameDirectory(GameDir());
        return true;
    }();
    (void)ready;
    // The class byte is required, but a single byte is enough: it gives an empty definition.
    if (size < 1) return 0;
    // The remainder keeps any byte inside the table: with eleven names, byte 20 gives index 9,
    // SHAFT.
    const char* type = kTypes[data[0] % kTypeCount];
    // A failed write ends the run quietly, since it says nothing about the readers.
    if (!fuzzcore::WriteInput(GameDir() + "/input.def", data + 1, size - 1)) return 0;
    std::unique_ptr<SceneObject> made = NewTerrainEffectOfType(type);
    SceneObject* effect = made.get();
    if (!effect) std::abort();
    // The owner is set before the definition is read, and being static it outlives the effect.
    effect->owner = &Owner();
    bool loaded = false;
    try {
        loaded = LoadDefinition(*effect, (GameDir() + "/input.def").c_str());
    } catch (const Exception&) {
        // A parser error is an accepted outcome. The half-loaded effect is still destroyed here,
        // by its unique_ptr.
        return 0;
    }
    if (!loaded) return 0;
    if (auto* fog = dynamic_cast<TeFog*>(effect)) {
        // The negated comparison also catches a NaN width, which "<= 0" would let through.
        if (fog->Layers() < 1 || fog->Layers() > TeFog::kMaxLayers || !(fog->Width() > 0.0f)) std::abort();
        // Four vertices for each layer, so 3 layers must give exactly 12.
        if (fog->Vertices().size() != 4u * static_cast<std::size_t>(fog->Layers())) std::abort();
    }
    if (auto* ring = dynamic_cast<TeWaveGen*>(effect))
        if (ring->Generators().size() > static_cast<std::size_t>(TeWaveGen::kMaxGenerators)) std::abort();
    if (auto* plant = dynamic_cast<TePlant*>(effect))
        if (plant->Divisions() < 0 || plant->Divisions() > TePlant::kMaxDivisions) std::abort();
    if (auto* fire = dynamic_cast<TeWeaponFire*>(effect)) {
        for (int p = 0; p < TeWeaponFire::kParts; ++p) {
            if (fire->Divisions(p) < 0 || fire->Divisions(p) > TeWeaponFire::kMaxDivisions) std::abort();
            // Only NaN is refused in the texture coordinates; an infinite one passes.
            for (const TeWeaponFire::QuadRecord& q : fire->Quads(p))
                for (const auto& uv : q.uv)
                    if (std::isnan(uv[0]) || std::isnan(uv[1])) std::abort();
        }
        if (fire->IndexCount() > 6u * TeWeaponFire::kMaxDivisions) std::abort();
        // The scale step comes first, so the length checked is the one left after scaling.
        fire->ScaleStep(2 | 8);
        if (fire->ExtraLength(1) < 0.0f) std::abort();
    }
    // Both comparisons are false only for NaN; negative and infinite heights pass.
    if (auto* shaft = dynamic_cast<TeLightShaft*>(effect))
        if (!(shaft->Height() >= 0.0f || shaft->Height() < 0.0f)) std::abort(); // a number, whatever the text
    if (auto* torch = dynamic_cast<TeTorch*>(effect)) {
        torch->FlameStep();
        // With no frames there is no valid index to check; with 3 the current one must be 0 to 2
        // after the step.
        if (torch->FrameCount() > 0 && (torch->CurrentFrame() < 0 || torch->CurrentFrame() >= torch->FrameCount()))
            std::abort();
    }
    if (auto* emitter = dynamic_cast<TeParticle*>(effect)) {
        if (!emitter->Effect()) std::abort(); // a loaded emitter has its effect
        // These two calls come before the common steps below, which therefore run on an emitter in
        // editor mode that was told to be disabled.
        emitter->SetEditorMode(true);
        emitter->Enable(false);
    }
    // From here on nothing is caught: an exception from a step or a copy of a loaded effect ends
    // the process as a failure.
    effect->UpdateFrame();
    effect->UpdateFrameVisible();
    effect->UpdateTick();
    effect->UpdateTickVisible();
    std::unique_ptr<SceneObject> copy = effect->Duplicate();
    if (!copy || std::string(copy->GetClassName()) != type) std::abort();
    // Assigning over a copy that is already filled also exercises replacing existing contents.
    copy->Assign(*effect);
    // The copy goes first, while the original is alive, so the original is destroyed after
    // anything the two might share has been released once.
    copy.reset();
    // Released by hand because the unique_ptr would otherwise act only on return, after the check
    // below. The raw pointer "effect" dangles from here.
    made.reset();
    if (!Owner().waveGenerators.empty()) std::abort(); // destroyed rings took their generators
    return 0;
}
