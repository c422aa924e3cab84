#include "fx/FxRef.h"

#include "core/engine/GameFlowPort.h"
#include "core/text/Parcon.h"
#include "fx/FxCache.h"
#include "fx/FxList.h"

FxRef::FxRef(ParconCursor& cursor) { Read(cursor); }

FxRef::~FxRef() { Release(); }

FxRef::FxRef(const FxRef& other) { Assign(other); }

FxRef& FxRef::operator=(const FxRef& other)
{
    if (this != &other) Assign(other);
    return *this;
}

void FxRef::Read(ParconCursor& cursor)
{
    const char* name = cursor.NextString();
    const float height = cursor.NextFloat();
    Set(name ? std::string(name) : std::string(), height);
}

bool FxRef::Set(const std::string& fileName, float height)
{
    // The new reference is taken before the old one goes: setting the same file again must not
    // drop its entry (and reload the file) in between.
    if (fileName.empty() || !fxCache.Acquire(fileName)) return false;
    Release();
    fileName_ = fileName;
    heightOffset_ = height;
    return true;
}

void FxRef::Assign(const FxRef& other)
{
    if (other.fileName_.empty()) {
        Release();
        return;
    }
    // Set takes the other's file before letting this one's go, so assigning a reference to the
    // same file (or to itself) never drops the entry in between.
    const std::string name = other.fileName_;
    const float height = other.heightOffset_;
    Set(name, height);
}

std::unique_ptr<FxRef> FxRef::Clone() const { return std::make_unique<FxRef>(*this); }

void FxRef::Release()
{
    if (!fileName_.empty()) fxCache.Release(fileName_);
    fileName_.clear();
    heightOffset_ = 0.0f;
}

FxHandle FxRef::Spawn(Vector3 position, Vector3 direction) const
{
    if (fileName_.empty()) return FxHandle{};
    // Without an active location (before the first one is loaded, between two) there is no list
    // to own the effect: nothing is made rather than an effect nobody would ever delete.
    FxList* list = FxList::OfLocation(ports::GameFlow().ActiveLocation());
    if (!list) return FxHandle{};
    position.y += heightOffset_;
    std::unique_ptr<Fx> fx = fxCache.Spawn(fileName_);
    if (!fx) return FxHandle{};
    fx->Start(position, direction, list->GetLocation());
    fx->elapsed = 0.0f;
    return list->HandleOf(list->Add(std::move(fx)));
}
