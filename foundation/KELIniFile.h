#pragma once
// INI file whose floating-point, date and time values have one fixed text form,
// independent of the user's locale. Every write goes to the file at once (written to a
// temporary file and renamed over it, so a crash never leaves half a file).
// Sections and keys are case-insensitive, the first match wins; blanks around names and
// values and one pair of enclosing quotes are dropped on reading. Lines are CR LF.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using TDateTime = double;  // days since 1899-12-30; the fraction is the time of day

// Shared text forms of floats: general format with `precision` significant digits and
// "." ("1E20", "0.00001", "1.5E-7"); the parser takes "." only and the whole text.
std::string FloatToTextGeneral(double value, int precision = 15);
bool TextToFloatDot(const std::string& text, double& value);

// Fixed date and time forms: "yyyy-mm-dd", "hh:nn:ss"; a date-time is both with a blank
// between them, the time left out at exactly midnight.
std::string DateToText(TDateTime value);
std::string TimeToText(TDateTime value);
std::string DateTimeToText(TDateTime value);
bool TextToDate(const std::string& text, TDateTime& value);
bool TextToTime(const std::string& text, TDateTime& value);
bool TextToDateTime(const std::string& text, TDateTime& value);


class TKELIniFile {
 public:
  explicit TKELIniFile(std::filesystem::path fileName);
  virtual ~TKELIniFile();

  const std::filesystem::path& FileName() const { return fileName_; }
  // Whether the latest save of the file failed (the file then keeps its previous content).
  bool LastSaveFailed() const { return lastSaveFailed_; }
  // A file that holds secrets (the program's settings: the MOX-NET shared secret) is saved
  // readable by its owner alone.
  void SetOwnerOnly(bool ownerOnly) { ownerOnly_ = ownerOnly; }

  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& def) const;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
  void WriteBool(const std::string& section, const std::string& ident, bool value);

  virtual TDateTime ReadDate(const std::string& section, const std::string& ident, TDateTime def) const;
  virtual TDateTime ReadDateTime(const std::string& section, const std::string& ident, TDateTime def) const;
  virtual double ReadFloat(const std::string& section, const std::string& ident, double def) const;
  virtual TDateTime ReadTime(const std::string& section, const std::string& ident, TDateTime def) const;
  virtual void WriteDate(const std::string& section, const std::string& ident, TDateTime value);
  virtual void WriteDateTime(const std::string& section, const std::string& ident, TDateTime value);
  virtual void WriteFloat(const std::string& section, const std::string& ident, double value);
  virtual void WriteTime(const std::string& section, const std::string& ident, TDateTime value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // key names
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& ident);

  // Holds back the writes of a scope and saves once at its end (many keys at exit).
  class TUpdateBatch {
   public:
    explicit TUpdateBatch(TKELIniFile& ini);
    ~TUpdateBatch();
    TUpdateBatch(const TUpdateBatch&) = delete;
    TUpdateBatch& operator=(const TUpdateBatch&) = delete;

   private:
    TKELIniFile& ini_;
  };

 private:
  struct TLine {
    std::string text;     // the line as it stands in the file
    std::string section;  // header: its name; key line: empty
    std::string key;      // key line: its name
    bool isHeader = false;
    bool isKey = false;
  };

  void LoadIfChanged() const;
  void Save();
  void Changed();
  // Index of the header line of the first section of that name, or -1.
  int FindSection(const std::string& section) const;
  // Index of the first key line of that name in the section starting at header, or -1.
  int FindKey(int header, const std::string& ident) const;
  int SectionEnd(int header) const;
  bool LookUp(const std::string& section, const std::string& ident, std::string& value) const;

  std::filesystem::path fileName_;
  mutable std::recursive_mutex lock_;
  mutable std::vector<TLine> lines_;
  mutable bool loaded_ = false;
  mutable std::filesystem::file_time_type loadedTime_{};
  mutable uintmax_t loadedSize_ = 0;
  int batchDepth_ = 0;
  bool pendingSave_ = false;
  bool lastSaveFailed_ = false;
  bool ownerOnly_ = false;
};

// Test hook: called during a save at "written" (the temporary file is complete) and
// "synced" (it is on disk), both before it replaces the file.
extern std::function<void(const char* point)> KELIniFileSaveHook;
