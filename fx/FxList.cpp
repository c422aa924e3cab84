/*
 * Keeps the effects of one location in an array and drives them frame by frame. An effect enters
 * through Add, which stamps it with an id and the serial of its list; HandleOf packs that pair
 * into an FxHandle, and FromSerial and Find turn such a pair back into pointers. The code of a
 * running effect may add to the list or clear it, so Update walks by index, and effects taken out
 * meanwhile wait in removed_ until the pass is over.
 */
#include "fx/FxList.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/engine/FrameTiming.h"
#include "fx/FxCache.h"
#include "fx/FxFactory.h"
#include "location/Location.h"

namespace {

// Being a function-local static, the registry is built on first use, so a list with static storage
// can register too.
std::vector<FxList*>& LiveLists()
{
    static std::vector<FxList*> lists;
    return lists;
}

std::uint32_t NextSerial()
{
    static std::uint32_t last = 0;
    if (++last == 0) ++last; // 0 stands for "no list"
    return last;
}

} // namespace

FxList::FxList(Location* location) : location_(location), serial_(NextSerial()) { LiveLists().push_back(this); }

FxList::~FxList()
{
    auto& lists = LiveLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    // Out of the list first, so that nothing an effect's destructor does can find a half-freed list.
    auto dying = std::move(effects_);
    effects_.clear();
    dying.clear();
    removed_.clear();
}

FxList* FxList::FromSerial(std::uint32_t serial)
{
    if (serial == 0) return nullptr;
    for (FxList* list : LiveLists())
        if (list->serial_ == serial) return list;
    return nullptr;
}

FxList* FxList::OfLocation(const SceneLocation* location)
{
    if (!location) return nullptr;
    // The cast to the base comes before the comparison, since a base subobject may sit at another
    // address than the whole object.
    for (FxList* list : LiveLists())
        if (list->location_ && static_cast<const SceneLocation*>(list->location_) == location) return list;
    return nullptr;
}

std::int32_t FxList::TakeId()
{
    // After 2^31 - 1 effects the counter starts again at 1, passing over ids still in use.
    for (;;) {
        const std::int32_t id = nextId_;
        // Stepping past the maximum would overflow a signed int, so 2147483647 is handed out and
        // the counter goes back to 1. From then on new ids may be smaller than older ones, and
        // Find has to scan.
        if (nextId_ == std::numeric_limits<std::int32_t>::max()) {
            nextId_ = 1;
            idsSorted_ = false;
        } else {
            ++nextId_;
        }
        if (idsSorted_ || !Find(id)) return id;
    }
}

Fx* FxList::Add(std::unique_ptr<Fx> fx)
{
    if (!fx) return nullptr;
    fx->id = TakeId();
    fx->listSerial_ = serial_;
    effects_.push_back(std::move(fx));
    return effects_.back().get();
}

Fx* FxList::Create(const std::string& fileName) { return Add(MakeFxOrNull(fileName)); }

int FxList::SpawnNamed(const std::vector<std::string>& names, const Vector3& position, const Vector3& direction,
                       bool autoRemove, std::vector<FxHandle>* ownerList)
{
    int started = 0;
    for (const std::string& name : names) {
        std::unique_ptr<Fx> fx = fxCache.Spawn(name);
        if (!fx) continue;
        fx->Start(position, direction, location_);
        fx->elapsed = 0.0f;
        fx->SetAutoRemove(autoRemove);
        Fx* listed = Add(std::move(fx));
        if (ownerList) ownerList->push_back(HandleOf(listed));
        ++started;
    }
    return started;
}

Fx* FxList::Find(std::int32_t id) const
{
    if (id <= 0) return nullptr;
    if (idsSorted_) {
        // Ids grow with the order of Add and removal keeps the order: a bisection.
        auto it = std::lower_bound(effects_.begin(), effects_.end(), id,
                                   [](const std::unique_ptr<Fx>& fx, std::int32_t key) { return fx->id < key; });
        // The bisection stops at the first id not below the key: with ids 2, 5 and 9, asking for 6
        // stops at 9, which is not equal, and gives null.
        return it != effects_.end() && (*it)->id == id ? it->get() : nullptr;
    }
    for (const auto& fx : effects_)
        if (fx->id == id) return fx.get();
    return nullptr;
}

FxHandle FxList::HandleOf(const Fx* fx) const
{
    if (!fx || fx->listSerial_ != serial_ || Find(fx->id) != fx) return FxHandle{};
    return FxHandle{serial_, fx->id};
}

void FxList::Remove(std::size_t index)
{
    std::unique_ptr<Fx> fx = std::move(effects_[index]);
    effects_.erase(effects_.begin() + static_cast<std::ptrdiff_t>(index));
    fx->listSerial_ = 0;
    if (passDepth_ > 0) removed_.push_back(std::move(fx)); // it may be the effect whose step is running
}

void FxList::Update()
{
    if (passDepth_ > 0) return; // a pass started from inside the pass would walk the same effects
    ++passDepth_;
    const float frameTime = static_cast<float>(actFrameTime);
    // The size is read anew at each turn, so effects added by an update are reached in this same
    // pass.
    for (std::size_t i = 0; i < effects_.size();) {
        Fx* fx = effects_[i].get();
        if (fx->staticEffect && !DetailEffectsShown()) {
            fx->visible = false;
            fx->DetailHidden();
        } else
            fx->visible = fx->TestVisible();
        fx->elapsed += frameTime;
        bool remove = fx->killed;
        // UpdateEffect runs whatever autoRemove says, and the flag is read after it. A finished
        // effect with auto-remove off therefore stays listed and is updated again next frame.
        if (!remove && (fx->visible || !fx->staticEffect)) remove = !fx->UpdateEffect() && fx->autoRemove;
        if (clearedInPass_) {
            // The list was cleared under the pass: what is in it now was added since, unvisited.
            clearedInPass_ = false;
            i = 0;
            continue;
        }
        if (remove)
            Remove(i);
        else
            ++i;
    }
    // The pass is closed and removed_ emptied before the destructors run, so one that calls Clear
    // or Update on this list does not touch the vector being destroyed.
    --passDepth_;
    auto dead = std::move(removed_);
    removed_.clear();
    dead.clear();
}

void FxList::Clear()
{
    if (effects_.empty()) return;
    if (passDepth_ > 0) clearedInPass_ = true;
    auto dying = std::move(effects_);
    effects_.clear();
    for (auto& fx : dying) fx->listSerial_ = 0;
    if (passDepth_ > 0) {
        for (auto& fx : dying) removed_.push_back(std::move(fx));
        return;
    }
    dying.clear();
}

void FxList::Collect(std::vector<EffectView>& out)
{
    // Uses the flag left by the last Update without testing again. The views are appended and hold
    // raw pointers, so they must not outlive the effects.
    for (const auto& fx : effects_)
        if (fx->visible) out.push_back(EffectView{fx.get(), fx->GetPosition(), true});
}

void MoveFxList(const std::vector<FxHandle>& ownerList, const Vector3* position, const Vector3* direction)
{
    for (const FxHandle& handle : ownerList) {
        Fx* fx = handle.Get();
        if (!fx) continue;
        if (direction) fx->SetDirection(*direction);
        if (position) fx->SetPosition(*position);
    }
}

void FinishFxList(std::vector<FxHandle>& ownerList)
{
    for (const FxHandle& handle : ownerList)
        if (Fx* fx = handle.Get()) fx->SetAutoRemove(true);
    ownerList.clear();
    ownerList.shrink_to_fit();
}
