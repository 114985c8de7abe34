/*
 * Turns a point configuration into an ini file and back, and keeps the linked ring and the inner
 * list those files describe. Save walks the ring from anchor 0 and ReadFile relinks it in that
 * order, so the numbering of the sections carries the order of the curve. Load checks version and
 * list bounds before it resets the points, so a file refused there leaves the old ones in place.
 * Derived classes supply names, folder, globals, reset and push through virtual calls. Load,
 * adding and deleting report through PointsChanged, which by default raises the counters that mark
 * device data as stale.
 */
#include "output/warp/KEL_PointConfiguration.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KELIniFile.h"
#include "foundation/MouseMessagePurge.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "output/OutputIniFields.h"
#include "output/OutputRendererPeer.h"

namespace fs = std::filesystem;

namespace {

// What a point list may hold; a file that names more is refused.
constexpr int32_t kMaxFilePoints = 10000;
// Joined to the message box flags in Save, so that No is the preselected answer to the overwrite
// question.
constexpr uint32_t kPointDefaultButtonNo = 0x100;

// IO is the ini writer in Save and the ini reader in ReadFile, so one key list serves both
// directions and they cannot drift apart. CVPrev becomes the keys CVPrevX, CVPrevY and CVPrevZ.
template <typename IO>
void Vector(IO& io, const char* name, TKEL_Vector3f& v) {
  const std::string n = name;
  io.Float((n + "X").c_str(), v.x);
  io.Float((n + "Y").c_str(), v.y);
  io.Float((n + "Z").c_str(), v.z);
}

// The keys of a ring point after "Type", in file order.
template <typename IO>
void VisitRingPoint(IO& io, TKEL_WarpPoint& p) {
  io.Float("SourceFactor", p.SourceFactor);
  Vector(io, "SourcePosition", p.SourcePosition);
  Vector(io, "Position", p.Position);
  Vector(io, "CVPrev", p.CVPrev);
  Vector(io, "CVNext", p.CVNext);
  io.Bool("CVsRelative", p.CVsRelative);
  io.Bool("CVsSameLength", p.CVsSameLength);
  io.Bool("CVPrevLengthFixed", p.CVPrevLengthFixed);
  io.Bool("CVNextLengthFixed", p.CVNextLengthFixed);
  io.Bool("CVPrevLengthLinear", p.CVPrevLengthLinear);
  io.Bool("CVNextLengthLinear", p.CVNextLengthLinear);
  io.Float("CVPrevLength", p.CVPrevLength);
  io.Float("CVNextLength", p.CVNextLength);
}

// The keys of an inner point after "Type", in file order.
template <typename IO>
void VisitInnerPoint(IO& io, TKEL_WarpPoint& p) {
  Vector(io, "SourcePosition", p.SourcePosition);
  Vector(io, "Position", p.Position);
  io.Byte("CalcType", p.CalcType);
  io.Float("TopAncor", p.TopAncor);
  io.Float("BottomAncor", p.BottomAncor);
  io.Float("LeftAncor", p.LeftAncor);
  io.Float("RightAncor", p.RightAncor);
}

void LogPointLine(const std::string& text) { WriteLogLine(text, true, "MOX realtime-RENDERER"); }

}  // namespace

float Length(const TKEL_Vector3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TKEL_Vector3f Normalize(const TKEL_Vector3f& v) {
  const float l = Length(v);
  // A length that is not a number fails the test too and gives the zero vector. (0, 3, 4) has
  // length 5 and becomes (0, 0.6, 0.8).
  return l > 0 ? v * (1.0f / l) : TKEL_Vector3f{};
}

TKEL_Vector3f Hermite(const TKEL_Vector3f& p0, const TKEL_Vector3f& t0, const TKEL_Vector3f& p1,
                      const TKEL_Vector3f& t1, float s) {
  const float s2 = s * s, s3 = s2 * s;
  // The four weights are 1, 0, 0, 0 at s = 0 and 0, 0, 1, 0 at s = 1, so the curve meets both ends
  // exactly; at s = 0.5 they are 0.5, 0.125, 0.5 and -0.125. s is not clamped here.
  return p0 * (2 * s3 - 3 * s2 + 1) + t0 * (s3 - 2 * s2 + s) + p1 * (-2 * s3 + 3 * s2) + t1 * (s3 - s2);
}

void ApplyFixedTangentLengths(TKEL_WarpPoint& p) {
  if (p.CVPrevLengthFixed) {
    // A zero tangent has no direction to scale, so it stays zero and keeps its stored length. With
    // a fixed length of 10, (3, 4, 0) becomes (6, 8, 0); without one, the stored length becomes 5.
    if (Length(p.CVPrev) > 0) p.CVPrev = Normalize(p.CVPrev) * p.CVPrevLength;
  } else {
    p.CVPrevLength = Length(p.CVPrev);
  }
  if (p.CVNextLengthFixed) {
    if (Length(p.CVNext) > 0) p.CVNext = Normalize(p.CVNext) * p.CVNextLength;
  } else {
    p.CVNextLength = Length(p.CVNext);
  }
}

void PlaceTangentHandles(TKEL_WarpPoint& p) {
  // Both tangents point along the ring, hence the minus for the incoming side. A point at (-0.5,
  // 0.5) with CVPrev (0, 1, 0) and CVNext (1, 0, 0) gets handles at (-0.5, 0.25) and (-0.25, 0.5).
  p.PrevHandle = p.Position - p.CVPrev * 0.25f;
  p.NextHandle = p.Position + p.CVNext * 0.25f;
}

TKEL_PointRing::TKEL_PointRing(size_t anchors) : anchors_(anchors) { Clear(); }

bool TKEL_PointRing::IsAnchor(const TKEL_WarpPoint* p) const {
  // Works by address because the anchors lie side by side in one vector, while the other points
  // are separate list nodes.
  return p >= anchors_.data() && p < anchors_.data() + anchors_.size();
}

void TKEL_PointRing::Clear() {
  // Frees the nodes, so any pointer to a line or inner point kept outside the ring dangles
  // afterwards; callers must drop theirs.
  line_.clear();
  inner_.clear();
  const size_t n = anchors_.size();
  for (size_t i = 0; i < n; ++i) {
    anchors_[i] = TKEL_WarpPoint();
    // An anchor's type is its index. ReadFile relies on this to tell anchors (type below the
    // anchor count) from curve points.
    anchors_[i].Type = static_cast<uint8_t>(i);
  }
  for (size_t i = 0; i < n; ++i) {
    anchors_[i].Next = &anchors_[(i + 1) % n];
    // Adding n before subtracting keeps the unsigned index from wrapping at i = 0: with four
    // anchors, anchor 0 gets anchor 3 as its predecessor.
    anchors_[i].Prev = &anchors_[(i + n - 1) % n];
  }
}

TKEL_WarpPoint& TKEL_PointRing::InsertAfter(TKEL_WarpPoint& after, uint8_t type) {
  // A std::list never moves its nodes, so the links stay valid as points are added. The list holds
  // creation order; the order along the curve exists only in Prev and Next.
  TKEL_WarpPoint& p = line_.emplace_back();
  p.Type = type;
  p.Prev = &after;
  p.Next = after.Next;
  // The old successor must be relinked before after.Next is overwritten, as it is reached through
  // that pointer.
  after.Next->Prev = &p;
  after.Next = &p;
  return p;
}

TKEL_WarpPoint& TKEL_PointRing::AppendInner(uint8_t type) {
  // Taken before the new node is added, since back() would then be the new point itself. Unlike
  // the ring, this chain is open: its first Prev and last Next are null.
  TKEL_WarpPoint* last = inner_.empty() ? nullptr : &inner_.back();
  TKEL_WarpPoint& p = inner_.emplace_back();
  p.Type = type;
  p.Prev = last;
  if (last) last->Next = &p;
  return p;
}

void TKEL_PointRing::MoveBefore(TKEL_WarpPoint& p, TKEL_WarpPoint& before) {
  if (p.Next == &before || &p == &before) return;
  // In a ring A-B-C-D, moving C before B first closes the gap to A-B-D and then gives A-C-B-D.
  // Only links change, so the point keeps its address.
  p.Prev->Next = p.Next;
  p.Next->Prev = p.Prev;
  p.Prev = before.Prev;
  p.Next = &before;
  before.Prev->Next = &p;
  before.Prev = &p;
}

bool TKEL_PointRing::Remove(const TKEL_WarpPoint* p) {
  if (!p || IsAnchor(p)) return false;
  for (auto it = line_.begin(); it != line_.end(); ++it)
    if (&*it == p) {
      // No null checks are needed here: the anchors close the ring, so a linked line point has a
      // neighbour on both sides. The inner chain below has open ends and does need them.
      it->Prev->Next = it->Next;
      it->Next->Prev = it->Prev;
      line_.erase(it);
      return true;
    }
  for (auto it = inner_.begin(); it != inner_.end(); ++it)
    if (&*it == p) {
      if (it->Prev) it->Prev->Next = it->Next;
      if (it->Next) it->Next->Prev = it->Prev;
      inner_.erase(it);
      return true;
    }
  return false;
}

std::vector<const TKEL_WarpPoint*> TKEL_PointRing::RingPoints() const {
  std::vector<const TKEL_WarpPoint*> out;
  // Starting at an anchor makes Point_0 an anchor in the saved file, which ReadFile needs before
  // it can place a curve point. Four anchors and two line points give six entries; the size bound
  // ends the walk even if the links did not lead back.
  const TKEL_WarpPoint* p = &anchors_[0];
  do {
    out.push_back(p);
    p = p->Next;
  } while (p && p != &anchors_[0] && out.size() <= line_.size() + anchors_.size());
  return out;
}

fs::path CompletePointFileName(const std::string& name, const char* empty, const char* extension,
                               const fs::path& folder) {
  fs::path n = name.empty() ? fs::path(empty) : fs::path(name);
  // A different extension is replaced, not kept: "wall.v2" becomes "wall" plus the kind's
  // extension.
  if (!SameTextLocked(n.extension().string(), extension)) n.replace_extension(extension);
  std::error_code ec;
  if (!n.has_parent_path() || !fs::is_directory(n.parent_path(), ec)) {
    if (folder.empty()) return {};
    n = folder / n.filename();
  }
  // Names compare without letter case: a file spelled otherwise is that file.
  if (!fs::exists(n, ec))
    if (const auto found = ResolvePathCaseInsensitive(n)) n = *found;
  return n;
}

std::string ExtractPointFileName(const std::string& fileName, const char* extension) {
  if (fileName.empty()) return {};
  std::string name = fs::path(fileName).filename().string();
  const std::string upper = UpperCase(name);
  const size_t at = upper.find(UpperCase(extension));
  return at == std::string::npos ? name : name.substr(0, at);
}

std::vector<std::string> ListPointFileNames(const fs::path& folder, const char* extension, const char* none) {
  std::vector<std::string> names;
  // With an error code, a folder that cannot be opened gives an empty iteration instead of an
  // exception, and the list then holds `none`.
  std::error_code ec;
  if (!folder.empty())
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec) && SameTextLocked(entry.path().extension().string(), extension))
        names.push_back(ExtractPointFileName(entry.path().string(), extension));
  // Sorting must come first, because std::unique drops only neighbours. "Wall" and "wall" compare
  // equal and end as one entry.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return CompareTextLocked(a, b) < 0; });
  names.erase(std::unique(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return SameTextLocked(a, b); }),
              names.end());
  if (names.empty()) names.push_back(none);
  return names;
}

TKEL_WarpPoint* TKEL_PointConfiguration::AddInnerPointAt(float x, float y) {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  TKEL_WarpPoint& p = ring_.AppendInner(Kind().innerType);
  // Screen space has its origin in the middle with y up; texture space starts at the top left with
  // v down. (0.25, 0.25) becomes (0.75, 0.25), with a rectangle from 0.5 to 1 across and 0 to 0.5
  // down.
  const float u = x + 0.5f, v = 0.5f - y;
  p.CalcType = 1;
  p.SourcePosition = p.Position = {u, v, 0};
  p.TopAncor = v - 0.25f;
  p.BottomAncor = v + 0.25f;
  p.LeftAncor = u - 0.25f;
  p.RightAncor = u + 0.25f;
  PointsChanged();
  return &p;
}

std::string TKEL_PointConfiguration::GetName() const {
  const std::string name = FileName.filename().string();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

fs::path TKEL_PointConfiguration::CompleteName(const fs::path& fileName) const {
  if (fileName.empty()) return {};
  fs::path n = CompletePointFileName(fileName.string(), "", Kind().extension, Folder());
  std::error_code ec;
  // Only the kind's own folder is created on demand; any other folder must already exist, or the
  // result is empty.
  if (!n.empty() && n.parent_path() == Folder()) fs::create_directories(Folder(), ec);
  if (n.empty() || !fs::is_directory(n.parent_path(), ec)) return {};
  return n;
}

void TKEL_PointConfiguration::Invalidate(bool full) {
  needsRebuild_ = true;
  // The view counter rises every time, the geometry counter only for a full rebuild: from 1 and 1,
  // a full call gives 2 and 2, a partial one then view 3 and geometry 2.
  viewVersion_.fetch_add(1);
  if (full) {
    needsFullRebuild_ = true;
    geometryVersion_.fetch_add(1);
  }
}

uint64_t TKEL_PointConfiguration::NextSerial() {
  // One atomic counter for all configurations, so no two get the same serial, even when created on
  // different threads or at a reused address.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1);
}

bool TKEL_PointConfiguration::Save(const fs::path& fileName, bool silent) {
  const TKind kind = Kind();
  try {
    const fs::path target = CompleteName(fileName);
    if (target.empty()) return false;
    // Counted as file work until the push: long names are not answered from the cache.
    TLongPathCacheBypass fileWork;
    std::error_code ec;
    // The question comes before the device lock: the render thread never waits for it.
    if (!silent && fs::exists(target, ec)) {
      const int answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
          "Overwrite " + target.string() + "?", "File already exists", kQuestionTimeOutMs,
          MB_YESNO | MB_ICONQUESTION | kPointDefaultButtonNo);
      if (answer != IDYES) return false;
    }
    bool written = false;
    {
      TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
      if (!device.Held()) return false;
      TKELIniFile ini(target);
      {
        // One save replaces the file whole: never a deleted or half-written file.
        TKELIniFile::TUpdateBatch batch(ini);
        // Without this, a shorter list would leave old sections behind it, and ReadFile, which
        // reads on until a number is missing, would take them as points.
        for (const std::string& s : ini.ReadSections()) ini.EraseSection(s);
        WriteGlobals(ini);
        int32_t n = 0;
        for (const TKEL_WarpPoint* p : ring_.RingPoints()) {
          TIniFieldWriter w{ini, "Point_" + std::to_string(n++)};
          // The visitor takes a non-const reference because it also serves the reader, so it works
          // on a copy.
          TKEL_WarpPoint copy = *p;
          w.Byte("Type", copy.Type);
          VisitRingPoint(w, copy);
        }
        n = 0;
        for (TKEL_WarpPoint copy : ring_.InnerPoints()) {
          TIniFieldWriter w{ini, "InnerPoint_" + std::to_string(n++)};
          // ReadFile ends the inner list at the first section of another type, so each one is
          // written with the kind's own type.
          copy.Type = kind.innerType;
          w.Byte("Type", copy.Type);
          VisitInnerPoint(w, copy);
        }
      }
      // Asked only after the batch's scope has ended. After a failed write Modified stays as it
      // was, and nothing is pushed.
      written = !ini.LastSaveFailed();
      if (written) Modified = false;
    }
    if (written) Push(target);
    return written;
  } catch (const std::exception& e) {
    LogPointLine(std::string(kind.className) + ".Save exception: " + e.what());
    return false;
  }
}

bool TKEL_PointConfiguration::Load(const fs::path& fileName, bool keepName) {
  const TKind kind = Kind();
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  if (!device.Held()) return false;
  TLongPathCacheBypass fileWork;
  try {
    const fs::path source = CompleteName(fileName);
    if (source.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
      LogPointLine(std::string(kind.className) + ".Load: File does not exist -> Saving initial file: " + source.string());
      // Writes the points as they are now. Silent, because the device lock is held here and a
      // question must not wait under it. The result is still false, as nothing was loaded.
      Save(source, true);
      return false;
    }
    TKELIniFile ini(source);
    const TKELIniFile::TReadBatch once(ini);
    // Narrowed to float because a decimal such as 1.1 read as a double differs from the same float
    // constant. A missing version reads as 0.
    if (static_cast<float>(ini.ReadFloat(kind.globalSection, "Version", 0)) != kind.version) return false;
    // A file beyond the bound is refused whole rather than read in part.
    for (const char* list : {"Point_", "InnerPoint_"})
      if (ini.SectionExists(list + std::to_string(kMaxFilePoints))) {
        LogPointLine(std::string(kind.className) + ".Load: more than " + std::to_string(kMaxFilePoints) +
                     " points in a list: " + source.string());
        return false;
      }
    // From here on the old points are gone, even if ReadFile fails; that is why PointsChanged
    // below runs whatever it returns.
    ResetPoints();
    if (!keepName) FileName = source;
    const bool ok = ReadFile(ini);
    PointsChanged();
    if (ok) Modified = false;
    return ok;
  } catch (const std::exception& e) {
    LogPointLine(std::string(kind.className) + ".Load exception: " + e.what());
    return false;
  }
}

bool TKEL_PointConfiguration::ReadFile(const TKELIniFile& ini) {
  const TKind kind = Kind();
  ReadGlobals(ini);
  std::set<size_t> anchorsRead;
  TKEL_WarpPoint* previous = nullptr;
  for (int32_t n = 0; n < kMaxFilePoints; ++n) {
    const std::string section = "Point_" + std::to_string(n);
    const int32_t type = ini.ReadInteger(section, "Type", -1);
    // A missing section reads as -1 and ends the list, so sections after a gap in the numbers are
    // not read.
    if (type < 0) break;
    TKEL_WarpPoint* p = nullptr;
    if (static_cast<size_t>(type) < ring_.AnchorCount()) {
      p = &ring_.Anchor(static_cast<size_t>(type));
      anchorsRead.insert(static_cast<size_t>(type));
    } else if (previous) {
      // Types 0, 7, 1, 2, 3 in a four-anchor file put the curve point between anchors 0 and 1. The
      // type is capped at 255 to fit its byte.
      p = &ring_.InsertAfter(*previous, static_cast<uint8_t>(std::min(type, 255)));
    } else {
      // A curve point before every anchor has nothing to follow.
      LogPointLine(std::string(kind.className) + ".Load exception: " + section + " comes before the first end point");
      ResetPoints();
      return false;
    }
    TIniFieldReader r{ini, section};
    VisitRingPoint(r, *p);
    previous = p;
  }
  // The set counts distinct anchors, so naming anchor 0 twice does not hide a missing anchor 3. A
  // warp's reset also clears the inner points, so they are read after this step.
  if (anchorsRead.size() < ring_.AnchorCount()) ResetPoints();
  for (int32_t n = 0; n < kMaxFilePoints; ++n) {
    const std::string section = "InnerPoint_" + std::to_string(n);
    if (ini.ReadInteger(section, "Type", -1) != kind.innerType) break;
    // Its defaults are those of a point added at the screen origin.
    TKEL_WarpPoint& p = ring_.AppendInner(kind.innerType);
    p.CalcType = 1;
    p.SourcePosition = p.Position = {0.5f, 0.5f, 0};
    p.TopAncor = p.LeftAncor = 0.25f;
    p.BottomAncor = p.RightAncor = 0.75f;
    TIniFieldReader r{ini, section};
    VisitInnerPoint(r, p);
  }
  return true;
}

bool TKEL_PointConfiguration::DeleteSelectedPoint() {
  TKEL_WarpPoint* asked = SelectedPoint;
  if (!asked || ring_.IsAnchor(asked)) {
    SelectedPoint = nullptr;
    return true;
  }
  // No is the default: a question nobody answers deletes nothing.
  if (TMOXDialogWithTimeOut::ExecuteDialogWithTimeOut("Confirm delete", Kind().deleteQuestion, kQuestionTimeOutMs,
                                                      false, true) != IDYES) {
    // The clicks and moves made while the question was up never reach the editor.
    DropPendingMouseMessages();
    return false;
  }
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  // The outputs ran on while the question was up; an edit meanwhile may have moved the
  // selection or removed the point.
  if (!device.Held() || SelectedPoint != asked) return false;
  ring_.Remove(SelectedPoint);
  // All three are cleared because the drag and hover pointers may refer to the point just freed.
  SelectedPoint = DraggedPoint = HoverPoint = nullptr;
  PointsChanged();
  Modified = true;
  return true;
}
