// `FxRef`: a reference to an effect file with a height offset, for definitions that name an
// effect to be spawned later (a missile's impact, an object's death). While its name is set it
// holds one reference on the file's fxCache entry, so every spawn clones the parsed prototype.
//
// Failure: a name that makes no effect is refused (Set answers false and the reference keeps what
// it had). Spawning needs the game's active location and its effect list; without them, or
// without a name, nothing is made. Reading a list that lacks the name or the height raises the
// Parcon error for missing data.
#pragma once

#include <memory>
#include <string>

#include "core/math/Matrix.h"
#include "fx/FxHandle.h"

class ParconCursor;

class FxRef {
public:
    FxRef() = default;
    // An empty reference, then Read.
    explicit FxRef(ParconCursor& cursor);
    ~FxRef();
    // Copies take their own reference on the same file (Assign).
    FxRef(const FxRef& other);
    FxRef& operator=(const FxRef& other);

    // The file name (a required string) and the height offset (a required float), then Set.
    void Read(ParconCursor& cursor);
    // Takes a reference on the file (loading it when nobody holds it) and lets the old one go;
    // false, keeping the old one, when the file makes no effect.
    bool Set(const std::string& fileName, float height);
    // Set with the other's name and height (Release when the other is unset).
    void Assign(const FxRef& other);
    std::unique_ptr<FxRef> Clone() const;
    // Gives the reference back; the name goes and the height becomes 0.
    void Release();

    // A new effect of the file started at the position raised by the height offset, in the
    // active location's effect list, auto-remove on; an empty handle when there is no name, no
    // effect of the file, or no active location with an effect list.
    FxHandle Spawn(Vector3 position, Vector3 direction) const;

    bool IsSet() const { return !fileName_.empty(); }
    const std::string& FileName() const { return fileName_; }
    float HeightOffset() const { return heightOffset_; }

private:
    std::string fileName_; // empty: unset
    float heightOffset_ = 0.0f;
};
