// The surroundings of a location: its light and ambient level, water and smoke colours, fog,
// the active switches, the playable bounds, the editor switch, names and music, entering and
// leaving, and handing over an object the editor cursor holds.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/text/Local.h"
#include "graphics/Background.h"
#include "graphics/LightManager.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/ScriptCallbacks.h"
#include "scene/BaseObject.h"
#include "scene/LightPoint.h"
#include "scene/SceneObject.h"
#include "sound/Snd.h"

namespace {

std::optional<std::string> LocalisedText(const char* format, const char* name)
{
    std::string key = format;
    key += name;
    const char* text = localStrings.Get(key.c_str(), true);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

void Location::SetLightColor(std::uint32_t argb)
{
    lightColour = argb;
    lightBytes[0] = static_cast<std::uint8_t>(argb >> 16);
    lightBytes[1] = static_cast<std::uint8_t>(argb >> 8);
    lightBytes[2] = static_cast<std::uint8_t>(argb);
    lightR = lightBytes[0] / 255.0f;
    lightG = lightBytes[1] / 255.0f;
    lightB = lightBytes[2] / 255.0f;
    lightRecord = D3DLIGHT7{};
    lightRecord.dltType = D3DLIGHT_DIRECTIONAL;
    lightRecord.dcvDiffuse = {lightR, lightG, lightB, 1.0f};
    lightRecord.dvDirection = {lightDirection.x, lightDirection.y, lightDirection.z};
    lightRecord.dvRange = std::sqrt(FLT_MAX);
    lightRecord.dvAttenuation0 = 1.0f;
    if (lightManager) lightManager->UpdateLight(&lightRecord);
    ambientColour = 0xFF000000u | (static_cast<std::uint32_t>(lightBytes[0] * 0.55) << 16) |
                    (static_cast<std::uint32_t>(lightBytes[1] * 0.55) << 8) |
                    static_cast<std::uint32_t>(lightBytes[2] * 0.55);
    if (renderDevice) renderDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, ambientColour);
    SetWaterColor(waterBytes[0], waterBytes[1], waterBytes[2]);
    NotifyTerrainLightChanged();
}

void Location::RegisterLights()
{
    lightManager = GetLocationHost().Lights();
    if (!lightManager) return;
    lightManager->Clear();
    lightManager->AddLight(&lightRecord, 1);
    SetLightColor(lightColour);
    std::vector<BASE_OBJECT*> points;
    CollectDevObjects(BASE_OBJECT::kLightPoint, points);
    for (BASE_OBJECT* p : points) {
        auto* light = static_cast<LIGHT_POINT*>(p);
        if (!light->dynamicDisabled) lightManager->AddLight(&light->light, 0);
    }
    for (SceneObject* o : sceneObjects) o->RefreshLight();
}

void Location::ReleaseLightManager()
{
    if (!lightManager) return;
    lightManager->Clear();
    lightManager = nullptr;
}

void Location::RestoreLights()
{
    RegisterLights();
    viewChanged = true;
    UpdateVisibility();
}

void Location::NotifyTerrainLightChanged()
{
    for (SceneObject* o : sceneObjects) o->OnTerrainLightChanged();
}

void Location::SetWaterColor(int r, int g, int b)
{
    waterBytes[0] = static_cast<std::uint8_t>(r);
    waterBytes[1] = static_cast<std::uint8_t>(g);
    waterBytes[2] = static_cast<std::uint8_t>(b);
    const std::uint32_t tr = waterBytes[0] * lightBytes[0] / 255u;
    const std::uint32_t tg = waterBytes[1] * lightBytes[1] / 255u;
    const std::uint32_t tb = waterBytes[2] * lightBytes[2] / 255u;
    deepWaterColour = 0xDD000000u | (tr << 16) | (tg << 8) | tb;
    shallowWaterColour = 0x60000000u | (deepWaterColour & 0x00FFFFFFu);
    std::uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float d = static_cast<float>((deepWaterColour >> shift) & 0xFFu);
        const float l = static_cast<float>((lightColour >> shift) & 0xFFu);
        float m = d;
        if (l > d) m = std::trunc(d + (l - d) * 0.5f);
        const auto v = static_cast<std::uint32_t>(std::trunc(m + (255.0f - m) * 0.5f));
        out |= (v & 0xFFu) << shift;
    }
    waterTextureColour = out;
}

void Location::SetSmokeColor(int r, int g, int b)
{
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    smokeR = r / 255.0f;
    smokeG = g / 255.0f;
    smokeB = b / 255.0f;
    smokeColour = PackColor(smokeR, smokeG, smokeB, 1.0f);
}

void Location::SmokeBytes(int out[3]) const
{
    const float channels[3] = {smokeR, smokeG, smokeB};
    for (int i = 0; i < 3; ++i) {
        // Nearest integer with an exact half going down.
        const float v = channels[i] * 255.0f;
        int n = static_cast<int>(std::ceil(v - 0.5f));
        out[i] = std::clamp(n, 0, 255);
    }
}

void Location::SetFog(int start, int end)
{
    // An end of 0 gives no distance to scale by (the start factor would not be a number): the fog
    // stays as it was.
    if (end == 0) return;
    const long long e = std::min<long long>(std::llabs(static_cast<long long>(end)), maxFogDistance);
    const long long s = std::min<long long>(std::llabs(static_cast<long long>(start)), e);
    fogEnd = static_cast<std::int32_t>(e);
    fogStart = static_cast<std::int32_t>(s);
    viewDistance = static_cast<float>(e);
    fogEndFactor = 1.0f;
    fogStartFactor = e > 0 ? static_cast<float>(s) / static_cast<float>(e) : 0.0f;
    if (start < 0) {
        fogStartFactor = -fogStartFactor;
        fogStart = -fogStart;
    }
    if (end < 0) {
        fogEndFactor = -fogEndFactor;
        fogEnd = -fogEnd;
    }
    viewChanged = true;
}

void Location::SetActive(bool on)
{
    locationUpdateEnabled = on;
    locationRenderEnabled = on;
    camera.userControl = on;
    viewChanged = true;
}

void Location::UpdateMapEdges()
{
    if (!editorEnabled) {
        BASE_OBJECT* e0 = FindDevObjectByName("_edge_0");
        BASE_OBJECT* e1 = FindDevObjectByName("_edge_1");
        if (e0 && e1 && e0->HasType(BASE_OBJECT::kPoint) && e1->HasType(BASE_OBJECT::kPoint)) {
            const Vector3 p0 = e0->GetPosition(), p1 = e1->GetPosition();
            mapMinX = std::min(p0.x, p1.x);
            mapMinZ = std::min(p0.z, p1.z);
            mapMaxX = std::max(p0.x, p1.x);
            mapMaxZ = std::max(p0.z, p1.z);
            return;
        }
    }
    mapMinX = mapMinZ = -10000000.0f;
    mapMaxX = mapMaxZ = 10000000.0f;
}

void Location::EnableEditor(bool on)
{
    editorEnabled = on;
    cursorWalking = false;
    UpdateMapEdges();
    PassGuard guard(*this);
    for (SceneObject* o : std::vector<SceneObject*>(sceneObjects))
        if (!IsRemoved(o)) o->SetEditorMode(on);
    for (SceneObject* o : std::vector<SceneObject*>(devModels))
        if (!IsRemoved(o)) o->SetEditorMode(on);
}

void Location::SetName(const char* text)
{
    name.reset();
    localisedName.reset();
    if (!text) return;
    name = text;
    localisedName = LocalisedText("trnName.", text);
}

void Location::SetBiomeName(const char* text)
{
    biomeName.reset();
    localisedBiomeName.reset();
    if (!text) return;
    biomeName = text;
    localisedBiomeName = LocalisedText("bioName.", text);
}

const char* Location::GetName() const
{
    if (name) return name->c_str();
    return fileName ? fileName->c_str() : nullptr;
}

void Location::SetMusicName(const char* text)
{
    musicName.reset();
    if (text && *text) musicName = text;
}

void Location::SetMusic(const char* text)
{
    SetMusicName(text);
    if (SndIsMusicPlaying()) SndStopMusic();
    if (musicName) SndPlayMusic(musicName->c_str(), 10000000, 1);
}

void Location::Enter()
{
    camera.Publish(true);
    soundSystem.AttachScene(&soundScene, camera.GetListenerPos(), camera.lastDirection);
    farDistance = viewDistance;
    viewChanged = true;
    objects->RebuildSubLists();
    objects->EnterLocation();
    SetActive(background.viewValid);
    if (musicName) SndPlayMusic(musicName->c_str(), 10000000, 1);
    RegisterLights();
    const bool editor = editorEnabled;
    editorEnabled = true;
    viewChanged = true;
    UpdateVisibility();
    viewChanged = true;
    editorEnabled = editor;
    RebuildObjectLists();
    const char* shown = GetName();
    std::optional<std::string> text = shown ? LocalisedText("trnName.", shown) : std::nullopt;
    CallHudText(text ? text->c_str() : nullptr, -1.0, 0xFFFFBB55u, false, nullptr);
}

void Location::Leave()
{
    soundSystem.DetachScene(&soundScene);
    farDistance = static_cast<float>(maxFogDistance);
    objects->LeaveLocation();
    if (musicName) SndFadeOutMusic(-300);
    ReleaseLightManager();
}

void Location::TakeHeldObject(Location* other)
{
    if (!other || other == this || !other->editorCursorObject) return;
    WorldObject* o = other->editorCursorObject;
    if (o->familyBits & WorldObject::kFamilyScene) {
        auto* scene = static_cast<SceneObject*>(o);
        if (!scene->HasClass(SceneObject::kClassExtendedModel)) return;
        other->editorCursorObject = nullptr;
        other->DetachSceneObject(scene, false);
        other->viewChanged = true;
        AddSceneObject(scene);
        editorCursorObject = scene;
    }
    // Game objects move with the game's registries (the game flow hands them over).
}
