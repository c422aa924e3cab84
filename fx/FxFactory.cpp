/*
 * Picks an effect class by file extension, makes a default object and has it load its own file.
 * One table of extension and maker pairs serves registration, removal and lookup, and starts out
 * filled with the built-in kinds. MakeFx lets a failed load throw, while MakeFxOrNull turns file
 * faults into a logged null. The table has no locking, so registration and lookups must not
 * overlap between threads.
 */
#include "fx/FxFactory.h"

#include <utility>
#include <vector>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "fx/Fx.h"
#include "fx/FxAnim.h"
#include "fx/FxCross.h"
#include "fx/FxCrossEx.h"
#include "fx/FxGroup.h"
#include "fx/FxLight.h"
#include "fx/FxMpModel.h"
#include "fx/FxNames.h"
#include "fx/FxParticle.h"
#include "fx/FxStech.h"
#include "fx/FxTube.h"
#include "fx/FxWShaft.h"
#include "fx/FxWShaftEx.h"
#include "fx/FxWelder.h"

namespace {

struct FxKind {
    std::string extension;
    FxMaker make = nullptr;
};

// Gives each class a plain function whose address fits FxMaker, because a constructor's address
// cannot be taken.
template <class Kind>
std::unique_ptr<Fx> Make()
{
    return std::make_unique<Kind>();
}

// The engine's own kinds, one row each ({extension, maker}).
std::vector<FxKind> BuiltInKinds()
{
    // clang-format off
    return {
        {"fxlight",    &Make<FxLight>},
        {"fxgroup",    &Make<FxGroup>},
        {"fxstech",    &Make<FxStech>},
        {"fxanim",     &Make<FxAnim>},
        {"fxwshaft",   &Make<FxWShaft>},
        {"fxwshaftEx", &Make<FxWShaftEx>},
        {"fxparticle", &MakeFxParticle},
        {"fxcross",    &Make<FxCross>},
        {"fxcrossEx",  &Make<FxCrossEx>},
        {"fxmpmodel",  &Make<FxMpModel>},
        {"fxwelder",   &Make<FxWelder>},
        {"fxtube",     &Make<FxTube>},
    };
    // clang-format on
}

// The table is built on the first call, so a kind registered during static initialisation in
// another source file still finds it ready.
std::vector<FxKind>& Kinds()
{
    static std::vector<FxKind> kinds = BuiltInKinds();
    return kinds;
}

// The pointer goes into the vector's storage: adding or removing a kind can invalidate it, so use
// it at once and don't keep it.
FxKind* FindKind(std::string_view extension)
{
    for (FxKind& k : Kinds())
        if (CompareFxNames(k.extension, extension) == 0) return &k;
    return nullptr;
}

} // namespace

void RegisterFxKind(std::string_view extension, FxMaker make)
{
    if (extension.empty() || !make) return;
    // Replacing the maker in place keeps one row per extension, which lets UnregisterFxKind stop
    // at its first match. Built-in kinds can be replaced this way too.
    if (FxKind* known = FindKind(extension)) {
        known->make = make;
        return;
    }
    Kinds().push_back(FxKind{std::string(extension), make});
}

bool UnregisterFxKind(std::string_view extension)
{
    auto& kinds = Kinds();
    for (auto it = kinds.begin(); it != kinds.end(); ++it) {
        if (CompareFxNames(it->extension, extension) != 0) continue;
        kinds.erase(it);
        return true;
    }
    return false;
}

bool FxExtension(std::string_view fileName, std::string_view* extension)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return false;
    // The view points into the caller's name and lives no longer than it. A name ending in a dot
    // gives an empty extension, which matches no kind because RegisterFxKind refuses empty ones.
    if (extension) *extension = fileName.substr(dot + 1);
    return true;
}

FxMaker FindFxKind(std::string_view fileName)
{
    std::string_view extension;
    if (!FxExtension(fileName, &extension)) return nullptr;
    const FxKind* kind = FindKind(extension);
    return kind ? kind->make : nullptr;
}

std::unique_ptr<Fx> MakeFx(const std::string& fileName)
{
    const FxMaker make = FindFxKind(fileName);
    if (!make) return nullptr;
    std::unique_ptr<Fx> fx = make();
    if (!fx) return nullptr;
    fx->Load(fileName); // a fatal load throws; the unique_ptr frees the half-built effect
    return fx;
}

std::unique_ptr<Fx> MakeFxOrNull(const std::string& fileName)
{
    try {
        return MakeFx(fileName);
    } catch (const Exception& e) {
        // Only a file fault is swallowed; the bare throw passes any other exception on as the same
        // object, with its type kept.
        if (!IsFileFault(e)) throw;
        traceLog->Printf("Effect %s not made: %s\n", fileName.c_str(), e.Message());
        console.Printf("Effect %s not made: %s", fileName.c_str(), e.Message());
        return nullptr;
    }
}
