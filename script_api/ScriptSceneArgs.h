// The argument lookups of the script functions that act on parts of scene models in the current
// location: a model named by its scene-object id (a number) or its name (a string), a part named
// by the name of a member of the model's object group (or nil), and developer objects by their
// developer id or name.
//
// With a function name a wrong kind of argument raises that function's argument error; with null
// the lookup is quiet. Lookups that find nothing give null, and without a current location every
// lookup finds nothing.
#pragma once

#include <cstdint>

struct lua_State;
class BASE_OBJECT;
class ObjectGroup;
class SceneObject;
class SOUND_POINT;

// The argument is a number / a string (not a number that Lua would convert).
bool IsNumberArg(lua_State* L, int index);
bool IsStringArg(lua_State* L, int index);
// Pushes 1 for true, nil for false; one result.
int PushFlagResult(lua_State* L, bool flag);

// A scene object by id or name.
SceneObject* GetSceneModelArg(lua_State* L, int index, const char* fn);
// The group of the scene object at objectIndex, or null.
ObjectGroup* GetModelGroupArg(lua_State* L, int objectIndex, const char* fn);
// The developer object of classBits named by the part at partIndex (nil: the first one) among the
// group of the object at objectIndex.
BASE_OBJECT* GetModelDevObjArg(lua_State* L, int partIndex, int objectIndex, std::uint32_t classBits, const char* fn);
// A developer object by developer id or name.
BASE_OBJECT* GetDevObjectArg(lua_State* L, int index, const char* fn);
// The sound point shown by the scene object at index (a DEV_MODEL whose developer object is one).
SOUND_POINT* GetSoundPointArg(lua_State* L, int index, const char* fn);

// The part lookups with their fallback to argument 1 alone, as the model-part functions use them:
// argument 2 is the part of the model or developer object of argument 1. The group part is
// looked up quietly; the fallback raises fn's argument error for a wrong argument 1 (unless quiet).
// The developer object of classBits: the group part, else argument 1 as a developer object.
BASE_OBJECT* DevObjectPartOrSelf(lua_State* L, std::uint32_t classBits, const char* fn, bool quietFallback = false);
// The scene object of classBits: the group member of the part's name, else argument 1.
SceneObject* ModelPartOrSelf(lua_State* L, std::uint32_t classBits, const char* fn);
// The sound point: the group part, else the one shown by argument 1.
SOUND_POINT* SoundPointPartOrSelf(lua_State* L, const char* fn);
