/*
 * Turns key positions and directions into a smooth camera flight made of cubic spline segments of
 * equal duration, and finds the position and direction for a time. Compiling splits the keys into
 * runs, pads each run with points from the linked previous and next paths or with extrapolated
 * ones, and solves a natural spline through them. Directions take the same way on a stereographic
 * image of the unit quaternions, and GetDir maps them back. Adding, changing or deleting a point
 * recompiles at once and is refused during playback. GetPos and GetDir answer only between Start
 * and Stop, and they read the compiled segments, not the keys.
 */
#include "location/CamPath.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include "core/engine/Draw.h"
#include "core/io/AtomicFile.h"
#include "core/io/Stream.h"
#include "core/math/Quaternion.h"
#include "platform/PathResolver.h"

CamPath camPath;

namespace {

// The same spline code runs once for each kind; the kind decides how key values are prepared and
// extrapolated, and whether they pass through the stereographic image.
enum class CurveKind { kPosition, kDirection };

// A natural spline has no curvature at its ends. The padding moves those ends away from the
// segments that are played, so a flight bends properly into and out of its first and last key.
constexpr int kPhantoms = 4; // phantom points before a run (and at least after it)

Quaternion AsQuaternion(const CamVec4& v) { return Quaternion(v[0], v[1], v[2], v[3]); }

// E(a, b, t) = a + (b - a) t for positions (three components, w 0); spherical interpolation with
// the same parameter for directions.
CamVec4 Extend(const CamVec4& a, const CamVec4& b, float t, CurveKind kind)
{
    // t outside 0..1 extrapolates along the line: from a = 10 and b = 12, t = 2 gives 14 and t =
    // -1 gives 8.
    if (kind == CurveKind::kPosition)
        return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, 0.0f};
    Quaternion out;
    Quaternion::Slerp(out, AsQuaternion(a), AsQuaternion(b), t);
    return {out.x, out.y, out.z, out.w};
}

// The fourth component of a position is a marker, not a coordinate: any non-zero value cuts the
// flight after that point. index must be a valid point of the path.
bool EndsRun(const CamPath& path, int index) { return path.positions[static_cast<std::size_t>(index)][3] != 0.0f; }

// The key values a pass interpolates: positions without their run marker, or directions as unit
// four-vectors. A direction of another length has no point on the sphere the stereographic image
// is taken from; scaling it there keeps the path through the direction the script gave (a zero
// direction stays zero).
std::vector<CamVec4> KeyValues(const CamPath& path, CurveKind kind)
{
    std::vector<CamVec4> out;
    out.reserve(path.positions.size());
    for (std::size_t i = 0; i < path.positions.size(); ++i) {
        if (kind == CurveKind::kPosition) {
            const CamVec4& p = path.positions[i];
            out.push_back({p[0], p[1], p[2], 0.0f});
        } else {
            Quaternion q = AsQuaternion(path.directions[i]);
            q.Normalize();
            out.push_back({q.x, q.y, q.z, q.w});
        }
    }
    return out;
}

// Inclusive indices into the path's points; a run of a single point has first equal to last.
struct Run {
    int first = 0;
    int last = 0;
};

// Runs start at a point with w = 0 and reach the first later point whose w is not 0, or the
// last point; a point with w not 0 that would start a run belongs to none.
std::vector<Run> SplitRuns(const CamPath& path)
{
    // With markers 0 0 1 1 0 0 the runs are 0..2 and 4..5, and point 3 belongs to none. A run that
    // starts before the last point holds at least two points, so a single-point run can only be
    // the path's last point.
    std::vector<Run> runs;
    const int n = path.PointCount();
    int i = 0;
    while (i < n) {
        if (EndsRun(path, i)) {
            ++i;
            continue;
        }
        int last = i;
        while (last < n - 1) {
            ++last;
            if (EndsRun(path, last)) break;
        }
        runs.push_back(Run{i, last});
        i = last + 1;
    }
    return runs;
}

// The four points before a run (slot -1 nearest to it), appended in curve order.
void AddLeadingPoints(const CamPath& path, const Run& run, const std::vector<CamVec4>& own,
                      const std::vector<CamVec4>& previousKeys, const std::vector<CamVec4>& nextKeys, CurveKind kind,
                      std::vector<CamVec4>& work)
{
    const CamVec4& p = own[static_cast<std::size_t>(run.first)];
    const CamPath& previous = *path.previous;
    const int previousCount = previous.PointCount();
    CamVec4 slots[kPhantoms + 1]; // slots[k] is slot -k; slots[0] the run's first point
    slots[0] = p;
    // Only the path's first run can continue the previous path, and only when that path's last
    // point is unmarked. Because of that test the loop cannot extrapolate at k = 1, where slots[k
    // - 2] would not exist.
    if (run.first == 0 && previousCount >= CamPath::kMinPoints && !EndsRun(previous, previousCount - 1)) {
        bool extrapolating = false;
        for (int k = 1; k <= kPhantoms; ++k) {
            // Walks back from the previous path's end: with 6 points the slots -1 to -4 take
            // points 5, 4, 3 and 2. kMinPoints must be at least 4 for this index to stay in range.
            const int index = previousCount - k;
            // A marked point further back ends an earlier run, so it and what lies before it are
            // not used. The line is continued instead: after slots 10 and 8 the next one is 6.
            if (!extrapolating && EndsRun(previous, index)) extrapolating = true;
            slots[k] = extrapolating ? Extend(slots[k - 1], slots[k - 2], -1.0f, kind)
                                     : previousKeys[static_cast<std::size_t>(index)];
        }
    } else if (run.first != path.PointCount() - 1) {
        // The next point is in the same run here. The line through the first two points is
        // extended backwards: p = 10 and q = 12 give 8, 6, 4 and 2.
        const CamVec4& q = own[static_cast<std::size_t>(run.first + 1)];
        for (int k = 1; k <= kPhantoms; ++k) slots[k] = Extend(p, q, static_cast<float>(-k), kind);
    } else if (path.next->PointCount() < CamPath::kMinPoints) {
        // A lone last point with no path to lead into has no direction to extend, so it is
        // repeated. Such a run yields no segments.
        for (int k = 1; k <= kPhantoms; ++k) slots[k] = p;
    } else {
        // A lone last point that leads into the next path takes its direction from that path's
        // first point.
        for (int k = 1; k <= kPhantoms; ++k) slots[k] = Extend(p, nextKeys[0], static_cast<float>(-k), kind);
    }
    // The farthest slot goes in first, which puts the run's own first point at index kPhantoms of
    // work. CompileCurve counts on that position.
    for (int k = kPhantoms; k >= 1; --k) work.push_back(slots[k]);
}

// The points after a run: four extrapolated ones when the run is cut (or the path ends without
// a path to lead into), else the first five of `next`, extrapolated past a cut among them.
// Returns whether the run leads into `next` (it then has a segment to next's first point).
bool AddTrailingPoints(const CamPath& path, const Run& run, const std::vector<CamVec4>& nextKeys, CurveKind kind,
                       std::vector<CamVec4>& work)
{
    const CamPath& next = *path.next;
    const bool cut =
        EndsRun(path, run.last) || (run.last == path.PointCount() - 1 && next.PointCount() < CamPath::kMinPoints);
    if (cut) {
        // The leading points are already in work, so two entries exist even when the run has a
        // single point.
        const CamVec4 a = work[work.size() - 2];
        const CamVec4 b = work.back();
        // t starts at 2 because t = 1 is the run's last point itself. After 10 and 12 this appends
        // 14, 16, 18 and 20.
        for (int t = 2; t <= 5; ++t) work.push_back(Extend(a, b, static_cast<float>(t), kind));
        return false;
    }
    // Five points are taken here, not four: the first is the end of the run's last segment, and
    // four are left as padding behind it. Indices up to 4 of nextKeys are read, so lowering
    // kMinPoints means looking at this loop too.
    bool extrapolating = false;
    for (int j = 0; j < 5; ++j) {
        if (extrapolating)
            work.push_back(Extend(work[work.size() - 2], work.back(), 2.0f, kind));
        else
            work.push_back(nextKeys[static_cast<std::size_t>(j)]);
        // Points behind a marked one belong to another run of next and must not bend this curve. A
        // marker on point 4 needs no test, as it is the last one taken.
        if (j >= 1 && j <= 3 && EndsRun(next, j)) extrapolating = true;
    }
    return true;
}

// Directions are interpolated on the stereographic image of the unit sphere: consecutive points
// are first brought into one hemisphere, then (x, y, z, w) maps to (x, y, z, 1 - w) / sqrt(2 (1 - w)).
// The pole w = 1 has no image; it is taken a hair away from the pole so the curve stays finite.
void ToStereographic(std::vector<CamVec4>& work)
{
    // A quaternion and its negative are the same rotation, so a flip changes no direction but
    // keeps the spline from taking the long way round. The loop runs forward because each point is
    // compared with its predecessor after that one's own flip.
    for (std::size_t i = 1; i < work.size(); ++i) {
        const CamVec4& a = work[i - 1];
        CamVec4& b = work[i];
        if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0.0f)
            for (float& c : b) c = -c;
    }
    for (CamVec4& v : work) {
        const float oneMinusW = std::max(1.0f - v[3], 1e-6f);
        const float f = 1.0f / std::sqrt(2.0f * oneMinusW);
        // For example (1, 0, 0, 0) has 1 - w = 1 and f = 0.7071, and becomes (0.7071, 0, 0,
        // 0.7071).
        v = {v[0] * f, v[1] * f, v[2] * f, oneMinusW * f};
    }
}

// Second derivatives of the natural cubic spline with unit spacing through the work points, per
// component (0 at both ends).
std::vector<CamVec4> SplineSecondDerivatives(const std::vector<CamVec4>& y)
{
    // Solves the tridiagonal system in two sweeps, each component on its own: forward elimination
    // into d and u, then back substitution. For the values 0, 1, 0 the forward step gives p = 2, d
    // = -0.25 and u = -3, and the result is 0, -3, 0. The input must not be empty; CompileCurve
    // passes at least nine points.
    const std::size_t n = y.size();
    std::vector<CamVec4> d(n, CamVec4{});
    std::vector<CamVec4> u(n, CamVec4{});
    for (int c = 0; c < 4; ++c) {
        for (std::size_t k = 1; k + 1 < n; ++k) {
            const float p = 0.5f * d[k - 1][c] + 2.0f;
            d[k][c] = -0.5f / p;
            u[k][c] = (3.0f * ((y[k + 1][c] - y[k][c]) - (y[k][c] - y[k - 1][c])) - 0.5f * u[k - 1][c]) / p;
        }
        d[n - 1][c] = 0.0f;
        // The decrement inside the condition lets the unsigned index run from n - 2 down to 0
        // without wrapping.
        for (std::size_t k = n - 1; k-- > 0;) d[k][c] = d[k][c] * d[k + 1][c] + u[k][c];
    }
    return d;
}

// The segments of every run for one pass; empty for a path with fewer than kMinPoints points.
std::vector<CamPathSegment> CompileCurve(const CamPath& path, CurveKind kind)
{
    // Both links are dereferenced, so previous and next must not be null. An empty result also
    // comes from a path whose runs yield no segment.
    std::vector<CamPathSegment> segments;
    if (path.PointCount() < CamPath::kMinPoints) return segments;
    const std::vector<CamVec4> own = KeyValues(path, kind);
    // A path may be linked to itself, which makes the flight a closed loop; its key values are
    // then reused instead of being computed again.
    const std::vector<CamVec4> previousKeys = path.previous == &path ? own : KeyValues(*path.previous, kind);
    const std::vector<CamVec4> nextKeys = path.next == &path ? own : KeyValues(*path.next, kind);
    for (const Run& run : SplitRuns(path)) {
        std::vector<CamVec4> work;
        AddLeadingPoints(path, run, own, previousKeys, nextKeys, kind, work);
        for (int i = run.first; i <= run.last; ++i) work.push_back(own[static_cast<std::size_t>(i)]);
        const bool leadsOn = AddTrailingPoints(path, run, nextKeys, kind, work);
        // The conversion waits until the padding is in place: Extend needs real quaternions for
        // its spherical interpolation, and the sign flips have to run through the neighbouring
        // paths' points as well.
        if (kind == CurveKind::kDirection) ToStereographic(work);
        const std::vector<CamVec4> d2 = SplineSecondDerivatives(work);
        // A run of n points has n - 1 segments, plus one to the next path's first point when it
        // leads on. Six unmarked points linked to themselves give 5 + 1 = 6 segments.
        const int count = run.last - run.first + (leadsOn ? 1 : 0);
        for (int s = 0; s < count; ++s) {
            // Skips the leading padding, so segment s starts at the run's own point s.
            const std::size_t a = static_cast<std::size_t>(kPhantoms + s);
            segments.push_back(CamPathSegment{work[a], work[a + 1], d2[a], d2[a + 1]});
        }
    }
    return segments;
}

CamVec4 Evaluate(const CamPathSegment& s, double fraction)
{
    const float e = static_cast<float>(fraction);
    const float a = 1.0f - e;
    // Both cubic weights are 0 at fraction 0 and 1, so a segment meets its key points exactly.
    // Halfway each is (0.125 - 0.5) / 6 = -0.0625: from 0 to 1 with second derivatives 0 and -3
    // the value is 0.5 + 0.1875 = 0.6875.
    const float ka = (a * a * a - a) / 6.0f;
    const float ke = (e * e * e - e) / 6.0f;
    CamVec4 out{};
    for (int c = 0; c < 4; ++c) out[c] = a * s.start[c] + e * s.end[c] + ka * s.d2Start[c] + ke * s.d2End[c];
    return out;
}

// The whole token has to be a finite number: trailing characters as in 12x are refused, and so are
// nan, inf and values that overflow a double. On failure out is not written.
bool ParseDouble(const std::string& token, double* out)
{
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool Refuse(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

// The checks every camera-path file name passes: not empty, not over-long. Where it leads is the
// open's to judge: the checked open for loading, the atomic file's for saving.
bool CheckFileName(const char* file, std::string* error)
{
    if (!file || !*file) return Refuse(error, "Camera path: no file name");
    if (std::strlen(file) > CamPath::kMaxFileName)
        return Refuse(error,
                      "Camera path: file name longer than " + std::to_string(CamPath::kMaxFileName) + " characters");
    return true;
}

} // namespace

CamPath::CamPath() { Init(); }

// The links to the previous and next path are left alone, so a path keeps its neighbours when it
// is loaded anew.
void CamPath::Init()
{
    playing = false;
    startTime = 0.0;
    selected = -1;
    segmentDuration = 1.0;
    totalTime = 0.0;
    segmentCount = 0;
    positions.clear();
    directions.clear();
    positionSegments.clear();
    directionSegments.clear();
}

bool CamPath::Load(const char* file, std::string* error)
{
    if (!CheckFileName(file, error)) return false;
    // The checked open every named file takes: a regular file inside the roots (or an archive
    // entry), never a FIFO, which would stall the game in the read for good.
    PakFile in;
    if (in.Open(file) != kStreamOk)
        return Refuse(error, std::string("Camera path: cannot open ") + file + ": " +
                                 platform::DataOpenReason(in.OpenResult()));
    const std::string text = in.ReadAll();
    if (in.State() != kStreamOk) return Refuse(error, std::string("Camera path: cannot read ") + file);
    std::string why;
    const bool ok = LoadFromText(text, &why);
    // A path that was read but has too few points to compile gives false without a text, so error
    // is then left untouched.
    if (!why.empty() && error) *error = why + " (" + file + ")";
    return ok;
}

// Expects whitespace-separated tokens: segment duration, point count, then eight numbers for each
// point; line breaks carry no meaning and extra tokens are ignored. All of it goes into locals
// first, so refused text leaves the path unchanged.
bool CamPath::LoadFromText(const std::string& text, std::string* error)
{
    std::istringstream in(text);
    std::vector<std::string> tokens{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    double duration = 0.0;
    if (tokens.size() < 2) return Refuse(error, "Camera path: the file ends before its point count");
    if (!ParseDouble(tokens[0], &duration) || !(duration > 0.0))
        return Refuse(error, "Camera path: the segment duration \"" + tokens[0] + "\" is not a positive number");
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(tokens[1].c_str(), &end, 10);
    if (end != tokens[1].c_str() + tokens[1].size() || tokens[1].empty() || errno == ERANGE)
        return Refuse(error, "Camera path: the point count \"" + tokens[1] + "\" is not a whole number");
    // Limiting the count here also bounds points * 8 and the allocations below.
    if (count > kMaxPoints)
        return Refuse(error, "Camera path: " + tokens[1] + " points is more than " + std::to_string(kMaxPoints));
    // A zero or negative count is accepted and gives an empty path that keeps only the duration.
    const std::size_t points = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (tokens.size() - 2 < points * 8)
        return Refuse(error, "Camera path: the file ends after " + std::to_string(tokens.size() - 2) + " of the " +
                                 std::to_string(points * 8) + " numbers of its " + std::to_string(points) + " points");
    std::vector<CamVec4> newPositions(points);
    std::vector<CamVec4> newDirections(points);
    for (std::size_t i = 0; i < points * 8; ++i) {
        double v = 0.0;
        // The limit lies just under the largest float, about 3.4e38, so the narrowing below cannot
        // overflow.
        if (!ParseDouble(tokens[2 + i], &v) || std::fabs(v) > 3.0e38)
            return Refuse(error, "Camera path: point " + std::to_string(i / 8) + " has a bad number \"" +
                                     tokens[2 + i] + "\"");
        // Of eight numbers the first four are the position with its marker, the last four the
        // direction. Number 13, for example, is point 1, direction, component 1.
        CamVec4& target = (i % 8) < 4 ? newPositions[i / 8] : newDirections[i / 8];
        target[i % 4] = static_cast<float>(v);
    }
    Init();
    segmentDuration = duration;
    if (points == 0) return true;
    positions = std::move(newPositions);
    directions = std::move(newDirections);
    // A marked first point would be left out of every run by SplitRuns, so its marker is cleared
    // and the flight begins at point 0.
    positions[0][3] = 0.0f;
    selected = 0;
    // False here means too few points for a curve; the points are loaded all the same and can be
    // added to.
    return Compile();
}

// Writes the tokens in the order LoadFromText reads them. Numbers carry six decimals, so finer
// differences are lost between saving and loading.
std::string CamPath::SaveText() const
{
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%f\n%d\n", segmentDuration, PointCount());
    out += line;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        for (const CamVec4* v : {&positions[i], &directions[i]}) {
            std::snprintf(line, sizeof line, "%f %f %f %f\n", (*v)[0], (*v)[1], (*v)[2], (*v)[3]);
            out += line;
        }
    }
    return out;
}

// Shorter paths can be loaded and edited, but they are turned away here before the file name is
// looked at, so no file is touched.
bool CamPath::Save(const char* file, std::string* error) const
{
    if (PointCount() < kMinPoints)
        return Refuse(error,
                      "Camera path: a path of fewer than " + std::to_string(kMinPoints) + " points is not saved");
    if (!CheckFileName(file, error)) return false;
    const std::string text = SaveText();
    std::string why;
    if (!WriteFileAtomic(file, text.data(), text.size(), &why)) return Refuse(error, "Camera path: " + why);
    return true;
}

// time is on the same clock as the times later given to GetPos and GetDir, which measure from it.
// A path that is too short leaves the playback state as it was.
bool CamPath::Start(double time)
{
    if (PointCount() < kMinPoints) return false;
    playing = true;
    startTime = time;
    return true;
}

bool CamPath::AddPoint(const Vector3& position, const CamVec4& direction)
{
    if (playing) return false;
    // The new point goes behind the selected one, or to the front when none is selected, and
    // becomes the selection. Repeated calls thus append in order: with point 2 selected the next
    // ones land at 3, 4 and 5.
    const std::size_t at = selected >= 0 ? static_cast<std::size_t>(selected) + 1 : 0;
    positions.insert(positions.begin() + static_cast<std::ptrdiff_t>(at),
                     CamVec4{position.x, position.y, position.z, 0.0f});
    directions.insert(directions.begin() + static_cast<std::ptrdiff_t>(at), direction);
    selected = static_cast<std::int32_t>(at);
    // False means the path is still too short to fly; the point has been added even so.
    return Compile();
}

void CamPath::ChangePoint(const Vector3& position, const CamVec4& direction)
{
    if (playing || selected < 0 || selected >= PointCount()) return;
    CamVec4& p = positions[static_cast<std::size_t>(selected)];
    // The run marker is carried over, so moving a point does not join or cut the flight.
    p = {position.x, position.y, position.z, p[3]};
    directions[static_cast<std::size_t>(selected)] = direction;
    Compile();
}

void CamPath::DelPoint()
{
    if (playing || selected < 0 || selected >= PointCount()) return;
    positions.erase(positions.begin() + selected);
    directions.erase(directions.begin() + selected);
    // The selection moves to the point before the deleted one: deleting point 3 selects 2.
    // Deleting point 0 keeps index 0, now the point that followed, and deleting the last remaining
    // point selects none.
    if (positions.empty())
        selected = -1;
    else if (selected > 0)
        --selected;
    // When the path has dropped below kMinPoints this fails and the earlier segments remain, but
    // Start then refuses to play.
    Compile();
}

// Compares squared distances, which order the points the same way without a square root. At equal
// distances the lower index wins, and an empty path leaves nothing selected.
void CamPath::SelectPoint(const Vector3& position)
{
    selected = -1;
    float best = 0.0f;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const float dx = positions[i][0] - position.x;
        const float dy = positions[i][1] - position.y;
        const float dz = positions[i][2] - position.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (selected < 0 || d < best) {
            selected = static_cast<std::int32_t>(i);
            best = d;
        }
    }
}

// Either pointer may be null when only the other value is wanted; nothing is written when no point
// is selected.
bool CamPath::GetSelectedPoint(Vector3* position, CamVec4* direction) const
{
    if (selected < 0 || selected >= PointCount()) return false;
    const CamVec4& p = positions[static_cast<std::size_t>(selected)];
    if (position) position->Set(p[0], p[1], p[2]);
    if (direction) *direction = directions[static_cast<std::size_t>(selected)];
    return true;
}

// Both passes cut the path by the same position markers, so they yield the same number of segments
// and agree on segmentCount and totalTime.
bool CamPath::Compile() { return CompilePositions() && CompileDirections(); }

bool CamPath::CompilePositions()
{
    std::vector<CamPathSegment> segments = CompileCurve(*this, CurveKind::kPosition);
    // An empty result returns before anything is replaced, so the segments, count and total time
    // of the last successful pass stay together.
    if (segments.empty()) return false;
    positionSegments = std::move(segments);
    segmentCount = static_cast<std::int32_t>(positionSegments.size());
    totalTime = segmentCount * segmentDuration;
    return true;
}

bool CamPath::CompileDirections()
{
    std::vector<CamPathSegment> segments = CompileCurve(*this, CurveKind::kDirection);
    if (segments.empty()) return false;
    directionSegments = std::move(segments);
    segmentCount = static_cast<std::int32_t>(directionSegments.size());
    totalTime = segmentCount * segmentDuration;
    return true;
}

// Maps a time to a segment index and a fraction from 0 to 1 within it. Both outputs are written
// only with a true answer.
bool CamPath::Locate(double time, std::size_t* segment, double* fraction) const
{
    const std::size_t count = std::min(positionSegments.size(), directionSegments.size());
    if (!std::isfinite(time) || count == 0 || !(segmentDuration > 0.0) || !(totalTime > 0.0)) return false;
    double local = time - startTime;
    // Playback runs from its start: earlier times hold the first point rather than extending the
    // first cubic backwards into nowhere.
    if (!(local > 0.0)) local = 0.0;
    // Past the end the flight repeats. With 6 segments of 2 seconds and 27 seconds since the
    // start, two whole rounds of 12 are taken off, leaving 3: segment 1 at fraction 0.5.
    if (local >= totalTime) local -= totalTime * std::trunc(local / totalTime);
    double s = std::trunc(local / segmentDuration);
    // Rounding in the division can bring s up to count when the time is a hair before the end; the
    // clamp keeps the index inside the arrays.
    s = std::clamp(s, 0.0, static_cast<double>(count - 1));
    *segment = static_cast<std::size_t>(s);
    *fraction = std::clamp((local - s * segmentDuration) / segmentDuration, 0.0, 1.0);
    return true;
}

// A null position just asks whether the path has a point for this time. On false the output is
// left as it was.
bool CamPath::GetPos(double time, Vector3* position) const
{
    std::size_t s = 0;
    double e = 0.0;
    if (!playing || !Locate(time, &s, &e)) return false;
    const CamVec4 v = Evaluate(positionSegments[s], e);
    if (position) position->Set(v[0], v[1], v[2]);
    return true;
}

bool CamPath::GetDir(double time, CamVec4* direction) const
{
    std::size_t s = 0;
    double e = 0.0;
    if (!playing || !Locate(time, &s, &e)) return false;
    const CamVec4 v = Evaluate(directionSegments[s], e);
    // The inverse of the stereographic mapping. It divides by the squared length, so the
    // interpolated point may have any length and still gives a unit quaternion: (0.7071, 0, 0,
    // 0.7071) has sum 1 and gives back (1, 0, 0, 0).
    const float sum = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
    Quaternion q(0.0f, 0.0f, 0.0f, 0.0f);
    // The origin has no inverse image; the direction is then the zero quaternion instead of a
    // division by zero.
    if (sum > 0.0f) {
        const float u = 1.0f / sum;
        q = Quaternion(2.0f * v[0] * v[3] * u, 2.0f * v[1] * v[3] * u, 2.0f * v[2] * v[3] * u,
                       (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - v[3] * v[3]) * u);
        // The mapping is already of unit length in exact arithmetic, so this only removes
        // rounding.
        q.Normalize();
    }
    if (direction) *direction = {q.x, q.y, q.z, q.w};
    return true;
}

void CamPath::CollectDrawVertices(std::vector<CamPathDrawVertex>& out)
{
    constexpr std::uint32_t kBlue = 0xFF0000FFu;
    constexpr std::uint32_t kMagenta = 0xFFFF00FFu;
    constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    constexpr std::uint32_t kYellow = 0xFFFFFF00u;
    const int n = PointCount();
    if (n < kMinPoints) return;
    // Sampling goes through GetPos and GetDir, which need a playing path, so the playback state is
    // borrowed here and put back at the end.
    const bool wasPlaying = playing;
    const double wasStart = startTime;
    auto at = [](const CamVec4& p) { return Vector3(p[0], p[1], p[2]); };
    for (int i = 0; i + 1 < n; ++i) {
        // Blue marks the jumps: from a marked point, where the flight stops, to the point after
        // it.
        if (!EndsRun(*this, i)) continue;
        out.push_back({at(positions[static_cast<std::size_t>(i)]), kBlue});
        out.push_back({at(positions[static_cast<std::size_t>(i + 1)]), kBlue});
    }
    // A marked last point also jumps, namely to the start of the next path, if that has any
    // points.
    if (EndsRun(*this, n - 1) && next->PointCount() > 0) {
        out.push_back({at(positions.back()), kBlue});
        out.push_back({at(next->positions.front()), kBlue});
    }
    // Cannot fail here, since the point count was checked above. Starting at 0 makes the sample
    // times below count from the beginning of the path.
    Start(0.0);
    auto addAxes = [&](double t) {
        Vector3 p;
        CamVec4 q{};
        if (!GetPos(t, &p) || !GetDir(t, &q)) return;
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        // a and b are two axes of the rotation matrix of the quaternion. For the identity (0, 0,
        // 0, 1) they are (0, 1, 0) and (0, 0, 1), so the white line runs 5 units along +y and the
        // yellow one 10 units along -z.
        const Vector3 a(2 * x * y + 2 * z * w, 1 - 2 * (x * x + z * z), 2 * y * z - 2 * x * w);
        const Vector3 b(2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * (x * x + y * y));
        out.push_back({p, kWhite});
        out.push_back({p + 5.0f * a, kWhite});
        out.push_back({p, kYellow});
        out.push_back({p - 10.0f * b, kYellow});
    };
    for (int s = 0; s < segmentCount; ++s) {
        for (int k = 0; k <= 6; ++k) {
            // Each segment is drawn in seven equal steps. With a duration of 7, segment 1 and step
            // 2 run from time 9 to 10.
            const double t0 = (7.0 * s + k) * segmentDuration / 7.0;
            double t1 = (7.0 * s + k + 1) * segmentDuration / 7.0;
            // The exact end of a segment already counts as the start of the following one, or as
            // time 0 after the last. Stopping 0.001 short keeps the line from leaping across a
            // cut.
            if (k == 6) t1 -= 0.001;
            Vector3 p0, p1;
            if (GetPos(t0, &p0) && GetPos(t1, &p1)) {
                out.push_back({p0, kMagenta});
                out.push_back({p1, kMagenta});
            }
            addAxes(t1);
            // The other steps add axes only at their end, so the segment's start is covered once,
            // here.
            if (k == 0) addAxes(t0);
        }
    }
    Stop();
    // Puts the caller's playback back, so drawing in the middle of a flight does not disturb it.
    playing = wasPlaying;
    startTime = wasStart;
}

// Each vertex is joined to the one before it in the later vertex's colour, with the alpha forced
// to opaque. Starting at 1 makes an empty list draw nothing.
void CamPath::Draw()
{
    std::vector<CamPathDrawVertex> strip;
    CollectDrawVertices(strip);
    for (std::size_t i = 1; i < strip.size(); ++i)
        DrawPrimLine(strip[i - 1].position, strip[i].position, strip[i].colour | 0xFF000000u);
}
