/*
 * Turns a definition tree into weighted variants and configures placed models from them. ReadTree
 * passes each keyword list to ReadKeyword, AddVariant keeps the usable results, and CreateModel,
 * RerollVariant and SetVariant pick one and run ApplyVariant and TakeUse. Random sizes, turns and
 * motion are drawn when a model is configured, not when the file is read, so one variant gives
 * differing models. A configured model holds plain pointers to its definition and variant, which
 * is why uses are counted and the cache deletes a definition only when its count runs out or the
 * whole cache is cleared.
 */
#include "scene/ExtModelDef.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/base/Exception.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "scene/ExtendedModel.h"
#include "scene/MdlMeshCache.h"
#include "scene/SceneLocation.h"

namespace {

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

// Names are matched without regard to case. An unknown or null name gives 0, which leaves the mask
// unchanged in both the accept and the except loop.
std::uint32_t PathTypeBit(const char* name)
{
    if (!name) return 0;
    if (EqualNoCase(name, "ACTOR")) return 0x200;
    if (EqualNoCase(name, "HERO")) return 0x1000;
    if (EqualNoCase(name, "ENEMY")) return 0x400;
    if (EqualNoCase(name, "NPC")) return 0x800;
    return 0;
}

// Null, empty and signed text such as "-1" all give false, so ReadSubMesh then treats the word as
// a name.
bool IsDigits(const char* text)
{
    if (!text || !*text) return false;
    // The cast matters because isdigit is undefined for negative char values.
    for (const char* p = text; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

// An unnamed animation sorts as the empty string. AddFrameAnim searches with the same substitute,
// and the two must match for the order to hold.
struct AnimByName {
    bool operator()(const std::unique_ptr<MdlFrameAnim>& a, const char* name) const
    {
        return CompareNoCase(a->Name() ? a->Name() : "", name) < 0;
    }
};

} // namespace

// ---------------------------------------------------------------- ExtModelVariant

void ExtModelVariant::SetModelFile(const char* name)
{
    if (name)
        modelFile = std::string(name);
    else
        modelFile.reset();
}

void ExtModelVariant::ApplySize(MdlMeshInstance& instance) const
{
    instance.SetMesh(modelFile ? modelFile->c_str() : nullptr);
    // The partition is in percent of size: a draw of 90 with size 12 gives a scale of 10.8 on all
    // three axes.
    const float s = static_cast<float>(RandomInt(partitionMin, partitionMax)) * 0.01f * size;
    instance.scale.Set(s, s, s);
    instance.transformValid = false;
    if (changeDir) instance.Rotate(static_cast<float>(RandomInt(0, 360)));
}

void ExtModelVariant::AddFrameAnim(std::unique_ptr<MdlFrameAnim> anim)
{
    // lower_bound finds the first entry not less than the name, so an animation with a name
    // already present goes in front of the older one.
    const auto at =
        std::lower_bound(frameAnims.begin(), frameAnims.end(), anim->Name() ? anim->Name() : "", AnimByName{});
    frameAnims.insert(at, std::move(anim));
}

void ExtModelVariant::ReadSubMesh(const ParconNode& list)
{
    // Without the model file there is no mesh to name the sub-meshes after: the list is ignored.
    if (!modelFile) return;
    ParconCursor c(&list, 0);
    const char* which = c.NextString();
    // The table is laid out from the mesh at the first subMesh list only; later lists fill in the
    // same table. The mesh is needed just for this and is released at once.
    if (textureAnims.Count() == 0) {
        MdlMesh* mesh = MdlMeshCache::Acquire(modelFile->c_str());
        if (mesh) InitTextureAnims(*mesh, textureAnims);
        MdlMeshCache::Release(mesh);
    }
    // A word of digits is an index, so "2" means sub-mesh 2 and a sub-mesh actually named "2"
    // cannot be reached by name.
    const int index = IsDigits(which) ? std::atoi(which) : textureAnims.FindSubMesh(which);
    if (textureAnims.ReadSubMesh(index, c)) hasTextureAnims = true;
}

// Keywords take effect in file order, and a later one overwrites an earlier one where both set the
// same field. The order matters most for fileName, which has to come before subMesh, and for size
// and autoSize, where the last one decides the size. Keywords that need a location fall back on
// fixed values when it is null.
void ExtModelVariant::ReadKeyword(const ParconNode& list, const SceneLocation* location)
{
    const char* key = list.Name();
    if (!key) return;
    ParconCursor c(&list, 0);
    if (Is(key, "fileName")) {
        SetModelFile(c.NextString());
    } else if (Is(key, "subMesh")) {
        ReadSubMesh(list);
    } else if (Is(key, "txr")) {
        textureSets.ReadSet(c);
    } else if (Is(key, "actTxr")) {
        const char* name = c.NextString();
        activeTextureSet = std::string(name ? name : "");
    } else if (Is(key, "size")) {
        size = c.NextFloat();
    } else if (Is(key, "autoSize")) {
        autoSize = c.NextInt() != 0;
        // The cell size is taken from the location passed at load time and stays in the variant;
        // without a location the size is 1.
        size = location ? location->CellSize() : 1.0f;
    } else if (Is(key, "sizePartition")) {
        partitionMin = static_cast<std::int16_t>(c.NextInt());
        partitionMax = static_cast<std::int16_t>(c.NextInt());
    } else if (Is(key, "changeDir")) {
        changeDir = c.NextInt() != 0;
    } else if (Is(key, "probability")) {
        probability = c.NextInt();
    } else if (Is(key, "fillType")) {
        const char* word = c.NextString();
        if (Is(word, "no")) {
            fillType = kFillNone;
        } else if (Is(word, "model")) {
            fillType = kFillModel;
            // The value is optional here. When it is left out, fillValue keeps its former value,
            // and AcceptGridNode reads 0 or less as a ray start 10000 above the node.
            if (c.NextIsLeaf()) fillValue = c.NextFloat();
        } else if (Is(word, "circle")) {
            fillType = kFillCircle;
            fillValue = c.NextFloat();
        }
    } else if (Is(key, "transparent")) {
        transparent = c.NextInt() != 0;
    } else if (Is(key, "clearPath")) {
        clearPath = c.NextInt() != 0;
    } else if (Is(key, "placeOnVertex")) {
        const char* word = c.NextString();
        std::uint8_t bit = 0;
        if (Is(word, "all"))
            placeOnVertex = kPlaceAll;
        else if (Is(word, "main"))
            bit = kPlaceMain;
        else if (Is(word, "midle"))
            bit = kPlaceMidle;
        else if (Is(word, "edge"))
            bit = kPlaceEdge;
        // The first word replaces the full default and later ones add to it: "main" gives 1, then
        // "edge" gives 5. An unknown word leaves bit at 0 and changes nothing.
        if (bit) placeOnVertex = placeOnVertex == kPlaceAll ? bit : static_cast<std::uint8_t>(placeOnVertex | bit);
    } else if (Is(key, "_maxForceAlpha")) {
        const char* word = c.NextString();
        // Without a location each level becomes 255. A stored 0 counts as unset in ApplyVariant.
        auto level = [location](SceneLocation::ForceAlphaLevel l) { return location ? location->ForceAlpha(l) : 255; };
        if (Is(word, "vhi"))
            maxForceAlpha = level(SceneLocation::kForceAlphaVhi);
        else if (Is(word, "hi"))
            maxForceAlpha = level(SceneLocation::kForceAlphaHi);
        else if (Is(word, "lo"))
            maxForceAlpha = level(SceneLocation::kForceAlphaLo);
        else
            maxForceAlpha = 255;
    } else if (Is(key, "shadowFromBox")) {
        shadowFromBox = c.NextInt() != 0;
        // Box shadows switch the light direction on as well; a lightDir keyword later in the list
        // can still turn it off.
        if (shadowFromBox) lightDir = true;
    } else if (Is(key, "lightDir")) {
        lightDir = c.NextInt() != 0;
    } else if (Is(key, "mapTexture")) {
        const char* name = c.NextString();
        mapTexture = std::string(name ? name : "");
    } else if (Is(key, "mapColor")) {
        const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
        mapColour = PackColor(r, g, b, a);
    } else if (Is(key, "vMoveSpeed") || Is(key, "vMoveDist")) {
        float& lo = Is(key, "vMoveSpeed") ? vSpeedMin : vDistMin;
        float& hi = Is(key, "vMoveSpeed") ? vSpeedMax : vDistMax;
        // One value sets both ends of the range and a second one raises or replaces the upper end:
        // "2" gives 2 to 2, "2 5" gives 2 to 5.
        if (c.NextIsLeaf()) {
            lo = hi = c.NextFloat();
            if (c.NextIsLeaf()) hi = c.NextFloat();
        }
    } else if (Is(key, "vMoveType")) {
        const char* word = c.NextString();
        // Any other word keeps the type set before.
        if (word && EqualNoCase(word, "UP")) vMoveType = 0;
        if (word && EqualNoCase(word, "DOWN")) vMoveType = 1;
    } else if (Is(key, "collide")) {
        collide = c.NextInt() != 0;
    } else if (Is(key, "shadowTolerance")) {
        shadowTolerance = static_cast<float>(c.NextInt());
    } else if (Is(key, "anim")) {
        auto anim = std::make_unique<MdlFrameAnim>();
        // An animation that fails to read is dropped and the rest of the variant is kept.
        if (anim->Read(c)) AddFrameAnim(std::move(anim));
    } else if (Is(key, "dynamicAction")) {
        std::unique_ptr<AreaTrigger> trigger = NewAreaTrigger();
        trigger->Read(c);
        triggers.push_back(std::move(trigger));
    } else if (Is(key, "controlPath")) {
        controlPath = c.NextInt() != 0;
    } else if (Is(key, "acceptOnPath")) {
        // The list starts from an empty mask, so the default 0x200 is lost unless ACTOR is named:
        // HERO and ENEMY together give 0x1400.
        pathTypeMask = 0;
        while (c.NextIsLeaf()) pathTypeMask |= PathTypeBit(c.NextString());
    } else if (Is(key, "exceptOnPath")) {
        while (c.NextIsLeaf()) pathTypeMask ^= PathTypeBit(c.NextString());
    } else if (Is(key, "placeWherever")) {
        placeWherever = c.NextInt() != 0;
    } else if (Is(key, "dynamicShadow")) {
        dynamicShadow = c.NextInt() != 0;
    } else if (Is(key, "removeOutOfTrn")) {
        removeOutOfTrn = c.NextInt() != 0;
    }
}

// ---------------------------------------------------------------- ExtModelDef

void ExtModelDef::Clear()
{
    // Frees the variants that models point to through their variant field, so no configured model
    // may rely on that pointer afterwards. useCount is left as it was.
    name.clear();
    variants.clear();
    totalWeight = 0;
}

void ExtModelDef::Load(const char* fileName, const SceneLocation* location)
{
    Clear();
    name = fileName ? fileName : "";
    Parcon parser;
    parser.ParseWhole(fileName, true);
    // Raised before ReadTree, so a file without any list never becomes an empty definition.
    if (!parser.HoldsList()) FatalError("Model definition \"%s\" holds no entry", name.c_str());
    ReadTree(*parser.Root(), fileName, location);
}

void ExtModelDef::ReadTree(const ParconNode& root, const char* fileName, const SceneLocation* location)
{
    Clear();
    name = fileName ? fileName : "";
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode* item = root.At(i);
        // Entries other than "mdl" lists are passed over, and they take no variant index.
        if (!item->IsList() || !Is(item->Name(), "mdl")) continue;
        auto variant = std::make_unique<ExtModelVariant>();
        for (std::size_t k = 1; k < item->Count(); ++k) {
            const ParconNode* list = item->At(k);
            if (list->IsList()) variant->ReadKeyword(*list, location);
        }
        // Done once after all keywords, because several subMesh lists may have changed the table.
        if (variant->hasTextureAnims) variant->textureAnims.RefreshFlags();
        AddVariant(std::move(variant));
    }
}

void ExtModelDef::AddVariant(std::unique_ptr<ExtModelVariant> variant)
{
    // Dropped variants take no index, so the indices used by SetVariant and VariantIndex count
    // only the kept ones. The negated size test also drops a size that is not a number.
    if (!variant->modelFile || variant->probability < 1 || variant->partitionMin > variant->partitionMax ||
        !(variant->size > 0.0f))
        return;
    // Weights add up in 32 bits; a definition whose total would overflow keeps the variants
    // that fit.
    if (variant->probability > INT32_MAX - totalWeight) return;
    totalWeight += variant->probability;
    variants.push_back(std::move(variant));
}

// Each variant covers a run of numbers as long as its probability. With weights 30 and 70, a draw
// of 30 falls in 1 to 30 and picks the first, while 31 picks the second.
const ExtModelVariant* ExtModelDef::ChooseVariant() const
{
    if (variants.empty() || totalWeight < 1) return nullptr;
    const int r = RandomInt(1, totalWeight);
    // The end of the last run is totalWeight + 1, which does not fit in 32 bits when the total is
    // INT32_MAX.
    long long base = 1;
    for (const auto& v : variants) {
        if (base <= r && r < base + v->probability) return v.get();
        base += v->probability;
    }
    return nullptr;
}

void ExtModelDef::TakeUse(EXTENDED_MODEL& model)
{
    model.definition = this;
    // A model counts once however often its variant changes; Cleanup gives back exactly this one
    // use.
    if (model.holdsUse) return;
    ++useCount;
    model.holdsUse = true;
}

std::unique_ptr<EXTENDED_MODEL> ExtModelDef::CreateModel(SceneLocation* location)
{
    const ExtModelVariant* variant = ChooseVariant();
    if (!variant) return nullptr;
    auto model = std::make_unique<EXTENDED_MODEL>();
    // Set before ApplyVariant, which reads the light direction and alpha levels from the owner.
    model->owner = location;
    ApplyVariant(*model, *variant);
    TakeUse(*model);
    return model;
}

void ExtModelDef::RerollVariant(EXTENDED_MODEL& model)
{
    // The qualified call runs the mesh instance's own Free and bypasses any override in the model
    // classes.
    model.MdlMeshInstance::Free();
    const ExtModelVariant* variant = ChooseVariant();
    if (!variant) return;
    ApplyVariant(model, *variant);
    TakeUse(model);
}

void ExtModelDef::SetVariant(EXTENDED_MODEL& model, int index)
{
    // Index -1, which GetCreateArgument writes for a model without a known variant, ends up here
    // and gets a variant chosen by weight.
    if (index < 0 || index >= static_cast<int>(variants.size())) {
        RerollVariant(model);
        return;
    }
    model.MdlMeshInstance::Free();
    ApplyVariant(model, *variants[static_cast<std::size_t>(index)]);
    TakeUse(model);
}

int ExtModelDef::VariantIndex(const ExtModelVariant* variant) const
{
    for (std::size_t i = 0; i < variants.size(); ++i)
        if (variants[i].get() == variant) return static_cast<int>(i);
    return -1;
}

void ExtModelDef::ApplyVariant(EXTENDED_MODEL& model, const ExtModelVariant& v)
{
    // Comes first because the texture animation step below needs the loaded mesh, and because a
    // light direction must be able to replace the random turn made here.
    v.ApplySize(model);
    model.size = v.size;
    model.definition = this;
    model.variant = &v;
    model.shadowFromBox = v.shadowFromBox;

    // Vertical motion: no amplitude, no motion (the frequency is speed / amplitude).
    model.vMoveAmplitude = RandomFloat(v.vDistMin, v.vDistMax);
    const float speed = RandomFloat(v.vSpeedMin, v.vSpeedMax);
    // vDistMin scales the result: speed 3, amplitude 6 and vDistMin 4 give 3 / 6 * 4 = 2. With
    // vDistMin at 0 the frequency is 0 too.
    model.vMoveFrequency = model.vMoveAmplitude != 0.0f ? speed / model.vMoveAmplitude * v.vDistMin : 0.0f;
    // A tiny amplitude can push the division past the float range; such a model gets frequency 0.
    if (!std::isfinite(model.vMoveFrequency)) model.vMoveFrequency = 0.0f;

    model.vMoveType = v.vMoveType;
    model.shadowTolerance = v.shadowTolerance;
    model.collides = v.collide;
    model.walkRestriction = v.controlPath;
    model.walkMask = static_cast<std::int32_t>(v.pathTypeMask);
    model.placesFreely = v.placeWherever;
    model.groundShadowOn = v.dynamicShadow;

    if (v.mapTexture) model.SetTexture(v.mapTexture->c_str());
    // Colour 0 means the file gave none, and the model keeps its own.
    if (v.mapColour != 0) model.colour = v.mapColour;

    // Without a location the model's direction and forceAlpha stay as they are.
    if (SceneLocation* location = model.owner) {
        if (v.lightDir) {
            const Vector3 light = location->LightDirection();
            // The height part is dropped, so a light from above turns the model without tilting
            // it.
            model.SetDirection(Vector3(light.x, 0.0f, light.z));
        }
        if (v.maxForceAlpha != 0)
            model.forceAlpha = v.maxForceAlpha;
        else
            model.forceAlpha =
                location->ForceAlpha(v.clearPath ? SceneLocation::kForceAlphaLo : SceneLocation::kForceAlphaHi);
    }

    // The table has one entry per sub-mesh, so it only fits a mesh with the same count. The counts
    // can differ when a second fileName follows the subMesh lists.
    if (v.hasTextureAnims && model.mesh && model.mesh->SubMeshCount() == v.textureAnims.Count()) {
        model.textureAnims = std::make_unique<MeshTextureAnims>();
        model.textureAnims->CopyFrom(v.textureAnims);
    }

    model.textureSets.CopyFrom(v.textureSets);
    if (v.activeTextureSet) model.SetTextureSet(v.activeTextureSet->c_str());

    // Stopped and cleared before frameAnims is emptied, so that it cannot be left pointing at a
    // freed animation.
    if (model.currentAnim) model.currentAnim->Stop();
    model.currentAnim = nullptr;
    model.frameAnims.clear();
    for (const auto& anim : v.frameAnims) {
        auto copy = std::make_unique<MdlFrameAnim>();
        // Each model gets its own copies, in the variant's name order.
        copy->CopyFrom(*anim);
        model.frameAnims.push_back(std::move(copy));
    }
    model.PlayAnim("idle", 1e9f, 3.0f);

    // Another variant replaces the triggers of the one before.
    model.triggers.clear();
    for (const auto& trigger : v.triggers) model.triggers.push_back(trigger->Clone());
}

// ---------------------------------------------------------------- cache

namespace {

// The list is kept sorted by name without regard to case. It stores owning pointers, so an
// ExtModelDef address handed out stays valid when the vector grows or shifts.
std::vector<std::unique_ptr<ExtModelDef>>& Definitions()
{
    // The mesh cache is made first, so that it outlives the definitions holding its meshes.
    MdlMeshCache::Count();
    static std::vector<std::unique_ptr<ExtModelDef>> definitions;
    return definitions;
}

struct DefByName {
    bool operator()(const std::unique_ptr<ExtModelDef>& d, const char* name) const
    {
        return CompareNoCase(d->name.c_str(), name) < 0;
    }
};

} // namespace

// The location matters only on the first load: cell sizes and alpha levels taken from it stay in
// the cached variants, and later callers with another location get the same values.
ExtModelDef* ExtModelDefCache::GetOrLoad(const char* fileName, const SceneLocation* location)
{
    if (!fileName) return nullptr;
    auto& defs = Definitions();
    auto at = std::lower_bound(defs.begin(), defs.end(), fileName, DefByName{});
    if (at != defs.end() && EqualNoCase((*at)->name.c_str(), fileName)) return at->get();
    auto definition = std::make_unique<ExtModelDef>();
    definition->Load(fileName, location);
    // The position is searched again after Load, so the insert does not depend on an iterator
    // taken before it. Nothing is cached if Load does not return normally.
    at = std::lower_bound(defs.begin(), defs.end(), definition->name.c_str(), DefByName{});
    return defs.insert(at, std::move(definition))->get();
}

void ExtModelDefCache::Remove(ExtModelDef* definition)
{
    if (!definition) return;
    auto& defs = Definitions();
    // The search compares addresses and does not touch the definition, so a pointer no longer in
    // the cache, for instance after Clear, is ignored without being read.
    const auto at =
        std::find_if(defs.begin(), defs.end(), [definition](const auto& d) { return d.get() == definition; });
    if (at == defs.end()) return;
    // A definition that was loaded but never used has count 0, drops to -1 and is deleted as well.
    if (--definition->useCount <= 0) defs.erase(at);
}

// Deletes the definitions whatever their use counts, which leaves the definition and variant
// pointers of existing models dangling.
void ExtModelDefCache::Clear() { Definitions().clear(); }

int ExtModelDefCache::Count() { return static_cast<int>(Definitions().size()); }
