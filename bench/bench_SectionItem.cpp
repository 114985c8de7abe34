// Reading a large section file section by section, and many small typed reads through the
// binary stream.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"

namespace fs = std::filesystem;

namespace {

// Writes a large text file of sections and a file of small binary records into a temporary folder,
// then times reading both. Each file is made on first request and kept for later calls, so a run
// limited to one benchmark writes only the file it needs. The section benchmark also measures the
// heap held while the file is open; the binary one compares buffered with unbuffered reads.
constexpr int kSections = 20000;
constexpr int kKeysPerSection = 80;  // some 5.3 KB per section, 100 MB in all
constexpr int kRecords = 1 << 20;    // Integer, Int64, Boolean, Extended: 23 bytes each

class TBenchFiles {
 public:
  TBenchFiles() {
    // mkdtemp replaces the X characters in place, so the string has to be a writable local buffer.
    std::string templ = (fs::temp_directory_path() / "orvel-bench-XXXXXX").string();
    folder_ = ::mkdtemp(templ.data());
  }
  ~TBenchFiles() {
    // The error code overload reports a failed removal without throwing, which matters in a
    // destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  const fs::path& SectionFile() {
    // An empty path marks a file not yet made.
    if (sectionFile_.empty()) {
      sectionFile_ = folder_ / "large.prj";
      TSectionItemDatei f;
      f.SetFileName(sectionFile_);
      f.OpenForWriting();
      const std::string filler(48, 'x');
      for (int s = 0; s < kSections; ++s) {
        const std::string section = "Track " + std::to_string(s);
        // Each value ends in s * 100 + k, unique because k stays below 100: section 12, key 5 ends
        // in 1205.
        for (int k = 0; k < kKeysPerSection; ++k)
          f.WriteString(section, "Key" + std::to_string(k), filler + std::to_string(s * 100 + k));
      }
      f.Close();
    }
    return sectionFile_;
  }

  const fs::path& BinaryFile() {
    if (binaryFile_.empty()) {
      binaryFile_ = folder_ / "records.bin";
      // The stream's scope ends with this block, so it is destroyed before the path is handed out
      // for reading.
      TKELFileStream s(binaryFile_, -1, true, true);
      for (int i = 0; i < kRecords; ++i) {
        s.WriteInteger(i);
        s.WriteInt64(int64_t(i) * 1000);
        s.WriteBoolean(i & 1);
        s.WriteExtended(i * 0.5L);
      }
    }
    return binaryFile_;
  }

 private:
  fs::path folder_;
  fs::path sectionFile_;
  fs::path binaryFile_;
};

TBenchFiles& Files() {
  static TBenchFiles files;
  return files;
}

void BM_ReadSectionFileSectionBySection(benchmark::State& state) {
  const fs::path& file = Files().SectionFile();
  const auto size = int64_t(fs::file_size(file));
  std::vector<std::string> names;
  // Names are built ahead so that formatting them is not part of the measured time.
  for (int s = 0; s < kSections; ++s) names.push_back("Track " + std::to_string(s));
  size_t heldBytes = 0;
  for (auto _ : state) {
    const size_t heapBefore = mallinfo2().uordblks;
    TSectionItemDatei f;
    f.SetFileName(file);
    f.OpenForReading();
    int64_t sum = 0;
    for (const std::string& name : names) {
      sum += int64_t(f.ReadString(name, "Key0", "").size());
      // The last key, index kKeysPerSection - 1; both numbers must change together. Asking for the
      // first and last key reaches both ends of the section.
      sum += int64_t(f.ReadString(name, "Key79", "").size());
    }
    // What reading holds at the end: the section index and the last section's keys.
    heldBytes = mallinfo2().uordblks - heapBefore;
    f.Close();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["file_MB"] = double(size) / 1e6;
  state.counters["held_MB"] = double(heldBytes) / 1e6;
}
BENCHMARK(BM_ReadSectionFileSectionBySection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SmallBinaryReads(benchmark::State& state) {
  const fs::path& file = Files().BinaryFile();
  const bool buffered = state.range(0) != 0;
  // Unbuffered runs read 65536 records instead of 1048576. The totals below use the same count, so
  // the reported rates stay comparable.
  const int records = buffered ? kRecords : kRecords / 16;  // each unbuffered read is a system call
  for (auto _ : state) {
    TKELFileStream s(file, 0, buffered, true);
    int64_t sum = 0;
    long double total = 0;
    for (int i = 0; i < records; ++i) {
      sum += s.ReadInteger();
      sum += s.ReadInt64();
      sum += s.ReadBoolean();
      total += s.ReadExtended();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(total);
  }
  // Four typed reads per record; the bytes are 4 + 8 + 1 + 10 = 23.
  state.SetItemsProcessed(state.iterations() * records * 4);
  state.SetBytesProcessed(state.iterations() * records * 23);
}
BENCHMARK(BM_SmallBinaryReads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
