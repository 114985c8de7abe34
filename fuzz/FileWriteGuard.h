#pragma once
// Every file the code under test creates, writes, renames, links or removes must lie
// inside the folders a fuzz target allows; anything else stops the run before the call
// reaches the system. Include it in one source of a target: it stands in for the C
// library's calls (the library's own are found with dlsym), so the code's own calls and
// those the C++ library makes all pass through here. Only while a guard is armed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzguard {

inline std::vector<std::string>& Allowed() {
  static std::vector<std::string> folders;
  return folders;
}
inline bool& Armed() {
  static bool armed = false;
  return armed;
}

// The path as an absolute, lexically normal one; a relative path counts from the
// current folder, a descriptor-relative one (not AT_FDCWD) is not resolved and refused.
inline std::string Absolute(int dirfd, const char* path) {
  if (!path) return {};
  std::filesystem::path p(path);
  if (p.is_relative()) {
    if (dirfd != AT_FDCWD) return {};
    std::error_code ec;
    p = std::filesystem::current_path(ec) / p;
  }
  return p.lexically_normal().string();
}

inline bool Inside(int dirfd, const char* path) {
  const std::string p = Absolute(dirfd, path);
  if (p.empty()) return false;
  for (const std::string& folder : Allowed()) {
    if (p.compare(0, folder.size(), folder) == 0 && (p.size() == folder.size() || p[folder.size()] == '/'))
      return true;
  }
  return false;
}

// The fuzzer's own record of an input that crashed, written from its crash handler.
inline bool FuzzerArtifact(const char* path) {
  const std::string name = std::filesystem::path(path ? path : "").filename().string();
  for (const char* prefix : {"crash-", "leak-", "timeout-", "oom-", "slow-unit-"})
    if (name.find(prefix) != std::string::npos) return true;
  return false;
}

inline void Check(int dirfd, const char* path, const char* what) {
  if (!Armed() || Inside(dirfd, path) || FuzzerArtifact(path)) return;
  // Off again, so the fuzzer may still write the input that got here.
  Armed() = false;
  std::fprintf(stderr, "fuzz: %s outside the allowed folders: %s\n", what, path ? path : "(null)");
  __builtin_trap();
}

// Arms the check for the folders given (absolute, normal) until it goes out of scope.
class TArmed {
 public:
  explicit TArmed(std::vector<std::string> folders) {
    Allowed() = std::move(folders);
    Armed() = true;
  }
  ~TArmed() { Armed() = false; }
  TArmed(const TArmed&) = delete;
  TArmed& operator=(const TArmed&) = delete;
};

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

inline bool Writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

enum class TOpen { Open, Open64, OpenAt };

inline int Opened(TOpen which, int dirfd, const char* path, int flags, mode_t mode) {
  if (Writes(flags)) Check(dirfd, path, "open for writing");
  static auto open = Real<int (*)(const char*, int, ...)>("open");
  static auto open64 = Real<int (*)(const char*, int, ...)>("open64");
  static auto openAt = Real<int (*)(int, const char*, int, ...)>("openat");
  switch (which) {
    case TOpen::Open: return open(path, flags, mode);
    case TOpen::Open64: return open64(path, flags, mode);
    case TOpen::OpenAt: break;
  }
  return openAt(dirfd, path, flags, mode);
}

inline FILE* Opened(bool large, const char* path, const char* mode) {
  if (mode && (mode[0] != 'r' || std::string(mode).find('+') != std::string::npos))
    Check(AT_FDCWD, path, "fopen for writing");
  static auto fopen = Real<FILE* (*)(const char*, const char*)>("fopen");
  static auto fopen64 = Real<FILE* (*)(const char*, const char*)>("fopen64");
  return (large ? fopen64 : fopen)(path, mode);
}

}  // namespace fuzzguard

extern "C" {

// The mode argument of an open call that creates a file.
#define FUZZGUARD_MODE(flags)                 \
  mode_t mode = 0;                            \
  if ((flags) & (O_CREAT | O_TMPFILE)) {      \
    va_list args;                             \
    va_start(args, flags);                    \
    mode = mode_t(va_arg(args, int));         \
    va_end(args);                             \
  }

int open(const char* path, int flags, ...) {
  FUZZGUARD_MODE(flags)
  return fuzzguard::Opened(fuzzguard::TOpen::Open, AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  FUZZGUARD_MODE(flags)
  return fuzzguard::Opened(fuzzguard::TOpen::Open64, AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  FUZZGUARD_MODE(flags)
  return fuzzguard::Opened(fuzzguard::TOpen::OpenAt, dirfd, path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) { return fuzzguard::Opened(false, path, mode); }
FILE* fopen64(const char* path, const char* mode) { return fuzzguard::Opened(true, path, mode); }
int creat(const char* path, mode_t mode) {
  fuzzguard::Check(AT_FDCWD, path, "creat");
  static auto real = fuzzguard::Real<int (*)(const char*, mode_t)>("creat");
  return real(path, mode);
}
int rename(const char* from, const char* to) {
  fuzzguard::Check(AT_FDCWD, from, "rename from");
  fuzzguard::Check(AT_FDCWD, to, "rename to");
  static auto real = fuzzguard::Real<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}
int renameat(int fromfd, const char* from, int tofd, const char* to) {
  fuzzguard::Check(fromfd, from, "rename from");
  fuzzguard::Check(tofd, to, "rename to");
  static auto real = fuzzguard::Real<int (*)(int, const char*, int, const char*)>("renameat");
  return real(fromfd, from, tofd, to);
}
int link(const char* from, const char* to) {
  fuzzguard::Check(AT_FDCWD, to, "link");
  static auto real = fuzzguard::Real<int (*)(const char*, const char*)>("link");
  return real(from, to);
}
int symlink(const char* target, const char* path) {
  fuzzguard::Check(AT_FDCWD, path, "symlink");
  static auto real = fuzzguard::Real<int (*)(const char*, const char*)>("symlink");
  return real(target, path);
}
int unlink(const char* path) {
  fuzzguard::Check(AT_FDCWD, path, "unlink");
  static auto real = fuzzguard::Real<int (*)(const char*)>("unlink");
  return real(path);
}
int unlinkat(int dirfd, const char* path, int flags) {
  fuzzguard::Check(dirfd, path, "unlink");
  static auto real = fuzzguard::Real<int (*)(int, const char*, int)>("unlinkat");
  return real(dirfd, path, flags);
}
int remove(const char* path) {
  fuzzguard::Check(AT_FDCWD, path, "remove");
  static auto real = fuzzguard::Real<int (*)(const char*)>("remove");
  return real(path);
}
int rmdir(const char* path) {
  fuzzguard::Check(AT_FDCWD, path, "rmdir");
  static auto real = fuzzguard::Real<int (*)(const char*)>("rmdir");
  return real(path);
}
int mkdir(const char* path, mode_t mode) {
  // create_directories asks for every parent; one that exists is left as it is.
  struct stat st;
  if (fuzzguard::Armed() && !fuzzguard::Inside(AT_FDCWD, path) && ::stat(path, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  fuzzguard::Check(AT_FDCWD, path, "mkdir");
  static auto real = fuzzguard::Real<int (*)(const char*, mode_t)>("mkdir");
  return real(path, mode);
}
int truncate(const char* path, off_t length) {
  fuzzguard::Check(AT_FDCWD, path, "truncate");
  static auto real = fuzzguard::Real<int (*)(const char*, off_t)>("truncate");
  return real(path, length);
}

}  // extern "C"
