// `Object`: the script-visible base of every game object (type string "Object"): its names, the
// localised visible name and description, the definition file it was loaded from, persistence,
// the id scripts know it by, a removal hook, and the fifteen script methods every game object
// answers (through `go`, core/script/MethodRegistry.h).
//
// The game-object classes derive from it, read their own definition keys first and pass the
// others on to Object::ReadKeyword, and search their own method table before Object's.
//
// Failures: a missing definition file and a record without its value are the definition
// parser's fatal errors; keys no class takes are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/script/MethodRegistry.h"
#include "scene/ScriptEventHandler.h"
#include "scene/WorldObject.h"

class ParconCursor;

class Object : public WorldObject {
public:
    static constexpr std::size_t kMaxCodeName = 8;
    static constexpr std::size_t kMaxStem = 15;
    static constexpr std::size_t kMaxShortName = 15;
    static constexpr std::size_t kMaxName = 31;

    Object();
    ~Object() override;

    // WorldObject.
    void Free() override;
    void UpdateFrame() override { Update(); }
    void UpdateFrameVisible() override { Animate(); }
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;

    // Frees, marks loaded, takes the name from the file's stem ("unnamed" without a file) and,
    // unless nameOnly, reads the definition and looks up the dynamic visible name.
    virtual bool Load(const char* file, bool nameOnly);
    virtual const char* GetClassName() const { return "Object"; }
    // Parses the file (a missing one is fatal) and hands each record to ReadKeyword.
    virtual void ReadDefinition(const char* file);
    // One record (the cursor at its name); true when the key was taken.
    virtual bool ReadKeyword(ParconCursor& record);
    virtual void Animate() {}
    virtual void UpdateTransforms() {}
    virtual void DrawModel(int /*pass*/, std::uint32_t /*tint*/) {}
    virtual void RenderHUD() {}
    virtual void OnAnimated() {}
    // Calls the handler's function with the script id (see ScriptEventHandler::Call).
    virtual void CallScriptEvent(ScriptEventHandler& handler);
    // Calls the global function with the script id; false only for a null name.
    virtual bool CallScriptFunction(const char* name);
    // The method of that name (case-insensitive) in Object's table, or null.
    virtual ScriptMethod* FindScriptMethod(const char* name);

    // Each frees its field's old text and stores a copy (null leaves none); returns the text.
    const char* SetVisibleName(const char* text);
    const char* SetDescription(const char* key);
    const char* SetFilePath(const char* path);
    const char* VisibleName() const { return visibleName_ ? visibleName_->c_str() : nullptr; }
    const char* DescriptionKey() const { return descriptionKey_ ? descriptionKey_->c_str() : nullptr; }
    const char* FilePath() const { return filePath_ ? filePath_->c_str() : nullptr; }
    // The quiet string-table text of "descr." + the description key (or the name); null when none.
    const char* GetDescription() const;
    // Without a visible name: the quiet text of "obDyn." + the name becomes it, when there is one.
    void SetDynamicName();
    // Copies the names, texts, masks and flags of another object (script id -1, remove flag 0).
    void CopyPart(const Object& other);

    // Name setters that keep the length limits.
    void SetName(const char* text);
    const std::string& Name() const { return name_; }
    const std::string& ShortName() const { return shortName_; }
    const std::string& CodeName() const { return codeName_; }
    const std::string& FileStem() const { return fileStem_; }

    // Fills the method registry's table of Object (the registrar of ScriptClassId::Object).
    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    // Installs that registrar (the program does it once before the registry is filled).
    static void InstallScriptMethods();

    ScriptEventHandler removeHandler;
    std::int32_t scriptId = -1;
    std::uint32_t classMask = 0;
    std::uint32_t typeMask = 0;
    bool persistent = true;
    // (The remove flag every pass reads is WorldObject's: it lies in the line with the id.)
    bool updateFlag = true;
    bool renderFlag = true;
    bool hudFlag = true;

private:
    std::string codeName_;
    std::string fileStem_;
    std::string shortName_;
    std::string name_;
    std::optional<std::string> visibleName_;
    std::optional<std::string> descriptionKey_;
    std::optional<std::string> filePath_;
};

// The path as scripts see it: every lone backslash doubled, existing pairs and a trailing lone
// backslash kept (data\obj\a.txt gives data\\obj\\a.txt).
std::string EscapeScriptPath(const std::string& path);

// The first value of the first top-level list named key (exact compare) in a definition file (a
// missing file is the parser's fatal error). False, out unchanged, when no list has that name.
// With length below 1 the whole value is given, else at most length - 1 characters.
bool ReadTextFileValue(const char* file, const char* key, std::string& out, int length);
