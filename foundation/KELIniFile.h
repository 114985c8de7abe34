#pragma once
// INI file whose floating-point, date and time values have one fixed text form,
// independent of the user's locale. Every write goes to the file at once (written to a
// temporary file and renamed over it, so a crash never leaves half a file).
// Sections and keys are case-insensitive, the first match wins; blanks around names and
// values and one pair of enclosing quotes are dropped on reading. Lines are CR LF.
// The sections are indexed by name when the file is read, so a read costs the same in a
// file of a few lines as in one of a million.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using TDateTime = double;  // days since 1899-12-30; the fraction is the time of day

// Shared text forms of floats: general format with `precision` significant digits and
// "." ("1E20", "0.00001", "1.5E-7"); the parser takes "." only and the whole text.
std::string FloatToTextGeneral(double value, int precision = 15);
bool TextToFloatDot(std::string_view text, double& value);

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

  std::string ReadString(std::string_view section, std::string_view ident, const std::string& def) const;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
  void WriteBool(const std::string& section, const std::string& ident, bool value);

  virtual TDateTime ReadDate(std::string_view section, std::string_view ident, TDateTime def) const;
  virtual TDateTime ReadDateTime(std::string_view section, std::string_view ident, TDateTime def) const;
  virtual double ReadFloat(std::string_view section, std::string_view ident, double def) const;
  virtual TDateTime ReadTime(std::string_view section, std::string_view ident, TDateTime def) const;
  virtual void WriteDate(const std::string& section, const std::string& ident, TDateTime value);
  virtual void WriteDateTime(const std::string& section, const std::string& ident, TDateTime value);
  virtual void WriteFloat(const std::string& section, const std::string& ident, double value);
  virtual void WriteTime(const std::string& section, const std::string& ident, TDateTime value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;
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
  // Reads of a scope see the file as the scope found it: it is checked for changes once at
  // the start, not at every read (a point file's thousands of keys). An update batch does
  // the same.
  class TReadBatch {
   public:
    explicit TReadBatch(const TKELIniFile& ini);
    ~TReadBatch();
    TReadBatch(const TReadBatch&) = delete;
    TReadBatch& operator=(const TReadBatch&) = delete;

   private:
    const TKELIniFile& ini_;
  };

 private:
  // Lines stand in the text read from the file, or, once written, in a text of their own
  // (text_, ownTexts_); each save makes the saved text the one they stand in.
  struct TLine {
    std::string_view text;  // the line as it stands in the file
    // Key line: where its trimmed name stands in text.
    uint32_t keyBegin = 0, keyLength = 0;
    bool isKey = false;
    std::string_view Key() const { return text.substr(keyBegin, keyLength); }
  };
  struct TNoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct TNoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using TNameIndex = std::unordered_map<std::string_view, uint32_t, TNoCaseHash, TNoCaseEqual>;
  struct TSection {
    bool hasHeader = false;   // the lines before the first header have none
    std::string_view header;  // the header line as it stands in the file
    std::string name;         // trimmed
    std::vector<TLine> lines;  // up to the next header
    // A long section's first key line of each name, made when first asked.
    mutable std::unique_ptr<TNameIndex> keys;
  };
  using TSections = std::list<TSection>;
  struct TSectionEntry {
    TSections::iterator first;  // the section of that name that reads find
    bool repeated = false;      // a later section has the same name
  };

  void LoadIfChanged() const;
  void Parse(std::string content) const;
  void Save();
  void Changed();
  // The first section of that name, or nullptr.
  TSection* FindSection(std::string_view section) const;
  // Index of the first key line of that name in the section, or -1.
  static int64_t FindKey(const TSection& section, std::string_view ident);
  TSection& AppendSection(std::string_view name, std::string_view header) const;
  std::string_view OwnText(std::string text) const;
  // Under lock_: the value as it stands in its line, valid until the next change.
  bool LookUpLocked(std::string_view section, std::string_view ident, std::string_view& value) const;
  // The value read and parsed under the lock; def when missing or not parsed.
  template <typename T, typename TParser>
  T ReadParsed(std::string_view section, std::string_view ident, T def, TParser parse) const;

  std::filesystem::path fileName_;
  mutable std::recursive_mutex lock_;
  // File order; the first holds the lines before any header.
  mutable TSections sections_;
  mutable std::unordered_map<std::string_view, TSectionEntry, TNoCaseHash, TNoCaseEqual> index_;
  mutable TSection* lastFound_ = nullptr;  // the section FindSection found last
  mutable std::string text_;
  mutable std::deque<std::string> ownTexts_;
  mutable bool loaded_ = false;
  mutable bool loadedExists_ = false;
  mutable int64_t loadedTimeNs_ = 0;
  mutable int64_t loadedSize_ = 0;
  mutable int32_t frozenDepth_ = 0;  // inside a read or update batch: no change checks
  int batchDepth_ = 0;
  bool pendingSave_ = false;
  bool lastSaveFailed_ = false;
  bool ownerOnly_ = false;
};

// Test hook: called during a save at "written" (the temporary file is complete) and
// "synced" (it is on disk), both before it replaces the file.
extern std::function<void(const char* point)> KELIniFileSaveHook;
