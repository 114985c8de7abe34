/*
 * Opens curve files, answers lookups from their samples in memory, edits those samples and keeps
 * one shared object per file. Opening goes from OpenCurve through name normalising and a list
 * search to the TCurve constructor, which reads the file or creates it. The shape functions
 * compute a block of values and hand it to SetRawSamples, which writes the file, then the memory
 * copy, and then reports a changed size through OnChange. lock_ is not recursive: the TCurve
 * methods ending in Locked and ReadHeaderAndSamples expect it held, while the public ones take it
 * themselves and must not be called under it. The manager's list has its own lock, held across
 * search and creation.
 */
#include "project/Curve.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/Datei_Stream.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"

namespace {

constexpr char kCurveLogSource[] = "Curve";
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Limits before the cast, because converting an out-of-range floating value to int32_t is
// undefined. The range is symmetric, so -2147483648 is never returned; the cast itself drops any
// fraction, which is why RoundToSample rounds first.
int32_t ClampToSample(long double value) {
  if (!(value == value)) return 0;  // NaN
  if (value > CurveSampleMax) return CurveSampleMax;
  if (value < -CurveSampleMax) return -CurveSampleMax;
  return static_cast<int32_t>(value);
}

// Rounding to nearest, halfway to even (the rounding mode is never changed here).
int32_t RoundToSample(long double value) { return ClampToSample(std::nearbyintl(value)); }

int32_t ClampIndex(int64_t index) {
  return static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
}

// Builds the value byte by byte, so the result does not depend on the machine's byte order. The
// bytes FF FF FF 7F give 2147483647, the sample for 1.0. Each byte is widened to uint32_t first,
// since shifting into the sign bit of an int is to be avoided.
int32_t DecodeLE(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

}  // namespace

// ---- TCurve ----

TCurve::TCurve(TGlobalCurveManager* manager, const std::string& fileName)
    : TDataFile(manager), manager_(manager) {
  SetFileName(fileName);
  // An empty name leaves the curve without a stream and with a sample count of -1; the manager's
  // item factory creates curves this way. Without a manager a new file is always filled.
  if (!fileName.empty()) OpenFile(manager_ == nullptr || manager_->FillNewCurves.load());
}

TCurve::~TCurve() = default;

// Leaves stream_ null on every failure, which the other methods read as "no file": lookups then
// give 0.0 and writes are refused. The constructor cannot report the failure, so callers have to
// ask HasFile.
void TCurve::OpenFile(bool fillNew) {
  const std::filesystem::path path(GetFileName());
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    bool isCurve = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      stream_ = std::make_unique<TKELFileStream>(path, int16_t(2), false, false);
      if (!stream_->IsOpen()) {
        WriteLogLine("Cannot open curve file " + path.string(), true, kCurveLogSource);
        stream_.reset();
        return;
      }
      isCurve = ReadHeaderAndSamples();
      if (!isCurve) stream_.reset();  // the file itself stays as it is
    }
    // Asked only after lock_ is released, so a lookup from another thread does not wait for the
    // user to answer.
    if (!isCurve)
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut("This file is not a curve-file", "TCurve-error",
                                                   20000, MB_OK);
    return;
  }

  {
    std::lock_guard<std::mutex> guard(lock_);
    stream_ = std::make_unique<TKELFileStream>(path, int16_t(-1), false, false);
    if (!stream_->IsOpen()) {
      WriteLogLine("Cannot create curve file " + path.string(), true, kCurveLogSource);
      stream_.reset();
      return;
    }
    headerText_ = CurveFileHeaderText;
    stream_->WriteString(headerText_);
    stream_->WriteInteger(0);
    if (stream_->WriteFailed()) {
      WriteLogLine("Cannot write curve file " + path.string(), true, kCurveLogSource);
      stream_.reset();
      return;
    }
    // Sets the state ReadHeaderAndSamples would find in a file that ends right after its header.
    // The count goes from -1 to 0, which marks an open curve that has no samples yet.
    headerValue_ = 0;
    dataOffset_ = stream_->GetPosition();
    dataSize_ = stream_->GetSize() - dataOffset_;
    samples_.clear();
    sampleCount_.store(0);
  }
  // Runs outside the block above because SetRawSamples takes lock_ again. Indexes 0 to 100 are
  // appended to the empty curve as one write of 404 bytes.
  if (fillNew) FillEase(0, CurveDefaultSampleCount - 1, 0, CurveSampleMax);
}

// Needs lock_ held and an open stream. The header text is checked before offset, size and samples
// are touched, so a foreign file does not replace the samples in memory.
bool TCurve::ReadHeaderAndSamples() {
  stream_->SetPosition(0);
  headerText_ = stream_->ReadString();
  if (!SameTextLocked(headerText_, CurveFileHeaderText)) return false;
  // The data starts after the header value even when the file ends inside it, so a
  // later write can never land on the header.
  const int32_t valuePosition = stream_->GetPosition();
  headerValue_ = stream_->ReadInteger();
  dataOffset_ = valuePosition + 4;
  const int32_t size = stream_->GetSize();
  dataSize_ = size - dataOffset_;
  // Division drops an incomplete sample at the end: with the data at 31, a file of 437 bytes has
  // 406 data bytes and gives 101 samples. A file ending inside the header value gives a negative
  // size, which becomes 0 samples.
  const int32_t count = std::max(0, dataSize_ / 4);
  std::vector<uint8_t> bytes(size_t(count) * 4, 0);
  if (count > 0) {
    stream_->SetPosition(dataOffset_);
    stream_->ReadBuffer(bytes.data(), count * 4);  // what cannot be read stays 0
  }
  samples_.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) samples_[size_t(i)] = DecodeLE(&bytes[size_t(i) * 4]);
  sampleCount_.store(count);
  return true;
}

// Scales x by the count N, not N - 1, so the last sample lies just before x = 1 and the final
// stretch runs from it to 1.0. With 101 samples, x = 0.5 gives p = 50.5, halfway between samples
// 50 and 51; x = 1 gives p = 101, where both neighbours are 1.0.
double TCurve::GetValueAt(double x) const {
  std::lock_guard<std::mutex> guard(lock_);
  const int32_t n = static_cast<int32_t>(samples_.size());
  if (!stream_ || n <= 0) return 0.0;
  double p = double(n) * x;
  if (!(p > 0.0)) p = 0.0;  // also NaN
  if (p > double(n)) p = double(n);
  const int32_t i = static_cast<int32_t>(p);
  // Beyond the last sample the course moves toward 1.0.
  const double a = i < n ? samples_[size_t(i)] / double(CurveSampleMax) : 1.0;
  const double b = i + 1 < n ? samples_[size_t(i) + 1] / double(CurveSampleMax) : 1.0;
  const double v = a + (b - a) * (p - double(i));
  return std::clamp(v, 0.0, 1.0);
}

double TCurve::GetSampleAt(double x) const {
  // The count is read without lock_, since GetRawSample takes the lock later. It may change in
  // between, but RawSampleLocked limits the index again. That also covers x = 1, where the index
  // equals N and the last sample is returned.
  const int32_t n = std::max(0, sampleCount_.load());
  double p = double(n) * x;
  if (!(p == p)) p = 0.0;
  // Limited to 1e18 before the cast, because a huge x would not fit int64_t and the conversion
  // would be undefined.
  return GetSample(ClampIndex(static_cast<int64_t>(std::clamp(std::nearbyint(p), -1e18, 1e18))));
}

double TCurve::GetSample(int32_t index) const {
  return GetRawSample(index) / double(CurveSampleMax);
}

int32_t TCurve::RawSampleLocked(int32_t index) const {
  const int32_t n = static_cast<int32_t>(samples_.size());
  if (!stream_ || n <= 0) return 0;
  return samples_[size_t(std::clamp(index, 0, n - 1))];
}

int32_t TCurve::GetRawSample(int32_t index) const {
  std::lock_guard<std::mutex> guard(lock_);
  return RawSampleLocked(index);
}

void TCurve::SetSample(int32_t index, double value) {
  // NaN has to go first: std::clamp would pass it through, as every comparison with it is false.
  if (!(value == value)) value = 0.0;
  value = std::clamp(value, -1.0, 1.0);
  SetRawSample(index, RoundToSample(static_cast<long double>(value) * CurveSampleMax));
}

void TCurve::SetRawSample(int32_t index, int32_t value) { SetRawSamples(index, {value}); }

// Returns whether the data size changed, not whether the write worked: overwriting existing
// samples gives false just like a refusal or a write error.
bool TCurve::WriteRawSamplesLocked(int32_t fromIndex, std::vector<int32_t> values) {
  if (!stream_ || stream_->ReadOnly()) return false;
  // What writing them one by one would take: indexes below 0 are refused, and the first
  // written index may be at most the sample count (each write may append one).
  if (fromIndex < 0) {
    // Values meant for negative indexes are dropped from the front: five values from index -2 lose
    // the first two, and the other three go to 0, 1 and 2. The index is widened before negation
    // because -INT32_MIN does not fit int32_t.
    const size_t skip = std::min(values.size(), size_t(-int64_t(fromIndex)));
    values.erase(values.begin(), values.begin() + ptrdiff_t(skip));
    fromIndex = 0;
  }
  const int32_t n = static_cast<int32_t>(samples_.size());
  // A start beyond the count would leave a gap of samples nobody wrote, so it is refused whole.
  if (values.empty() || fromIndex > n) return false;
  // Stream positions are int32_t, so the end of the last sample must not pass INT32_MAX. With the
  // data at 31 there is room for 536870904 samples; a longer block is cut, not refused.
  const int64_t room = (int64_t(INT32_MAX) - dataOffset_) / 4 - fromIndex;
  if (room <= 0) return false;
  if (int64_t(values.size()) > room) values.resize(size_t(room));
  std::vector<uint8_t> bytes(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) {
    const uint32_t u = static_cast<uint32_t>(values[i]);
    bytes[i * 4] = uint8_t(u);
    bytes[i * 4 + 1] = uint8_t(u >> 8);
    bytes[i * 4 + 2] = uint8_t(u >> 16);
    bytes[i * 4 + 3] = uint8_t(u >> 24);
  }
  if (!stream_->SetPosition(dataOffset_ + fromIndex * 4) ||
      stream_->WriteBuffer(bytes.data(), int32_t(bytes.size())) != int32_t(bytes.size())) {
    WriteLogLine("Cannot write curve file " + GetFileName(), true, kCurveLogSource);
    return false;
  }
  // Memory follows the file only once the file holds the samples.
  if (size_t(fromIndex) + values.size() > samples_.size()) samples_.resize(size_t(fromIndex) + values.size());
  std::copy(values.begin(), values.end(), samples_.begin() + fromIndex);
  const int32_t oldDataSize = dataSize_;
  dataSize_ = stream_->GetSize() - dataOffset_;
  sampleCount_.store(static_cast<int32_t>(samples_.size()));
  // Compared by data size, so an append also counts when it overwrites leftover bytes of an
  // incomplete last sample: 406 data bytes become 408.
  return dataSize_ != oldDataSize;
}

void TCurve::SetRawSamples(int32_t fromIndex, std::vector<int32_t> values) {
  bool changed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    changed = WriteRawSamplesLocked(fromIndex, std::move(values));
  }
  // Outside the lock: the editor panel reads the curve from its handler.
  if (changed && OnChange) OnChange(this);
}

// Half a sine wave from its lowest to its highest point, scaled between the two values. At the
// start the sine is -1 and gives fromValue, in the middle 0 and gives the mean, at the end 1 and
// gives toValue. The default curve thus has 1073741824 at index 50, rounded from 1073741823.5. An
// empty or single-index range changes nothing.
void TCurve::FillEase(int32_t fromIndex, int32_t toIndex, int32_t fromValue, int32_t toValue) {
  if (fromIndex >= toIndex) return;
  const long double span = static_cast<long double>(int64_t(toIndex) - fromIndex);
  const long double half = (static_cast<long double>(toValue) - fromValue) / 2;
  std::vector<int32_t> values;
  values.reserve(size_t(int64_t(toIndex) - fromIndex + 1));
  // The counter is 64 bits wide, as an int32_t one would overflow after a toIndex of INT32_MAX.
  for (int64_t d = fromIndex; d <= toIndex; ++d) {
    const long double t = static_cast<long double>(d - fromIndex) / span;
    values.push_back(RoundToSample((std::sin(t * kPi - kPi / 2) + 1) * half + fromValue));
  }
  SetRawSamples(fromIndex, std::move(values));
}

void TCurve::FillLinear(int32_t fromIndex, int32_t toIndex, int32_t fromValue, int32_t toValue) {
  if (toIndex < fromIndex) return;
  // At least 1, so a single-index range does not divide by zero; unlike FillEase, it then writes
  // fromValue. From 0 to 4 with values 0 to 100 the samples are 0, 25, 50, 75 and 100.
  const long double span =
      static_cast<long double>(std::max<int64_t>(int64_t(toIndex) - fromIndex, 1));
  const long double range = static_cast<long double>(toValue) - fromValue;
  std::vector<int32_t> values;
  values.reserve(size_t(int64_t(toIndex) - fromIndex + 1));
  for (int64_t d = fromIndex; d <= toIndex; ++d)
    values.push_back(RoundToSample(static_cast<long double>(d - fromIndex) / span * range + fromValue));
  SetRawSamples(fromIndex, std::move(values));
}

// Turns the range by 180 degrees about its midpoint on the line from 0 to 1. Each index gets the
// line's value at both ends of its pair, less the partner's sample. With 100 samples and the range
// 20 to 80, a value of 0.9 at 80 puts 0.2 + 0.8 - 0.9 = 0.1 at index 20.
void TCurve::Mirror(int32_t fromIndex, int32_t toIndex) {
  std::vector<int32_t> values;
  int32_t lo = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const int32_t n = static_cast<int32_t>(samples_.size());
    if (n <= 0) return;
    // Written one by one, an index beyond the count would be refused (the count itself
    // appends): the range ends there.
    lo = std::max(fromIndex, 0);
    const int32_t hi = std::min(toIndex, n);
    if (hi < lo) return;
    auto diagonal = [n](int64_t k) {
      return static_cast<int64_t>(std::nearbyintl(static_cast<long double>(k) / n * CurveSampleMax));
    };
    values.resize(size_t(hi - lo + 1));
    // Pairs run over the range as requested, not the limited one, so the midpoint stays put when
    // the range reaches past the samples. Both samples are read before either result is stored,
    // and the results go to a separate block.
    for (int64_t a = fromIndex, b = toIndex; b >= a; ++a, --b) {
      const int64_t sa = RawSampleLocked(static_cast<int32_t>(a));
      const int64_t sb = RawSampleLocked(static_cast<int32_t>(b));
      const int64_t da = diagonal(a), db = diagonal(b);
      // Limited to the sample range: a course far off the line would otherwise wrap around.
      if (a >= lo && a <= hi) values[size_t(a - lo)] = ClampToSample(static_cast<long double>(da + db - sb));
      if (b >= lo && b <= hi) values[size_t(b - lo)] = ClampToSample(static_cast<long double>(db + da - sa));
    }
  }
  SetRawSamples(lo, std::move(values));
}

// Follows the course with a running value g and a running slope f. The sample at fromIndex is only
// the starting point and stays as it is; the samples after it, up to toIndex or the last one, are
// replaced.
void TCurve::Smooth(int32_t fromIndex, int32_t toIndex) {
  if (fromIndex >= toIndex) return;
  std::vector<int32_t> values;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const int32_t n = static_cast<int32_t>(samples_.size());
    if (n <= 0) return;
    // Each step reads only samples it has not written yet, so the original ones serve.
    auto s = [this, n](int64_t k) { return double(RawSampleLocked(int32_t(std::clamp<int64_t>(k, 0, n - 1)))) / CurveSampleMax; };
    const int64_t from = fromIndex, to = std::min<int64_t>(toIndex, n - 1);
    if (to <= from) return;
    double f = ((s(from - 2) - s(from - 1)) + (s(from - 1) - s(from))) / 2;
    double g = s(from);
    for (int64_t e = from + 1; e <= to; ++e) {
      // A weighted mean of five slopes with weights 3, 2, 2, 2 and 1: the gap to the original
      // sample, the average climb still needed to the end, the previous slope and the next two
      // original steps. On a straight line all five are equal, so it stays straight; the divisor
      // to - e + 1 is at least 1.
      f = ((s(e) - g) * 3 + ((s(to) - g) / double(to - e + 1)) * 2 + f * 2 + (s(e + 1) - s(e)) * 2 +
           (s(e + 2) - s(e + 1))) /
          10;
      g += f;
      const double v = std::clamp(std::isnan(g) ? 0.0 : g, -1.0, 1.0);
      values.push_back(RoundToSample(static_cast<long double>(v) * CurveSampleMax));
    }
  }
  SetRawSamples(fromIndex + 1, std::move(values));
}

// Holds lock_ from closing the stream to reopening it, so lookups wait instead of finding no file.
// The result tells only about the copy: if reopening fails, the curve is left without a stream.
bool TCurve::SaveCopyAs(const std::string& fileName) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!stream_ || fileName.empty()) return false;
  const std::filesystem::path source(GetFileName()), target(fileName);
  std::error_code ec;
  if (std::filesystem::exists(target, ec) && std::filesystem::equivalent(source, target, ec))
    return true;  // copying onto itself would only risk the file
  stream_->Close();
  // Copied beside the target and renamed over it: a copy cut short leaves the old file.
  const std::filesystem::path side = target.string() + ".part";
  bool copied = std::filesystem::copy_file(source, side, std::filesystem::copy_options::overwrite_existing, ec);
  if (copied) copied = CommitSideFile(side, target);
  else std::filesystem::remove(side, ec);
  if (!copied) WriteLogLine("Cannot copy curve file to " + fileName, true, kCurveLogSource);
  ReopenLocked();
  return copied;
}

// Needs lock_ held. After a failure the samples stay in memory, but lookups give 0.0 because they
// test the stream first.
bool TCurve::ReopenLocked() {
  // A new stream in read/write mode: reopening the stream a new file was created with would
  // truncate the file.
  stream_ = std::make_unique<TKELFileStream>(std::filesystem::path(GetFileName()), int16_t(2), false, false);
  if (stream_->IsOpen()) return true;
  WriteLogLine("Cannot reopen curve file " + GetFileName(), true, kCurveLogSource);
  stream_.reset();
  return false;
}

bool TCurve::Reload() {
  bool read = false, countChanged = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!stream_) return false;
    const int32_t before = sampleCount_.load();
    // Reopened, so the stream takes the file's new size.
    stream_->Close();
    if (!ReopenLocked()) return false;
    read = ReadHeaderAndSamples();
    countChanged = sampleCount_.load() != before;
  }
  // Only a changed count is reported. New values in a file of the same length reach the lookups
  // without a call to OnChange.
  if (countChanged && OnChange) OnChange(this);
  return read;
}

bool TCurve::IsReadOnly() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !stream_ || stream_->ReadOnly();
}

// Reads the atomic count without lock_, so it does not wait for a write or copy in progress.
int32_t TCurve::SampleCount() const { return sampleCount_.load(); }

bool TCurve::HasFile() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stream_ != nullptr;
}

// ---- TGlobalCurveManager ----

TGlobalCurveManager* GlobalCurveManager = nullptr;

TGlobalCurveManager::TGlobalCurveManager() {
  SetItemClass([](TDataFileList& owner) -> TDataFile* {
    return new TCurve(static_cast<TGlobalCurveManager*>(&owner), std::string());
  });
}

// Frees the curves while this class's own members still exist; they would be gone by the time the
// base destructor runs.
TGlobalCurveManager::~TGlobalCurveManager() { FreeAllFiles(); }

bool TGlobalCurveManager::IsCurveFileName(const std::string& fileName) {
  return SameTextLocked(ExtractFileExtOrURL(fileName), ".crv");
}

bool TGlobalCurveManager::AcceptsFile(const std::string& fileName) {
  return IsCurveFileName(fileName);
}

// Replaces whatever follows the last dot: "Soft.crv", "Soft.txt" and "Soft" all become "Soft.CRV".
// On false, name is left empty.
bool TGlobalCurveManager::NormalizeCurveFileName(const std::string& fileName, std::string& name) {
  name.clear();
  if (fileName.empty()) return false;
  const std::filesystem::path path(fileName);
  const std::string file = path.filename().string();
  // The whole of ".crv" is an extension: no file name is left.
  const size_t dot = file.rfind('.');
  const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  if (base.empty()) return false;
  std::filesystem::path normal = path.parent_path() / (base + ".CRV");
  std::error_code ec;
  // If that exact spelling does not exist, one differing only in letter case is looked for, which
  // matters on case-sensitive file systems.
  if (!std::filesystem::exists(normal, ec))
    if (auto resolved = ResolvePathCaseInsensitive(normal)) normal = *resolved;
  name = ConvertToLongPathFileName(normal.string());
  return true;
}

TCurve* TGlobalCurveManager::OpenCurve(const std::string& fileName, TCustomCommand* user) {
  return OpenCurveDepth(fileName, user, 0);
}

// Searches twice, because the list lock is released while the missing-file hook runs. A non-null
// result does not prove a usable file: one that failed to open or is no curve file still yields a
// TCurve, without a stream.
TCurve* TGlobalCurveManager::OpenCurveDepth(const std::string& fileName, TCustomCommand* user,
                                            int depth) {
  std::string name;
  if (!NormalizeCurveFileName(fileName, name)) return nullptr;

  auto findListed = [this, &name, user]() -> TCurve* {
    if (user) return static_cast<TCurve*>(FindFileAndAddUser(name, user));
    for (int i = 0; i < Count(); ++i)
      if (TDataFile* file = GetFile(i); file && SameTextLocked(file->GetFileName(), name))
        return static_cast<TCurve*>(file);
    return nullptr;
  };

  bool exists = false;
  {
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    if (TCurve* curve = findListed()) {
      if (OnShowCurveInEditor) OnShowCurveInEditor(curve);
      return curve;
    }
    std::error_code ec;
    exists = std::filesystem::exists(name, ec);
  }

  if (!exists) {
    // The search and its dialog run without the list lock.
    if (!OnCurveFileMissing) {
      WriteLogLine("Curve file not found: " + name, true, kCurveLogSource);
      return nullptr;
    }
    std::string found;
    switch (OnCurveFileMissing(name, found)) {
      case TMissingCurveAnswer::Cancel:
        return nullptr;
      case TMissingCurveAnswer::Found: {
        std::error_code ec;
        // The found file is checked as named, but the next call normalises it to ".CRV", and that
        // name may be missing again. The depth limit ends such a chain after eight replacement
        // names.
        if (depth >= 8 || found.empty() || !std::filesystem::exists(found, ec)) return nullptr;
        return OpenCurveDepth(found, user, depth + 1);
      }
      case TMissingCurveAnswer::Create:
        // Nothing is created here: the TCurve constructor below makes the file when it finds none.
        break;
    }
  }

  std::lock_guard<std::recursive_mutex> guard(ListLock());
  TCurve* curve = findListed();  // another thread may have opened it meanwhile
  if (!curve) {
    // Created and given its user under the same lock as the search, so two threads asking for one
    // name get the same curve.
    curve = new TCurve(this, name);
    if (user) curve->AddUser(user);
  }
  if (OnShowCurveInEditor) OnShowCurveInEditor(curve);
  return curve;
}

// ---- Unit ----

void InitUnit_Curve() {
  if (!GlobalCurveManager) GlobalCurveManager = new TGlobalCurveManager();
}

void FinalizeUnit_Curve() {
  delete GlobalCurveManager;
  GlobalCurveManager = nullptr;
}
