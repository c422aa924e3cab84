// The scripted camera path: key points (a position and a view direction each) compiled into
// smooth curves that scripts sample over time to fly the camera through cut scenes, and that the
// location editor draws.
//
// Positions follow a natural cubic spline through the key positions; directions follow the same
// spline through a stereographic image of the key directions (taken as unit four-vectors), which
// keeps the interpolated direction on the unit sphere without the kinks of piecewise slerp. Every
// segment lasts `segmentDuration`, so the path passes key point k at start + k x duration.
//
// Runs and cuts: a key position's w is a run marker. w = 0 lets the curve go on to the next key
// point; any other value ends a run there (the camera cuts to the next run). A run is embedded
// in four phantom points on each side so that the spline's free ends lie outside it; an unbroken
// path borrows those from its own other end (`previous` and `next` are the path itself) and
// closes into a loop.
//
// One global path (`camPath`) lives for the whole run; scripts act on it whatever location is
// active. Editing is refused while the path plays; every accepted edit recompiles. A path needs
// at least kMinPoints points to compile, play or be saved; until then the last compiled curves
// stay.
//
// Files: the camera-path text file ("%f" duration, "%d" count, then per point two lines of four
// "%f" numbers: position x y z w, direction x y z w). Names longer than kMaxFileName and paths
// outside the game and save directories are refused; saves are written atomically. A file that
// is malformed (a count that does not fit what follows, a bad or missing number, a duration that
// is not a positive finite number) is refused with a reason and the path stays as it was.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

// Four floats: a key position (x, y, z, run marker w) or a direction (x, y, z, w).
using CamVec4 = std::array<float, 4>;

// One compiled piece of curve: values at its start and end and the spline's second derivatives
// there, four components each.
struct CamPathSegment {
    CamVec4 start{};
    CamVec4 end{};
    CamVec4 d2Start{};
    CamVec4 d2End{};
};

// A vertex of the editor drawing: a position and its colour (0xAARRGGBB).
struct CamPathDrawVertex {
    Vector3 position;
    std::uint32_t colour = 0;
};

class CamPath {
public:
    static constexpr int kMinPoints = 5;
    // Largest point count a file may announce (far beyond any cut scene; guards the allocation).
    static constexpr int kMaxPoints = 100000;
    static constexpr std::size_t kMaxFileName = 259;

    CamPath();
    CamPath(const CamPath&) = delete;
    CamPath& operator=(const CamPath&) = delete;

    // Empties the path: not playing, no points, no selection, duration 1, no segments.
    void Init();
    void Shutdown() { Init(); }

    // Reads and compiles a camera-path file. False with a reason when the name is refused, the
    // file cannot be read or is malformed (the path is then unchanged), or when the loaded path
    // has 1 to 4 points (it stays loaded, uncompiled). A file announcing no points loads an
    // empty path and gives true.
    bool Load(const char* file, std::string* error = nullptr);
    // The same from the file's text (the loader's core; fuzzing and tests use it directly).
    bool LoadFromText(const std::string& text, std::string* error = nullptr);
    // Writes the file atomically; false (nothing written) for fewer than kMinPoints points, a
    // refused name or a failed write.
    bool Save(const char* file, std::string* error = nullptr) const;
    // The file's text as Save writes it.
    std::string SaveText() const;

    // Starts playback at the given script time; false for fewer than kMinPoints points. Does not
    // compile: the curves of the last successful compile play.
    bool Start(double time);
    void Stop() { playing = false; }

    // Inserts a point after the selected one (at 0 without a selection), selects it and
    // recompiles; the result is the compile's. Refused (false, nothing added) while playing.
    bool AddPoint(const Vector3& position, const CamVec4& direction);
    // Replaces the selected point's position (keeping its run marker) and direction.
    void ChangePoint(const Vector3& position, const CamVec4& direction);
    // Removes the selected point; the selection moves to the point before it (stays on the new
    // first point, or none when the path became empty).
    void DelPoint();
    // Selects the point nearest to the position (the lower index among equals); none without
    // points.
    void SelectPoint(const Vector3& position);
    // The selected point; false without a selection.
    bool GetSelectedPoint(Vector3* position, CamVec4* direction) const;

    bool Compile();
    bool CompilePositions();
    bool CompileDirections();

    // The position and direction on the curves at a script time; false while not playing (or
    // for a time that is not a finite number). Times before the start give the start.
    bool GetPos(double time, Vector3* position) const;
    bool GetDir(double time, CamVec4* direction) const;

    // The editor drawing: the cut lines between runs, the curve in 7 steps per segment and the
    // camera's up (white) and view (yellow) axes along it, as one connected strip of vertices.
    void CollectDrawVertices(std::vector<CamPathDrawVertex>& out);
    // Draws the strip with DrawPrimLine, each line in the colour of its later vertex.
    void Draw();

    int PointCount() const { return static_cast<int>(positions.size()); }

    bool playing = false;
    double startTime = 0.0;
    std::int32_t selected = -1;
    double segmentDuration = 1.0;
    double totalTime = 0.0;
    std::int32_t segmentCount = 0;
    std::vector<CamVec4> positions;
    std::vector<CamPathSegment> positionSegments;
    std::vector<CamVec4> directions;
    std::vector<CamPathSegment> directionSegments;
    CamPath* previous = this;
    CamPath* next = this;

private:
    // The segment index and fraction at a time (false for non-finite times or no segments).
    bool Locate(double time, std::size_t* segment, double* fraction) const;
};

// The program's one camera path.
extern CamPath camPath;
