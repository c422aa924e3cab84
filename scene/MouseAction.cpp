/*
 * Ties two script functions, named in a definition file, to a clickable box and calls them with
 * the ids of the box's model and of the actor. LoadDefinition fills the hooks; OnOver and OnClick
 * test their hook and share CallHook. Saving writes only the file name, and reading that property
 * back loads the hooks from the file again.
 */
#include "scene/MouseAction.h"
#include "scene/DefinitionFile.h"

#include <cstring>

#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"
#include "scene/DevModel.h"
#include "scene/Object.h"

void MOUSE_ACTION::Init(const char* modelFile, const char* definitionFile)
{
    AttachToLocation(modelFile);
    LoadDefinition(definitionFile, true);
}

void MOUSE_ACTION::LoadDefinition(const char* file, bool rename)
{
    // A file with the stem door gives the prefix "box_door_", which MakeUniqueName completes.
    if (rename && file) MakeUniqueName(("box_" + PathFileName(file, false) + "_").c_str(), 1);
    if (!file) {
        definition_.reset();
        return;
    }
    // Stored before the file is read, so the name is still saved with the object when the file is
    // missing.
    definition_ = std::string(file);
    ReadDefinitionLists(file, false, "Mouse-action definition", [this](const ParconNode& item) {
        if (!item.Name()) return;
        ParconCursor c(&item, 0);
        if (std::strcmp(item.Name(), "onClick") == 0)
            onClick.SetFunction(c.NextString());
        else if (std::strcmp(item.Name(), "onOver") == 0)
            onOver.SetFunction(c.NextString());
    });
}

void MOUSE_ACTION::CallHook(ScriptEventHandler& hook, Object* actor)
{
    // Without an owner model the script receives -1 as the first id.
    hook.Call(NumberArguments(ownerModel ? ownerModel->id : -1,
                              actor ? std::optional<double>(actor->scriptId) : std::nullopt));
}

void MOUSE_ACTION::OnOver(Object* actor)
{
    if (onOver.HasFunction()) CallHook(onOver, actor);
}

void MOUSE_ACTION::OnClick(Object* actor)
{
    if (onClick.HasFunction() && actor) CallHook(onClick, actor);
}

void MOUSE_ACTION::CopyFrom(const BASE_OBJECT& other)
{
    BASE_OBJECT::CopyFrom(other);
    const auto* source = dynamic_cast<const MOUSE_ACTION*>(&other);
    // The base part is copied in any case; the hooks and file name follow only when both the C++
    // type and the type bits say mouse action.
    if (!source || !other.HasType(kMouseAction)) return;
    definition_ = source->definition_;
    onClick.SetFunction(source->onClick.Function());
    onOver.SetFunction(source->onOver.Function());
}

void MOUSE_ACTION::WriteProperties(Stream& file)
{
    BASE_OBJECT::WriteProperties(file);
    if (definition_) file.WriteText(FormatText("  (fileName %s)\n", ParconQuote(*definition_).c_str()).c_str());
}

bool MOUSE_ACTION::ReadProperty(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (key && std::strcmp(key, "fileName") == 0) {
        // No renaming here, so loading the property leaves the object's current name alone.
        LoadDefinition(record.NextString(), false);
        return true;
    }
    return BASE_OBJECT::ReadProperty(record);
}
