#include "location/WalkingPath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/math/Random.h"
#include "core/text/Parcon.h"

namespace {

WalkingPath* editedPath = nullptr;

std::string Indent(int indent) { return std::string(static_cast<std::size_t>(std::clamp(indent, 0, 15)), ' '); }

// Animation names are written bare; a name that would not read back as one bare token (blanks,
// brackets, quotes, a comment or include sign) is written as a quoted string instead, with \"
// for its quotes (ParconQuote). A quoted string cannot hold line breaks or end in a backslash (it
// would read as an escaped quote), and one that holds a lone bracket or an include name reads as
// that, not as a string: those are left out. Empty when nothing of the name can be written.
std::string AnimToken(const std::string& name)
{
    std::string text;
    for (char c : name)
        if (c != '\n' && c != '\r') text += c;
    if (text.find_first_of(" \t\v\f()[]\"#<") == std::string::npos) return text;
    std::string quoted = ParconQuote(text);
    return quoted.size() > 2 ? quoted : std::string();
}

// Calls fn(name, list) for every named list among the elements after the cursor.
template <typename Fn>
void ForEachNamedList(const ParconCursor& cursor, Fn fn)
{
    const ParconNode* list = cursor.List();
    if (!list) return;
    for (std::size_t i = cursor.Index() + 1; i < list->Count(); ++i) {
        const ParconNode* element = list->At(i);
        if (!element || !element->IsList() || !element->Name()) continue;
        fn(element->Name(), *element);
    }
}

// A number too large for a float reads as infinity, which would be written as "inf" and read
// back as 0: such a value is passed over and the field keeps what it had.
void ReadFinite(ParconCursor& c, float& out)
{
    const float v = c.NextFloat();
    if (std::isfinite(v)) out = v;
}

void ReadVector(ParconCursor& c, Vector3& out)
{
    const float x = c.NextFloat();
    const float y = c.NextFloat();
    const float z = c.NextFloat();
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) out = Vector3(x, y, z);
}

} // namespace

// ---------------------------------------------------------------- WalkingPoint

void WalkingPoint::SetAnim(const char* name)
{
    if (name && *name)
        anim = name;
    else
        anim.reset();
}

Matrix43 WalkingPoint::ArrowTransform(float scale) const
{
    const float pi = 3.14159265358979f;
    const float angle = pi * -0.5f;
    Matrix43 upright;
    upright.SetIdentity();
    const float c = std::cos(angle) * scale;
    const float s = std::sin(angle) * scale;
    upright.R[0][0] = scale;
    upright.R[1][1] = c;
    upright.R[1][2] = -s;
    upright.R[2][1] = s;
    upright.R[2][2] = c;

    Vector3 d = dir;
    if (!d.NormalizeSafe()) d.Set(0.0f, 0.0f, -1.0f);
    Vector3 side = Vector3::Cross(Vector3(0.0f, 1.0f, 0.0f), d);
    if (!side.NormalizeSafe()) side.Set(1.0f, 0.0f, 0.0f);
    const Vector3 up = Vector3::Cross(d, side);
    Matrix43 place;
    place.R.SetColumn(0, side);
    place.R.SetColumn(1, up);
    place.R.SetColumn(2, d);
    place.t = pos;

    Matrix43 result;
    Matrix43::Multiply(result, place, upright);
    return result;
}

void WalkingPoint::Write(std::string& out, int indent) const
{
    const std::string in = Indent(indent);
    char line[512];
    out += in + "(point\n";
    std::snprintf(line, sizeof line, "%s (pos %.3f %.3f %.3f)\n", in.c_str(), pos.x, pos.y, pos.z);
    out += line;
    std::snprintf(line, sizeof line, "%s (dir %.3f %.3f %.3f)\n", in.c_str(), dir.x, dir.y, dir.z);
    out += line;
    std::snprintf(line, sizeof line, "%s (setDir %d)\n", in.c_str(), setDir ? 1 : 0);
    out += line;
    const std::string animToken = anim ? AnimToken(*anim) : std::string();
    if (!animToken.empty()) out += in + " (anim " + animToken + ")\n";
    std::snprintf(line, sizeof line, "%s (waitMin %.1f)\n", in.c_str(), waitMin);
    out += line;
    std::snprintf(line, sizeof line, "%s (waitMax %.1f)\n", in.c_str(), waitMax);
    out += line;
    out += in + ")\n";
}

void WalkingPoint::Read(const ParconCursor& cursor)
{
    ForEachNamedList(cursor, [this](const char* name, const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (std::strcmp(name, "pos") == 0)
            ReadVector(c, pos);
        else if (std::strcmp(name, "dir") == 0)
            ReadVector(c, dir);
        else if (std::strcmp(name, "setDir") == 0)
            setDir = c.NextInt() != 0;
        else if (std::strcmp(name, "anim") == 0)
            SetAnim(c.NextString());
        else if (std::strcmp(name, "waitMin") == 0)
            ReadFinite(c, waitMin);
        else if (std::strcmp(name, "waitMax") == 0)
            ReadFinite(c, waitMax);
    });
}

// ---------------------------------------------------------------- WalkingPath

WalkingPath::~WalkingPath()
{
    if (editedPath == this) editedPath = nullptr;
    Clear();
}

void WalkingPath::Clear()
{
    points.clear();
    actPoint = -1;
    prevPoint = -1;
}

WalkingPoint* WalkingPath::NextPoint()
{
    const int count = PointCount();
    if (count == 0) return nullptr;
    const int last = count - 1;
    if (actPoint >= count) actPoint = -1;
    if (count == 1) {
        actPoint = 0;
    } else if (actPoint >= 0) {
        // keeps its target
    } else if (prevPoint < 0 || prevPoint > last) {
        actPoint = RandomInt(0, last);
    } else if (randomPoints) {
        const int r = RandomInt(0, last - 1);
        actPoint = r >= prevPoint ? r + 1 : r;
    } else {
        actPoint = prevPoint + 1 > last ? 0 : prevPoint + 1;
    }
    actPoint = std::clamp(actPoint, 0, last); // a table value at 1.0 must not leave the points
    return points[static_cast<std::size_t>(actPoint)].get();
}

void WalkingPath::ReachPoint()
{
    if (actPoint >= 0) prevPoint = actPoint;
    actPoint = -1;
}

int WalkingPath::InsertNewPoint(const Vector3& position, const Vector3& direction, int index)
{
    auto point = std::make_unique<WalkingPoint>();
    point->pos = position;
    point->dir = direction;
    if (index < 0 || index > PointCount()) index = PointCount();
    points.insert(points.begin() + index, std::move(point));
    return index;
}

int WalkingPath::InsertPointCopy(const WalkingPoint* source, int index)
{
    if (!source) return -1;
    auto point = std::make_unique<WalkingPoint>(*source);
    if (index < 0 || index > PointCount()) index = PointCount();
    points.insert(points.begin() + index, std::move(point));
    return index;
}

WalkingPoint* WalkingPath::GetPoint(int index)
{
    return index >= 0 && index < PointCount() ? points[static_cast<std::size_t>(index)].get() : nullptr;
}

const WalkingPoint* WalkingPath::GetPoint(int index) const
{
    return index >= 0 && index < PointCount() ? points[static_cast<std::size_t>(index)].get() : nullptr;
}

int WalkingPath::DeletePoint(int index)
{
    if (index < 0 || index >= PointCount()) return actPoint;
    points.erase(points.begin() + index);
    if (actPoint >= 0) {
        if (index == actPoint)
            actPoint = -1;
        else if (index < actPoint)
            --actPoint;
    }
    return actPoint;
}

void WalkingPath::Write(std::string& out, int indent) const
{
    const bool carried = placing && GetPoint(actPoint);
    for (int i = 0; i < PointCount(); ++i)
        if (!carried || i != actPoint) points[static_cast<std::size_t>(i)]->Write(out, indent);
    const std::string in = Indent(indent);
    char line[128];
    if (!randomPoints) out += in + "(randomPoints 0)\n";
    if (actPoint >= 0 && !carried) {
        std::snprintf(line, sizeof line, "%s(actPoint %d %d)\n", in.c_str(), actPoint, prevPoint);
        out += line;
    }
}

void WalkingPath::Read(const ParconCursor& cursor)
{
    Clear();
    ForEachNamedList(cursor, [this](const char* name, const ParconNode& list) {
        ParconCursor c(&list, 0);
        if (std::strcmp(name, "point") == 0) {
            auto point = std::make_unique<WalkingPoint>();
            point->Read(c);
            points.push_back(std::move(point));
        } else if (std::strcmp(name, "randomPoints") == 0) {
            randomPoints = c.NextInt() != 0;
        } else if (std::strcmp(name, "actPoint") == 0) {
            actPoint = c.NextInt();
            prevPoint = c.NextInt();
        }
    });
    // A saved target that names no point (a damaged block, or one written by hand) means no
    // target; a previous point outside the points already makes the next choice a fresh one.
    if (actPoint < 0 || actPoint >= PointCount()) actPoint = -1;
    if (prevPoint < -1) prevPoint = -1;
}

void WalkingPath::CopyFrom(const WalkingPath* source)
{
    if (!source || source == this) return;
    Clear();
    randomPoints = source->randomPoints;
    actPoint = source->actPoint;
    prevPoint = source->prevPoint;
    for (const auto& p : source->points) points.push_back(std::make_unique<WalkingPoint>(*p));
}

std::unique_ptr<WalkingPath> WalkingPath::Clone() const
{
    auto copy = std::make_unique<WalkingPath>();
    copy->CopyFrom(this);
    return copy;
}

WalkingPath* EditedWalkingPath() { return editedPath; }

void WalkingPath::EndEditing()
{
    if (placing && GetPoint(actPoint)) DeletePoint(actPoint);
    ResetForEditor();
}

void SetEditedWalkingPath(WalkingPath* path)
{
    if (editedPath && editedPath != path) editedPath->EndEditing();
    editedPath = path;
    if (path) path->ClearEditFlags();
}
