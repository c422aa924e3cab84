/*
 * Counts a timer up to a life read from a file and then reports the end, keeping one reference on
 * a texture meanwhile. Load, CopyFrom and the destructor all pass through ReleaseModelTexture,
 * which clears the pointer so that a reference goes back once.
 */
#include "fx/FxMpModel.h"

#include <cstring>
#include <string>

#include "core/engine/FrameTiming.h"
#include "core/engine/ScriptDraw.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"

FxMpModel::FxMpModel() = default;

FxMpModel::~FxMpModel() { ReleaseModelTexture(); }

void FxMpModel::ReleaseModelTexture()
{
    if (texture) textureRegistry.Release(texture);
    texture = nullptr;
}

void FxMpModel::Load(const std::string& file)
{
    SetFileName(file);
    Parcon parcon;
    parcon.ParseWhole(file.c_str(), true);
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor cursor(list);
        if (std::strcmp(key, "lifeTime") == 0) {
            lifeTime = cursor.NextFloat();
        } else if (std::strcmp(key, "texture") == 0) {
            const char* text = cursor.NextString();
            std::string name = text ? text : "";
            if (name.size() > kMaxTextureName) name.resize(kMaxTextureName);
            // Taken before the old reference goes back, so naming the same texture again does not
            // drop its last reference in between. A list without a string asks for the empty name.
            TextureEntry* entry = textureRegistry.Acquire(0, name.c_str());
            // A second texture replaces the first: its reference goes back.
            ReleaseModelTexture();
            texture = entry;
        } else if (std::strcmp(key, "goDown") == 0) {
            goDown = cursor.NextInt() != 0;
        } else if (std::strcmp(key, "alphaBlendable") == 0) {
            alphaBlendable = cursor.NextInt() != 0;
        } else if (std::strcmp(key, "moveWithModel") == 0) {
            moveWithModel = cursor.NextInt() != 0;
        }
    }
    LoadPendingTextures();
}

void FxMpModel::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* source = dynamic_cast<const FxMpModel*>(&other);
    // A source of another kind has passed on just its Fx part; this effect's timer and texture
    // stay.
    if (!source) return;
    timer = source->timer;
    lifeTime = source->lifeTime;
    goDown = source->goDown;
    alphaBlendable = source->alphaBlendable;
    // Its own reference on the texture, taken before the old one goes back (a copy from itself).
    TextureEntry* kept = source->texture ? textureRegistry.Acquire(0, source->texture->name.c_str()) : nullptr;
    ReleaseModelTexture();
    texture = kept;
}

bool FxMpModel::UpdateEffect()
{
    // Tested before the timer grows: with a life of 0.1 and frames of 0.04 the timer reads 0, 0.04
    // and 0.08 on updates that go on, and the fourth finds 0.12 and ends.
    if (!(timer < lifeTime)) { // also a NaN life
        running = false;
        return false;
    }
    timer += static_cast<float>(actFrameTime);
    return true;
}

std::unique_ptr<Fx> MakeFxMpModel() { return std::make_unique<FxMpModel>(); }
