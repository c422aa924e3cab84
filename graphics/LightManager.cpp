/*
 * Keeps the registered Direct3D lights, enables the nearest ones for a given sphere and also
 * computes light on the CPU. AddLight makes a record with a device index; SelectLights enables the
 * lights that reach the sphere, and LightAt blends those into one direction. CollectLocalLights
 * gathers the dynamic lights that ShadeColour then applies to a colour, so each pair runs in that
 * order. active_, dynamic_ and local_ hold plain pointers into records_, so a record has to leave
 * them before it is destroyed. The caller owns each D3DLIGHT7 and must keep it alive while it is
 * registered.
 */
#include "graphics/LightManager.h"

#include <algorithm>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"

namespace {

int DeviceLightLimit()
{
    // Capped at 64 while still unsigned: a value such as 0xffffffff would turn negative in the
    // cast and win the min below.
    const int device = renderDevice ? static_cast<int>(std::min<std::uint32_t>(renderDevice->maxActiveLights, 64)) : 0;
    return std::min(device, LightManager::kMaxActive);
}

float DiffuseSum(const D3DLIGHT7& l) { return l.dcvDiffuse.r + l.dcvDiffuse.g + l.dcvDiffuse.b; }

Vector3 ToVector(const D3DVECTOR& v) { return Vector3(v.x, v.y, v.z); }

std::uint32_t PackDiffuse(const D3DLIGHT7& l)
{
    return PackColor(l.dcvDiffuse.r, l.dcvDiffuse.g, l.dcvDiffuse.b, l.dcvDiffuse.a);
}

bool NearerFirst(const LightRecord* a, const LightRecord* b) { return a->distance < b->distance; }

} // namespace

// Gives a strength from 0 to 1, with t running from 1 at the light to 0 at its range. Factors 0,
// 1, 0 with range 100 and distance 25 give t = 0.75 and the result 0.75. At exactly the range a0
// is what remains; beyond it the result is 0.
float LightAttenuation(float a0, float a1, float a2, float range, float distance)
{
    if (!(range > 0.0f) || distance > range) return 0.0f;
    const float t = 1.0f - distance / range;
    const float v = a0 + a1 * t + a2 * t * t;
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

void MakePointLight(D3DLIGHT7* light, const Vector3& position, std::uint32_t colour, float range, float a0, float a1,
                    float a2, float ambientFactor)
{
    *light = D3DLIGHT7{};
    light->dltType = D3DLIGHT_POINT;
    light->dcvDiffuse.r = static_cast<float>((colour >> 16) & 0xffu) / 255.0f;
    light->dcvDiffuse.g = static_cast<float>((colour >> 8) & 0xffu) / 255.0f;
    light->dcvDiffuse.b = static_cast<float>(colour & 0xffu) / 255.0f;
    light->dcvDiffuse.a = static_cast<float>(colour >> 24) / 255.0f;
    light->dcvAmbient.r = light->dcvDiffuse.r * ambientFactor;
    light->dcvAmbient.g = light->dcvDiffuse.g * ambientFactor;
    light->dcvAmbient.b = light->dcvDiffuse.b * ambientFactor;
    light->dcvAmbient.a = light->dcvDiffuse.a * ambientFactor;
    light->dvPosition = D3DVECTOR{position.x, position.y, position.z};
    light->dvRange = range;
    // A range of 0 reaches nothing: keep the factors finite rather than dividing by it.
    const float k = range > 0.0f ? 2.3f / range : 0.0f;
    light->dvAttenuation0 = a0;
    // Direct3D divides by a polynomial in the distance itself, so the factors are scaled to units
    // here: a1 = 1 with range 230 becomes 0.01. AddLight multiplies by range / 2.3 to get the 1
    // back.
    light->dvAttenuation1 = a1 * k;
    light->dvAttenuation2 = a2 * k * k;
}

LightManager::LightManager() = default;
LightManager::~LightManager() = default;

void LightManager::Init()
{
    Clear();
    // Without a device DeviceLightLimit is 0, and so are all three limits until they are set
    // again.
    activeLimit_ = limitOn_ = limitOff_ = DeviceLightLimit();
    SetDefaultMaterial();
}

void LightManager::SetDefaultMaterial()
{
    RDevice* d = renderDevice;
    if (!d) return;
    d->SetRenderState(D3DRENDERSTATE_COLORVERTEX, 1);
    d->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    d->SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    D3DMATERIAL7 m{};
    m.dcvDiffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    m.dcvAmbient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    m.dcvSpecular = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    m.dcvEmissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    m.dvPower = 0.0f;
    d->SetMaterial(m);
    // With the global ambient at 0, ambient light comes only from the enabled lights, through the
    // white material ambient.
    d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0);
}

void LightManager::SetMaxLights(int n)
{
    // Changes only the limit in force; limitOn_ and limitOff_ stay, so the next ApplyLimit
    // replaces it. A count above 7 means kMaxActive, a negative one means none, and a present
    // device still caps the result.
    if (n > 7) n = kMaxActive;
    if (n < 0) n = 0;
    const int device = renderDevice ? DeviceLightLimit() : kMaxActive;
    activeLimit_ = std::min(device, n);
}

void LightManager::ApplyLimit() { SetMaxLights(dynamicOff_ ? limitOff_ : limitOn_); }

void LightManager::SetLightLimits(int onLimit, int offLimit)
{
    limitOn_ = onLimit;
    limitOff_ = offLimit;
    ApplyLimit();
}

void LightManager::SetDynamicLights(bool on)
{
    dynamicOff_ = !on;
    // CollectLocalLights returns early while dynamic lights are off, so old entries would stay in
    // use by ShadeColour if they were not dropped here.
    ClearLocalLights();
    ApplyLimit();
}

void LightManager::DisableActive()
{
    for (int i = 0; i < activeCount_; ++i) {
        if (renderDevice) renderDevice->LightEnable(static_cast<std::uint32_t>(active_[i]->index), false);
        active_[i] = nullptr;
    }
    activeCount_ = 0;
}

void LightManager::Clear()
{
    // Must come before records_ is cleared, since it reads the index of each active record.
    DisableActive();
    ClearLocalLights();
    dynamic_.clear();
    records_.clear();
}

LightRecord* LightManager::FindRecord(const D3DLIGHT7* light) const
{
    for (const auto& r : records_)
        if (r->light == light) return r.get();
    return nullptr;
}

const LightRecord* LightManager::Find(const D3DLIGHT7* light) const { return FindRecord(light); }

LightRecord* LightManager::AddLight(const D3DLIGHT7* light, std::uint32_t flags)
{
    if (!light || FindRecord(light)) return nullptr;
    // The lowest index no record uses: the records are sorted by index.
    std::int32_t index = 0;
    std::size_t place = 0;
    // Walks on while the indices have no gap: with 0, 1, 3 it stops at place 2 with index 2, which
    // fills the hole and keeps the order.
    while (place < records_.size() && records_[place]->index <= index) {
        index = records_[place]->index + 1;
        ++place;
    }
    auto record = std::make_unique<LightRecord>();
    LightRecord* r = record.get();
    r->light = light;
    r->index = index;
    r->flags = flags;
    r->distance = 1e30f;
    const float s = light->dvRange / 2.3f;
    r->attenuation[0] = light->dvAttenuation0;
    r->attenuation[1] = light->dvAttenuation1 * s;
    r->attenuation[2] = light->dvAttenuation2 * s * s;
    r->position = ToVector(light->dvPosition);
    r->colour = PackDiffuse(*light);
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(place), std::move(record));
    if (flags & kLightDynamic) dynamic_.push_back(r);
    if (renderDevice) renderDevice->SetLight(static_cast<std::uint32_t>(index), *light);
    return r;
}

void LightManager::RemoveLight(const D3DLIGHT7* light)
{
    LightRecord* r = FindRecord(light);
    if (!r) return;
    if (renderDevice) renderDevice->LightEnable(static_cast<std::uint32_t>(r->index), false);
    if (r->flags & kLightDynamic) {
        dynamic_.erase(std::remove(dynamic_.begin(), dynamic_.end(), r), dynamic_.end());
        const auto used = local_.begin() + localUsed_;
        // Counts within the used front part before erasing, while the iterator is still valid:
        // with a, b, c collected and 2 in use, removing b leaves a, c and 1 in use.
        localUsed_ -= static_cast<int>(std::count(local_.begin(), used, r));
        local_.erase(std::remove(local_.begin(), local_.end(), r), local_.end());
    }
    // The active list must not keep the record: LightAt reads it until the next selection.
    DisableActive();
    records_.erase(std::find_if(records_.begin(), records_.end(), [r](const auto& p) { return p.get() == r; }));
}

void LightManager::UpdateLight(const D3DLIGHT7* light)
{
    LightRecord* r = FindRecord(light);
    if (!r) return;
    r->position = ToVector(light->dvPosition);
    r->colour = PackDiffuse(*light);
    if (renderDevice) renderDevice->SetLight(static_cast<std::uint32_t>(r->index), *light);
}

void LightManager::EnableLight(const D3DLIGHT7* light, bool on)
{
    // Only the flag changes; a light already selected or collected stays in use until the next
    // SelectLights or CollectLocalLights.
    if (LightRecord* r = FindRecord(light)) {
        if (on)
            r->flags &= ~kLightDisabled;
        else
            r->flags |= kLightDisabled;
    }
}

// Also stores the distance that NearerFirst compares, so it has to run before the sort.
// Directional lights get 0 and count as nearest. A light at distance 120 with range 100 just
// reaches a sphere of radius 20.
bool LightManager::Reaches(LightRecord& r, const Vector3& position, float radius)
{
    r.distance = (r.flags & kLightDirectional) ? 0.0f : Vector3::Distance(position, r.position);
    return r.distance - r.light->dvRange - radius <= 0.0f;
}

int LightManager::SelectLights(const Vector3& position, float radius, int max)
{
    DisableActive();
    LightRecord* candidates[kMaxCandidates];
    int found = 0;
    for (const auto& p : records_) {
        LightRecord& r = *p;
        if (r.flags & kLightDisabled) continue;
        if ((r.flags & kLightDynamic) && dynamicOff_) continue;
        if (DiffuseSum(*r.light) < 0.0001f) continue;
        if (!Reaches(r, position, radius)) continue;
        candidates[found++] = &r;
        if (found == kMaxCandidates) break;
    }
    std::sort(candidates, candidates + found, NearerFirst);
    // The outer max turns a negative max from the caller into no lights.
    const int n = std::max(0, std::min({found, max, activeLimit_, kMaxActive}));
    for (int i = 0; i < n; ++i) {
        if (renderDevice) renderDevice->LightEnable(static_cast<std::uint32_t>(candidates[i]->index), true);
        active_[i] = candidates[i];
    }
    activeCount_ = n;
    return n;
}

Vector3 LightManager::LightAt(const Vector3& position, Vector3* out)
{
    Vector3 result;
    float total = 0.0f;
    for (int i = 0; i < activeCount_; ++i) {
        LightRecord& r = *active_[i];
        const D3DLIGHT7& l = *r.light;
        r.weight = DiffuseSum(l);
        if (l.dltType == D3DLIGHT_POINT) {
            Vector3 d = position - ToVector(l.dvPosition);
            // The light counts as at least 50 units above the point, so it always shines down.
            if (d.y > -50.0f) d.y = -50.0f;
            // Uses the changed d, so a light 30 units straight above the point is weighed as if it
            // were 50 away.
            r.weight *= LightAttenuation(r.attenuation[0], r.attenuation[1], r.attenuation[2], l.dvRange, d.Length());
            r.direction = d;
        } else {
            r.direction = ToVector(l.dvDirection);
        }
        r.direction.NormalizeSafe();
        if (i == 0) {
            result = r.direction;
            total = r.weight;
            continue;
        }
        // A running weighted blend: after weights 3 and 1 the second light pulls by 1 / 4, and a
        // third of weight 4 pulls by 4 / 8.
        total += r.weight;
        // Lights out of reach weigh 0: with nothing weighed yet there is nothing to blend toward.
        if (total > 0.0f) result = LerpDirection(result, r.direction, r.weight / total);
    }
    result.NormalizeSafe();
    if (out) *out = result;
    return result;
}

int LightManager::CollectLocalLights(const Vector3& position, float radius, int max)
{
    if (dynamicOff_) return 0;
    local_.clear();
    for (LightRecord* r : dynamic_) {
        if (r->flags & kLightDisabled) continue;
        if (!Reaches(*r, position, radius)) continue;
        local_.push_back(r);
        if (static_cast<int>(local_.size()) == kMaxCandidates) break;
    }
    std::sort(local_.begin(), local_.end(), NearerFirst);
    // Farther lights stay in local_, but only the nearest max count as used, and ShadeColour reads
    // no further.
    localUsed_ = std::max(0, std::min(static_cast<int>(local_.size()), max));
    return localUsed_;
}

void LightManager::ClearLocalLights()
{
    local_.clear();
    localUsed_ = 0;
}

std::uint32_t LightManager::ShadeColour(const Vector3& position, std::uint32_t colour) const
{
    for (int i = 0; i < localUsed_; ++i) {
        const LightRecord& r = *local_[static_cast<std::size_t>(i)];
        float k = LightAttenuation(r.attenuation[0], r.attenuation[1], r.attenuation[2], r.light->dvRange,
                                   Vector3::Distance(position, r.position));
        if (k == 0.0f) continue;
        k = std::clamp(k, 0.0f, 1.0f);
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t c = (colour >> shift) & 0xffu;
            const std::uint32_t l = (r.colour >> shift) & 0xffu;
            // Lifts a channel toward the light's value and never lowers it: 100 toward 200 at k =
            // 0.5 gives 150, while 220 stays 220. Testing c < l first keeps the unsigned l - c
            // from wrapping. Alpha goes through the same step, and each light works on the result
            // of the one before.
            const std::uint32_t v = c < l ? c + static_cast<std::uint32_t>(static_cast<float>(l - c) * k) : c;
            out |= v << shift;
        }
        colour = out;
    }
    return colour;
}

void LightManager::ResendLights()
{
    // Every light is sent again under the index it already has, so the records stay valid, but
    // none is enabled until the next SelectLights.
    DisableActive();
    if (!renderDevice) return;
    for (const auto& r : records_) renderDevice->SetLight(static_cast<std::uint32_t>(r->index), *r->light);
}
