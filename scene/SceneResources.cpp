/*
 * Forwards start-up and shutdown to the classes concerned, dropping extended-model definitions
 * before the meshes they hold.
 */
#include "scene/SceneResources.h"

#include "scene/ExtModelDef.h"
#include "scene/MdlMeshCache.h"
#include "scene/ModelLayer.h"
#include "scene/Object.h"

void InstallSceneScriptMethods() { Object::InstallScriptMethods(); }

void ReleaseSceneResources()
{
    ModelLayers().Clear();
    ExtModelDefCache::Clear();
    MdlMeshCache::Clear();
}
