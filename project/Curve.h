#pragma once
// Curve files (".CRV"): a fade's progress 0..1 mapped to a shaped progress. A curve file is
// a shared data file that commands name; the curve manager opens each file once.
//
// Layout (little-endian): Int32 23, "MOX-Meridon2-Curve-file", Int32 header value (0),
// then N Int32 samples (value = integer / 2147483647), N = (file size - 31) div 4.
//
// The samples are also held in memory so that GetValueAt (called per fade and frame from
// the render, DMX and user-interface threads) does no file access; every write goes to the
// file first and to the memory copy only when the file took it, so both always agree.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/DataFile.h"

class TKELFileStream;
class TGlobalCurveManager;
class TCustomCommand;

inline constexpr char CurveFileHeaderText[] = "MOX-Meridon2-Curve-file";
inline constexpr int32_t CurveSampleMax = 2147483647;
inline constexpr int32_t CurveDefaultSampleCount = 101;

class TCurve : public TDataFile {
 public:
  // Registers in manager (may be null) and opens fileName: an existing file read/write
  // (read-only when it cannot be written) with its header checked; a missing file is
  // created with the header and, while the manager's FillNewCurves is set, the default
  // ease curve (101 samples).
  TCurve(TGlobalCurveManager* manager, const std::string& fileName);
  ~TCurve() override;

  // The curve value for a fade progress x in 0..1, interpolated, limited to 0..1; 0.0 with
  // no open file or no samples. Thread-safe.
  double GetValueAt(double x) const;
  // The sample nearest to x * N, no interpolation.
  double GetSampleAt(double x) const;
  double GetSample(int32_t index) const;  // GetRawSample / 2147483647
  // index limited to the samples there are; 0 with no open file or no samples.
  int32_t GetRawSample(int32_t index) const;
  // value limited to -1..1, stored as Round(value * 2147483647).
  void SetSample(int32_t index, double value);
  // Only with an open, writable file and 0 <= index <= N; index N appends a sample (then
  // OnChange is called, outside the curve's lock).
  void SetRawSample(int32_t index, int32_t value);

  // The values from fromIndex on, in one file write; as many as writing them one by one
  // would take (OnChange follows a changed count, outside the lock).
  void SetRawSamples(int32_t fromIndex, std::vector<int32_t> values);

  void FillEase(int32_t fromIndex, int32_t toIndex, int32_t fromValue, int32_t toValue);
  void FillLinear(int32_t fromIndex, int32_t toIndex, int32_t fromValue, int32_t toValue);
  void Mirror(int32_t fromIndex, int32_t toIndex);
  void Smooth(int32_t fromIndex, int32_t toIndex);

  // Copies the curve file to fileName (overwriting it) with the stream closed, then
  // reopens the stream; false when the copy failed.
  bool SaveCopyAs(const std::string& fileName);
  // Reads header and samples again from the file (another curve's copy overwrote it);
  // false without an open curve file. OnChange follows a changed sample count.
  bool Reload();
  // True with no open file or one opened read-only.
  bool IsReadOnly() const;

  // -1 before the file is read (and for a file that is not a curve file).
  int32_t SampleCount() const;
  int32_t HeaderValue() const { return headerValue_; }
  int32_t DataOffset() const { return dataOffset_; }
  std::string HeaderText() const { return headerText_; }
  bool HasFile() const;

  // Called with the curve when the sample count changed (the curve editor panel sets it).
  std::function<void(TCurve* sender)> OnChange;

 private:
  void OpenFile(bool fillNew);
  bool ReadHeaderAndSamples();
  // Writes one sample with lock_ held; true when the sample count changed.
  bool WriteRawSamplesLocked(int32_t fromIndex, std::vector<int32_t> values);
  // The file's stream opened anew (read/write, else read-only); false, without a stream, when
  // it cannot be opened.
  bool ReopenLocked();
  int32_t RawSampleLocked(int32_t index) const;

  TGlobalCurveManager* manager_;
  std::unique_ptr<TKELFileStream> stream_;  // null when the file is not a curve file
  std::string headerText_;
  int32_t headerValue_ = -1;
  int32_t dataOffset_ = -1;
  int32_t dataSize_ = 0;
  std::vector<int32_t> samples_;  // the file's complete samples
  std::atomic<int32_t> sampleCount_{-1};
  mutable std::mutex lock_;  // the stream and samples_
};

class TGlobalCurveManager : public TDataFileList {
 public:
  // What the missing-file search answered.
  enum class TMissingCurveAnswer { Cancel, Found, Create };
  // Looks a missing curve file up (search folders, then the user); Found sets foundName.
  using TMissingCurveHook =
      std::function<TMissingCurveAnswer(const std::string& fileName, std::string& foundName)>;

  TGlobalCurveManager();
  ~TGlobalCurveManager() override;

  // True for the extension ".crv" (of a local name, or of a URL by its last dot).
  static bool IsCurveFileName(const std::string& fileName);
  bool AcceptsFile(const std::string& fileName) override;

  // The curve for fileName, opened once per normalised name (case-insensitive); null for
  // an empty name or a missing file the search did not resolve. With user set, user is
  // added to the curve's users in the same step under the list lock, so the curve cannot
  // be freed in between; release it with ReleaseUser(user).
  TCurve* OpenCurve(const std::string& fileName, TCustomCommand* user = nullptr);
  // The folder and file name of fileName with the extension ".CRV", in long-path form.
  // False when there is no file name.
  static bool NormalizeCurveFileName(const std::string& fileName, std::string& name);

  // While set (the default), a newly created curve file receives the default ease curve.
  std::atomic<bool> FillNewCurves{true};

  // The missing-file search; empty until the search paths exist: a missing file then
  // counts as not found (OpenCurve gives null).
  TMissingCurveHook OnCurveFileMissing;
  // Asks the curve editor to open a sheet for the curve when it has none. Called with the
  // list lock held, on the thread that opened the curve: queue the work, never block.
  std::function<void(TCurve* curve)> OnShowCurveInEditor;

 private:
  TCurve* OpenCurveDepth(const std::string& fileName, TCustomCommand* user, int depth);
};

// The program's curve manager; exists between InitUnit_Curve and FinalizeUnit_Curve.
extern TGlobalCurveManager* GlobalCurveManager;

// Start and end of the unit (first instance only), called from the program entry: the
// start creates the curve manager (a second call does nothing), the end frees it.
void InitUnit_Curve();
void FinalizeUnit_Curve();
