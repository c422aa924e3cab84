#include "scene/SceneObjectState.h"

#include "scene/MdlFrameAnim.h"

void SceneObjectState::SetAnim(const MdlFrameAnim* animation)
{
    if (!animation) {
        anim.reset();
        return;
    }
    Anim a;
    a.name = animation->Name() ? animation->Name() : "";
    a.time = animation->playedTime;
    a.cycles = animation->duration > 0.0f ? animation->end / animation->duration : 0.0f;
    a.speed = animation->speed;
    anim = a;
}

void SceneObjectState::SetTexture(const char* name)
{
    if (name)
        txr = std::string(name);
    else
        txr.reset();
}
