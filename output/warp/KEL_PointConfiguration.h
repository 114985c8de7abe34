#pragma once
// What warps and soft-edge masks share: a ring of curve points through fixed anchor points
// (a warp's four corners, a mask's two end points), a list of inner points, and a point
// file that is read and written through the settings file.
//
// Points change, and files are read and written, under the renderer's device lock.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

class IKEL_OutputRendererPeer;
class TKELIniFile;

struct TKEL_Vector3f {
  float x = 0, y = 0, z = 0;
};

inline TKEL_Vector3f operator+(const TKEL_Vector3f& a, const TKEL_Vector3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TKEL_Vector3f operator-(const TKEL_Vector3f& a, const TKEL_Vector3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TKEL_Vector3f operator*(const TKEL_Vector3f& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float Length(const TKEL_Vector3f& v);
// A zero vector stays zero.
TKEL_Vector3f Normalize(const TKEL_Vector3f& v);
// The cubic Hermite segment from p0 (tangent t0) to p1 (tangent t1) at s, in single precision.
TKEL_Vector3f Hermite(const TKEL_Vector3f& p0, const TKEL_Vector3f& t0, const TKEL_Vector3f& p1,
                      const TKEL_Vector3f& t1, float s);

struct TKEL_WarpPoint {
  uint8_t Type = 0;
  TKEL_Vector3f SourcePosition;
  TKEL_Vector3f Position;
  TKEL_WarpPoint* Prev = nullptr;
  TKEL_WarpPoint* Next = nullptr;
  uint8_t HoverFlags[8] = {};
  float SourceFactor = 0;
  TKEL_Vector3f CVPrev, CVNext;
  bool CVsRelative = false, CVsSameLength = false;
  bool CVPrevLengthFixed = false, CVNextLengthFixed = false;
  bool CVPrevLengthLinear = false, CVNextLengthLinear = false;
  float CVPrevLength = 0, CVNextLength = 0;
  TKEL_Vector3f PrevHandle, NextHandle;
  // Inner points: the influence rectangle in texture space and the falloff.
  float TopAncor = 0, LeftAncor = 0, BottomAncor = 0, RightAncor = 0;
  uint8_t CalcType = 0;
  // Inner points: where the editor draws their handles (screen space).
  TKEL_Vector3f SourceMarker, DestMarker, TopAnchorHandle, LeftAnchorHandle, BottomAnchorHandle, RightAnchorHandle;
};
using TKEL_SoftedgeMaskPoint = TKEL_WarpPoint;

// What an editor view draws a grid, a curve or the content with (ambient and diffuse RGBA).
struct TKEL_EditorMaterial {
  float Diffuse[4] = {0, 0, 0, 0};
  float Ambient[4] = {0, 0, 0, 0};
};

// The editor's mouse record of a configuration: the last two pointer positions in the
// panel's client coordinates, the last message and buttons, the part under the pointer
// and where the held part was grabbed.
struct TKEL_PointEditorMouse {
  int32_t PrevX = 0, PrevY = 0, X = 0, Y = 0;
  int32_t LastMessage = 0;
  bool Left = false, Right = false;
  int8_t HoverPart = -1;
  TKEL_Vector3f GrabOffset;
};

// Tangent rules warps and masks share: a fixed length keeps a tangent's length (else the
// length follows the tangent), and the editor's handles sit a quarter tangent away.
void ApplyFixedTangentLengths(TKEL_WarpPoint& p);
void PlaceTangentHandles(TKEL_WarpPoint& p);

// Owns the points. Anchors never move in memory; ring points link through Prev/Next from
// anchor 0 back to it.
class TKEL_PointRing {
 public:
  explicit TKEL_PointRing(size_t anchors);
  TKEL_PointRing(const TKEL_PointRing&) = delete;
  TKEL_PointRing& operator=(const TKEL_PointRing&) = delete;

  TKEL_WarpPoint& Anchor(size_t i) { return anchors_[i]; }
  const TKEL_WarpPoint& Anchor(size_t i) const { return anchors_[i]; }
  size_t AnchorCount() const { return anchors_.size(); }
  bool IsAnchor(const TKEL_WarpPoint* p) const;
  // Frees every ring and inner point; the anchors become zeroed records linked in order.
  void Clear();
  // A zeroed point of that type linked in after `after`.
  TKEL_WarpPoint& InsertAfter(TKEL_WarpPoint& after, uint8_t type);
  TKEL_WarpPoint& AppendInner(uint8_t type);
  // Moves ring point p to just before `before` (nothing when it is there already).
  static void MoveBefore(TKEL_WarpPoint& p, TKEL_WarpPoint& before);
  // Unlinks and frees a ring or inner point; false for an anchor or a stranger.
  bool Remove(const TKEL_WarpPoint* p);
  std::vector<const TKEL_WarpPoint*> RingPoints() const;
  const std::list<TKEL_WarpPoint>& InnerPoints() const { return inner_; }
  std::list<TKEL_WarpPoint>& InnerPoints() { return inner_; }
  size_t LinePointCount() const { return line_.size(); }

 private:
  std::vector<TKEL_WarpPoint> anchors_;
  std::list<TKEL_WarpPoint> line_;
  std::list<TKEL_WarpPoint> inner_;
};

// The file and point logic of a warp or a mask configuration.
class TKEL_PointConfiguration {
 public:
  virtual ~TKEL_PointConfiguration() = default;

  const std::filesystem::path& GetFileName() const { return FileName; }
  // The file name without folder and without the part from its last ".".
  std::string GetName() const;
  // The file: Load takes the device lock; Save asks first (when the file exists and not
  // silent), then takes the lock and replaces the file in one write.
  bool Load(const std::filesystem::path& fileName, bool keepName);
  bool Save(const std::filesystem::path& fileName, bool silent);
  // Deletes the selected ring or inner point after asking (No answers a time-out). It asks
  // holding no lock, so the caller must not hold the device lock; after Yes it deletes only
  // when that point is still the selected one.
  bool DeleteSelectedPoint();
  void SetSelectedPoint(TKEL_WarpPoint* p) { SelectedPoint = p; }
  // The renderer whose device lock guards the points; none for working copies.
  IKEL_OutputRendererPeer* Renderer() const { return renderer_; }
  TKEL_PointRing& Points() { return ring_; }
  const TKEL_PointRing& Points() const { return ring_; }
  // A full or partial rebuild of what the device prepared from the points is due.
  void Invalidate(bool full);
  bool NeedsFullRebuild() const { return needsFullRebuild_; }
  bool NeedsRebuild() const { return needsRebuild_; }
  // The device side rebuilt what it prepares from the points.
  void RebuildDone() { needsFullRebuild_ = needsRebuild_ = false; }
  // Counted up by every full (geometry) and every (view) invalidation: what the device
  // prepared from older counts is stale. The serial tells configurations apart for good.
  uint32_t GeometryVersion() const { return geometryVersion_.load(); }
  uint32_t ViewVersion() const { return viewVersion_.load(); }
  uint64_t Serial() const { return serial_; }

  std::filesystem::path FileName;
  bool Modified = false;
  TKEL_WarpPoint* SelectedPoint = nullptr;
  // Which part of the selected point the editor holds: 0 the point, 1 its incoming handle,
  // 2 its outgoing handle.
  uint8_t SelectedPart = 0;
  TKEL_WarpPoint* DraggedPoint = nullptr;
  TKEL_WarpPoint* HoverPoint = nullptr;
  TKEL_PointEditorMouse EditorMouse;

 protected:
  struct TKind {
    const char* extension;
    const char* globalSection;
    float version;
    uint8_t innerType;
    const char* className;       // in log lines
    const char* deleteQuestion;  // the point deletion's text
  };
  TKEL_PointConfiguration(IKEL_OutputRendererPeer* renderer, size_t anchors) : renderer_(renderer), ring_(anchors) {}

  virtual TKind Kind() const = 0;
  virtual std::filesystem::path Folder() const = 0;
  virtual void ResetPoints() = 0;
  virtual void WriteGlobals(TKELIniFile& ini) = 0;
  virtual void ReadGlobals(const TKELIniFile& ini) = 0;
  virtual void Push(const std::filesystem::path& file) = 0;
  virtual void PointsChanged() { Invalidate(true); }
  // A new inner point at a screen-space point, appended to the inner points: it moves its
  // texture-space source, within a rectangle of half a picture around it.
  TKEL_WarpPoint* AddInnerPointAt(float x, float y);
  // A file name of this kind: its extension and, without an existing folder, the kind's
  // folder. Empty when it cannot be placed.
  std::filesystem::path CompleteName(const std::filesystem::path& fileName) const;

  IKEL_OutputRendererPeer* renderer_;
  TKEL_PointRing ring_;
  bool needsFullRebuild_ = true;
  bool needsRebuild_ = true;
  std::atomic<uint32_t> geometryVersion_{1}, viewVersion_{1};
  const uint64_t serial_ = NextSerial();

 private:
  static uint64_t NextSerial();

 private:
  bool ReadFile(const TKELIniFile& ini);
};

// The completion rule warps and masks share: an empty name takes `empty`; the extension
// is replaced by `extension`; a name whose folder does not exist goes into `folder` by its
// file name. Empty when there is no folder to go to.
std::filesystem::path CompletePointFileName(const std::string& name, const char* empty, const char* extension,
                                            const std::filesystem::path& folder);
// The name without folder, cut before the first occurrence of the extension text.
std::string ExtractPointFileName(const std::string& fileName, const char* extension);
// The names of the files of that extension in the folder (not below it), sorted without
// letter case; `none` alone when there is none.
std::vector<std::string> ListPointFileNames(const std::filesystem::path& folder, const char* extension,
                                            const char* none);
