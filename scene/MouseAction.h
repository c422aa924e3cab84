// `MOUSE_ACTION`: a clickable box. While the cursor is over its model in play the location calls
// OnOver every frame (its "over" script function), and OnClick on a left click.
//
// Definition file (Parcon, optional): (onClick f) (onOver f). Key in location files:
// (fileName "file").
#pragma once

#include <optional>
#include <string>

#include "scene/BaseObject.h"
#include "scene/ScriptEventHandler.h"

class Object;

class MOUSE_ACTION : public BASE_OBJECT {
public:
    MOUSE_ACTION() { typeBits = kMouseAction; }

    void Init(const char* modelFile, const char* definitionFile);
    // With rename the object is named "box_<stem>_<n>". A null file clears the name; a missing
    // file leaves the hooks as they are.
    void LoadDefinition(const char* file, bool rename);
    // Calls onOver with the owner model's id and the actor's id (nil without actor).
    void OnOver(Object* actor);
    // Calls onClick the same way; nothing without an actor.
    void OnClick(Object* actor);

    void CopyFrom(const BASE_OBJECT& other) override;
    void WriteProperties(Stream& file) override;
    bool ReadProperty(ParconCursor& record) override;
    const char* GetClassName() const override { return "MOUSE_ACTION"; }
    const char* NamePrefix() const override { return "mouse_action_"; }
    const char* PropertyCallback() const override { return "C_DevMouseActionProperties"; }

    const char* DefinitionFile() const { return definition_ ? definition_->c_str() : nullptr; }

    ScriptEventHandler onClick, onOver;

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<MOUSE_ACTION>(); }

private:
    void CallHook(ScriptEventHandler& hook, Object* actor);
    std::optional<std::string> definition_;
};
