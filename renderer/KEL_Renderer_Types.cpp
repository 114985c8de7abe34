/*
 * Supplies the matrix and vector arithmetic, the device format table and the error reporting that
 * the renderer builds on. Matrices multiply row vectors from the right, so a point passes through
 * the left factor of a product first. The view and rotation builders are composed from the small
 * vector helpers, and MatrixToEulerAngles goes the other way, testing candidate angles against the
 * matrix. The format queries search one static table. Apart from the text of the last Euler
 * decision, which a mutex guards, no changing state is kept between calls.
 */
#include "renderer/KEL_Renderer_Types.h"

#include <epoxy/gl.h>  // format numbers only; the device calls go through platform/

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "foundation/UserDialogs.h"

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

// Both matrices are constant-initialised, so they are ready even for the constructors of globals
// elsewhere.
const TMatrix4 IdentityMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const TMatrix4 ZeroMatrix = {};

// Built on first use, thread-safely, as a function-local static. The eye and target here lie 2
// apart, so MatrixLookAtWithRoll does not take its fallback, which would call back into this
// unfinished initialisation. The result is the identity with 2 in [3][2].
const TMatrix4& DefaultViewMatrix() {
  static const TMatrix4 view = [] {
    TMatrix4 m;
    MatrixLookAtWithRoll(m, {0, 0, -2}, {0, 0, 0}, {0, 1, 0}, 0);
    return m;
  }();
  return view;
}

// In these helpers the right side is computed completely before out is written, so out may be one
// of the inputs, as in Vec3Divide(z, z, length).
void Vec3Set(TVector3& out, float x, float y, float z) { out = {x, y, z}; }
void Vec3Add(TVector3& out, const TVector3& a, const TVector3& b) { out = {a.x + b.x, a.y + b.y, a.z + b.z}; }
void Vec3Subtract(TVector3& out, const TVector3& a, const TVector3& b) { out = {a.x - b.x, a.y - b.y, a.z - b.z}; }
void Vec3Scale(TVector3& out, const TVector3& a, float s) { out = {a.x * s, a.y * s, a.z * s}; }
void Vec3Divide(TVector3& out, const TVector3& a, float s) { out = {a.x / s, a.y / s, a.z / s}; }
float Vec3Length(const TVector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Needs a vector of non-zero length; a zero vector would divide 0 by 0 and yield NaN.
// MatrixLookAtWithRoll checks the length before calling.
void Vec3Normalize(TVector3& out, const TVector3& a) { Vec3Divide(out, a, Vec3Length(a)); }
float Vec3Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of a and b sets the sign: y cross z gives +x, which MatrixLookAtWithRoll relies on.
void Vec3Cross(TVector3& out, const TVector3& a, const TVector3& b) {
  out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Treats v as a point with w = 1, so the translation row counts. The fourth column is ignored and
// nothing is divided by w, so a projection matrix does not give screen positions here.
void TransformVector3(TVector3& out, const TVector3& v, const TMatrix4& m) {
  out = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0],
         v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1],
         v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2]};
}

// A vector meets second before first. With first a translation by 5 in x and second a scaling by
// 2, the point x = 1 becomes 1 * 2 + 5 = 7.
void MatrixMultiply(TMatrix4& out, const TMatrix4& first, const TMatrix4& second) {
  // Summing into a local matrix lets out be the same object as first or second.
  TMatrix4 r = ZeroMatrix;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[i][j] += second[i][k] * first[k][j];
  out = r;
}

void MatrixScaling(TMatrix4& out, float x, float y, float z) {
  out = IdentityMatrix;
  out[0][0] = x;
  out[1][1] = y;
  out[2][2] = z;
}

void MatrixTranslation(TMatrix4& out, float x, float y, float z) {
  out = IdentityMatrix;
  out[3][0] = x;
  out[3][1] = y;
  out[3][2] = z;
}

// A quarter turn takes +y to -z.
void MatrixRotationX(TMatrix4& out, float a) {
  out = IdentityMatrix;
  out[1][1] = std::cos(a);
  out[1][2] = -std::sin(a);
  out[2][1] = std::sin(a);
  out[2][2] = std::cos(a);
}

// A quarter turn takes +x to +z.
void MatrixRotationY(TMatrix4& out, float a) {
  out = IdentityMatrix;
  out[0][0] = std::cos(a);
  out[0][2] = std::sin(a);
  out[2][0] = -std::sin(a);
  out[2][2] = std::cos(a);
}

// A quarter turn takes +x to -y.
void MatrixRotationZ(TMatrix4& out, float a) {
  out = IdentityMatrix;
  out[0][0] = std::cos(a);
  out[0][1] = -std::sin(a);
  out[1][0] = std::sin(a);
  out[1][1] = std::cos(a);
}

// Maps depth to 0..1 as Direct3D does, with w = z. For zNear 1 and zFar 101, [2][2] is 1.01 and
// [3][2] is -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1. zFar comes before zNear in the
// arguments, the two must differ, and fovY is in radians.
void MatrixPerspectiveFov(TMatrix4& out, float aspect, float fovY, float zFar, float zNear) {
  const float cot = 1.0f / std::tan(fovY / 2);
  out = ZeroMatrix;
  out[0][0] = cot / aspect;
  out[1][1] = cot;
  out[2][2] = zFar / (zFar - zNear);
  out[2][3] = 1;
  out[3][2] = -zNear * out[2][2];
}

// With no shift and zooms of 1 this equals MatrixPerspectiveFov. Note that the Y arguments come
// before the X ones.
void MatrixPerspectiveFovOffCenter(TMatrix4& out, float shiftY, float shiftX, float zoomY, float zoomX,
                                   float aspect, float fovY, float zFar, float zNear) {
  const float cot = 1.0f / std::tan(fovY / 2);
  out = ZeroMatrix;
  out[0][0] = cot / aspect * zoomX;
  out[1][1] = cot * zoomY;
  // Row 2 is multiplied by z and later divided by w = z, so the shift is the same at every depth.
  // A shiftX of 0.25 moves the picture by -0.5 in the -1..1 range, a quarter of its width to the
  // left; a positive shiftY moves it up.
  out[2][0] = -2 * shiftX;
  out[2][1] = 2 * shiftY;
  out[2][2] = zFar / (zFar - zNear);
  out[2][3] = 1;
  out[3][2] = zFar * zNear / (zNear - zFar);
}

void MatrixLookAtWithRoll(TMatrix4& out, const TVector3& eye, const TVector3& target, const TVector3& up,
                          float roll) {
  TVector3 z, y, x, t;
  Vec3Subtract(z, target, eye);
  const float length = Vec3Length(z);
  // Written as a negated comparison so that a NaN length also ends up in the fallback.
  if (!(length >= 1e-6f)) {
    out = DefaultViewMatrix();
    return;
  }
  Vec3Divide(z, z, length);
  // Removes from up its part along the view direction, which leaves y at right angles to z.
  Vec3Scale(t, z, Vec3Dot(up, z));
  Vec3Subtract(y, up, t);
  // Here up was parallel to the view, so world y and then world z stand in. Looking straight down,
  // z = (0, -1, 0): both up = (0, 1, 0) and world y shrink to nothing, and world z gives y = (0,
  // 0, 1).
  if (Vec3Length(y) < 1e-6f) {
    Vec3Scale(t, z, z.y);
    Vec3Subtract(y, {0, 1, 0}, t);
  }
  if (Vec3Length(y) < 1e-6f) {
    Vec3Scale(t, z, z.z);
    Vec3Subtract(y, {0, 0, 1}, t);
  }
  if (Vec3Length(y) < 1e-6f) {
    out = IdentityMatrix;
    return;
  }
  Vec3Normalize(y, y);
  Vec3Cross(x, y, z);
  // The axes stand in the columns, which inverts the camera's rotation, and the last row moves the
  // eye to the origin.
  out = {{{x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0},
          {-Vec3Dot(eye, x), -Vec3Dot(eye, y), -Vec3Dot(eye, z), 1}}};
  if (roll != 0) {
    // The usual left-handed rotation about z by -roll (the opposite sense of MatrixRotationZ).
    TMatrix4 r;
    MatrixRotationZ(r, roll);
    TMatrix4 result;
    // The view is the left factor, so the roll turns the picture about the viewing axis after the
    // camera has been placed.
    MatrixMultiply(result, r, out);
    out = result;
  }
}

namespace {

std::mutex gEulerLock;
std::string gEulerDiagnostic;

// The rotation part of Rx * Ry * Rz, the order the camera builds its matrix in.
void PredictRotation(float m[3][3], float x, float y, float z) {
  // MatrixToEulerAngles inverts three of these entries: [0][2] = sin y, [1][2] = -sin x * cos y
  // and [0][1] = -cos y * sin z. A change of sign or order here has to be made there too.
  const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
  const float cz = std::cos(z), sz = std::sin(z);
  m[0][0] = cy * cz;                m[0][1] = -cy * sz;               m[0][2] = sy;
  m[1][0] = sx * sy * cz + cx * sz; m[1][1] = -sx * sy * sz + cx * cz; m[1][2] = -sx * cy;
  m[2][0] = -cx * sy * cz + sx * sz; m[2][1] = cx * sy * sz + sx * cz; m[2][2] = cx * cy;
}

// Rounding can push a sine slightly past 1, where asin returns NaN.
float Clamp1(float v) { return v > 1 ? 1 : (v < -1 ? -1 : v); }

// Adds or removes full turns, which leaves the rotation unchanged, until angle is within half a
// turn of previous. For angle 3.0 and previous -3.0 the result is -3.283.
float NearPrevious(float angle, float previous) {
  while (angle - previous > kPi) angle -= 2 * kPi;
  while (previous - angle > kPi) angle += 2 * kPi;
  return angle;
}

}  // namespace

// angles is input and output: the previous angles go in, and they are replaced only on success. m
// must be a pure rotation in its upper 3x3 part, since a scaled matrix matches no candidate.
bool MatrixToEulerAngles(const TMatrix4& m, TVector3& angles) {
  struct TCandidate {
    float x, y, z;
  };
  // Two values of y, with two of x and two of z for each, make 8 candidates, and gimbal lock adds
  // at most one more.
  TCandidate candidates[10];
  int count = 0;
  const float y0 = std::asin(Clamp1(m[0][2]));
  // asin returns one of two angles with the same sine; the other is pi minus it. Every combination
  // is tried because the sines alone do not tell which one belongs to m.
  for (float y : {y0, kPi - y0}) {
    const float cy = std::cos(y);
    // The next lines divide by cos y, which is useless near zero; the gimbal branch covers that
    // position.
    if (std::fabs(cy) < 1e-5f) continue;
    const float x0 = std::asin(Clamp1(-m[1][2] / cy));
    const float z0 = std::asin(Clamp1(-m[0][1] / cy));
    for (float x : {x0, kPi - x0})
      for (float z : {z0, kPi - z0}) candidates[count++] = {x, y, z};
  }
  // Gimbal lock: only x + z (or z - x) is known; keep the previous x.
  if (std::fabs(std::fabs(m[0][2]) - 1) < 1e-4f) {
    // At y = +pi/2 these two entries are the sine and cosine of x + z, at -pi/2 those of z - x.
    // With a turn of 0.5 and a previous x of 0.2, z becomes 0.3 or 0.7.
    const float turn = std::atan2(m[1][0], m[1][1]);
    if (m[0][2] > 0)
      candidates[count++] = {angles.x, kPi / 2, turn - angles.x};
    else
      candidates[count++] = {angles.x, -kPi / 2, angles.x + turn};
  }
  char text[160];
  for (int i = 0; i < count; ++i) {
    float predicted[3][3];
    PredictRotation(predicted, candidates[i].x, candidates[i].y, candidates[i].z);
    bool fits = true;
    // Compares all nine entries, which weeds out the combinations that match in their sines but
    // not in their cosines.
    for (int r = 0; r < 3 && fits; ++r)
      for (int c = 0; c < 3 && fits; ++c) fits = std::fabs(predicted[r][c] - m[r][c]) <= 1e-4f;
    if (!fits) continue;
    const TVector3 next{NearPrevious(candidates[i].x, angles.x), NearPrevious(candidates[i].y, angles.y),
                        NearPrevious(candidates[i].z, angles.z)};
    // Each axis must have moved by less than pi/4. A description of the same rotation that lies
    // further off is passed over, and the search goes on.
    const bool small = std::fabs(next.x - angles.x) < kPi / 4 && std::fabs(next.y - angles.y) < kPi / 4 &&
                       std::fabs(next.z - angles.z) < kPi / 4;
    std::snprintf(text, sizeof text, "Euler _rx:%.2f rx:%.2f _ry:%.2f ry:%.2f _rz:%.2f rz:%.2f%s", next.x,
                  angles.x, next.y, angles.y, next.z, angles.z, small ? "" : " ERROR!!!");
    {
      // Held just for the assignment; the formatting above uses a local buffer.
      std::lock_guard<std::mutex> guard(gEulerLock);
      gEulerDiagnostic = text;
    }
    if (small) {
      angles = next;
      return true;
    }
  }
  return false;
}

// Returns a copy taken under the lock. The text is shared by all threads and comes from the last
// candidate that fitted; a call in which none fits leaves the former text.
std::string LastEulerDiagnostic() {
  std::lock_guard<std::mutex> guard(gEulerLock);
  return gEulerDiagnostic;
}

// ---- Formats ----
namespace {

struct TFormatRow {
  uint32_t Format;
  const char* Name;
  int32_t BytesPerPixel;
  uint32_t GLInternal;  // 0: GL has no counterpart
};

// The mapping to GL cannot be reversed, as several rows share a GL format: A8R8G8B8 and A8B8G8R8
// are both GL_RGBA8, A8 and L8 both GL_R8.
const TFormatRow kFormats[] = {
    {D3DFMT_R8G8B8, "R8G8B8", 3, GL_RGB8},
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 4, GL_RGBA8},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 4, GL_RGB8},
    {D3DFMT_R5G6B5, "R5G6B5", 2, GL_RGB565},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 2, GL_RGB5},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 2, GL_RGB5_A1},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 2, GL_RGBA4},
    {D3DFMT_R3G3B2, "R3G3B2", 1, GL_R3_G3_B2},
    {D3DFMT_A8, "A8", 1, GL_R8},
    {D3DFMT_A8R3G3B2, "A8R3G3B2", 2, 0},
    {D3DFMT_X4R4G4B4, "X4R4G4B4", 2, GL_RGB4},
    {D3DFMT_A2B10G10R10, "A2B10G10R10", 4, GL_RGB10_A2},
    {D3DFMT_A8B8G8R8, "A8B8G8R8", 4, GL_RGBA8},
    {D3DFMT_X8B8G8R8, "X8B8G8R8", 4, GL_RGB8},
    {D3DFMT_G16R16, "G16R16", 4, GL_RG16},
    {D3DFMT_A2R10G10B10, "A2R10G10B10", 4, GL_RGB10_A2},
    {D3DFMT_A16B16G16R16, "A16B16G16R16", 8, GL_RGBA16},
    {D3DFMT_A8P8, "A8P8", 2, 0},
    {D3DFMT_P8, "P8", 1, 0},
    {D3DFMT_L8, "L8", 1, GL_R8},
    {D3DFMT_A8L8, "A8L8", 2, GL_RG8},
    {D3DFMT_A4L4, "A4L4", 1, 0},
    {D3DFMT_V8U8, "V8U8", 2, GL_RG8_SNORM},
    {D3DFMT_L6V5U5, "L6V5U5", 2, 0},
    {D3DFMT_X8L8V8U8, "X8L8V8U8", 4, 0},
    {D3DFMT_Q8W8V8U8, "Q8W8V8U8", 4, GL_RGBA8_SNORM},
    {D3DFMT_V16U16, "V16U16", 4, GL_RG16_SNORM},
    {D3DFMT_A2W10V10U10, "A2W10V10U10", 4, 0},
    {D3DFMT_UYVY, "UYVY", 2, 0},
    {D3DFMT_R8G8_B8G8, "R8G8_B8G8", 4, 0},
    {D3DFMT_YUY2, "YUY2", 2, 0},
    {D3DFMT_G8R8_G8B8, "G8R8_G8B8", 4, 0},
    {D3DFMT_DXT1, "DXT1", 2, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
    {D3DFMT_DXT2, "DXT2", 4, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
    {D3DFMT_DXT3, "DXT3", 4, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
    {D3DFMT_DXT4, "DXT4", 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    {D3DFMT_DXT5, "DXT5", 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    {D3DFMT_D16_LOCKABLE, "D16_LOCKABLE", 2, GL_DEPTH_COMPONENT16},
    {D3DFMT_D32, "D32", 4, GL_DEPTH_COMPONENT32},
    {D3DFMT_D15S1, "D15S1", 2, 0},
    {D3DFMT_D24S8, "D24S8", 4, GL_DEPTH24_STENCIL8},
    {D3DFMT_D24X8, "D24X8", 4, GL_DEPTH_COMPONENT24},
    {D3DFMT_D24X4S4, "D24X4S4", 4, 0},
    {D3DFMT_D16, "D16", 2, GL_DEPTH_COMPONENT16},
    {D3DFMT_D32F_LOCKABLE, "D32F_LOCKABLE", 4, GL_DEPTH_COMPONENT32F},
    {D3DFMT_D24FS8, "D24FS8", 4, GL_DEPTH32F_STENCIL8},
    {D3DFMT_L16, "L16", 2, GL_R16},
    {D3DFMT_VERTEXDATA, "VERTEXDATA", 0, 0},
    {D3DFMT_INDEX16, "INDEX16", 2, 0},
    {D3DFMT_INDEX32, "INDEX32", 4, 0},
    {D3DFMT_Q16W16V16U16, "Q16W16V16U16", 8, GL_RGBA16_SNORM},
    {D3DFMT_MULTI2_ARGB8, "MULTI2_ARGB8", 0, 0},
    {D3DFMT_R16F, "R16F", 2, GL_R16F},
    {D3DFMT_G16R16F, "G16R16F", 4, GL_RG16F},
    {D3DFMT_A16B16G16R16F, "A16B16G16R16F", 8, GL_RGBA16F},
    {D3DFMT_R32F, "R32F", 4, GL_R32F},
    {D3DFMT_G32R32F, "G32R32F", 8, GL_RG32F},
    {D3DFMT_A32B32G32R32F, "A32B32G32R32F", 16, GL_RGBA32F},
    {D3DFMT_CxV8U8, "CxV8U8", 0, 0},
};

// The pointer leads into the static table and stays valid. Null means the number has no row, which
// is also so for D3DFMT_UNKNOWN.
const TFormatRow* FindFormat(uint32_t format) {
  for (const TFormatRow& row : kFormats)
    if (row.Format == format) return &row;
  return nullptr;
}

bool SameTextNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  // Both texts must end together, or "R16" would match "R16F".
  return i == a.size() && !b[i];
}

}  // namespace

std::string GetD3DFormatName(uint32_t format) {
  if (format == 0) return "unknown (off)";
  const TFormatRow* row = FindFormat(format);
  return row ? row->Name : "unknown";
}

uint32_t GetD3DFormatFromName(const std::string& name) {
  std::string rest = name;
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The search runs on the upper-case copy, whose positions are the same as in name. "Format:
  // d3dfmt_a8r8g8b8" leaves "a8r8g8b8" and returns 21. An unmatched name gives 0, D3DFMT_UNKNOWN.
  const size_t prefix = upper.rfind("D3DFMT_");
  if (prefix != std::string::npos) rest = name.substr(prefix + 7);
  if (rest.empty()) return 0;
  for (const TFormatRow& row : kFormats)
    if (SameTextNoCase(rest, row.Name)) return row.Format;
  return 0;
}

// An unlisted format counts as 2 bytes, while format 0 and a few table rows give 0, so a caller
// that divides by the result has to check it.
int32_t GetD3DFormatBytesPerPixel(uint32_t format) {
  if (format == 0) return 0;
  const TFormatRow* row = FindFormat(format);
  return row ? row->BytesPerPixel : 2;
}

TGLFormat GetGLFormat(uint32_t format) {
  TGLFormat gl;
  const TFormatRow* row = FindFormat(format);
  // Returns the default, Supported false, for unlisted formats and for rows without a GL
  // counterpart. D15S1 and D24X4S4 end here, which is why the depth tests below do not name them.
  if (!row || row->GLInternal == 0) return gl;
  gl.Supported = true;
  gl.InternalFormat = row->GLInternal;
  gl.IsDepth = format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32 ||
               format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D32F_LOCKABLE ||
               format == D3DFMT_D24FS8;
  gl.HasStencil = format == D3DFMT_D24S8 || format == D3DFMT_D24FS8;
  return gl;
}

// Type 4 gives "4S" or "4_SAMPLES". Types 0 and 1 have names of their own, and values outside
// 0..16 get the unknown text.
std::string GetMultisampleTypeName(int32_t type, bool shortName) {
  if (type == 0) return shortName ? "off" : "NONE (Off)";
  if (type == 1) return shortName ? "NM" : "NONMASKABLE";
  if (type >= 2 && type <= 16) return std::to_string(type) + (shortName ? "S" : "_SAMPLES");
  return shortName ? "??" : "Multisampling Type unknown";
}

std::string DXGetErrorText(HRESULT result) {
  switch (result) {
    case S_OK: return "S_OK";
    case E_FAIL: return "E_FAIL";
    case E_PENDING: return "E_PENDING";
    case E_UNEXPECTED: return "E_UNEXPECTED";
  }
  char text[32];
  // The cast prints the negative codes as their 32-bit pattern, so -1 becomes 0xFFFFFFFF.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(result));
  return text;
}

// Positive codes count as success too. text goes directly before the error name, so the caller
// supplies any separator.
bool CheckDXResult(HRESULT result, bool showMessage, bool raiseException, const std::string& text) {
  if (result >= 0) return true;
  const std::string message = text + DXGetErrorText(result);
  QCoreApplication* app = QCoreApplication::instance();
  // The box comes before the throw, so with both flags set the user sees it first. Without an
  // application object, or on another thread, it is skipped and the failure is still raised or
  // returned.
  if (showMessage && app && QThread::currentThread() == app->thread())
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(message, "Error: ", 20000, MB_OK);
  if (raiseException) throw EDirectX(message);
  return false;
}
