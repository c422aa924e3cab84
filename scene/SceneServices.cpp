/*
 * Keeps the current service object of each kind that scene code calls through, along with the
 * defaults that need a function body. Each file-local pointer starts at a default object, and the
 * setters turn null back into that default, so the accessors can dereference without a check. The
 * keyword reader for animation sounds and the effects detail mask live here too.
 */
#include "scene/SceneServices.h"

#include <cstring>

#include "core/text/Parcon.h"
#include "scene/AreaTrigger.h"
#include "scene/SceneObject.h"

// ---------------------------------------------------------------- defaults

bool AnimSounds::ReadKeyword(const ParconCursor& list)
{
    const ParconNode* node = list.List();
    const char* key = node ? node->Name() : nullptr;
    if (!key) return false;
    Sound* sound = nullptr;
    if (std::strcmp(key, "sound") == 0)
        sound = &start;
    else if (std::strcmp(key, "soundLoop") == 0)
        sound = &loop;
    else if (std::strcmp(key, "soundEnd") == 0)
        sound = &end;
    if (!sound) return false;
    // A separate cursor on the node leaves the caller's where it was. The slot is reset before
    // reading so that omitted values do not linger from an earlier list: a file with only priority
    // 5 ends up with volume 1 and distance 700.
    ParconCursor c(node, 0);
    *sound = Sound{};
    const char* file = c.NextString();
    sound->file = file ? file : "";
    if (c.NextIsLeaf()) sound->priority = c.NextInt();
    if (c.NextIsLeaf()) sound->volume = c.NextFloat();
    if (c.NextIsLeaf()) sound->distance = c.NextFloat();
    return true;
}

void AnimSounds::CopyFrom(const AnimSounds& other)
{
    start = other.start;
    loop = other.loop;
    end = other.end;
}

std::unique_ptr<AnimSounds> SceneEffectServices::NewAnimSounds() { return std::make_unique<AnimSounds>(); }

std::unique_ptr<AreaTrigger> SceneFactoryServices::NewAreaTrigger() { return std::make_unique<AreaTrigger>(); }

std::unique_ptr<SceneObject> SceneFactoryServices::NewTerrainEffect(const char* /*type*/) { return nullptr; }

// ---------------------------------------------------------------- installation

namespace {
SceneGameServices defaultGame;
SceneObjectServices defaultObjects;
SceneEffectServices defaultEffects;
SceneGuiServices defaultGui;
SceneFactoryServices defaultFactory;

SceneGameServices* game = &defaultGame;
SceneObjectServices* objects = &defaultObjects;
SceneEffectServices* effects = &defaultEffects;
SceneGuiServices* gui = &defaultGui;
SceneFactoryServices* factory = &defaultFactory;
} // namespace

namespace sceneservices {
SceneGameServices& Game() { return *game; }
SceneObjectServices& Objects() { return *objects; }
SceneEffectServices& Effects() { return *effects; }
SceneGuiServices& Gui() { return *gui; }
SceneFactoryServices& Factory() { return *factory; }

// Only the pointer is stored, so an installed object must be replaced or reset before it is
// destroyed.
void SetGame(SceneGameServices* s) { game = s ? s : &defaultGame; }
void SetObjects(SceneObjectServices* s) { objects = s ? s : &defaultObjects; }
void SetEffects(SceneEffectServices* s) { effects = s ? s : &defaultEffects; }
void SetGui(SceneGuiServices* s) { gui = s ? s : &defaultGui; }
void SetFactory(SceneFactoryServices* s) { factory = s ? s : &defaultFactory; }

void ResetAll()
{
    SetGame(nullptr);
    SetObjects(nullptr);
    SetEffects(nullptr);
    SetGui(nullptr);
    SetFactory(nullptr);
}
} // namespace sceneservices

std::uint32_t effectsDetailMask = 31;

void SetFxDetailLevel(int level)
{
    static const std::uint32_t kMasks[4] = {0, 1, 23, 31};
    // Levels count from 1, so level 3 picks kMasks[2], which is 23. A level outside 1 to 4 leaves
    // the current mask unchanged.
    if (level >= 1 && level <= 4) effectsDetailMask = kMasks[level - 1];
}
