/*
 * Implements the common base for named objects: loading from a definition file, copying, localised
 * texts and the methods scripts can call on it. Load derives a name from the file name, lets
 * ReadKeyword override it and the other fields list by list, then looks for a localised visible
 * name. The script methods are free functions that receive the object and work through its public
 * members. RegisterScriptMethods fills a table shared by the whole class, which FindScriptMethod
 * searches.
 */
#include "scene/Object.h"
#include "scene/DefinitionFile.h"

#include <cstring>

#include "core/engine/ScriptDraw.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"

namespace {

ScriptClassMethods* objectMethods = nullptr;

// Null gives an empty string. The limit counts bytes, not characters.
std::string Cut(const char* text, std::size_t limit)
{
    std::string s = text ? text : "";
    if (s.size() > limit) s.resize(limit);
    return s;
}

// Keeps null apart from an empty string: null becomes no value, while "" becomes a value that is
// present but empty.
std::optional<std::string> Copy(const char* text)
{
    if (!text) return std::nullopt;
    return std::string(text);
}

// The definition file's stem: the text after its last backslash up to the last "." after it.
std::string FileStemOf(const char* path)
{
    std::string last = path;
    // The directory is removed first so that a dot in a folder name cannot be taken for the
    // extension. Only the last dot counts: data\guard.v2.txt gives guard.v2. A forward slash does
    // not separate here.
    const std::size_t slash = last.rfind('\\');
    if (slash != std::string::npos) last = last.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot != std::string::npos) last.resize(dot);
    return last;
}

// Dereferences without a test, so every script method below needs a valid object.
Object& Self(Object* object) { return *object; }

// ---------------------------------------------------------------- script methods

int PrintName(Object* o, ScriptValueList&, ScriptValueList&)
{
    ScriptConsolePrint(Self(o).Name().c_str());
    return 1;
}

int Rename(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).SetName(ScriptMethodRegistry::GetString(params, 0));
    return 1;
}

int GetName(Object* o, ScriptValueList&, ScriptValueList& results)
{
    ScriptMethodRegistry::SetString(results, 0, Self(o).Name().c_str());
    return 1;
}

int NameVis(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    // Works as setter and getter: only a string argument changes the text, and the current text is
    // returned afterwards. With no visible name no result is set.
    if (ScriptMethodRegistry::GetType(params, 0) == kScriptString)
        Self(o).SetVisibleName(ScriptMethodRegistry::GetString(params, 0));
    if (const char* text = Self(o).VisibleName()) ScriptMethodRegistry::SetString(results, 0, text);
    return 1;
}

int Remove(Object* o, ScriptValueList&, ScriptValueList&)
{
    // Only marks the object; nothing is destroyed inside the script call, so the object stays
    // valid until the method returns.
    Self(o).remove = true;
    return 1;
}

int UpdateOnce(Object* o, ScriptValueList&, ScriptValueList&)
{
    Self(o).Update();
    return 1;
}

int RenderOnce(Object* o, ScriptValueList&, ScriptValueList&)
{
    Self(o).DrawModel(0, 0);
    return 1;
}

int RenderHudOnce(Object* o, ScriptValueList&, ScriptValueList&)
{
    Self(o).RenderHUD();
    return 1;
}

// setUpdate, setRender and setRenderHUD: the flag := the integer is not 0.
template <bool Object::*Flag>
int SetFlag(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Self(o).*Flag = ScriptMethodRegistry::GetInt(params, 0) != 0;
    return 1;
}

int Persistent(Object* o, ScriptValueList& params, ScriptValueList& results)
{
    // Only an integer changes the flag; the result is the value after any change, as 0 or 1.
    if (ScriptMethodRegistry::GetType(params, 0) == kScriptInt)
        Self(o).persistent = ScriptMethodRegistry::GetInt(params, 0) != 0;
    ScriptMethodRegistry::SetInt(results, 0, Self(o).persistent ? 1 : 0);
    return 1;
}

int EvOnRemove(Object* o, ScriptValueList& params, ScriptValueList&)
{
    Object& self = Self(o);
    // Anything but a string passes null to SetFunction instead of a function name.
    const bool given = ScriptMethodRegistry::GetType(params, 0) == kScriptString;
    self.removeHandler.SetFunction(given ? ScriptMethodRegistry::GetString(params, 0) : nullptr);
    self.removeHandler.oneShot = false;
    return 1;
}

int Type(Object* o, ScriptValueList&, ScriptValueList& results)
{
    ScriptMethodRegistry::SetString(results, 0, Self(o).GetClassName());
    return 1;
}

int File(Object* o, ScriptValueList&, ScriptValueList& results)
{
    const char* path = Self(o).FilePath();
    // The escaped string is a temporary that lives until the end of this statement, long enough
    // for SetString to read it. An object without a path returns an empty string.
    ScriptMethodRegistry::SetString(results, 0, path ? EscapeScriptPath(path).c_str() : "");
    return 1;
}

void AddOptional(ScriptMethodRegistry& r, std::uint16_t type)
{
    r.AddParam(type, nullptr);
    // Adds the none type beside the parameter just declared, which lets a script leave the
    // argument out.
    r.AddParamAlternative(kScriptNone, nullptr);
}

} // namespace

// ---------------------------------------------------------------- Object

Object::Object() { familyBits |= kFamilyObject; }

// The derived parts are already gone when this runs, so a class that overrides Free has to release
// its own data in its own destructor.
Object::~Object() { Object::Free(); }

void Object::Free()
{
    // Makes a repeated call harmless: Load frees before it fills, and the destructor frees again.
    // Names, stem and flags are not reset here.
    if (!loaded_) return;
    visibleName_.reset();
    descriptionKey_.reset();
    filePath_.reset();
    MapMarker::ReleaseTexture();
    loaded_ = false;
}

std::unique_ptr<WorldObject> Object::Clone() const
{
    // Creates a plain Object, so a derived class must override Clone to keep its own type and
    // fields.
    auto copy = std::make_unique<Object>();
    copy->CopyFrom(*this);
    return copy;
}

void Object::CopyFrom(const WorldObject& other)
{
    WorldObject::CopyFrom(other);
    if (const auto* o = dynamic_cast<const Object*>(&other)) CopyPart(*o);
}

void Object::CopyPart(const Object& other)
{
    // The script id belongs to one object and is not taken over; the copy starts with -1. The
    // removal mark is cleared below for the same reason, or a copy of an object about to go would
    // go too.
    scriptId = -1;
    codeName_ = other.codeName_;
    fileStem_ = other.fileStem_;
    shortName_ = other.shortName_;
    name_ = other.name_;
    visibleName_ = other.visibleName_;
    descriptionKey_ = other.descriptionKey_;
    filePath_ = other.filePath_;
    classMask = other.classMask;
    typeMask = other.typeMask;
    persistent = other.persistent;
    updateFlag = other.updateFlag;
    renderFlag = other.renderFlag;
    hudFlag = other.hudFlag;
    remove = false;
}

bool Object::Load(const char* file, bool nameOnly)
{
    // Has to come before MarkLoaded, because Free clears the loaded flag that this method returns.
    Free();
    MarkLoaded();
    if (file) {
        SetFilePath(file);
        fileStem_ = Cut(FileStemOf(file).c_str(), kMaxStem);
        // Set before the definition is read, so the stem stays as the name when the file has no
        // name entry.
        name_ = fileStem_;
    } else {
        name_ = "unnamed";
    }
    if (!nameOnly) {
        if (file) ReadDefinition(file);
        // Runs after the definition because the lookup uses the final name and gives way to a
        // visible name set by the file.
        SetDynamicName();
    }
    return loaded_;
}

void Object::ReadDefinition(const char* file)
{
    ReadDefinitionLists(file, true, "Definition", [this](const ParconNode& list) {
        ParconCursor record(&list, 0);
        ReadKeyword(record);
    });
}

// Returns true only when the key was one of those below, which tells a caller whether the record
// was used. The comparison is case-sensitive.
bool Object::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (std::strcmp(key, "name") == 0) {
        SetName(record.NextString());
        // Cut from the stored name, not from the file's text, so it has already passed the longer
        // name's limit.
        shortName_ = Cut(name_.c_str(), kMaxShortName);
    } else if (std::strcmp(key, "codeName") == 0) {
        codeName_ = Cut(record.NextString(), kMaxCodeName);
    } else if (std::strcmp(key, "persistent") == 0) {
        persistent = record.NextInt() != 0;
    } else if (std::strcmp(key, "nameVis") == 0) {
        const char* stringKey = record.NextString();
        // The file gives a key into the localised strings, whereas the script method nameVis takes
        // the text itself. An entry without a value clears the visible name.
        SetVisibleName(stringKey ? localStrings.Get(stringKey, false) : nullptr);
    } else if (std::strcmp(key, "descr") == 0) {
        SetDescription(record.NextString());
    } else if (std::strcmp(key, "mapTexture") == 0) {
        SetTexture(record.NextString());
    } else if (std::strcmp(key, "mapColor") == 0) {
        // Read in separate declarations to keep the file's order of red, green, blue and alpha.
        const float r = record.NextFloat(), g = record.NextFloat(), b = record.NextFloat(), a = record.NextFloat();
        colour = PackColor(r, g, b, a);
    } else {
        return false;
    }
    return true;
}

void Object::CallScriptEvent(ScriptEventHandler& handler) { handler.Call(NumberArgument(scriptId)); }

bool Object::CallScriptFunction(const char* name)
{
    if (!name) return false;
    CallScriptFunctionNamed(name, NumberArgument(scriptId));
    // True means only that a name was given; it does not report whether the script function exists
    // or succeeded.
    return true;
}

ScriptMethod* Object::FindScriptMethod(const char* name)
{
    // The table is null until RegisterScriptMethods has run, and until then no method is found.
    return objectMethods ? ScriptMethodRegistry::FindMethod(objectMethods, name) : nullptr;
}

const char* Object::SetVisibleName(const char* text)
{
    visibleName_ = Copy(text);
    return VisibleName();
}

const char* Object::SetDescription(const char* key)
{
    descriptionKey_ = Copy(key);
    return DescriptionKey();
}

const char* Object::SetFilePath(const char* path)
{
    filePath_ = Copy(path);
    return FilePath();
}

const char* Object::GetDescription() const
{
    // With the description key guard the lookup is for "descr.guard"; without a key the object's
    // name takes its place.
    const std::string key = "descr." + (descriptionKey_ ? *descriptionKey_ : name_);
    return localStrings.Get(key.c_str(), true);
}

void Object::SetDynamicName()
{
    // A visible name already set wins. Otherwise an object named guard looks up "obDyn.guard" and,
    // if there is no such text, stays without one.
    if (visibleName_) return;
    const std::string key = "obDyn." + name_;
    if (const char* text = localStrings.Get(key.c_str(), true)) SetVisibleName(text);
}

void Object::SetName(const char* text) { name_ = Cut(text, kMaxName); }

void Object::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    // The parameter and result calls name no method: they belong to the AddMethod before them, so
    // the order of these lines matters. Sorting comes last, once every method is in the table.
    objectMethods = r.BeginClass();
    objectMethods->className = "Object";
    r.AddMethod("PrintName", PrintName);
    r.AddMethod("rename", Rename);
    r.AddParam(kScriptString, nullptr);
    r.AddMethod("name", GetName);
    r.AddResult(kScriptString);
    r.AddMethod("nameVis", NameVis);
    AddOptional(r, kScriptString);
    r.AddResult(kScriptString);
    r.AddMethod("remove", Remove);
    r.AddMethod("update", UpdateOnce);
    r.AddMethod("setUpdate", SetFlag<&Object::updateFlag>);
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(1));
    r.AddMethod("render", RenderOnce);
    r.AddMethod("setRender", SetFlag<&Object::renderFlag>);
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(1));
    r.AddMethod("renderHUD", RenderHudOnce);
    r.AddMethod("setRenderHUD", SetFlag<&Object::hudFlag>);
    r.AddParam(kScriptInt, ScriptMethodRegistry::NewIntValue(1));
    r.AddMethod("persistent", Persistent);
    AddOptional(r, kScriptInt);
    r.AddResult(kScriptInt);
    r.AddMethod("evOnRemove", EvOnRemove);
    AddOptional(r, kScriptString);
    r.AddMethod("type", Type);
    r.AddResult(kScriptString);
    r.AddMethod("file", File);
    r.AddResult(kScriptString);
    ScriptMethodRegistry::SortClass(objectMethods);
}

void Object::InstallScriptMethods()
{
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Object, RegisterScriptMethods);
}

// ---------------------------------------------------------------- helpers

std::string EscapeScriptPath(const std::string& path)
{
    // Doubles single backslashes for use in script text and leaves pairs as they are: a\b becomes
    // a\\b, and a\\b is unchanged. In a run of three, the first two count as a pair and the third
    // is doubled, giving four. A lone backslash at the very end stays single.
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        out.push_back(c);
        if (c != '\\') continue;
        if (i + 1 < path.size() && path[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (i + 1 < path.size()) {
            out.push_back('\\');
        }
    }
    return out;
}

bool ReadTextFileValue(const char* file, const char* key, std::string& out, int length)
{
    // The first list with a matching name wins; the callback still runs for later lists, and this
    // flag makes it ignore them. When nothing matches, or the key is null, out keeps its old
    // content. The length includes room for a terminator, so 16 keeps at most 15 bytes, and a
    // length below 1 means no limit.
    bool found = false;
    ReadDefinitionLists(file, true, "Text file", [&](const ParconNode& list) {
        if (found || !key || !list.Name() || std::strcmp(list.Name(), key) != 0) return;
        ParconCursor c(&list, 0);
        const char* value = c.NextString();
        out = value ? value : "";
        // Text cannot overflow here; the limit is kept for callers that show the value in a field
        // of that size.
        if (length >= 1 && out.size() > static_cast<std::size_t>(length - 1))
            out.resize(static_cast<std::size_t>(length - 1));
        found = true;
    });
    return found;
}
