// The actor's GUI side: its windows follow it out of and into locations, and a character with
// something to say carries a talk marker over its head.
#include "actors/Actor.h"

#include "graphics/ImageLibrary.h"
#include "models/Cal3DModel.h"

void Actor::OnLocationLeave()
{
    MovingObject::OnLocationLeave();
    DetachWindows();
}

void Actor::OnLocationEnter()
{
    MovingObject::OnLocationEnter();
    AttachWindows();
}

const char* Actor::TalkMarkerImage() const
{
    if (!hasTalkTopics) return nullptr;
    return hasQuestTopic ? "quest" : "dialog";
}

void Actor::DrawModel(int pass, std::uint32_t tint)
{
    MovingObject::DrawModel(pass, tint);
    const char* image = TalkMarkerImage();
    if (pass <= 0 || !image) return;
    // The marker stands above the head: the position raised by the size of the actor's box.
    Vector3 boxMin, boxMax;
    GetBoundingBox(boxMin, boxMax);
    Vector3 at = Position();
    at.y += (boxMax - boxMin).Length();
    balloonImages.Draw(image, at, 10.0f, 10.0f);
}
