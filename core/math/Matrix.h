// Small value types shared by the whole engine and by the render-device library:
// the float 3-vector, its double twin used by scripts, and the 3 x 3 and 4 x 3 matrices.
//
// This header is compiled into the render-device library as well, so it includes nothing but
// standard headers.
//
// Conventions:
// - Matrix33 holds three rows of three floats; a vector v is transformed to
//   (row0 . v, row1 . v, row2 . v).
// - Matrix43 holds a Matrix33 R followed by a translation t and maps a point p to R.p + t.
//   Its twelve floats are laid out R row 0, row 1, row 2, then t (48 bytes, no padding).
// - "A after B" (Multiply(result, A, B)) applies B first, then A.
#pragma once

#include <cmath>

// Pi as a float, and the degree conversions (degrees x pi / 180 and back).
constexpr float kPi = 3.1415927f;
inline float DegToRad(float degrees) { return degrees * kPi / 180.0f; }
inline float RadToDeg(float radians) { return radians * 180.0f / kPi; }

struct Vector3d;

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    Vector3& Set(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
        return *this;
    }

    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    // Multiplies each component by 1 / length (the reciprocal held as a float).
    // A zero vector is not allowed: it becomes non-finite. Use NormalizeSafe where a zero
    // vector can occur.
    Vector3& Normalize();
    // As Normalize, but leaves a zero vector unchanged and returns false for it.
    bool NormalizeSafe();

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    float LengthSquared() const { return x * x + y * y + z * z; }

    // dst = v x s
    static Vector3& Scale(Vector3& dst, const Vector3& v, float s);
    // dst = v x (1 / s), the reciprocal rounded to a float (one multiplication per component).
    static Vector3& Divide(Vector3& dst, const Vector3& v, float s);
    // dst = a + b
    static Vector3& Add(Vector3& dst, const Vector3& a, const Vector3& b);
    // dst = a - b
    static Vector3& Subtract(Vector3& dst, const Vector3& a, const Vector3& b);

    static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3 Cross(const Vector3& a, const Vector3& b)
    {
        return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
    static float Distance(const Vector3& a, const Vector3& b)
    {
        Vector3 d(a.x - b.x, a.y - b.y, a.z - b.z);
        return d.Length();
    }

    // The three doubles of a script vector narrowed to floats.
    Vector3& FromVector3d(const Vector3d& v);
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3 operator-(const Vector3& a) { return Vector3(-a.x, -a.y, -a.z); }
inline Vector3 operator*(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
inline Vector3 operator*(float s, const Vector3& a) { return Vector3(a.x * s, a.y * s, a.z * s); }
inline bool operator==(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }

// Three doubles: the form in which script vectors are read from and pushed to scripts.
struct Vector3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vector3d() = default;
    constexpr Vector3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    explicit constexpr Vector3d(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}
};

inline Vector3& Vector3::FromVector3d(const Vector3d& v)
{
    x = static_cast<float>(v.x);
    y = static_cast<float>(v.y);
    z = static_cast<float>(v.z);
    return *this;
}

struct Matrix33 {
    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }

    Matrix33& SetIdentity();
    // The column `index` of the (row-major) matrix becomes v.
    Matrix33& SetColumn(int index, const Vector3& v);
    Vector3 Row(int index) const { return Vector3(m[index][0], m[index][1], m[index][2]); }
    Vector3 Column(int index) const { return Vector3(m[0][index], m[1][index], m[2][index]); }

    // result = a . b: applying the result equals applying b first, then a.
    // (The result may be one of the operands: the product is formed in a temporary.)
    static Matrix33& Multiply(Matrix33& result, const Matrix33& a, const Matrix33& b);
    // out = inverse of m. The determinant (cofactor expansion along the first row) is rounded
    // to a float; when it is exactly 0, out becomes the identity and the result is false.
    static bool Inverse(const Matrix33& m, Matrix33& out);
    // dst = m applied to v.
    static Vector3& Transform(const Matrix33& m, Vector3& dst, const Vector3& v);
    // The transpose (for a rotation, its inverse).
    static Matrix33 Transpose(const Matrix33& m);

    float Determinant() const;
};

struct Matrix43 {
    Matrix33 R;
    Vector3 t;

    Matrix43& SetIdentity()
    {
        R.SetIdentity();
        t.Set(0.0f, 0.0f, 0.0f);
        return *this;
    }

    // p becomes R.p + t.
    void Transform(Vector3& p) const;
    // R.p + t.
    Vector3 Apply(const Vector3& p) const;
    // R.v (directions: no translation).
    Vector3 ApplyRotation(const Vector3& v) const;

    // result = a after b: result.R = a.R . b.R, result.t = a.R . b.t + a.t.
    // (The result may be one of the operands: the product is formed in a temporary.)
    static Matrix43& Multiply(Matrix43& result, const Matrix43& a, const Matrix43& b);
    // Copies all twelve values.
    static Matrix43& Assign(Matrix43& dst, const Matrix43& src);
    // out = the inverse transform; false (and out the identity) when R is singular.
    static bool Inverse(const Matrix43& m, Matrix43& out);

    // The 4 x 4 row-vector form (a row vector multiplied from the left), row by row:
    // row i (i < 3) = (R[0][i], R[1][i], R[2][i], 0), row 3 = (t.x, t.y, t.z, 1).
    void ToRowVector44(float out[16]) const;
};

static_assert(sizeof(Vector3) == 12, "Vector3 is three packed floats");
static_assert(sizeof(Matrix33) == 36, "Matrix33 is nine packed floats");
static_assert(sizeof(Matrix43) == 48, "Matrix43 is twelve packed floats");
