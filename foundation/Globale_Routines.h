#pragma once
// Small routines every subsystem shares: the time and number texts the user interface shows
// and parses, text helpers, GUID texts and the program's fixed name tables.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/KEL_Exceptions.h"

// A text that should hold a number does not.
class EConvertError : public EKELException {
 public:
  using EKELException::EKELException;
};

// ---- Name tables ----

enum TMediaStatus : uint8_t { msClosed, msStopped, msPaused, msPlaying, msRecording };
inline constexpr std::array<std::string_view, 5> MediaStatusNames = {
    "msClosed", "msStopped", "msPaused", "msPlaying", "msRecording"};

// Indexed by a Boolean.
inline constexpr std::array<std::string_view, 2> EnabledNames = {"Disabled", "Enabled"};

// Indexed by TimeFormat: 0 samples, 1 h:m:s.t, 2 milliseconds.
inline constexpr std::array<std::string_view, 3> TimeFormatNames = {
    "samples", "Hours:Minutes:Seconds.thousands", "miliseconds"};
inline constexpr std::array<std::string_view, 3> TimeFormatShortNames = {"smpls", "H:M:S.T",
                                                                         "ms"};

// What the TCP/IP windows append to the text they send.
struct TAppendToSendDataElement {
  std::string_view Name;  // shown in the choice list
  std::string_view Text;  // appended to the sent text
};
inline constexpr std::array<TAppendToSendDataElement, 4> AppendToSendDataChoices = {{
    {"nothing", ""},
    {"CR(#13)", "\r"},
    {"LF(#10)", "\n"},
    {"CRLF(#13+#10)", "\r\n"},
}};

std::string GetApplicationTitle();

// ---- Time and number texts ----

// Formats 0..6: "h:mm:ss.zzz", "h:mm:ss.zz", "h:mm:ss", "mm:ss", "mm:ss.zzz", "mm:ss.zz",
// "s.zz"; a negative value gets a leading "-". Any other format: "unknown format".
std::string FormatMilliseconds(int formatNumber, int64_t milliseconds);
std::string FormatMillisecondsHMSZ(int64_t milliseconds);           // format 0
std::string FormatMillisecondsHMS(int64_t milliseconds);            // format 2
std::string FormatMillisecondsMinSec(int64_t milliseconds);         // format 3
std::string FormatMillisecondsSecHundredths(int64_t milliseconds);  // format 6

// timeFormat 0 samples (dotted), 1 h:mm:ss.zzz, 2 dotted milliseconds + "ms"; others give "".
// Formats 1 and 2 give "" for a sample rate below 1.
std::string FormatSamplePosition(int32_t sampleRate, int timeFormat, bool stripLeadingZeros,
                                 int64_t samples);
// A text with ":" is a time, one with "ms" milliseconds, anything else a sample count.
// False (samples unchanged) when the text is no such value; never throws.
bool ParseSamplePosition(int64_t& samples, int32_t sampleRate, const std::string& text,
                         bool colonMilliseconds);
bool ParseSamplePositionFloat(double& samples, int32_t sampleRate, const std::string& text);
// [[h:]m:]s[.fraction], or with colonMilliseconds [[m:]s:]ms. False (value unchanged) when a
// part is not a number; never throws.
bool ParseTimeText(int64_t& milliseconds, const std::string& text, bool colonMilliseconds);

std::string FormatInt64Dotted8(int64_t value);  // "00.000.123"
std::string FormatInt64Dotted(int64_t value);   // "1.234.567"
std::string FormatInt64DottedPadded(int minDigits, int64_t value);
// Throws EConvertError when ExtractNumberText finds no integer.
int64_t ParseInt64FromText(const std::string& text);
// The digits of the number text, negated when it begins with "-"; False on no number.
bool ParseInt64Signed(int64_t& value, const std::string& text);
// The first run of ",-.0123456789:" that starts with one of ",-.0123456789"; "" when none.
std::string ExtractNumberText(const std::string& text);
// Fixed point with 8 significant digits and `digits` decimals (exponent form above 8 integer
// digits); trimming and column padding as the flags say.
std::string FormatFloatFixed(bool trimZeros, int digits, bool forceTrim, float value);
std::string FormatThousands(int64_t value);  // "1,234,567"

// ---- Text routines ----

// ASCII case-insensitive comparison (<0, 0, >0) and equality; the program's name equality.
int CompareTextLocked(std::string_view a, std::string_view b);
// Without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);
bool SameTextLocked(std::string_view a, std::string_view b);
// ASCII case folding, as every name comparison of the program uses.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool ContainsText(std::string_view text, std::string_view part);

std::string ReplaceBlanksWithUnderscores(const std::string& text);
std::string RemoveCharacter(char ch, const std::string& text);
// '"', '*', '/', ':', '<', '>', '?', '|' become '_', except a drive colon in second place.
std::string MakeValidFileName(const std::string& name);
// Multi-line text in one-line storage: CR LF -> #12 #11, a bare LF -> #11, a bare CR -> #12.
std::string EncodeLineBreaks(const std::string& text);
// #12 #11, a lone #11 and a lone #12 each become CR LF.
std::string DecodeLineBreaks(const std::string& text);
std::string ReplaceCharacterWithText(const std::string& text, char ch,
                                     const std::string& replacement);
// CR and LF deleted (remove) or each replaced by a blank.
std::string RemoveLineBreaks(const std::string& text, bool remove);
// The lines of a text: split at CR LF, a lone CR or a lone LF; a line break at the very end
// opens no further line ("" has none, "\n" one empty line).
std::vector<std::string> SplitTextLines(const std::string& text);
// 1-based position of the last character of text found in delimiters, 0 when none.
size_t LastDelimiterPos(std::string_view delimiters, std::string_view text);
// text := the part before the last delimiter, tail := the part after; False (both unchanged)
// when there is none.
bool CutAtLastDelimiter(std::string& text, std::string& tail, std::string_view delimiters);
// Removes the first "\.." or "/.." with the folder name before it.
std::string CollapseParentFolder(const std::string& path);

struct TFontStyles {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool operator==(const TFontStyles&) const = default;
};
// "Tahoma 8 [Bold, Italic]"
std::string FormatFontText(const std::string& name, int size, TFontStyles styles);
int32_t FontStylesToInteger(TFontStyles styles);  // Bold 1, Italic 2, Underline 4, StrikeOut 8
TFontStyles IntegerToFontStyles(int32_t mask);
std::string FormatResolution(int width, int height);  // "1920x1080"

// ---- GUIDs ----

struct TGUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  bool operator==(const TGUID&) const = default;
};
static_assert(sizeof(TGUID) == 16);

// The part from the first "{" to the last "}" as a GUID; the null GUID (and False) for an
// empty or malformed text.
bool StringToGUIDSafe(const std::string& text, TGUID& guid);
TGUID StringToGUIDSafe(const std::string& text);
