// The settings of a location: its light and fog applied to the device and the terrain, the
// active switches, the playable bounds, the editor switch, names and music, entering and
// leaving, and handing over an object the editor cursor holds.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/ScriptDraw.h"
#include "core/script/EngineBusy.h"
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

// Joins prefix and name into one lookup key, so "trnName." with "foo" asks for "trnName.foo". A
// null result becomes nullopt, which lets callers tell a missing text from a found one.
std::optional<std::string> LocalisedText(const char* format, const char* name)
{
    std::string key = format;
    key += name;
    const char* text = localStrings.Get(key.c_str(), true);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

// Stores the colour first, because the steps after it read the light record and bytes held by the
// environment. Works without a light manager or a device: each is skipped when null.
void Location::SetLightColor(std::uint32_t argb)
{
    environment.SetLightColour(argb);
    if (lightManager) lightManager->UpdateLight(&environment.lightRecord);
    // Ambient is 55 percent of each light byte, truncated, under full alpha: a byte of 255 gives
    // 140.
    ambientColour = 0xFF000000u | (static_cast<std::uint32_t>(environment.lightBytes[0] * 0.55) << 16) |
                    (static_cast<std::uint32_t>(environment.lightBytes[1] * 0.55) << 8) |
                    static_cast<std::uint32_t>(environment.lightBytes[2] * 0.55);
    if (renderDevice) renderDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, ambientColour);
    environment.SetWaterColor(environment.waterBytes[0], environment.waterBytes[1], environment.waterBytes[2]);
    NotifyTerrainLightChanged();
}

// Rebuilds the manager's light list from scratch, so calling it again does not pile up duplicates.
// The location's own light goes in before SetLightColor, which updates that same record. Without a
// manager nothing happens, not even the colour update or the objects' refresh.
void Location::RegisterLights()
{
    lightManager = GetLocationHost().Lights();
    if (!lightManager) return;
    lightManager->Clear();
    lightManager->AddLight(&environment.lightRecord, 1);
    SetLightColor(environment.lightColour);
    std::vector<BASE_OBJECT*> points;
    CollectDevObjects(BASE_OBJECT::kLightPoint, points);
    for (BASE_OBJECT* p : points) {
        auto* light = static_cast<LIGHT_POINT*>(p);
        // Light points with dynamicDisabled set stay out of the manager.
        if (!light->dynamicDisabled) lightManager->AddLight(&light->light, 0);
    }
    for (SceneObject* o : lists.sceneObjects) o->RefreshLight();
}

// Empties the manager before dropping the pointer, since it was given addresses of light records
// that belong to this location and its light points.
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
    for (SceneObject* o : lists.sceneObjects) o->OnTerrainLightChanged();
}

void Location::SetFog(int start, int end)
{
    // The view is marked changed only when the environment's SetFog returns true.
    if (!environment.SetFog(start, end, maxFogDistance)) return;
    viewChanged = true;
}

void Location::SetActive(bool on)
{
    locationUpdateEnabled = on;
    locationRenderEnabled = on;
    camera.userControl = on;
    viewChanged = true;
}

// Takes the playable rectangle from two marker points, which may be any two opposite corners: x
// values of 50 and -20 give -20 to 50. In the editor, or if either marker is missing or not a
// point, the bounds open to ten million each way.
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
    // Must be set before UpdateMapEdges, which reads it to choose between markers and open bounds.
    editorEnabled = on;
    editorState.cursorWalking = false;
    UpdateMapEdges();
    const EngineBusy guard;
    // Walks a copy, so a change to the list during SetEditorMode cannot break the loop; IsRemoved
    // then skips entries that have gone since the copy was made.
    for (SceneObject* o : std::vector<SceneObject*>(lists.sceneObjects))
        if (!IsRemoved(o)) o->SetEditorMode(on);
    for (SceneObject* o : std::vector<SceneObject*>(lists.devModels))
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

// Falls back to the file name when no name is set; null if there is neither.
const char* Location::GetName() const
{
    if (name) return name->c_str();
    return fileName ? fileName->c_str() : nullptr;
}

void Location::SetMusicName(const char* text)
{
    musicName.reset();
    // An empty string counts as no music, just like null.
    if (text && *text) musicName = text;
}

// Stops whatever is playing even when the new name is empty, which leaves silence.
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
    farDistance = environment.viewDistance;
    viewChanged = true;
    objects->RebuildSubLists();
    objects->EnterLocation();
    SetActive(background.viewValid);
    if (musicName) SndPlayMusic(musicName->c_str(), 10000000, 1);
    RegisterLights();
    // The flag is raised directly for one visibility pass, not through EnableEditor, so bounds and
    // objects' editor modes stay as they are. The old value returns before the object lists are
    // rebuilt.
    const bool editor = editorEnabled;
    editorEnabled = true;
    viewChanged = true;
    UpdateVisibility();
    // Marks the view changed again, as the pass above ran with the editor flag forced on.
    viewChanged = true;
    editorEnabled = editor;
    RebuildObjectLists();
    const char* shown = GetName();
    // Looks the text up afresh from GetName, so a location without a name can still show a title
    // keyed by its file name.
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

// Moves the object between locations only if it is a scene object of the extended model class;
// anything else stays in the other cursor. The family bit is tested before the cast, which relies
// on it.
void Location::TakeHeldObject(Location* other)
{
    if (!other || other == this || !other->editorState.cursor.cursorObject) return;
    WorldObject* o = other->editorState.cursor.cursorObject;
    if (o->familyBits & WorldObject::kFamilyScene) {
        auto* scene = static_cast<SceneObject*>(o);
        if (!scene->HasClass(SceneObject::kClassExtendedModel)) return;
        // The other cursor lets go before the detach, so that it never points at an object its
        // location no longer has.
        other->editorState.cursor.cursorObject = nullptr;
        other->DetachSceneObject(scene, false);
        other->viewChanged = true;
        AddSceneObject(scene);
        editorState.cursor.cursorObject = scene;
    }
    // Game objects move with the game's registries (the game flow hands them over).
}
