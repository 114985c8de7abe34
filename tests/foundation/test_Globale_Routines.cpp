/*
 * Checks the free functions that turn times, sample positions, numbers, fonts and GUIDs into text
 * and back, plus a few text and path helpers. Most tests run a table of inputs and expected
 * results through one loop and stream the input, so a failing row names itself. Parsers report
 * success by their return value, and their rows also pin what happens to the output variable on
 * failure. One test feeds the position formatter's text to the position parser, so a change to
 * either must keep the two in step.
 */
#include "foundation/Globale_Routines.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The format number picks the fields, and hundredths are cut, not rounded: 3723456 ms in format 1
// ends in .45. The formats without hours or minutes drop them, so 75678 ms in format 6 is 15.67.
// The INT64_MIN row matters because its magnitude does not fit in an int64_t, so plain negation
// would overflow.
TEST(GlobaleRoutinesTime, FormatMillisecondsAllFormats) {
  struct Case {
    int format;
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, -1, "-0:00:00.001"},
      {0, 3723004, "1:02:03.004"},
      {0, INT64_MIN, "-2562047788015:12:55.808"},
      {1, 3723456, "1:02:03.45"},
      {2, 3723456, "1:02:03"},
      {2, -3600000, "-1:00:00"},
      {3, 3725000, "02:05"},
      {3, 7325000, "02:05"},  // hours are not shown
      {4, 125007, "02:05.007"},
      {5, -125678, "-02:05.67"},
      {6, 75678, "15.67"},
      {6, 5000, "5.00"},
      {7, 1000, "unknown format"},
      {-1, -5, "unknown format"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatMilliseconds(c.format, c.ms), c.text) << c.format << " " << c.ms;
  EXPECT_EQ(FormatMillisecondsHMSZ(1500), "0:00:01.500");
  EXPECT_EQ(FormatMillisecondsSecHundredths(1234), "1.23");
}

// Format 0 writes samples, 1 a time and 2 milliseconds; other formats give an empty text. Time
// comes from samples and rate: 44100 * 61 + 22050 samples at 44100 are 61.5 s, so "0:01:01.500".
// Stripping removes leading zeros and groups, yet a zero in formats 0 and 1 keeps "00". A clamped
// value is marked by "> " or "< " in front of the limit.
TEST(GlobaleRoutinesTime, FormatSamplePosition) {
  struct Case {
    int32_t rate;
    int format;
    bool strip;
    int64_t samples;
    const char* text;
  } cases[] = {
      {44100, 0, false, 0, "00.000.000"},
      {44100, 0, true, 0, "00"},
      {1000, 1, true, 0, "00"},
      {1000, 2, true, 0, "ms"},
      {1000, 1, false, 1500, "0:00:01.500"},
      {1000, 1, true, 1500, "1.500"},
      {1000, 1, true, -1500, "-1.500"},
      {44100, 1, false, 44100 * 61 + 22050, "0:01:01.500"},
      {44100, 0, false, 123456789, "123.456.789"},
      {44100, 0, false, -5, "-00.000.005"},
      {44100, 0, true, -5, "-05"},
      {1000, 2, false, 1234, "00.001.234ms"},
      {1000, 2, true, 1234, "1.234ms"},
      // Clamped so that samples * 1000 stays within 64 bits.
      {1000, 0, false, 9223372036854775, "9.223.372.036.854.775"},
      {1000, 0, false, INT64_MAX, "> 9.223.372.036.854.775"},
      {1000, 0, true, INT64_MAX, "> 9.223.372.036.854.775"},
      {1000, 0, false, INT64_MIN, "< -9.223.372.036.854.775"},
      {1000, 1, false, 9223372036854776, "> 2562047788:00:54.775"},
      {1000, 3, false, 1, ""},
      {0, 1, false, 1, ""},  // no sample rate, no time
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatSamplePosition(c.rate, c.format, c.strip, c.samples), c.text)
        << c.rate << " " << c.format << " " << c.strip << " " << c.samples;
}

// With colonMs the field after the last colon counts milliseconds, so "1:30" is 1 s + 30 ms =
// 1030; without it, 1 min 30 s = 90000. Digits after a dot or comma are a decimal fraction, so
// "2.05" is 2050 and not 2005. One sign may lead the whole text but may not stand inside it.
TEST(GlobaleRoutinesTime, ParseTimeText) {
  struct Case {
    const char* text;
    bool colonMs;
    bool ok;
    int64_t ms;
  } cases[] = {
      {"1:02:03.5", false, true, 3723500},
      {"2.05", false, true, 2050},
      {"-1:02.000", false, true, -62000},
      {"0:01:250", true, true, 1250},
      {"1:30", true, true, 1030},
      {"1:30", false, true, 90000},
      {"pos: 12.5 s", false, true, 12500},
      {"1,5", false, true, 1500},
      {"3", false, true, 3000},
      {"1.2345", false, true, 1234},  // digits below a millisecond do not count
      {"1.123456789012345678901", false, true, 1123},
      {"1.123x", false, true, 1123},  // the number text ends at the "x"
      {"1.12-3", false, false, 0},
      {"-0:00:01.500", false, true, -1500},
      {"2562047788015:12:55.807", false, true, INT64_MAX},
      {"2562047788015:12:55.808", false, false, 0},  // overflow
      {"99999999999999999999", false, false, 0},
      {"1.", false, false, 0},
      {".5", false, false, 0},
      {"1:", true, false, 0},
      {"1::5", false, false, 0},
      {":5", false, true, 5000},  // the number text starts after the colon
      {"", false, false, 0},
      {"abc", false, false, 0},
      {"-", false, false, 0},
      {"1:2:3:4", false, false, 0},
      {"1:-2", false, false, 0},
      {"1.2.3", false, false, 0},
  };
  for (const auto& c : cases) {
    // The odd start value shows that a failed parse leaves the output untouched; a zero could not
    // be told from a parser that clears it.
    int64_t ms = -777;
    EXPECT_EQ(ParseTimeText(ms, c.text, c.colonMs), c.ok) << c.text;
    EXPECT_EQ(ms, c.ok ? c.ms : -777) << c.text;
  }
}

// The text itself selects the unit. Colons mean a time, so 1.5 s * 44100 = 66150 samples; an "ms"
// ending means milliseconds, where the dot groups thousands and "1.500ms" is 1500 ms; anything
// else is a sample count with its dots ignored. The "> " of a clamped position is skipped.
TEST(GlobaleRoutinesTime, ParseSamplePosition) {
  struct Case {
    const char* text;
    bool ok;
    int64_t samples;
  } cases[] = {
      {"0:00:01.500", true, 66150},
      {"1.500ms", true, 66150},
      {"123.456", true, 123456},
      {"-00.001.000", true, -1000},
      {"> 9.223.372.036.854.775", true, 9223372036854775},
      {"9223372036854775807ms", false, 0},  // beyond 64 bits in samples
      {"abc", false, 0},
      {"ms", false, 0},
  };
  for (const auto& c : cases) {
    int64_t samples = -777;
    EXPECT_EQ(ParseSamplePosition(samples, 44100, c.text, false), c.ok) << c.text;
    EXPECT_EQ(samples, c.ok ? c.samples : -777) << c.text;
  }

  // The float variant keeps parts of a sample: 1 ms at 44100 is 44.1.
  double f = 0;
  ASSERT_TRUE(ParseSamplePositionFloat(f, 44100, "0:00:00.010"));
  EXPECT_DOUBLE_EQ(f, 441.0);
  ASSERT_TRUE(ParseSamplePositionFloat(f, 44100, "1ms"));
  EXPECT_DOUBLE_EQ(f, 44.1);
  ASSERT_TRUE(ParseSamplePositionFloat(f, 44100, "1.234"));
  EXPECT_DOUBLE_EQ(f, 1234.0);
  // The last ":" field is never milliseconds here: 0 h 1 min 250 s.
  ASSERT_TRUE(ParseSamplePositionFloat(f, 1000, "0:01:250"));
  EXPECT_DOUBLE_EQ(f, 310000.0);
  EXPECT_FALSE(ParseSamplePositionFloat(f, 1000, "abc"));
}

TEST(GlobaleRoutinesTime, FormatThenParseRoundTrips) {
  // At a rate of 1000 one sample lasts one millisecond, so the time formats lose nothing. The last
  // value is the largest that is written without clamping.
  const int64_t values[] = {0, 1, 999, 1500, -1500, 3723004, -987654321, 9223372036854775};
  for (int format = 0; format <= 2; ++format) {
    for (int64_t v : values) {
      // Zeros stay unstripped here because a stripped 0 in format 2 is just "ms", which the parser
      // rejects.
      const std::string text = FormatSamplePosition(1000, format, false, v);
      int64_t back = 0;
      ASSERT_TRUE(ParseSamplePosition(back, 1000, text, false)) << text;
      EXPECT_EQ(back, v) << text;
    }
  }
}

// The number text starts at the first digit, or at a minus before it, and runs on through digits,
// dots and colons. ParseInt64Signed then ignores the dots, so "1.234.567" is 1234567, while
// ParseInt64FromText refuses "12.5" and throws.
TEST(GlobaleRoutinesNumbers, ExtractAndParseIntegers) {
  EXPECT_EQ(ExtractNumberText("pos: 12.5 s"), "12.5");
  EXPECT_EQ(ExtractNumberText("no digits here"), "");
  EXPECT_EQ(ExtractNumberText("x-1:02.5y"), "-1:02.5");
  EXPECT_EQ(ExtractNumberText(":12"), "12");  // a colon does not start a number

  int64_t v = 0;
  EXPECT_TRUE(ParseInt64Signed(v, "1.234.567"));
  EXPECT_EQ(v, 1234567);
  EXPECT_TRUE(ParseInt64Signed(v, "at -00.001.500 samples"));
  EXPECT_EQ(v, -1500);
  // A known value goes in first, so the check after the two failures proves that neither wrote to
  // v.
  v = 5;
  EXPECT_FALSE(ParseInt64Signed(v, "none"));
  EXPECT_FALSE(ParseInt64Signed(v, "-."));
  EXPECT_EQ(v, 5);

  EXPECT_EQ(ParseInt64FromText("at 42 s"), 42);
  EXPECT_EQ(ParseInt64FromText("-42"), -42);
  EXPECT_THROW(ParseInt64FromText("none"), EConvertError);
  EXPECT_THROW(ParseInt64FromText("12.5"), EConvertError);
}

// The padding width counts digits, without sign or dots: 42 at width 5 becomes 00042 and then
// "00.042". It is a minimum, so 1234 at width 2 is not cut. FormatInt64Dotted8 acts as width 8,
// and FormatThousands groups with commas instead.
TEST(GlobaleRoutinesNumbers, DottedAndThousands) {
  EXPECT_EQ(FormatInt64Dotted8(0), "00.000.000");
  EXPECT_EQ(FormatInt64Dotted8(123456789), "123.456.789");
  EXPECT_EQ(FormatInt64Dotted8(-5), "-00.000.005");
  EXPECT_EQ(FormatInt64Dotted(999), "999");
  EXPECT_EQ(FormatInt64Dotted(1234567), "1.234.567");
  EXPECT_EQ(FormatInt64Dotted(-1000), "-1.000");
  EXPECT_EQ(FormatInt64Dotted(INT64_MIN), "-9.223.372.036.854.775.808");
  EXPECT_EQ(FormatInt64DottedPadded(5, 42), "00.042");
  EXPECT_EQ(FormatInt64DottedPadded(2, 1234), "1.234");
  EXPECT_EQ(FormatThousands(1234567), "1,234,567");
  EXPECT_EQ(FormatThousands(0), "0");
  EXPECT_EQ(FormatThousands(-1234), "-1,234");
}

// At 7 digits trailing zeros go, though one digit stays after the point ("2.0"); at other counts
// they stay unless force is set. Without trim the integer part is padded to three digits, also
// before an exponent. Halves round away from zero, so 0.125 gives "0.13". From nine integer digits
// on the text turns to exponent form, and a negative value that rounds to zero loses its sign.
TEST(GlobaleRoutinesNumbers, FormatFloatFixed) {
  struct Case {
    bool trim;
    int digits;
    bool force;
    float value;
    const char* text;
  } cases[] = {
      {true, 3, false, 1.5f, "1.500"},
      {true, 3, true, 1.5f, "1.5"},
      {true, 7, false, 1.5f, "1.5"},
      {true, 7, false, 2.0f, "2.0"},
      {true, 7, false, 0.1f, "0.1"},
      {true, 2, false, 0.125f, "0.13"},
      {true, 0, false, 2.5f, "3"},
      {true, 10, false, 1.23456789f, "1.2345679000"},  // 8 significant digits
      {true, 2, false, 12345678.0f, "12345678.00"},
      {true, 2, false, 123456789.0f, "1.2345679E8"},
      {true, 2, false, -123456789.0f, "-1.2345679E8"},
      {true, 7, false, -3.4E38f, "-3.4E38"},
      {false, 7, false, -3.4E38f, "-003.4E38"},
      {true, 2, false, -0.001f, "0.00"},
      {true, 3, false, 0.0f, "0.000"},
      {false, 2, false, 1.5f, "001.50"},
      {false, 2, false, -1.5f, "-001.50"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloatFixed(c.trim, c.digits, c.force, c.value), c.text) << c.value;
}

TEST(GlobaleRoutinesText, CompareAndEdit) {
  EXPECT_EQ(CompareTextLocked("abc", "ABC"), 0);
  EXPECT_LT(CompareTextLocked("a", "B"), 0);
  EXPECT_LT(CompareTextLocked("abc", "ABCD"), 0);
  EXPECT_GT(CompareTextLocked("b", "A"), 0);
  EXPECT_TRUE(SameTextLocked("Track.WAV", "track.wav"));
  // The bytes are the UTF-8 forms of a capital and a small A with diaeresis.
  EXPECT_FALSE(SameTextLocked("\xC3\x84", "\xC3\xA4"));  // case folding is ASCII only

  // Backslashes stay, so a whole path can be passed, and so does a colon in second place, as after
  // a drive letter. A colon elsewhere becomes "_", as does a forward slash.
  EXPECT_EQ(MakeValidFileName("C:\\a:b?c"), "C:\\a_b_c");
  EXPECT_EQ(MakeValidFileName("a\"b*c/d<e>f|g"), "a_b_c_d_e_f_g");
  EXPECT_EQ(MakeValidFileName(":x"), "_x");

  // With false each break character turns into a space of its own, hence two spaces for one CR LF.
  EXPECT_EQ(RemoveLineBreaks("a\r\nb", true), "ab");
  EXPECT_EQ(RemoveLineBreaks("a\r\nb", false), "a  b");
  EXPECT_EQ(ReplaceCharacterWithText("a;b;", ';', "--"), "a--b--");
}

// An encoded value holds no CR and no LF, since either ends a section-file line; CR LF texts
// come back byte for byte, bare LF and bare CR come back as CR LF.
TEST(GlobaleRoutinesText, LineBreaksEncodeEveryBreakAndDecodeToCrLf) {
  // CR is stored as 0x0C and LF as 0x0B, one byte for one byte. Some literals are split because a
  // hex escape takes in every hex digit that follows: "\x0Bb" would be read as one escape.
  struct Case {
    const char* text;
    const char* encoded;
    const char* decoded;
  } const cases[] = {
      {"a\r\nb\rc\nd\r\n", "a\x0C\x0B" "b\x0C" "c\x0B" "d\x0C\x0B", "a\r\nb\r\nc\r\nd\r\n"},
      {"one\r\ntwo\r\n\r\nthree", "one\x0C\x0Btwo\x0C\x0B\x0C\x0Bthree", "one\r\ntwo\r\n\r\nthree"},
      {"qt\ntext\n\n", "qt\x0Btext\x0B\x0B", "qt\r\ntext\r\n\r\n"},
      {"\n\r", "\x0B\x0C", "\r\n\r\n"},         // LF then CR: two breaks, not one CR LF
      {"\r\r\n", "\x0C\x0C\x0B", "\r\n\r\n"},   // a bare CR before a CR LF
      {"\r", "\x0C", "\r\n"},
      {"plain", "plain", "plain"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const std::string encoded = EncodeLineBreaks(c.text);
    EXPECT_EQ(encoded, c.encoded) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodeLineBreaks(encoded), c.decoded) << testing::PrintToString(std::string(c.text));
    // The decoded form is a fixed point of the round trip.
    EXPECT_EQ(DecodeLineBreaks(EncodeLineBreaks(c.decoded)), c.decoded);
  }
  // Values encoded by earlier versions (only CR LF encoded) still decode.
  EXPECT_EQ(DecodeLineBreaks("a\x0C\x0B" "b"), "a\r\nb");
}

TEST(GlobaleRoutinesText, Delimiters) {
  // The position counts from 1, which leaves 0 free to mean that no delimiter was found: the last
  // slash of "a/b/c" has index 3 and gives 4.
  EXPECT_EQ(LastDelimiterPos("/", "a/b/c"), 4u);
  EXPECT_EQ(LastDelimiterPos("/", "abc"), 0u);

  // The cut falls at the last of any listed delimiter, and the delimiter itself ends up in neither
  // part. Without one, both strings keep their contents.
  std::string text = "a/b\\c.txt", tail = "old";
  EXPECT_TRUE(CutAtLastDelimiter(text, tail, "/\\"));
  EXPECT_EQ(text, "a/b");
  EXPECT_EQ(tail, "c.txt");
  text = "abc";
  tail = "old";
  EXPECT_FALSE(CutAtLastDelimiter(text, tail, "/"));
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(tail, "old");

  // A folder and the ".." behind it vanish together with one separator. Where no folder stands
  // before the "..", as after a drive or the root, the path stays as it is, and a name such as
  // "..b" is no parent step.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\a\\b\\..\\c", "C:\\a\\c"},
      {"/x/y/../z", "/x/z"},
      {"a/b/..", "a"},
      {"b/../c", "c"},
      {"a/b/../../c", "a/../c"},  // only the first one
      {"C:\\..\\x", "C:\\..\\x"},
      {"/../x", "/../x"},
      {"/a/..b/c", "/a/..b/c"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(CollapseParentFolder(c.in), c.out) << c.in;
}

TEST(GlobaleRoutinesText, FontTexts) {
  EXPECT_EQ(FormatFontText("Tahoma", 8, TFontStyles{true, true, false, false}),
            "Tahoma 8 [Bold, Italic]");
  EXPECT_EQ(FormatFontText("Arial", 10, TFontStyles{false, false, true, true}),
            "Arial 10 [Underline, Strikeout]");
  EXPECT_EQ(FormatFontText("Arial", 10, TFontStyles{}), "Arial 10 []");
  // Four styles make 16 masks, so the loop covers each combination.
  for (int32_t mask = 0; mask < 16; ++mask)
    EXPECT_EQ(FontStylesToInteger(IntegerToFontStyles(mask)), mask);
}

TEST(GlobaleRoutinesGUID, StringToGUIDSafe) {
  TGUID g;
  ASSERT_TRUE(StringToGUIDSafe("id={00112233-4455-6677-8899-aAbBcCdDeEfF} end", g));
  EXPECT_EQ(g.Data1, 0x00112233u);
  EXPECT_EQ(g.Data2, 0x4455u);
  EXPECT_EQ(g.Data3, 0x6677u);
  const uint8_t data4[8] = {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g.Data4[i], data4[i]);

  // Each entry breaks one thing or more: a missing brace, a wrong digit count, a non-hex letter,
  // or another sign in place of a hyphen.
  const char* malformed[] = {
      "",
      "{}",
      "}{00112233-4455-6677-8899-AABBCCDDEEFF",
      "00112233-4455-6677-8899-AABBCCDDEEFF",
      "{0011223-4455-6677-8899-AABBCCDDEEFF}",
      "{00112233-4455-6677-8899-AABBCCDDEEFG}",
      "{00112233+4455-6677-8899-AABBCCDDEEFF}",
      "{00112233-4455-6677-8899-AABBCCDDEEFF0}",
  };
  for (const char* text : malformed) {
    // Starting from a filled GUID proves that a failure clears the output, unlike the number
    // parsers above. The overload without an output parameter returns the same zero GUID.
    TGUID bad = g;
    EXPECT_FALSE(StringToGUIDSafe(text, bad)) << text;
    EXPECT_EQ(bad, TGUID{}) << text;
    EXPECT_EQ(StringToGUIDSafe(std::string(text)), TGUID{}) << text;
  }
}

}  // namespace
