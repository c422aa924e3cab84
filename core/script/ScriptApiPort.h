// The port of the script API: what the script host and the engine's start-up and shutdown need of
// the script functions built above the engine core (the functions of each group, the game's own
// functions, the image libraries the scripts fill).
//
// One abstract class with do-nothing defaults (nothing registered, nothing to clear), so the host
// runs and is tested alone. The program's entry installs the script API's object
// (SetScriptApiPort); not owned, null restores the default.
#pragma once

struct lua_State;

// The groups of script-API functions that StartScripting registers through the installed
// registrar, in this order; each tag is created right before its group.
enum class ScriptApiGroup : int {
    General,  // Vector ... SetVertexColor
    Sprite,   // sprite tag: CreateSprite ...
    Colour,   // colour tag: RGBA ...
    Font,     // font tag: CreateFont ..., BkgLoad ...
    Bitmap,   // bitmap tag: LoadBitmap ...
    Camera,   // camera tag: LoadCamera ...
    Particle, // particle tag: CreateParticle ...
    Snow,     // snow tag: CreateSnow ...
    Rain,     // rain tag: CreateRain ..., CHECK
    Sound,    // after Cutscene and Choice: PlayMusic ... Clear
};

class ScriptApiPort {
public:
    virtual ~ScriptApiPort() = default;
    // Registers the functions of one group into L. Called once per group, in the order above, while
    // StartScripting sets the state up; an exception thrown here ends start-up with it.
    virtual void Register(lua_State* /*L*/, ScriptApiGroup /*group*/) {}
    // RegisterGameScriptFunctions (once, from GameConfigure, after the method registry).
    virtual void RegisterGameFunctions() {}
    // Clears the face and balloon image libraries and the model-layer library (GameShutdown).
    virtual void ClearLibraries() {}
    // A GUI memo is being deleted: what the script functions kept alive for it (the font a script
    // gave it) is let go.
    virtual void MemoDeleted(const void* /*memo*/) {}
};

namespace ports {
ScriptApiPort& ScriptApi();
void SetScriptApiPort(ScriptApiPort* port);
} // namespace ports
