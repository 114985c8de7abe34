#include "foundation/Datei_Stream.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/FileStream64bit.h"
#include "foundation/UserDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "support/CapturedDialogs.h"

namespace fs = std::filesystem;

namespace {

const fs::path kStreamFixtures = fs::path(ORVEL_FIXTURES_DIR);

class DateiStreamTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { previous_ = SetUserDialogs(&dialogs_); }
  void TearDown() override {
    SetUserDialogs(previous_);
    KELFileStreamOpenFaultHook = nullptr;
  }
  fs::path File(const char* name = "data.bin") const { return env_.Root() / name; }
  bool Buffered() const { return GetParam(); }

  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previous_ = nullptr;
};

// ---- The byte layout, against a hand-written file ----

TEST_P(DateiStreamTest, ReadsEveryValueOfTheGoldenFile) {
  TKELFileStream s(kStreamFixtures / "stream/values.bin", 0, Buffered(), true);
  ASSERT_TRUE(s.IsOpen());
  EXPECT_TRUE(s.ReadOnly());
  EXPECT_EQ(s.GetSize(), 83);
  EXPECT_TRUE(s.ReadBoolean());
  EXPECT_EQ(s.ReadByte(), 0xAB);
  EXPECT_EQ(s.ReadInteger(), -2);
  EXPECT_EQ(s.ReadInt64(), 0x0123456789ABCDEFLL);
  EXPECT_EQ(s.ReadExtended(), 1.0L);
  EXPECT_EQ(s.ReadExtended(), -2.5L);
  EXPECT_EQ(s.ReadString(), "Hello");
  EXPECT_EQ(s.ReadString(), "");
  EXPECT_EQ(s.ReadByteArray(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(s.GetPosition(), 54);
  EXPECT_TRUE(s.ReadIndexString("TAG")) << "tags compare case-insensitively";
  std::string line;
  EXPECT_TRUE(s.ReadTextLine(line));
  EXPECT_EQ(line, "Line one");
  s.SetPosition(75);  // the LF after the line's CR is left for the next line read
  EXPECT_EQ(s.ReadString(), "Ende") << "a String as the last item reads back whole";
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_P(DateiStreamTest, WritesTheGoldenFileByteForByte) {
  {
    TKELFileStream s(File(), -1, Buffered(), true);
    ASSERT_TRUE(s.IsOpen());
    s.WriteBoolean(true);
    s.WriteByte(0xAB);
    s.WriteInteger(-2);
    s.WriteInt64(0x0123456789ABCDEFLL);
    s.WriteExtended(1.0L);
    s.WriteExtended(-2.5L);
    s.WriteString("Hello");
    s.WriteString("");
    s.WriteByteArray({1, 2, 3});
    s.WriteIndexString("Tag");
    s.WriteTextLine("Line one");
    s.WriteString("Ende");
    EXPECT_EQ(s.GetSize(), 83) << "the size counts what is still buffered";
    EXPECT_FALSE(s.WriteFailed());
  }
  EXPECT_EQ(ReadAll(File()), ReadAll(kStreamFixtures / "stream/values.bin"));
}

TEST_P(DateiStreamTest, IndexTagChecksItsOffset) {
  {
    TKELFileStream s(File(), -1, Buffered(), true);
    s.WriteBuffer(std::string(100, 'x').data(), 100);
    s.WriteIndexString("Commands");
  }
  TKELFileStream s(File(), 0, Buffered(), true);
  s.SetPosition(100);
  EXPECT_EQ(s.ReadInteger(), 104);
  s.SetPosition(100);
  EXPECT_TRUE(s.ReadIndexString("commands"));
  EXPECT_TRUE(dialogs_.messages.empty());

  s.SetPosition(100);
  EXPECT_FALSE(s.ReadIndexString("Other")) << "another tag is no error";
  EXPECT_TRUE(dialogs_.messages.empty());

  s.SetPosition(96);
  EXPECT_FALSE(s.ReadIndexString("Commands"));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "TKELFileStream error|ReadIndexString failed");
  EXPECT_EQ(s.GetPosition(), 100) << "the tag is left unread";
}

// A corrupt length or a cut file must neither allocate what the length says nor read past
// the end; typed reads of a cut value give 0.
TEST_P(DateiStreamTest, CutAndCorruptValuesReadSafely) {
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(TKELFileStream&)> check;
  };
  auto le = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const Case cases[] = {
      {"string length past the end", le(1000) + "abc",
       [](TKELFileStream& s) {
         EXPECT_EQ(s.ReadString(), "");
         EXPECT_EQ(s.GetPosition(), 4) << "the position stays after the length";
       }},
      {"huge string length", le(INT32_MAX) + "abc",
       [](TKELFileStream& s) { EXPECT_EQ(s.ReadString(), ""); }},
      {"negative string length", le(-5) + "abc", [](TKELFileStream& s) { EXPECT_EQ(s.ReadString(), ""); }},
      {"huge byte array length", le(INT32_MAX) + "ab",
       [](TKELFileStream& s) {
         EXPECT_EQ(s.ReadByteArray(), (std::vector<uint8_t>{'a', 'b'})) << "capped at the bytes left";
         EXPECT_EQ(s.GetPosition(), 6);
       }},
      {"negative byte array length", le(-1) + "ab",
       [](TKELFileStream& s) { EXPECT_TRUE(s.ReadByteArray().empty()); }},
      {"empty byte array", le(0), [](TKELFileStream& s) { EXPECT_TRUE(s.ReadByteArray().empty()); }},
      {"cut Integer", "\x01\x02\x03",
       [](TKELFileStream& s) {
         EXPECT_EQ(s.ReadInteger(), 0);
         EXPECT_EQ(s.ReadByte(), 0) << "at the end";
         EXPECT_FALSE(s.ReadBoolean());
       }},
      {"cut Int64", std::string("\x01\x02\x03\x04\x05", 5), [](TKELFileStream& s) { EXPECT_EQ(s.ReadInt64(), 0); }},
      {"cut Extended", std::string(9, '\x3F'), [](TKELFileStream& s) { EXPECT_EQ(s.ReadExtended(), 0.0L); }},
      {"cut length", "\x05", [](TKELFileStream& s) { EXPECT_EQ(s.ReadString(), ""); }},
      {"index tag at the end", "\x04\x00",
       [](TKELFileStream& s) { EXPECT_FALSE(s.ReadIndexString("x")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(File(), c.bytes);
    TKELFileStream s(File(), 0, Buffered(), true);
    c.check(s);
  }
}

TEST_P(DateiStreamTest, TextLinesEndAtCrOrLfAndHaveNoLengthLimit) {
  const std::string line255(255, 'a');
  const std::string longLine(100000, 'b');  // far past any chunk or buffer size
  std::string bytes = "first\r\n\r\n\r\nsecond\r\n" + line255 + "\r\nafter255\r\n" + longLine +
                      "\nlf only\n\nbare cr\rnul";
  bytes += '\0';
  bytes += "cut off\r\nGr\xFC\xDF\r\nlast";
  WriteAll(File(), bytes);

  TKELFileStream s(File(), 0, Buffered(), true);
  std::vector<std::string> lines;
  std::string line;
  while (s.ReadTextLine(line)) lines.push_back(line);
  const std::vector<std::string> expected = {"first",  "second",  line255, "after255", longLine,
                                             "lf only", "bare cr", "nul",   "Grüß",     "last"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(line, "");
}

TEST_P(DateiStreamTest, WritesReadsAndSeeksStayConsistentThroughTheBuffers) {
  TKELFileStream s(File(), -1, Buffered(), true);
  for (int32_t i = 0; i < 40000; ++i) s.WriteInteger(i);  // past one buffer
  EXPECT_EQ(s.GetSize(), 160000);
  s.SetPosition(4 * 20000);
  EXPECT_EQ(s.ReadInteger(), 20000);
  s.WriteInteger(-7);  // over a value that sits in the read buffer
  s.SetPosition(4 * 20000);
  EXPECT_EQ(s.ReadInteger(), 20000);
  EXPECT_EQ(s.ReadInteger(), -7);
  EXPECT_EQ(s.ReadInteger(), 20002);
  s.SetPosition(160000);
  s.WriteTextLine("tail");
  s.SetPosition(160000);
  std::string line;
  EXPECT_TRUE(s.ReadTextLine(line));
  EXPECT_EQ(line, "tail");
  s.Close();
  EXPECT_EQ(fs::file_size(File()), 160006u);
  ASSERT_TRUE(s.Open(true));
  EXPECT_EQ(s.ReadInteger(), 0);
  EXPECT_FALSE(s.WriteFailed());
}

TEST_P(DateiStreamTest, RefusesToGoPast2GiB) {
  TKELFileStream s(File(), -1, Buffered(), true);
  EXPECT_TRUE(s.SetPosition(INT32_MAX - 2));
  s.WriteInteger(1);
  EXPECT_TRUE(s.WriteFailed());
  EXPECT_EQ(s.GetPosition(), INT32_MAX - 2);
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_FALSE(s.SetPosition(-1));
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"TKELFileStream error|SetFilePointer failed"});
}

TEST_P(DateiStreamTest, OpenModes) {
  const std::string openError =
      "TKELFileStream error|" + File("missing.bin").string() +
      "\r\nOpen file error: File not found, file write-protected or already open.";
  for (int16_t mode : {int16_t(0), int16_t(1), int16_t(2)}) {
    TKELFileStream s(File("missing.bin"), mode, Buffered(), true);
    EXPECT_FALSE(s.IsOpen()) << "mode " << mode << " creates nothing";
    EXPECT_EQ(s.ReadInteger(), 0);
    s.WriteInteger(1);
    EXPECT_TRUE(s.WriteFailed());
  }
  EXPECT_FALSE(fs::exists(File("missing.bin")));
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>(3, openError));
  { TKELFileStream quiet(File("missing.bin"), 0, Buffered(), false); }
  EXPECT_EQ(dialogs_.messages.size(), 3u) << "no message without ShowErrors";
  { TKELFileStream folder(env_.Root(), 0, Buffered(), false); EXPECT_FALSE(folder.IsOpen()); }

  WriteAll(File(), "old content");
  {
    TKELFileStream write(File(), 1, Buffered(), true);
    EXPECT_FALSE(write.ReadOnly());
    write.WriteBuffer("OLD", 3);
  }
  EXPECT_EQ(ReadAll(File()), "OLD content") << "mode 1 does not truncate";
  {
    TKELFileStream readWrite(File(), 7, Buffered(), true);
    EXPECT_EQ(readWrite.Mode(), 2) << "any other mode is read/write";
    EXPECT_FALSE(readWrite.ReadOnly());
  }
  {
    TKELFileStream create(File(), -1, Buffered(), true);
    EXPECT_EQ(create.GetSize(), 0) << "create truncates";
  }
  TKELFileStream readOnly(File(), 0, Buffered(), true);
  readOnly.WriteByte(1);
  EXPECT_TRUE(readOnly.WriteFailed());
  EXPECT_EQ(fs::file_size(File()), 0u);
}

// Read/write falls back to read-only where the file cannot be written.
TEST_P(DateiStreamTest, ReadWriteFallsBackToReadOnly) {
  WriteAll(File(), std::string("\x2A\0\0\0", 4));
  for (int fault : {EACCES, EROFS, EPERM}) {
    KELFileStreamOpenFaultHook = [fault](const fs::path&, int flags) {
      return (flags & O_ACCMODE) == O_RDWR ? fault : 0;
    };
    TKELFileStream s(File(), 2, Buffered(), true);
    ASSERT_TRUE(s.IsOpen()) << fault;
    EXPECT_TRUE(s.ReadOnly());
    EXPECT_EQ(s.Mode(), 0);
    EXPECT_EQ(s.ReadInteger(), 42);
  }
  KELFileStreamOpenFaultHook = [](const fs::path&, int flags) {
    return (flags & O_ACCMODE) == O_RDWR ? EBUSY : 0;
  };
  TKELFileStream busy(File(), 2, Buffered(), true);
  EXPECT_FALSE(busy.IsOpen()) << "other failures do not fall back";
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

// The same on a file the system refuses to write: immutable (which binds root too), or
// without write permission where permissions apply.
TEST_P(DateiStreamTest, ReadWriteOnAReallyReadOnlyFile) {
  WriteAll(File(), std::string("\x2A\0\0\0", 4));
  bool immutable = false;
  if (const int fd = ::open(File().c_str(), O_RDONLY); fd >= 0) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
  }
  if (!immutable) fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read);
  const int probe = ::open(File().c_str(), O_RDWR);
  if (probe >= 0) {
    ::close(probe);
    GTEST_SKIP() << "the file system lets this user write every file";
  }
  {
    TKELFileStream s(File(), 2, Buffered(), true);
    EXPECT_TRUE(s.IsOpen());
    EXPECT_TRUE(s.ReadOnly());
    EXPECT_EQ(s.Mode(), 0);
    EXPECT_EQ(s.ReadInteger(), 42);
  }
  if (immutable) {
    const int fd = ::open(File().c_str(), O_RDONLY);
    int flags = 0;
    ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  }
  EXPECT_TRUE(dialogs_.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(BufferedAndUnbuffered, DateiStreamTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Buffered" : "Unbuffered"; });

// ---- Extended floats ----

TEST(ExtendedFloat, GoldenBytes) {
  struct Case {
    long double value;
    uint8_t bytes[10];
  } const cases[] = {
      {1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.5L, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}},
      {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80}},
      {0.1L, {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}},
      {0x1p16000L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x7F, 0x7E}},  // far past any double
      {LDBL_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F}},
      {0x1p-16382L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00}},   // smallest normal
      {0x1p-16383L, {0, 0, 0, 0, 0, 0, 0, 0x40, 0x00, 0x00}},   // denormal
      {0x1p-16445L, {1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}},      // smallest denormal
      {-INFINITY, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    uint8_t bytes[10];
    LongDoubleToExtended(c.value, bytes);
    EXPECT_EQ(0, std::memcmp(bytes, c.bytes, 10)) << c.value;
    const long double back = ExtendedToLongDouble(c.bytes);
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(std::signbit(back), std::signbit(c.value));
  }
  uint8_t nan[10];
  LongDoubleToExtended(NAN, nan);
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(nan)));
  const uint8_t unnormal[10] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};  // integer bit clear
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(unnormal)));
}

TEST(ExtendedFloat, RoundTripsLongDoubles) {
  const long double values[] = {3.14159265358979323846264338327950288L, -1e-4000L, 1e4000L,
                                1.0L / 3.0L, 123456789012345678.0L, -LDBL_MIN, LDBL_TRUE_MIN,
                                7e-4940L, static_cast<long double>(DBL_MAX)};
  for (long double v : values) {
    uint8_t bytes[10];
    LongDoubleToExtended(v, bytes);
    EXPECT_EQ(ExtendedToLongDouble(bytes), v) << v;
#if LDBL_MANT_DIG == 64
    // Where long double is the x87 format itself, the bytes are its memory image.
    EXPECT_EQ(0, std::memcmp(bytes, &v, 10)) << v;
#endif
  }
}

// ---- 64-bit file stream ----

TEST(FileStream64bit, SeeksAndWritesPast4GiB) {
  TTempEnvironment env;
  const fs::path file = env.Root() / "big.bin";
  EXPECT_THROW(TFileStream64bit(file, TFileStream64bit::fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream64bit(env.Root() / "no/such/folder.bin", TFileStream64bit::fmCreate),
               EFCreateError);
  const int64_t far = (int64_t(5) << 30) + 3;  // sparse: nothing is written before it
  {
    TFileStream64bit s(file, TFileStream64bit::fmCreate);
    EXPECT_EQ(s.Seek(far, TFileStream64bit::soBeginning), far);
    EXPECT_EQ(s.Write("xyz", 3), 3);
    EXPECT_EQ(s.GetSize(), far + 3);
    EXPECT_EQ(s.Seek(-2, TFileStream64bit::soEnd), far + 1);
    EXPECT_EQ(s.Seek(-1, TFileStream64bit::soCurrent), far);
  }
  TFileStream64bit s(file, TFileStream64bit::fmOpenReadWrite | 0x20);
  s.SetPosition(far + 1);
  char buffer[8] = {};
  EXPECT_EQ(s.Read(buffer, 8), 2);
  EXPECT_STREQ(buffer, "yz");
  EXPECT_TRUE(s.SetSize(10));
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_EQ(s.Seek(-1, TFileStream64bit::soBeginning), -1);
}

}  // namespace
