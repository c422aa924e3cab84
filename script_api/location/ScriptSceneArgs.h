// The argument lookups of the script functions that act on parts of scene models in the current
// location: a model named by its scene-object id (a number) or its name (a string), a part named
// by the name of a member of the model's object group (or nil), and developer objects by their
// developer id or name.
//
// A wrong kind of argument raises the function's argument error, unless the lookup is quiet
// (ArgLookup::Quiet). Lookups that find nothing give null, and without a current location every
// lookup finds nothing.
#pragma once

#include <cstdint>

#include "script_api/ScriptObjectArgs.h"

struct lua_State;
class ScriptArgs;
class BASE_OBJECT;
class ObjectGroup;
class SceneObject;
class SOUND_POINT;

// A scene object by id or name.
SceneObject* GetSceneModelArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);
// The group of the scene object at objectIndex, or null.
ObjectGroup* GetModelGroupArg(const ScriptArgs& args, int objectIndex, ArgLookup lookup = ArgLookup::Raise);
// The developer object of classBits named by the part at partIndex (nil: the first one) among the
// group of the object at objectIndex.
BASE_OBJECT* GetModelDevObjArg(const ScriptArgs& args, int partIndex, int objectIndex, std::uint32_t classBits,
                               ArgLookup lookup = ArgLookup::Raise);
// A developer object by developer id or name.
BASE_OBJECT* GetDevObjectArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);
// The sound point shown by the scene object at index (a DEV_MODEL whose developer object is one).
SOUND_POINT* GetSoundPointArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);

// The part lookups with their fallback to argument 1 alone, as the model-part functions use them:
// argument 2 is the part of the model or developer object of argument 1. The group part is
// looked up quietly; the fallback raises the argument error for a wrong argument 1 (unless
// fallback is quiet).
// The developer object of classBits: the group part, else argument 1 as a developer object.
BASE_OBJECT* DevObjectPartOrSelf(const ScriptArgs& args, std::uint32_t classBits,
                                 ArgLookup fallback = ArgLookup::Raise);
// The scene object of classBits: the group member of the part's name, else argument 1.
SceneObject* ModelPartOrSelf(const ScriptArgs& args, std::uint32_t classBits);
// The sound point: the group part, else the one shown by argument 1.
SOUND_POINT* SoundPointPartOrSelf(const ScriptArgs& args);
