/*
 * Reads named groups of texture animations from parsed text, keeps them in a list sorted by name,
 * and puts a chosen group onto a model. ReadSet inserts each accepted set at its sorted place, and
 * Find relies on that order for its binary search. Apply looks a set up, hands its animations to
 * the model's per-sub-mesh table and records the name.
 */
#include "scene/MdlTextureSet.h"

#include <algorithm>
#include <cstring>

#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "scene/MdlMeshInstance.h"

// ---------------------------------------------------------------- MdlTextureSet

bool MdlTextureSet::Read(ParconCursor& cursor)
{
    Clear();
    if (!cursor.NextIsLeaf()) return false;
    const char* text = cursor.NextString();
    name = text ? text : "";
    const ParconNode* list = cursor.List();
    // Items are taken by index from the enclosing list; those that are not lists named subMesh are
    // passed over.
    for (std::size_t i = cursor.Index() + 1; i < list->Count(); ++i) {
        const ParconNode* item = list->At(i);
        if (!item->IsList() || !item->Name() || std::strcmp(item->Name(), "subMesh") != 0) continue;
        ParconCursor c(item, 0);
        Entry entry;
        // The index must be read first: the animation's Read continues on the same cursor.
        entry.subMesh = c.NextInt();
        entry.anim = std::make_unique<TextureAnim>();
        entry.anim->Read(c);
        entries.push_back(std::move(entry));
    }
    return !entries.empty();
}

void MdlTextureSet::Clear()
{
    name.clear();
    entries.clear();
}

void MdlTextureSet::CopyFrom(const MdlTextureSet& other)
{
    // Without this check, Clear would empty the source before it is copied.
    if (&other == this) return;
    Clear();
    name = other.name;
    for (const Entry& e : other.entries) {
        Entry copy;
        copy.subMesh = e.subMesh;
        copy.anim = std::make_unique<TextureAnim>();
        copy.anim->CopyFrom(*e.anim);
        entries.push_back(std::move(copy));
    }
}

std::unique_ptr<MdlTextureSet> MdlTextureSet::Clone() const
{
    auto copy = std::make_unique<MdlTextureSet>();
    copy->CopyFrom(*this);
    return copy;
}

void MdlTextureSet::ApplyTo(MdlMeshInstance& instance, std::unique_ptr<MeshTextureAnims>& anims) const
{
    const int count = instance.mesh ? instance.mesh->SubMeshCount() : 0;
    // The table is sized only when created here; an existing one keeps its size and the animations
    // of sub-meshes this set does not name. Applying a set for sub-mesh 0 and then one for
    // sub-mesh 1 leaves both in place.
    if (!anims) {
        anims = std::make_unique<MeshTextureAnims>();
        anims->Resize(count);
    }
    for (const Entry& e : entries)
        if (e.subMesh >= 0 && e.subMesh < count) anims->SetAnim(e.subMesh, *e.anim);
}

// ---------------------------------------------------------------- MdlTextureSetList

namespace {

// Insertion and lookup must share this case-insensitive order, or the binary search would miss
// sets.
struct ByName {
    bool operator()(const std::unique_ptr<MdlTextureSet>& a, const char* name) const
    {
        return CompareNoCase(a->name.c_str(), name) < 0;
    }
};

} // namespace

bool MdlTextureSetList::ReadSet(ParconCursor& cursor)
{
    auto set = std::make_unique<MdlTextureSet>();
    if (!set->Read(cursor)) return false;
    const auto at = std::lower_bound(sets.begin(), sets.end(), set->name.c_str(), ByName{});
    if (at != sets.end() && EqualNoCase((*at)->name.c_str(), set->name.c_str())) return false; // the first wins
    sets.insert(at, std::move(set));
    return true;
}

const MdlTextureSet* MdlTextureSetList::Find(const char* name) const
{
    if (!name) return nullptr;
    const auto at = std::lower_bound(sets.begin(), sets.end(), name, ByName{});
    return at != sets.end() && EqualNoCase((*at)->name.c_str(), name) ? at->get() : nullptr;
}

bool MdlTextureSetList::Apply(MdlMeshInstance& instance, std::unique_ptr<MeshTextureAnims>& anims, const char* name)
{
    const MdlTextureSet* set = Find(name);
    if (!set) return false;
    set->ApplyTo(instance, anims);
    // The temporary string is built before the assignment, so name may point into currentName
    // itself.
    currentName = std::string(name);
    return true;
}

void MdlTextureSetList::CopyFrom(const MdlTextureSetList& other)
{
    if (&other == this) return;
    Clear();
    // The source is already sorted, so appending keeps the order. The current name is not carried
    // over.
    for (const auto& s : other.sets) sets.push_back(s->Clone());
}

void MdlTextureSetList::Clear()
{
    sets.clear();
    currentName.reset();
}
