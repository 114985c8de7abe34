/*
 * Redirects environment variables and the platform layer's program path into a fresh folder tree
 * while an object lives. The constructor records each variable's old value before changing it, and
 * the destructor replays those records, then deletes the tree. The environment belongs to the
 * whole process, so objects that overlap must end in reverse order of creation.
 */
#pragma once
// A private set of folders for one test: program, home, XDG and temp folders, so that
// nothing touches the real home or another test's files.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/PlatformPaths.h"
#include "platform/Registry.h"

class TTempEnvironment {
 public:
  TTempEnvironment() {
    namespace fs = std::filesystem;
    // Built before TMPDIR is redirected below, since temp_directory_path reads that variable.
    std::string templ = (fs::temp_directory_path() / "orvel-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer ending in NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    root_ = ::mkdtemp(buf.data());
    for (const char* d : {"prog", "home", "config", "data", "run", "tmp"}) fs::create_directories(root_ / d);
    ::chmod((root_ / "run").c_str(), 0700);
    Set("HOME", root_ / "home");
    Set("XDG_CONFIG_HOME", root_ / "config");
    Set("XDG_DATA_HOME", root_ / "data");
    Set("XDG_RUNTIME_DIR", root_ / "run");
    Set("TMPDIR", root_ / "tmp");
    Save("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    platform::SetProgramFilePath(root_ / "prog" / "Orvel_server");
    platform::SetRegistryFolderForTests({});
  }
  ~TTempEnvironment() {
    // Newest first, so a name saved twice would end with its oldest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->wasSet)
        ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        ::unsetenv(it->name.c_str());
    }
    platform::SetProgramFilePath({});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TTempEnvironment(const TTempEnvironment&) = delete;
  TTempEnvironment& operator=(const TTempEnvironment&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Dir(const char* name) const { return root_ / name; }

 private:
  struct TSaved {
    std::string name;
    // Tells an unset variable from one set to empty text; value is empty for both.
    bool wasSet;
    std::string value;
  };
  void Save(const char* name) {
    const char* v = std::getenv(name);
    saved_.push_back({name, v != nullptr, v ? v : ""});
  }
  void Set(const char* name, const std::filesystem::path& value) {
    Save(name);
    ::setenv(name, value.c_str(), 1);
  }
  std::filesystem::path root_;
  std::vector<TSaved> saved_;
};
