// The engine's camera record: the camera of a pre-rendered background (the global Background's
// `cs`, which is also the main 3D camera the game camera writes into) and of script cameras
// (LoadCamera / SetViewport / SetCamera).
//
// A record is either a perspective camera (position, aim direction, up vector, horizontal field
// of view across sx picture pixels, aspect, near and far clipping distances) or a parallel camera
// looking down with an oblique tilt (rx, ry, gb, gf, cb, cf), plus the picture size (sx, sy), the
// rectangle of the picture shown on the screen, a scale and a world matrix. Apply turns it into
// the render device's projection, view and world transforms.
//
// Camera files use the background description syntax (GetToken tokens, one keyword per line,
// "//" comments):
//     sx 640
//     sy 480
//     camera
//         pos 0 10 20
//         aim 0 0 0
//         fov 60
//         aspect 0.75
//         p0 ... p1 ... p2 ...     (the near clipping plane)
//         dist 1000                (depth from the near plane to the far plane)
//     end
//     origin x y z
//     scale s
// Lines "background", "bitmap" and "gradient" belong to description files and are ignored.
// Every fault is fatal with a message that names the keyword or token, the file and the line, and
// so is an empty file (or one of comments only). A camera block may run to the end of the file.
#pragma once

#include <cstddef>
#include <string>

#include "core/math/Matrix.h"

class RDevice;
class Stream;

// A 4 x 4 float matrix stored row by row (row-vector convention of the native transforms).
struct Matrix44 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // out = a x b: out[i][j] = sum over k of a[i][k] b[k][j]. out may be a or b.
    static Matrix44& Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b);
};

// Converts the whole token as a decimal floating-point number (optional sign, digits, point,
// exponent; no hexadecimal, infinity or NaN forms). True when nothing is left over and the value
// lies within a float's range; otherwise out = 0 and false.
bool ParseFloat(const char* token, float* out);

struct BackgroundCamera {
    int parallel = 0;
    Vector3 pos{0.0f, 0.0f, 0.0f};
    Vector3 dir{0.0f, 0.0f, -1.0f};
    Vector3 up{0.0f, 1.0f, 0.0f};
    float fov = 90.0f;
    float aspect = 1.0f;
    float zNear = 3.0f;
    float zFar = 1250.0f;
    int sx = 0;
    int sy = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    char* fileName = nullptr; // owned; freed by Free
    float scale = 1.0f;
    float rx = 0.0f;
    float ry = 0.0f;
    float gb = 0.0f;
    float gf = 0.0f;
    float cb = 0.0f;
    float cf = 0.0f;
    Matrix43 world; // identity

    // Every field to its reset value; fileName is not freed (see Free).
    void Reset();
    // Frees fileName.
    void Free();

    // Reads a camera file into the record; the device's width and height give the defaults of
    // sx, sy and the shown rectangle. Every failure is fatal, and leaves fileName null.
    void Load(const char* path, RDevice* device);

    // Sets the device's projection, view (and, for a parallel camera, world) transforms from
    // the record, and the native view and projection when the device offers them.
    void Apply(RDevice* device);

    // The height of the bottom band of the screen that the picture does not cover (the global
    // Background's dwnMargin). The Background installs a pointer to its field; without one the
    // band is 0.
    static void SetBottomBandSource(const int* dwnMargin);
    static int BottomBand();
};

// The perspective values a camera block gives besides those stored in the record directly.
struct CameraBlockValues {
    Vector3 aim;
    Vector3 p0, p1, p2;
    float dist = 0.0f;
};

// Completes a perspective record after its camera block was read: dir = aim - pos (kept as it
// was when the aim point is the eye itself); the near plane through p0, p1, p2 gives zNear (the
// eye's signed distance from it) and zFar = zNear + dist, in ascending order; then
// pos = (pos - origin) x scale and zNear, zFar x scale.
// Returns false (leaving zNear and zFar as they were before this call) when p0, p1 and p2 do not
// span a plane. The description-file reader uses it too (then applies its front adjustment).
bool CompletePerspectiveCamera(BackgroundCamera& cs, const CameraBlockValues& block, const Vector3& origin,
                               float scale);

// Line-by-line reader of the background description syntax, shared by camera files and
// background description files: it counts lines, splits them with GetToken and raises the
// syntax errors with their "Background::Load() :" messages.
class BkgTextReader {
public:
    static constexpr std::size_t kMaxLine = 1023;

    BkgTextReader() = default;
    ~BkgTextReader();
    BkgTextReader(const BkgTextReader&) = delete;
    BkgTextReader& operator=(const BkgTextReader&) = delete;

    // Opens the path through the pak file system, by the checked open of files a script names
    // (platform::OpenDataFile); false when it cannot be opened, with the open's reason in *refusal
    // (when given) when that is because of where the path leads (outside the game and save
    // directories, or no regular file there), else null.
    bool Open(const char* path, const char** refusal = nullptr);
    // Reads from a memory block instead (path is used in messages only).
    void OpenText(const std::string& text, const char* path);
    void Close();

    // Moves to the next line that has a token; false at the end of the file. Keyword() is its
    // first token.
    bool NextLine();
    const std::string& Keyword() const { return keyword_; }
    int LineNumber() const { return lineNumber_; }
    const std::string& Path() const { return path_; }

    // The next token of the line; false when none is left.
    bool NextToken(std::string& token);
    // A required whole number: the whole token in decimal digits with an optional sign, within
    // 32 bits, a value of 0 written "0". Anything else ("640px", "2.5", "2.6e83", "00") is the
    // expected-number error.
    int ReadInt();
    // A required float value (ParseFloat).
    float ReadFloat();
    Vector3 ReadVector();
    // A required token of any kind.
    std::string ReadString();
    // No further token may follow on the line.
    void ExpectLineEnd();

    [[noreturn]] void MissingParameter() const;
    [[noreturn]] void ExpectedNumber(const std::string& token) const;
    [[noreturn]] void UnknownParameter(const std::string& token) const;
    [[noreturn]] void UnknownKeyword() const;

private:
    std::string path_;
    std::string content_;
    std::size_t contentPos_ = 0;
    bool open_ = false;
    std::string line_;
    const char* rest_ = nullptr;
    std::string keyword_;
    int lineNumber_ = 0;
};
