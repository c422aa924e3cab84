/*
 * Reads script camera files into a BackgroundCamera record and turns such a record into the render
 * device's transforms. BkgTextReader holds the whole text and hands out lines and tokens; Load
 * stores the values in the record or in a CameraBlockValues, and CompletePerspectiveCamera derives
 * direction and clipping distances from them once every line is read. Apply may then run as often
 * as needed: it sets projection and camera and, where a native Direct3D 7 device is present,
 * builds the 4 x 4 matrices for it. The height of the bottom band is shared by all records through
 * one installed pointer.
 */
#include "graphics/BackgroundCamera.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "core/text/GetToken.h"
#include "core/text/TextNumber.h"
#include "platform/PathResolver.h"
#include "rendev/D3DDefs.h"
#include "rendev/RDevice.h"

namespace {

// The address is kept, not the value, so a change of the margin shows at the next BottomBand call.
// The pointed-to int must outlive its use here.
const int* bottomBandSource = nullptr;

char* CopyText(const char* text)
{
    std::size_t n = std::strlen(text);
    // Taken from MemAlloc because Free gives the block back with MemFree; n + 1 includes the
    // closing zero.
    char* copy = static_cast<char*>(MemAlloc(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

} // namespace

// ---------------------------------------------------------------- Matrix44

Matrix44& Matrix44::Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b)
{
    // Built in a local because out may be a or b: writing in place would overwrite elements that
    // later sums still read.
    Matrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
    return out;
}

// ---------------------------------------------------------------- ParseFloat

bool ParseFloat(const char* token, float* out)
{
    const char* end = token;
    double value = ParseDecimalPrefix(token, &end);
    // A number beyond a float's range would be read as infinity: no number the reader takes.
    bool ok = token && end != token && *end == '\0' && std::fabs(value) <= FLT_MAX;
    // A refused token still writes 0, so the caller's variable never keeps an older value. Tiny
    // values such as 1e-60 pass and round to 0.
    if (out) *out = ok ? static_cast<float>(value) : 0.0f;
    return ok;
}

// ---------------------------------------------------------------- BkgTextReader

BkgTextReader::~BkgTextReader() { Close(); }

bool BkgTextReader::Open(const char* path, const char** refusal)
{
    Close();
    PakFile file;
    const bool opened = file.Open(path ? path : "") == kStreamOk;
    if (refusal) *refusal = file.Refused() ? platform::DataOpenReason(file.OpenResult()) : nullptr;
    if (!opened) return false;
    std::string content = file.ReadAll();
    // A file that opened may still fail while being read; that returns false with a null refusal.
    bool ok = file.State() == kStreamOk;
    file.Close();
    if (!ok) return false;
    OpenText(content, path);
    return true;
}

void BkgTextReader::OpenText(const std::string& text, const char* path)
{
    // Close empties content_ before the copy, so text must not refer to this reader's own
    // content_.
    Close();
    content_ = text;
    path_ = path ? path : "";
    open_ = true;
}

void BkgTextReader::Close()
{
    open_ = false;
    // Swapping with a temporary gives the memory back, which clear need not do. path_ stays as it
    // was.
    std::string().swap(content_);
    contentPos_ = 0;
    line_.clear();
    // rest_ points into line_'s buffer, so it must be dropped whenever line_ changes.
    rest_ = nullptr;
    keyword_.clear();
    lineNumber_ = 0;
}

bool BkgTextReader::NextLine()
{
    // Cleared before the search, so after the last line Keyword() is empty; Load relies on this to
    // tell a camera block closed by "end" from one that ran out of lines.
    keyword_.clear();
    rest_ = nullptr;
    while (open_ && contentPos_ < content_.size()) {
        std::size_t lf = content_.find('\n', contentPos_);
        // The line keeps its line feed, and a last line without one still counts: in "sx 640\nsy
        // 480" the lines end at 7 and 13.
        std::size_t end = lf == std::string::npos ? content_.size() : lf + 1;
        line_.assign(content_, contentPos_, end - contentPos_);
        contentPos_ = end;
        // Blank and comment lines are counted too, so that messages give the line number an editor
        // shows.
        ++lineNumber_;
        const char* rest = GetToken(keyword_, line_.c_str());
        if (rest) {
            rest_ = rest;
            return true;
        }
    }
    return false;
}

bool BkgTextReader::NextToken(std::string& token)
{
    if (!rest_) {
        token.clear();
        return false;
    }
    // Once no token is left rest_ becomes null, and further calls on this line return false
    // through the test above.
    rest_ = GetToken(token, rest_);
    return rest_ != nullptr;
}

int BkgTextReader::ReadInt()
{
    std::string token;
    if (!NextToken(token)) MissingParameter();
    // The whole token, or the line says something else than its author meant: "2.6e83" or
    // "2.5" would be read as 2, "640px" as 640.
    std::string_view digits = token;
    // std::from_chars takes a minus sign but no plus, so "+5" needs its sign removed first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The parse must use up all digits and fit an int. The last test compares the original token,
    // so "00", "-0" and "+0" are refused while "0" passes.
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        (value == 0 && token != "0"))
        ExpectedNumber(token);
    return value;
}

float BkgTextReader::ReadFloat()
{
    std::string token;
    if (!NextToken(token)) MissingParameter();
    float value = 0.0f;
    if (!ParseFloat(token.c_str(), &value)) ExpectedNumber(token);
    return value;
}

Vector3 BkgTextReader::ReadVector()
{
    Vector3 v;
    // Separate statements fix the order x, y, z; as arguments of one call the reads could happen
    // in any order.
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    return v;
}

std::string BkgTextReader::ReadString()
{
    std::string token;
    if (!NextToken(token)) MissingParameter();
    return token;
}

void BkgTextReader::ExpectLineEnd()
{
    std::string token;
    if (NextToken(token)) UnknownParameter(token);
}

void BkgTextReader::MissingParameter() const
{
    // The readers above go on using their token after this call without a check, which holds only
    // because these error methods do not return.
    FatalError("Background::Load() : missing parameter for \"%s\" keyword\nfile \"%s\", line %d", keyword_.c_str(),
               path_.c_str(), lineNumber_);
}

void BkgTextReader::ExpectedNumber(const std::string& token) const
{
    FatalError("Background::Load() : expected number, found \"%s\"\nfile \"%s\", line %d", token.c_str(), path_.c_str(),
               lineNumber_);
}

void BkgTextReader::UnknownParameter(const std::string& token) const
{
    FatalError("Background::Load() : unknown parameter \"%s\"\nfile \"%s\", line %d", token.c_str(), path_.c_str(),
               lineNumber_);
}

void BkgTextReader::UnknownKeyword() const
{
    FatalError("Background::Load() : unknown keyword \"%s\"\nfile \"%s\", line %d", keyword_.c_str(), path_.c_str(),
               lineNumber_);
}

// ---------------------------------------------------------------- BackgroundCamera

void BackgroundCamera::Reset()
{
    parallel = 0;
    pos.Set(0.0f, 0.0f, 0.0f);
    dir.Set(0.0f, 0.0f, -1.0f);
    up.Set(0.0f, 1.0f, 0.0f);
    fov = 90.0f;
    aspect = 1.0f;
    zNear = 3.0f;
    zFar = 1250.0f;
    // A size of 0 means "not given": Load replaces it with a size taken from the device.
    sx = sy = 0;
    left = top = right = bottom = 0;
    fileName = nullptr;
    scale = 1.0f;
    rx = ry = 0.0f;
    gb = gf = cb = cf = 0.0f;
    world.SetIdentity();
}

void BackgroundCamera::Free()
{
    MemFree(fileName);
    fileName = nullptr;
}

void BackgroundCamera::SetBottomBandSource(const int* dwnMargin) { bottomBandSource = dwnMargin; }

int BackgroundCamera::BottomBand() { return bottomBandSource ? *bottomBandSource : 0; }

bool CompletePerspectiveCamera(BackgroundCamera& cs, const CameraBlockValues& block, const Vector3& origin, float scale)
{
    // Needs pos still in file coordinates, which is why pos is moved and scaled last. The result
    // is not normalized; Apply normalizes a copy.
    Vector3 dir = block.aim - cs.pos;
    if (dir.LengthSquared() > 0.0f) cs.dir = dir; // a zero direction keeps the default view direction

    Vector3 n = Vector3::Cross(block.p1 - block.p0, block.p2 - block.p0);
    // Points on one line or coinciding give a zero normal; huge coordinates can overflow to
    // infinity. Neither can be normalized usefully.
    bool plane = n.LengthSquared() > 0.0f && std::isfinite(n.LengthSquared());
    if (plane) {
        n.Normalize();
        // With pos (0,0,10), p0 (0,0,7), p1 (1,0,7), p2 (0,1,7) and dist 1000, n is (0,0,1), zNear
        // 3 and zFar 1003. Exchanging p1 and p2 turns n round and makes d -3. The origin shift is
        // left out since it would move eye and plane alike.
        float d = Vector3::Dot(n, cs.pos - block.p0);
        float zNear = d;
        float zFar = d + block.dist;
        if (zNear > zFar) {
            float swap = zNear;
            zNear = zFar;
            zFar = swap;
        }
        cs.zNear = zNear * scale;
        cs.zFar = zFar * scale;
    }
    cs.pos = (cs.pos - origin) * scale;
    return plane;
}

void BackgroundCamera::Load(const char* path, RDevice* device)
{
    const char* name = path ? path : "";
    // Camera files are named by scripts: they must lie inside the game or save directory.
    BkgTextReader reader;
    const char* refusal = nullptr;
    if (!reader.Open(name, &refusal)) {
        if (refusal) traceLog->Printf("BackgroundCamera::Load() : \"%s\" refused: %s\n", name, refusal);
        FatalError("Could not open \"%s\".", name);
    }

    // path must not be this record's own fileName, since name is still used for messages and the
    // final copy after this release. Fields the file doesn't mention, parallel and up among them,
    // keep their values, so a caller who wants defaults resets first.
    Free();

    CameraBlockValues block;
    Vector3 origin;
    float fileScale = 1.0f;
    bool anyLine = false; // an empty file (or one of comments only) is no camera

    while (reader.NextLine()) {
        anyLine = true;
        // A reference to the reader's keyword, so its text changes when the camera block below
        // calls NextLine.
        const std::string& key = reader.Keyword();
        if (key == "background" || key == "bitmap" || key == "gradient") {
            // Skips the line-end check, so these lines may carry any parameters.
            continue;
        } else if (key == "sx") {
            sx = reader.ReadInt();
        } else if (key == "sy") {
            sy = reader.ReadInt();
        } else if (key == "camera") {
            reader.ExpectLineEnd();
            while (reader.NextLine()) {
                const std::string& k = reader.Keyword();
                if (k == "end") break;
                if (k == "pos")
                    pos = reader.ReadVector();
                else if (k == "aim")
                    block.aim = reader.ReadVector();
                else if (k == "fov")
                    fov = reader.ReadFloat();
                else if (k == "aspect")
                    aspect = reader.ReadFloat();
                else if (k == "p0")
                    block.p0 = reader.ReadVector();
                else if (k == "p1")
                    block.p1 = reader.ReadVector();
                else if (k == "p2")
                    block.p2 = reader.ReadVector();
                else if (k == "dist")
                    block.dist = reader.ReadFloat();
                else
                    reader.UnknownKeyword();
            }
            // After the block: an "end" line must hold nothing else. At the end of the file
            // there is no line left to check.
            if (reader.Keyword() != "end") continue;
        } else if (key == "origin") {
            origin = reader.ReadVector();
        } else if (key == "scale") {
            fileScale = reader.ReadFloat();
            if (fileScale == 0.0f) fileScale = 1.0f;
        } else {
            reader.UnknownKeyword();
        }
        reader.ExpectLineEnd();
    }
    reader.Close();
    if (!anyLine) FatalError("Camera file \"%s\" holds nothing", name);

    if (!CompletePerspectiveCamera(*this, block, origin, fileScale)) {
        traceLog->Printf("BackgroundCamera::Load() : p0, p1 and p2 do not span a plane in \"%s\"; "
                         "keeping the clipping distances %g and %g\n",
                         name, static_cast<double>(zNear), static_cast<double>(zFar));
    }

    int width = device ? static_cast<int>(device->width) : 0;
    int height = device ? static_cast<int>(device->height) : 0;
    int band = BottomBand();
    // On a 640 x 480 screen with a band of 80, missing sizes become 640 and 400. The shown
    // rectangle is the screen above the band even when the file gives another size.
    if (sx == 0) sx = width;
    if (sy == 0) sy = height - band;
    left = 0;
    top = 0;
    right = width;
    bottom = height - band;
    // Named only once the file was read whole: a load that fails owns nothing its caller must free.
    fileName = CopyText(name);
}

void BackgroundCamera::Apply(RDevice* device)
{
    if (!device) return;
    // Both edges at 0 count as an unset rectangle, which becomes the whole picture; the record
    // itself is changed.
    if (left == 0 && right == 0) right = sx;
    if (top == 0 && bottom == 0) bottom = sy;

    if (parallel == 0) {
        // Minus the width of the near plane. For fov 90 and zNear 3, k is -6; with sx 640 and
        // edges 0 and 640 the sides are 3 and -3.
        float k = std::tan(fov * kPi / 360.0f) * zNear * -2.0f;
        float h = static_cast<float>(sy);
        float t = static_cast<float>(top);
        float b = static_cast<float>(bottom);
        int band = BottomBand();
        if (band != 0 && device->height != 0) {
            float f = static_cast<float>(band) / static_cast<float>(device->height);
            h = static_cast<float>(sy) - static_cast<float>(sy) * f;
            t = static_cast<float>(top) - static_cast<float>(top) * f;
            b = static_cast<float>(bottom) - static_cast<float>(top) * f;
        }
        float fsx = static_cast<float>(sx);
        float eye[3] = {0.0f, 0.0f, zNear};
        device->SetProjection(0, (static_cast<float>(right) / fsx - 0.5f) * k, (0.5f - t / h) * k * aspect,
                              (static_cast<float>(left) / fsx - 0.5f) * k, (0.5f - b / h) * k * aspect, 0.0f,
                              zNear - zFar, eye);
        Vector3 u = dir;
        u.NormalizeSafe();
        // The projection above puts the near plane at z 0 and the eye zNear in front of it, so the
        // camera is placed on the near plane, not at the eye.
        Vector3 position = pos + u * zNear;
        Vector3 direction = -u;
        device->SetCamera(&position.x, &direction.x, &up.x);
    } else {
        float a = rx * kPi / 180.0f;
        float eye[3] = {0.0f, -std::sin(a) * cf, std::cos(a) * cf};
        float hw = static_cast<float>(right - left) * scale * 0.5f;
        float hh = static_cast<float>(bottom - top) * scale * 0.5f;
        device->SetProjection(1, -hw, -hh, hw, hh, cf, cb, eye);
        float b = ry * kPi / 180.0f;
        // The centre of the shown rectangle in world units: left 0, right 640 and scale 0.5 give
        // hw 160 and x 160.
        float position[3] = {static_cast<float>(left) * scale + hw, 0.0f, static_cast<float>(top) * scale + hh};
        float direction[3] = {0.0f, 1.0f, 0.0f};
        float upVector[3] = {-std::sin(b), 0.0f, -std::cos(b)};
        device->SetCamera(position, direction, upVector);
        // Heights are shrunk by the cosine of the tilt: rx 60 gives 0.5, or -0.5 for a negative
        // cf.
        float c = std::cos(a);
        if (cf < 0.0f) c = -c;
        world.R.SetIdentity();
        world.R[1][1] = c;
        device->SetWorld(world);
    }

    void* native = nullptr;
    // Without the native interface the work ends here, with the device's own projection and camera
    // already set.
    if (!device->GetInterface(IID_IDirect3DDevice7, &native) || !native) return;
    RDeviceNative* nativeDevice = static_cast<RDeviceNative*>(native);

    device->SetTransform(D3DTRANSFORMSTATE_VIEW, device->view);

    const Matrix43& p = device->projection;
    Matrix44 n;
    // Transposes p for row vectors and negates the output z: p has the visible range at negative
    // z, the native transform wants it positive.
    for (int i = 0; i < 3; ++i) {
        n.m[i][0] = p.R[0][i];
        n.m[i][1] = p.R[1][i];
        n.m[i][2] = -p.R[2][i];
        n.m[i][3] = 0.0f;
    }
    n.m[3][0] = p.t.x;
    n.m[3][1] = p.t.y;
    n.m[3][2] = -p.t.z;
    n.m[3][3] = 1.0f;

    // The last column (0, 0, 0, 1) keeps w at 1, so a parallel projection needs no further matrix.
    if (device->projectionMode != 0) {
        nativeDevice->SetNativeTransform(D3DTRANSFORMSTATE_PROJECTION, &n.m[0][0]);
        return;
    }
    // After the divide by w, depth is (z + q) / (z (q + 1)), and b cancels out. With q -0.25, z
    // 0.25 gives 0, z 0.5 about 0.67 and z 1 gives 1. q must not be -1.
    float b = 1.0f / p.R[2][2];
    float q = device->nearClipZ;
    Matrix44 persp;
    persp.m[0][0] = b;
    persp.m[1][1] = b;
    persp.m[2][2] = b / (q + 1.0f);
    persp.m[2][3] = b;
    persp.m[3][2] = b * q / (q + 1.0f);
    // Matrix44 starts as identity; a 1 left here would be added to w.
    persp.m[3][3] = 0.0f;
    Matrix44 result;
    // Row vectors meet the left matrix first, so n must come before persp.
    Matrix44::Multiply(result, n, persp);
    nativeDevice->SetNativeTransform(D3DTRANSFORMSTATE_PROJECTION, &result.m[0][0]);
}
