// The subsystem's shared resources as the program sees them: what it installs at start and what
// it releases at shutdown.
#pragma once

// Installs the script-method registrar of Object (before the method registry is filled).
void InstallSceneScriptMethods();
// Empties the model-layer library, the extended-model definitions and the mesh cache, in that
// order (definitions hold meshes). Called at game shutdown, while the texture registry the
// meshes and layers hold textures in is still there.
void ReleaseSceneResources();
