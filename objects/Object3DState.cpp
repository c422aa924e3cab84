// The key lines of the dynamic records: the plain record's file and the Object3D record with its
// parts (flight, attached effects, layers, alpha fades).
#include "objects/Object3DLayers.h"

#include <cmath>
#include <string_view>

#include "core/text/Parcon.h"
#include "objects/Object3DDefinition.h"
#include "objects/StateLines.h"

namespace {

using statefile::AppendKey;
using statefile::Float;
using statefile::Floats;

// Turns a null from the cursor into an empty text, since building a std::string from a null
// pointer is undefined.
std::string NextText(ParconCursor& key)
{
    const char* text = key.NextString();
    return text ? text : "";
}

// Calls read with a cursor on every list that follows the key's current element.
template <typename Read>
void ForEachSubList(const ParconCursor& key, Read read)
{
    const ParconNode* list = key.List();
    if (!list) return;
    // Starts behind the current element and steps over plain values: in (alpha 0.50 (dest 0.00)),
    // read up to 0.50, only the dest list is visited. Every list gets a cursor of its own, so key
    // does not move.
    for (std::size_t i = key.Index() + 1; i < list->Count(); ++i) {
        const ParconNode* element = list->At(i);
        if (!element || !element->IsList()) continue;
        ParconCursor sub(element);
        read(sub);
    }
}

// The attachment height as the file keeps it: the fraction dropped.
std::int64_t WholeHeight(float height)
{
    // The range is tested before the cast because converting a NaN, an infinity or a float too
    // large for the integer type is undefined. 12.9 gives 12 and -3.7 gives -3.
    return std::isfinite(height) && std::fabs(height) < 1e15f ? static_cast<std::int64_t>(height) : 0;
}

// An entry that holds lists: "(name" at indent, the lines one deeper, ")" at indent.
void OpenEntry(std::string& out, int indent, std::string_view head)
{
    // The head goes out unquoted, so it may carry a value after the name, as "alpha 0.50" does.
    // Each call needs a CloseEntry with the same indent, or the lists no longer nest.
    out += statefile::Indent(indent);
    out += '(';
    out += head;
    out += '\n';
}

void CloseEntry(std::string& out, int indent)
{
    out += statefile::Indent(indent);
    out += ")\n";
}

} // namespace

// ---------------------------------------------------------------- the plain dynamic record

void GameObjectState::Write(std::string& out, int indent) const
{
    ObjectState::Write(out, indent);
    AppendKey(out, indent, "file", statefile::Quote(definitionFile));
    // Written only when a value is present. An empty text is still written, so a reader can tell
    // an empty hidden from an absent one.
    if (hidden) AppendKey(out, indent, "hidden", statefile::Quote(*hidden));
}

bool GameObjectState::ReadKey(ParconCursor& key)
{
    const std::string_view name = StateKeyName(key);
    if (name == "file") {
        SetFile(key.NextString());
        return true;
    }
    if (name == "hidden") {
        hidden = NextText(key);
        return true;
    }
    // Names not handled here go to the base record, and its answer is returned.
    // Object3DState::ReadKey hands its unknown names to this method in the same way.
    return ObjectState::ReadKey(key);
}

// ---------------------------------------------------------------- effects

void SavedFxState::Write(std::string& out, int indent) const
{
    // Without a file name the effect writes no lines at all. WriteAttachedFx makes the same test
    // before it opens an fx entry, so no empty entry appears.
    if (fileName.empty()) return;
    // Written in base 36 and read back through statefile::NextId, so the two forms have to agree.
    AppendKey(out, indent, "adr", statefile::Base36(adr));
    AppendKey(out, indent, "fileName", statefile::Quote(fileName));
    AppendKey(out, indent, "pos", Floats(position));
    AppendKey(out, indent, "dir", Floats(direction));
    AppendKey(out, indent, "time", Float(elapsed, 4));
}

// Reads one key per call and returns false for a name it does not know. ReadAttachedFx ignores
// that result, so unknown keys inside an fx list are skipped.
bool SavedFxState::ReadKey(ParconCursor& key)
{
    const std::string_view name = StateKeyName(key);
    if (name == "adr")
        adr = statefile::NextId(key);
    else if (name == "fileName")
        fileName = NextText(key);
    else if (name == "pos")
        position = NextVector(key);
    else if (name == "dir")
        direction = NextVector(key);
    else if (name == "time")
        elapsed = key.NextFloat();
    else
        return false;
    return true;
}

// ---------------------------------------------------------------- the Object3D record

void Object3DState::Write(std::string& out, int indent) const
{
    // The base record's lines come first. ReadKey finds its fields by key name, so the order of
    // the lines is free, but the values within a line are read by position and must keep theirs.
    GameObjectState::Write(out, indent);
    AppendKey(out, indent, "angleUp", Float(angleUp));
    AppendKey(out, indent, "angle", Float(angle));
    AppendKey(out, indent, "scale", Float(scale));
    AppendKey(out, indent, "vup", Floats(up));
    AppendKey(out, indent, "pos", Floats(position));
    AppendKey(out, indent, "dir", Floats(direction));
    // An animation without a name is left out entirely. The line holds name, elapsed, timeLimit
    // and speed, in the order that ReadKey takes them.
    if (anim && !anim->name.empty())
        AppendKey(out, indent, "anim",
                  statefile::Quote(anim->name) + ' ' + Float(anim->elapsed, 3) + ' ' + Float(anim->timeLimit, 1) + ' ' +
                      Float(anim->speed, 2));
    AppendKey(out, indent, "idt2", statefile::Int(idt2));
    WriteFlight(out, indent);
    WriteAttachedFx(out, indent);
    WriteLayers(out, indent);
    WriteAlpha(out, indent);
    // Without a positive removal time there is no line, and the reader's fields stay as they were.
    if (removeTime > 0.0f)
        AppendKey(out, indent, "timeRemove", Float(removeTime, 2) + "  " + Float(static_cast<float>(removeElapsed), 2));
    AppendKey(out, indent, "outOfScreen", Float(hiddenTime, 1));
    // An unset radius is written as 0, so a record read back holds a radius of 0 instead of none.
    AppendKey(out, indent, "radius", Float(walkRadius.value_or(0.0f), 1));
    AppendKey(out, indent, "shadow", drawShadow ? "1" : "0");
    if (spinSpeed != 0.0f) AppendKey(out, indent, "rotate", Float(spinSpeed, 2));
    // Left out only while animMotion is 1 and no positive target is set. Otherwise all four
    // numbers go out, since the reader takes them by position.
    if (animMotion != 1.0f || animMotionTarget > 0.0f)
        AppendKey(out, indent, "animMotion",
                  Float(animMotion, 2) + ' ' + Float(animMotionTarget, 2) + ' ' + Float(animMotionFadeTime, 2) + ' ' +
                      Float(animMotionHold, 2));
}

void Object3DState::WriteFlight(std::string& out, int indent) const
{
    // Kinds 1 to 3 are the ones with a layout. ReadFlight stores an unknown kind as 0, so such a
    // flight is not written again.
    if (!flight || flight->kind < 1 || flight->kind > 3) return;
    const Throw& t = *flight;
    std::string values =
        statefile::Int(t.kind) + ' ' + Floats(t.start) + ' ' + Float(t.gravity) + ' ' + Float(t.elapsed, 4) + ' ';
    // Kind 2 carries two settings, while kinds 1 and 3 carry a target vector and one setting. The
    // switch in ReadFlight has to split the kinds in the same way.
    if (t.kind == 2)
        values += Float(t.setting) + ' ' + Float(t.setting2);
    else
        values += Floats(t.target) + ' ' + Float(t.setting);
    AppendKey(out, indent, "throw", values);
}

void Object3DState::WriteAttachedFx(std::string& out, int indent) const
{
    if (fxAt.empty()) return;
    OpenEntry(out, indent, "fxAtDyn");
    for (const FxAt& part : fxAt) {
        OpenEntry(out, indent + 1, "fxAt");
        // The bone takes precedence: an attachment with a bone name does not write its height, and
        // one without loses the fraction of its height.
        if (!part.bone.empty())
            AppendKey(out, indent + 2, "bone", statefile::Quote(part.bone));
        else
            AppendKey(out, indent + 2, "height", statefile::Int(WholeHeight(part.height)));
        // An attachment without an effect still keeps its fxAt entry with the bone or height, so
        // the number of attachments survives saving.
        if (!part.fileName.empty()) {
            OpenEntry(out, indent + 2, "fx");
            part.Write(out, indent + 3);
            CloseEntry(out, indent + 2);
        }
        CloseEntry(out, indent + 1);
    }
    CloseEntry(out, indent);
}

void Object3DState::WriteLayers(std::string& out, int indent) const
{
    if (layers.empty()) return;
    OpenEntry(out, indent, "layers");
    for (const Layer& layer : layers) {
        OpenEntry(out, indent + 1, "lay");
        AppendKey(out, indent + 2, "name", statefile::Quote(layer.name));
        // The timeLife key holds the layer's end and timeAct its elapsed time; ReadLayers maps
        // them back in the same way.
        AppendKey(out, indent + 2, "timeLife", Float(layer.end));
        AppendKey(out, indent + 2, "timeAct", Float(layer.elapsed));
        CloseEntry(out, indent + 1);
    }
    CloseEntry(out, indent);
}

void Object3DState::WriteAlpha(std::string& out, int indent) const
{
    // The entry is written even when no fade runs, because the alpha value itself stands in its
    // opening line.
    OpenEntry(out, indent, "alpha " + Float(alpha, 2));
    // A fade time of 0 means no fade, so the target is dropped with it. The layer fade below is
    // tested on its own, and either can appear without the other.
    if (alphaFadeTime != 0.0f) {
        AppendKey(out, indent + 1, "dest", Float(alphaTarget, 2));
        AppendKey(out, indent + 1, "changeTime1", Float(alphaFadeTime, 2));
    }
    if (layerAlphaFadeTime != 0.0f) {
        AppendKey(out, indent + 1, "destLay", Float(layerAlphaTarget, 2));
        AppendKey(out, indent + 1, "changeTime1Lay", Float(layerAlphaFadeTime, 2));
    }
    CloseEntry(out, indent);
}

bool Object3DState::ReadKey(ParconCursor& key)
{
    const std::string_view name = StateKeyName(key);
    if (name == "angleUp")
        angleUp = key.NextFloat();
    else if (name == "angle")
        angle = key.NextFloat();
    else if (name == "scale")
        scale = key.NextFloat();
    else if (name == "pos")
        for (int axis = 0; axis < 3; ++axis) position[axis] = statefile::NextNumber(key);
    else if (name == "dir")
        direction = NextVector(key);
    else if (name == "vup")
        up = NextVector(key);
    else if (name == "anim") {
        Anim read;
        read.name = NextText(key);
        read.elapsed = key.NextFloat();
        read.timeLimit = key.NextFloat();
        read.speed = key.NextFloat();
        // Stored after all four values have been read, replacing the animation of an earlier line.
        anim = std::move(read);
    } else if (name == "idt2")
        idt2 = key.NextInt();
    else if (name == "throw")
        ReadFlight(key);
    else if (name == "fxAtDyn")
        ReadAttachedFx(key);
    else if (name == "layers")
        ReadLayers(key);
    else if (name == "alpha")
        ReadAlpha(key);
    else if (name == "timeRemove") {
        removeTime = key.NextFloat();
        removeElapsed = key.NextFloat();
    } else if (name == "outOfScreen")
        hiddenTime = key.NextFloat();
    else if (name == "radius")
        walkRadius = key.NextFloat();
    else if (name == "shadow")
        drawShadow = key.NextFloat() != 0.0f;
    else if (name == "rotate")
        spinSpeed = key.NextFloat();
    else if (name == "animMotion") {
        // Four values by position, in the order Write puts them out.
        animMotion = key.NextFloat();
        animMotionTarget = key.NextFloat();
        animMotionFadeTime = key.NextFloat();
        animMotionHold = key.NextFloat();
    } else
        return GameObjectState::ReadKey(key);
    return true;
}

void Object3DState::ReadFlight(ParconCursor& key)
{
    if (flight) return; // the first throw line holds
    Throw t;
    t.kind = key.NextInt();
    t.start = NextVector(key);
    t.gravity = key.NextFloat();
    t.elapsed = key.NextFloat();
    switch (t.kind) {
    case 1:
    case 3:
        t.target = NextVector(key);
        t.setting = key.NextFloat();
        break;
    case 2:
        t.setting = key.NextFloat();
        t.setting2 = key.NextFloat();
        break;
    // An unknown kind becomes 0 and is still stored below, so it counts as the first throw line
    // and later ones are ignored.
    default: t.kind = 0; break;
    }
    flight = t;
}

void Object3DState::ReadAttachedFx(const ParconCursor& key)
{
    ForEachSubList(key, [this](ParconCursor& entry) {
        // Lists with other names are passed over without adding an attachment.
        if (StateKeyName(entry) != "fxAt") return;
        FxAt part;
        // The nesting is fxAtDyn, then fxAt, then fx. The part is captured by reference, and the
        // callback has finished with it before it is moved into the list.
        ForEachSubList(entry, [&part](ParconCursor& sub) {
            const std::string_view name = StateKeyName(sub);
            if (name == "bone")
                part.bone = NextText(sub);
            else if (name == "height")
                part.height = sub.NextFloat();
            else if (name == "fx")
                ForEachSubList(sub, [&part](ParconCursor& fxKey) { part.ReadKey(fxKey); });
        });
        fxAt.push_back(std::move(part));
    });
}

void Object3DState::ReadLayers(const ParconCursor& key)
{
    ForEachSubList(key, [this](ParconCursor& entry) {
        Layer layer;
        // Each list under layers becomes one Layer whatever its own name is; keys it lacks leave
        // the fields as Layer starts them.
        ForEachSubList(entry, [&layer](ParconCursor& sub) {
            const std::string_view name = StateKeyName(sub);
            if (name == "name")
                layer.name = NextText(sub);
            else if (name == "timeLife")
                layer.end = sub.NextFloat();
            else if (name == "timeAct")
                layer.elapsed = sub.NextFloat();
        });
        layers.push_back(std::move(layer));
    });
}

void Object3DState::ReadAlpha(ParconCursor& key)
{
    // The number stands before the nested lists, so it is read first and the search for lists then
    // goes on behind it.
    alpha = key.NextFloat();
    ForEachSubList(key, [this](ParconCursor& sub) {
        const std::string_view name = StateKeyName(sub);
        if (name == "dest")
            alphaTarget = sub.NextFloat();
        else if (name == "changeTime1")
            alphaFadeTime = sub.NextFloat();
        else if (name == "destLay")
            layerAlphaTarget = sub.NextFloat();
        else if (name == "changeTime1Lay")
            layerAlphaFadeTime = sub.NextFloat();
    });
}
