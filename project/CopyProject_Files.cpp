/*
 * Lists the files a project uses and copies the checked ones below a destination folder. Run works
 * out a target for each file, checks that it stays inside the destination, makes its folder,
 * compares it with what is there, asks if needed and copies through a side file. Two rule sets
 * share this path: Export shows progress, can be cancelled, retries and may go on after a failure,
 * while the other stops at the first file it cannot copy. The resolved destination and the byte
 * count live in the object and are set anew by each Run.
 */
#include "project/CopyProject_Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "project/SearchPath_Manager.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCRLF = "\r\n";

// The folder lies in base or below it (both real paths).
bool IsBelowOrSame(const fs::path& folder, const fs::path& base) {
  // Compares whole path parts, not characters. Against base /a/b, the folder /a/b/c gives "c" and
  // passes, the base itself gives ".", and /a/bc gives "../bc" and is refused. The comparison is
  // textual, so links must be resolved beforehand.
  const fs::path rel = folder.lexically_relative(base);
  return !rel.empty() && *rel.begin() != "..";
}

// Owns one descriptor and closes it on every way out. Copying is barred because two owners would
// close the same number twice. A negative value stands for a failed open and is not closed.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int get() const { return fd_; }
  // Reports a close error, which the destructor would swallow. The member is cleared first, so the
  // destructor does not close a number the system may already have given to another file.
  bool CloseChecked() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A write may take only part of the data: if 60 of 100 bytes go out, the next round offers the
// remaining 40. An interrupted call is repeated, and a result of 0 counts as failure, so the loop
// cannot spin.
bool WriteAll(int fd, const char* data, int64_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

std::vector<std::string> ProjectFileList(TCommandListmanager* store, const std::string& projectFile) {
  std::vector<std::string> used;
  // Without a store or access to it, the list holds just the project file.
  if (store && store->BeginAccess(false)) {
    for (TCustomCommand* command = store->GetFirstCommand(); command; command = command->NextCommand())
      if (!command->IsDeleted()) command->AddUsedFiles(used);
    store->EndAccess(false);
  }
  // Sorting comes first because unique removes only neighbouring duplicates. Used names b, a, b
  // and an empty one with project file p give p, a, b: the project file leads and is not repeated.
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::vector<std::string> files;
  if (!projectFile.empty()) files.push_back(projectFile);
  for (std::string& name : used)
    if (!name.empty() && name != projectFile) files.push_back(std::move(name));
  return files;
}

TCopyProjectRun::TCopyProjectRun(TCopyProjectOptions options) : options_(std::move(options)) {}

void TCopyProjectRun::Log(const std::string& text) const { WriteLogLine(text, true, options_.LogSource); }

// Reads at a given offset and returns the byte count, 0 at the end of the file or -1 on error. A
// short read is fine, as the caller advances by the count returned.
int64_t TCopyProjectRun::ReadChunk(int fd, char* buffer, int64_t size, int64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, size_t(size), off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// The project file goes to ResultingLocation under the Export rules and directly into the
// destination folder under the others; the remaining files get a place from CopyTargetBelow. An
// empty result means refused, and Run counts that file as skipped.
fs::path TCopyProjectRun::TargetOf(const std::string& source) {
  const fs::path local = LocalPathFromStored(source);
  if (options_.Rules == TCopyProjectRules::Export) {
    if (IsProjectFile(source, true)) return fs::path(options_.ResultingLocation).lexically_normal();
  } else if (IsProjectFile(source, false) && local.has_filename()) {
    return (options_.DestFolder / local.filename()).lexically_normal();
  }
  fs::path target = CopyTargetBelow(source, options_.DestFolder);
  if (target.empty()) Log("Copy project: refused (outside the destination): " + source);
  return target;
}

// The folder may not exist yet, so its nearest existing ancestor is resolved instead. If /d is the
// destination and /d/x links to /other, then /d/x/new climbs to /d/x, resolves to /other and is
// refused. A path that cannot be resolved is refused too.
bool TCopyProjectRun::InsideDestination(const fs::path& folder) const {
  std::error_code ec;
  fs::path existing = folder;
  while (!existing.empty() && !fs::exists(existing, ec)) {
    // The root is its own parent, so without this test the climb would never end.
    if (existing == existing.parent_path()) break;
    existing = existing.parent_path();
  }
  const fs::path real = fs::canonical(existing, ec);
  return !ec && IsBelowOrSame(real, realDest_);
}

bool TCopyProjectRun::MakeFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (options_.Rules == TCopyProjectRules::Export) {
    Log("Creating directory: " + folder.string());
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
  }
  // Level by level, each logged.
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  // The missing levels were gathered from the deepest upwards, so creating them runs backwards,
  // parents first.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    Log("Creating directory: " + it->string());
    // A level that turned up in the meantime, made by another process for example, is accepted as
    // long as it is a directory.
    if (!fs::create_directory(*it, ec) && !fs::is_directory(*it, ec)) return false;
  }
  return fs::is_directory(folder, ec);
}

TCopyProjectRun::TCopyOutcome TCopyProjectRun::CopyOneFile(const std::string& sourceName, const fs::path& target,
                                                           bool withProgress) {
  TFileDescriptor source(::open(LocalPathFromStored(sourceName).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info{};
  if (source.get() < 0 || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) return TCopyOutcome::Failed;
  // Beside the target, so the rename below replaces it in one step.
  const fs::path side = target.parent_path() / ("." + target.filename().string() + ".copying");
  const TSideFileInUse writing(side);
  RemoveStraySideFiles(target.parent_path(), ".", ".copying");
  ::unlink(side.c_str());
  // O_EXCL makes the open fail if the name exists again after the unlink, so nothing already there
  // is written into. Mode 0600 keeps the partial copy private to the owner until the source's mode
  // is applied.
  TFileDescriptor out(::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return TCopyOutcome::Failed;
  // Each failure from here to the rename removes the side file, and an existing target keeps its
  // old content.
  const auto fail = [&side](TCopyOutcome outcome) {
    ::unlink(side.c_str());
    return outcome;
  };
  // A small file gets a buffer of its own size, an empty one a single byte. The size only sets the
  // buffer: the loop reads until the end of the file, so a source that has grown is still copied
  // whole.
  const int64_t chunk = std::min<int64_t>(kChunkBytes, std::max<int64_t>(info.st_size, 1));
  std::unique_ptr<char[]> buffer(new char[size_t(chunk)]);
  int64_t done = 0;
  for (;;) {
    if (withProgress && options_.EscapeHeld && options_.EscapeHeld()) return fail(TCopyOutcome::Cancelled);
    const int64_t n = ReadChunk(source.get(), buffer.get(), chunk, done);
    if (n < 0) return fail(TCopyOutcome::Failed);
    if (n == 0) break;
    if (!WriteAll(out.get(), buffer.get(), n)) return fail(TCopyOutcome::Failed);
    done += n;
    // Finished files plus the part of this one: after 5000 bytes of earlier files, 1000 bytes into
    // this one shows 6000.
    if (withProgress && options_.Progress) options_.Progress->SetPosition(copiedBytes_ + done);
  }
  // The copy keeps the source's last-write time, as the next run compares it.
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  // All of this precedes the rename, so the target name never refers to a copy that is incomplete
  // or not yet on disk. The times are set after the last write, which would change them again. The
  // mask 0777 leaves out set-user, set-group and sticky bits.
  if (::fsync(out.get()) != 0 || ::futimens(out.get(), times) != 0 || ::fchmod(out.get(), info.st_mode & 0777) != 0 ||
      !out.CloseChecked())
    return fail(TCopyOutcome::Failed);
  if (::rename(side.c_str(), target.c_str()) != 0) return fail(TCopyOutcome::Failed);
  // Syncing the folder makes the rename itself durable. A failure here is ignored, since the copy
  // is already in place.
  TFileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return TCopyOutcome::Copied;
}

bool TCopyProjectRun::AskOverwrite(const std::string& source, const fs::path& target) {
  // A question nobody answers keeps the file.
  const std::string text = std::string("Overwrite") + kCRLF + kCRLF + target.string() + kCRLF +
                           ReadFileInformationText(target.string()) + kCRLF + kCRLF + "with" + kCRLF + kCRLF +
                           source + kCRLF + ReadFileInformationText(LocalPathFromStored(source)) + kCRLF + kCRLF +
                           "? (YES overwrites existing file, NO keeps it)";
  return TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, "File already exists", kQuestionTimeOutMs,
                                                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

TCopyProjectResult TCopyProjectRun::Run(const std::vector<TCopyProjectFile>& files) {
  TCopyProjectResult result;
  const bool exportRules = options_.Rules == TCopyProjectRules::Export;
  std::error_code ec;
  copiedBytes_ = 0;
  runTotal_ = 0;
  for (const TCopyProjectFile& file : files)
    if (file.Checked) runTotal_ += file.Size;
  const std::string destText = (options_.DestFolder / "").string();
  // Ends the run: callers return its value at once, which carries the counts reached so far with
  // Stopped set.
  const auto stopOnFolder = [&](const fs::path& folder) {
    if (exportRules) {
      Log("Copy project failed: Could not create directory: " + folder.string());
      if (options_.Progress) options_.Progress->Close();
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Could not create directory" + std::string(kCRLF) + folder.string(),
                                                   "Copy project failed", kQuestionTimeOutMs, MB_OK | MB_ICONERROR);
    } else {
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Could not create directory" + std::string(kCRLF) + folder.string(),
                                                   "Create directory failed", kQuestionTimeOutMs, MB_OK | MB_ICONERROR);
    }
    result.Stopped = true;
    return result;
  };
  if (exportRules && options_.Progress) {
    options_.Progress->Open("Copying to: " + destText, runTotal_);
    options_.Progress->SetLines("Copying to: " + destText, "", "");
  }
  if (!MakeFolder(options_.DestFolder)) return stopOnFolder(options_.DestFolder);
  // Has to follow MakeFolder, because canonical needs an existing path. InsideDestination compares
  // against this value.
  realDest_ = fs::canonical(options_.DestFolder, ec);

  const size_t count = files.size();
  for (size_t k = 1; k <= count && !result.Cancelled; ++k) {
    const TCopyProjectFile& file = files[k - 1];
    if (!file.Checked) continue;
    const fs::path target = TargetOf(file.Source);
    if (target.empty()) {
      ++result.Skipped;
      continue;
    }
    const fs::path folder = target.parent_path();
    // Checked before MakeFolder so that no folder is created through a link leading out, and again
    // after it, when the whole path exists and can be resolved to its end.
    if (!InsideDestination(folder)) {
      Log("Copy project: refused (a link leads outside the destination): " + target.string());
      ++result.Skipped;
      continue;
    }
    if (!MakeFolder(folder)) return stopOnFolder(folder);
    if (!InsideDestination(folder)) {
      Log("Copy project: refused (a link leads outside the destination): " + target.string());
      ++result.Skipped;
      continue;
    }
    const fs::path source = LocalPathFromStored(file.Source);
    // Catches one file reached by two names, such as a link or another spelling of the path, which
    // a comparison of the texts would miss.
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) {
      Log("Copy project: skipped, the target is the source: " + target.string());
      ++result.Skipped;
      continue;
    }
    Log("Copying file: " + target.string());
    if (exportRules && options_.Progress)
      options_.Progress->SetLines("(" + std::to_string(k) + " / " + std::to_string(count) + ")" +
                                      " Copying to: " + destText,
                                  "Source: " + source.filename().string(), "Dest.:" + target.string());

    TFileInformation existing;
    const bool targetExists = fs::is_regular_file(target, ec) && ReadFileInformation(target.string(), existing);
    // Size and last-write time decide; the contents are not compared.
    const bool same = targetExists && int64_t(FileInformationSize(existing)) == file.Size &&
                      FileTimeToUInt64(existing.ftLastWriteTime) == FileTimeToUInt64(file.LastWrite);
    bool copy = true;
    // Export copies an identical file again without asking and asks about a different one unless
    // OverwriteAll is set. The other rules skip an identical file and always ask about a different
    // one.
    if (exportRules) {
      if (!options_.OverwriteAll && targetExists && !same) copy = AskOverwrite(file.Source, target);
    } else if (targetExists) {
      copy = !same && AskOverwrite(file.Source, target);
      if (same) Log("Copy project: skipped, identical: " + target.string());
    }
    if (!copy) {
      ++result.Skipped;
      continue;
    }

    TCopyOutcome outcome = CopyOneFile(file.Source, target, exportRules);
    // The second attempt starts again from the first byte and runs without progress, so Escape is
    // not looked at during it.
    if (outcome == TCopyOutcome::Failed && exportRules) outcome = CopyOneFile(file.Source, target, false);
    if (outcome == TCopyOutcome::Cancelled) {
      result.Cancelled = true;
      break;
    }
    if (outcome == TCopyOutcome::Failed) {
      // Under these rules one failed copy ends the whole run, and the files after it are not
      // tried.
      if (!exportRules) {
        TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Could not copy" + std::string(kCRLF) + file.Source + kCRLF +
                                                         "to" + kCRLF + target.string(),
                                                     "Copy failed", kQuestionTimeOutMs, MB_OK | MB_ICONERROR);
        result.Stopped = true;
        return result;
      }
      Log("Copy project: could not copy " + file.Source);
      ++result.Skipped;
      if (options_.IgnoreErrors) continue;
      const int answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
          "Destination may be write-protected:" + std::string(kCRLF) + kCRLF + target.string() + kCRLF +
              ReadFileInformationText(target.string()) + kCRLF + kCRLF + "YES = continue, NO = cancel copy",
          "Unable to copy file, continue?", kQuestionTimeOutMs, MB_YESNO | MB_ICONWARNING);
      // Only NO cancels. The file already counts as skipped, and the loop condition then ends the
      // run.
      if (answer == IDNO) result.Cancelled = true;
      continue;
    }
    ++result.Copied;
    // Adds the size from the list, which the total was also built from, so the bar stays in step
    // even if the file on disk had another size.
    copiedBytes_ += file.Size;
    if (exportRules && options_.Progress) options_.Progress->SetPosition(copiedBytes_);
  }

  if (exportRules) {
    if (options_.Progress) options_.Progress->Close();
    if (result.Skipped > 0) Log("Copy project: " + std::to_string(result.Skipped) + " file(s) skipped");
    if (result.Cancelled) {
      Log("Copy project failed: CANCELED");
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut("There was an error copying files!", "Canceled copying files",
                                                   kQuestionTimeOutMs, MB_OK | MB_ICONWARNING);
    } else {
      Log("Copy project: OK");
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Files were copied succesfully!", "Copying files",
                                                   kQuestionTimeOutMs, MB_OK | MB_ICONINFORMATION);
    }
  } else {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Files were copied succesfully!", "Finished copying files",
                                                 kQuestionTimeOutMs, MB_OK | MB_ICONINFORMATION);
  }
  return result;
}
