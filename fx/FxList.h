// `FxList`: the live effects of one location. The location owns one (made by the effects port,
// EffectsPort::NewLocationEffects), advances it once per rendered frame (Update), collects the
// visible effects for its draw lists (Collect) and clears it with itself.
//
// Ownership: the list owns its effects; Add takes them. Everything else reaches a listed effect
// through an FxHandle (fx/FxHandle.h) and never deletes it: a holder switches auto-remove off
// while it holds an effect, and on again (or kills it) to let it go.
//
// Ids: a fresh list gives 1, 2, 3 ... in the order of Add; Clear does not reset the counter, so an
// id is never given twice and a handle to a deleted effect stays dead.
//
// The per-frame pass (Update), for each effect in list order, effects added during the pass
// included:
//   - visible := false for a static effect while the effects detail mask lacks bit 0x10, else
//     the effect's TestVisible;
//   - elapsed += the engine's frame time;
//   - a killed effect is deleted (without its update); otherwise an effect that is due (visible,
//     or not static) is updated, and deleted when the update reports the end with auto-remove on.
//     A static effect out of view is neither updated nor deleted.
// Effects deleted by the pass, or by a Clear from inside it (an effect's update that clears its
// own list), leave the list at once and are destroyed when the effect running has returned.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/Fx.h"
#include "fx/FxHandle.h"
#include "location/LocationLinks.h"

class Location;
class SceneLocation;

class FxList final : public LocationEffects {
public:
    // The list of a location (none: a list for tests and tools whose effects start nowhere).
    explicit FxList(Location* location = nullptr);
    ~FxList() override;
    FxList(const FxList&) = delete;
    FxList& operator=(const FxList&) = delete;

    // ---------------------------------------------------------------- LocationEffects
    void Update() override;
    // Deletes every effect; the id counter stays.
    void Clear() override;
    // The effects whose last visibility test passed, with their positions.
    void Collect(std::vector<EffectView>& out) override;

    // ---------------------------------------------------------------- the list
    // Takes the effect, gives it the next id and appends it; the effect (null for null).
    Fx* Add(std::unique_ptr<Fx> fx);
    // The factory (MakeFxOrNull) with the effect added to this list; null when the file makes none
    // or cannot be read (said on the console).
    Fx* Create(const std::string& fileName);
    // Starts every named file that can be made (cached prototypes cloned through fxCache) at the
    // place in this list's location: elapsed 0, auto-remove as given, added to this list and,
    // with an owner list, appended to it in the same order. Names that give nothing are skipped.
    // The number of effects started.
    int SpawnNamed(const std::vector<std::string>& names, const Vector3& position, const Vector3& direction,
                   bool autoRemove, std::vector<FxHandle>* ownerList);

    // The effect of that id, or null.
    Fx* Find(std::int32_t id) const;
    // The handle of a listed effect (empty when it is not in this list).
    FxHandle HandleOf(const Fx* fx) const;
    std::size_t Count() const { return effects_.size(); }
    Fx* At(std::size_t index) const { return index < effects_.size() ? effects_[index].get() : nullptr; }
    // The id the next Add gives.
    std::int32_t NextId() const { return nextId_; }
    Location* GetLocation() const { return location_; }
    // The list's number in this program run (never 0, never given twice).
    std::uint32_t Serial() const { return serial_; }

    // The live list of that serial, or null once it is destroyed.
    static FxList* FromSerial(std::uint32_t serial);
    // The live list of a location, or null when it has none.
    static FxList* OfLocation(const SceneLocation* location);

private:
    std::int32_t TakeId();
    // Removes the effect at the index from the array; it is destroyed after the running effect.
    void Remove(std::size_t index);

    Location* location_ = nullptr;
    std::uint32_t serial_ = 0;
    std::int32_t nextId_ = 1;
    bool idsSorted_ = true; // false once the id counter has wrapped
    std::vector<std::unique_ptr<Fx>> effects_;
    int passDepth_ = 0;                        // > 0 while Update runs
    bool clearedInPass_ = false;               // Clear ran inside the pass
    std::vector<std::unique_ptr<Fx>> removed_; // deleted during the pass, destroyed after it
};

// Moves every effect of an owner list that still lives: the direction first when given, then the
// position when given.
void MoveFxList(const std::vector<FxHandle>& ownerList, const Vector3* position, const Vector3* direction);
// Lets every effect of an owner list go (auto-remove on) and empties the owner list; the effects
// play on in their list until they end.
void FinishFxList(std::vector<FxHandle>& ownerList);
