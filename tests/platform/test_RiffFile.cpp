/*
 * Writes a nested RIFF file through the chunk calls and reads it back, then opens a damaged one.
 * Creating a chunk goes one level down and ascending goes back up, so the calls must pair from the
 * innermost chunk outwards.
 */
#include "platform/RiffFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DiskSpace.h"
#include "support/TempEnvironment.h"

using platform::RiffCode;
using platform::TRiffChunk;
using platform::TRiffFile;
using platform::TRiffOpenMode;

namespace {

TEST(RiffFileTest, ChunksByIdOrFormTypeAndSizesRewrittenOnAscend) {
  TTempEnvironment env;
  const std::filesystem::path file = env.Dir("tmp") / "forms.riff";
  TRiffFile riff;
  ASSERT_TRUE(riff.Open(file, TRiffOpenMode::Create));
  TRiffChunk outer, list, inner;
  ASSERT_TRUE(riff.CreateChunk(outer, RiffCode("RIFF"), RiffCode("TEST")));
  ASSERT_TRUE(riff.CreateChunk(list, RiffCode("LIST"), RiffCode("AAAA")));
  // Leaves an empty LIST of another form type in front, so the later search has to pass over it.
  ASSERT_TRUE(riff.Ascend(list, true));
  ASSERT_TRUE(riff.CreateChunk(list, RiffCode("LIST"), RiffCode("BBBB")));
  ASSERT_TRUE(riff.CreateChunk(inner, RiffCode("abc ")));
  ASSERT_EQ(riff.Write("hello", 5), 5);
  ASSERT_TRUE(riff.Ascend(inner, true));
  ASSERT_TRUE(riff.Ascend(list, true));
  ASSERT_TRUE(riff.Ascend(outer, true));
  riff.Close();

  ASSERT_TRUE(riff.Open(file, TRiffOpenMode::ReadOnly));
  EXPECT_FALSE(riff.Descend(outer, RiffCode("RIFF"), nullptr, RiffCode("WAVE")));
  ASSERT_TRUE(riff.Descend(outer, RiffCode("RIFF"), nullptr, RiffCode("TEST")));
  // The 12 bytes are the id, the size field and the form type, four each; Size counts only what
  // follows them.
  EXPECT_EQ(outer.Size, uint32_t(riff.FileSize() - 12));
  ASSERT_TRUE(riff.Descend(list, RiffCode("LIST"), &outer, RiffCode("BBBB")));
  ASSERT_TRUE(riff.Descend(inner, RiffCode("abc "), &list));
  // The size is the 5 bytes written, without the pad byte that RIFF adds after odd chunks.
  EXPECT_EQ(inner.Size, 5u);
  char text[6] = {};
  EXPECT_EQ(riff.ReadAt(inner.DataOffset, text, 5), 5);
  EXPECT_STREQ(text, "hello");
  EXPECT_FALSE(riff.Descend(inner, RiffCode("nope"), &list));
}

TEST(RiffFileTest, AChunkLongerThanItsFileIsCutToWhatIsThere) {
  TTempEnvironment env;
  const std::filesystem::path file = env.Dir("tmp") / "short.riff";
  // The length is given because the text holds zero bytes. The literal is split since "abcd" would
  // otherwise be read as more hex digits of the escape. The data chunk claims 65,535 bytes, but
  // only 4 follow.
  std::string bytes("RIFF\xff\xff\xff\x00TESTdata\xff\xff\x00\x00" "abcd", 24);
  std::ofstream(file, std::ios::binary) << bytes;
  TRiffFile riff;
  ASSERT_TRUE(riff.Open(file, TRiffOpenMode::ReadOnly));
  TRiffChunk outer, data;
  ASSERT_TRUE(riff.Descend(outer, RiffCode("RIFF"), nullptr));
  ASSERT_TRUE(riff.Descend(data, RiffCode("data"), &outer));
  EXPECT_EQ(data.Size, 4u);
  EXPECT_GT(platform::AvailableDiskBytes(env.Root()), 0);
  // A failed query gives -1, which cannot be mistaken for a full disk.
  EXPECT_EQ(platform::AvailableDiskBytes(env.Root() / "missing"), -1);
}

}  // namespace
