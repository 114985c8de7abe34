#pragma once
// What the renderer, its objects and the 3D devices share: the 4x4 matrix and 3-vector
// helpers (row vectors, translation in the fourth row, left-handed), the names and sizes
// of the device formats with their GL counterparts, multisampling names, and the one route
// for reporting a failed device call.
#include <array>
#include <cstdint>
#include <string>

#include "foundation/KEL_Exceptions.h"

struct TVector3 {
  float x = 0, y = 0, z = 0;
};
using TMatrix4 = std::array<std::array<float, 4>, 4>;  // [row][column]

extern const TMatrix4 IdentityMatrix;
extern const TMatrix4 ZeroMatrix;
// The view the renderer starts from: eye (0, 0, -2) looking at the origin.
const TMatrix4& DefaultViewMatrix();

void Vec3Set(TVector3& out, float x, float y, float z);
void Vec3Add(TVector3& out, const TVector3& a, const TVector3& b);
void Vec3Subtract(TVector3& out, const TVector3& a, const TVector3& b);
void Vec3Scale(TVector3& out, const TVector3& a, float s);
void Vec3Divide(TVector3& out, const TVector3& a, float s);
float Vec3Length(const TVector3& a);
void Vec3Normalize(TVector3& out, const TVector3& a);
float Vec3Dot(const TVector3& a, const TVector3& b);
void Vec3Cross(TVector3& out, const TVector3& a, const TVector3& b);
void TransformVector3(TVector3& out, const TVector3& v, const TMatrix4& m);

// Second x First: the second argument stands on the left.
void MatrixMultiply(TMatrix4& out, const TMatrix4& first, const TMatrix4& second);
void MatrixScaling(TMatrix4& out, float x, float y, float z);
void MatrixTranslation(TMatrix4& out, float x, float y, float z);
// These turn opposite to the usual left-handed rotations of the same axis; the world
// matrix takes that into account by its signs.
void MatrixRotationX(TMatrix4& out, float angle);
void MatrixRotationY(TMatrix4& out, float angle);
void MatrixRotationZ(TMatrix4& out, float angle);
void MatrixPerspectiveFov(TMatrix4& out, float aspect, float fovY, float zFar, float zNear);
void MatrixPerspectiveFovOffCenter(TMatrix4& out, float shiftY, float shiftX, float zoomY, float zoomX,
                                   float aspect, float fovY, float zFar, float zNear);
void MatrixLookAtWithRoll(TMatrix4& out, const TVector3& eye, const TVector3& target, const TVector3& up,
                          float roll);
// Angles (radians) that reproduce m's rotation, next to the previous angles: never a jump
// of pi/4 or more. False (angles unchanged) when no candidate fits.
bool MatrixToEulerAngles(const TMatrix4& m, TVector3& angles);
// The text of the last MatrixToEulerAngles decision.
std::string LastEulerDiagnostic();

// ---- Formats ----
// The device format numbers the settings and project files store.
enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20, D3DFMT_A8R8G8B8 = 21, D3DFMT_X8R8G8B8 = 22, D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24, D3DFMT_A1R5G5B5 = 25, D3DFMT_A4R4G4B4 = 26, D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28, D3DFMT_A8R3G3B2 = 29, D3DFMT_X4R4G4B4 = 30, D3DFMT_A2B10G10R10 = 31,
  D3DFMT_A8B8G8R8 = 32, D3DFMT_X8B8G8R8 = 33, D3DFMT_G16R16 = 34, D3DFMT_A2R10G10B10 = 35,
  D3DFMT_A16B16G16R16 = 36, D3DFMT_A8P8 = 40, D3DFMT_P8 = 41, D3DFMT_L8 = 50, D3DFMT_A8L8 = 51,
  D3DFMT_A4L4 = 52, D3DFMT_V8U8 = 60, D3DFMT_L6V5U5 = 61, D3DFMT_X8L8V8U8 = 62, D3DFMT_Q8W8V8U8 = 63,
  D3DFMT_V16U16 = 64, D3DFMT_A2W10V10U10 = 67,
  D3DFMT_D16_LOCKABLE = 70, D3DFMT_D32 = 71, D3DFMT_D15S1 = 73, D3DFMT_D24S8 = 75, D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79, D3DFMT_D16 = 80, D3DFMT_L16 = 81, D3DFMT_D32F_LOCKABLE = 82, D3DFMT_D24FS8 = 83,
  D3DFMT_VERTEXDATA = 100, D3DFMT_INDEX16 = 101, D3DFMT_INDEX32 = 102, D3DFMT_Q16W16V16U16 = 110,
  D3DFMT_R16F = 111, D3DFMT_G16R16F = 112, D3DFMT_A16B16G16R16F = 113, D3DFMT_R32F = 114,
  D3DFMT_G32R32F = 115, D3DFMT_A32B32G32R32F = 116, D3DFMT_CxV8U8 = 117,
  D3DFMT_UYVY = 0x59565955, D3DFMT_YUY2 = 0x32595559, D3DFMT_R8G8_B8G8 = 0x47424752,
  D3DFMT_G8R8_G8B8 = 0x42475247, D3DFMT_DXT1 = 0x31545844, D3DFMT_DXT2 = 0x32545844,
  D3DFMT_DXT3 = 0x33545844, D3DFMT_DXT4 = 0x34545844, D3DFMT_DXT5 = 0x35545844,
  D3DFMT_MULTI2_ARGB8 = 0x3154454D,
};

// The name without its prefix; 0 gives "unknown (off)", an unlisted value "unknown".
std::string GetD3DFormatName(uint32_t format);
// "D3DFMT_" and what stands before it are dropped; the rest is compared ignoring case.
uint32_t GetD3DFormatFromName(const std::string& name);
int32_t GetD3DFormatBytesPerPixel(uint32_t format);

// How a format is held on the GL device; Supported false where GL has no match (the
// renderer then treats the format as not usable).
struct TGLFormat {
  bool Supported = false;
  uint32_t InternalFormat = 0;
  bool IsDepth = false;
  bool HasStencil = false;
};
TGLFormat GetGLFormat(uint32_t format);

std::string GetMultisampleTypeName(int32_t type, bool shortName);

// The aspect ratios (width / height) the settings offer to pick from.
struct TKEL_AspectRatioPreset {
  double Ratio;
  const char* Name;
};
inline constexpr std::array<TKEL_AspectRatioPreset, 12> AspectRatioPresets{{
    {4.0 / 9.0, "0.444 : 1 (1024x2304 Triplemonitor vertical)"},
    {2.0 / 3.0, "0.666 : 1 (2:3, 1024x1536 Dualmonitor vertical)"},
    {1.0, "1 : 1     (Quadratic)"},
    {1.25, "1.25 : 1  (720x576 DVD)"},
    {4.0 / 3.0, "1.333 : 1 (Default 4:3 Monitor)"},
    {1.5, "1.5 : 1   (3:2 slide)"},
    {1.6, "1.6 : 1   (16:10)"},
    {16.0 / 9.0, "1.777 : 1 (16:9)"},
    {2.0, "2 : 1"},
    {8.0 / 3.0, "2.666 : 1 (2048x768 Dualmonitor side by side)"},
    {3.0, "3 : 1"},
    {4.0, "4 : 1     (3072x786 Triplemonitor side by side)"},
}};

// ---- Device call results ----
class EDirectX : public EKELException {
 public:
  using EKELException::EKELException;
};

// Result codes of device calls, in the sign convention the callers test (below 0 fails).
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// The text of a result code; the same text for the same code.
std::string DXGetErrorText(HRESULT result);

// True for a success. A failure is shown in a box only on the user-interface thread (and
// only with showMessage), raised as EDirectX with raiseException, and false otherwise.
bool CheckDXResult(HRESULT result, bool showMessage, bool raiseException, const std::string& text);
