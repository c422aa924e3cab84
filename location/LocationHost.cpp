#include "location/LocationHost.h"

#include <algorithm>

#include "core/base/Exception.h"
#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/GameFlowPort.h"
#include "graphics/Background.h"
#include "location/Location.h"

namespace {

LocationHost& DefaultHost()
{
    static LocationHost host;
    return host;
}

} // namespace

LocationHost::LocationHost() = default;

LocationHost::~LocationHost()
{
    active_ = nullptr;
    loaded_.clear();
}

void LocationHost::Activate(Location* location)
{
    if (location == active_) return;
    if (active_) active_->Leave();
    active_ = location;
    if (!active_) return;
    keep_[active_] = kKeepCount;
    background.clearColor = active_->environment.bkgColor;
    active_->Enter();
}

Location* LocationHost::CreateNewLocation(const char* path, int a, int b)
{
    auto location = std::make_unique<Location>();
    Location* previous = active_;
    active_ = location.get(); // the location is the current one while it loads
    try {
        location->Load(path, a, b);
    } catch (...) {
        active_ = previous;
        throw;
    }
    active_ = previous;
    Location* result = location.get();
    loaded_.push_back(std::move(location));
    Activate(result);
    AgeLocations();
    RequestTimerReset();
    return result;
}

void LocationHost::AgeLocations()
{
    for (auto it = loaded_.begin(); it != loaded_.end();) {
        Location* location = it->get();
        if (location == active_ || location->persistent) {
            ++it;
            continue;
        }
        auto keep = keep_.try_emplace(location, kKeepCount).first;
        if (--keep->second > 0) {
            ++it;
            continue;
        }
        keep_.erase(keep);
        it = loaded_.erase(it);
    }
}

bool LocationHost::ReadsWhole(const ParconNode* root, const char* path, int forcedW, int forcedH, std::string* why)
{
    auto location = std::make_unique<Location>();
    Location* previous = active_;
    active_ = location.get();
    try {
        location->ReadAside(root, path, forcedW, forcedH);
    } catch (const Exception& e) {
        active_ = previous;
        if (!IsFileFault(e)) throw;
        if (why) *why = "Location file \"" + std::string(path ? path : "") + "\" refused: " + e.Message();
        return false;
    } catch (...) {
        active_ = previous;
        throw;
    }
    active_ = previous;
    return true;
}

Location* LocationHost::ReloadLocation(const char* path, int a, int b)
{
    Location* old = active_;
    Location* result = CreateNewLocation(path, a, b);
    if (old && old != result) {
        auto it = std::find_if(loaded_.begin(), loaded_.end(), [old](const auto& l) { return l.get() == old; });
        if (it != loaded_.end()) loaded_.erase(it);
        keep_.erase(old);
    }
    return result;
}

void LocationHost::FreeAll()
{
    Activate(nullptr);
    loaded_.clear();
    keep_.clear();
}

void LocationHost::Update()
{
    if (timerResetRequested_) {
        timerResetRequested_ = false;
        ResetFrameTimer();
    }
    if (active_) active_->Update();
}

LightManager* LocationHost::Lights()
{
    if (!lightsReady_ && renderDevice) {
        lights_.Init();
        lightsReady_ = true;
    }
    return lightsReady_ ? &lights_ : nullptr;
}

LocationHost& GetLocationHost()
{
    LocationHost* game = ports::GameFlow().Host();
    return game ? *game : DefaultHost();
}
