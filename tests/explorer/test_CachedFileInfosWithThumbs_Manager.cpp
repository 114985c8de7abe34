/*
 * Checks what the file-information cache knows without making any thumbnail: which names it
 * accepts, where it finds ready-made pictures, how its index file is read and written, and how the
 * recorded facts follow a file on disk. Each test has its own environment with a private media and
 * cache folder. A test writes files with Media, builds a cache from the index on disk with Open
 * and then queries it. Opening again stands for a program start, so a test can rewrite the index
 * file between two calls. The last test instead goes through the global cache that the unit
 * installs and frees.
 */
#include "explorer/CachedFileInfosWithThumbs_Manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "network/moxnet/MOX_LAN_Protocol.h"
#include "explorer/ThumbnailCacheFixture.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kThumbFixtures = fs::path(ORVEL_FIXTURES_DIR) / "explorer";

class ThumbnailCacheTest : public ::testing::Test {
 protected:
  // The previous cache is freed before the new one is built, so references and entry pointers from
  // an earlier call must not be used afterwards.
  TCachedFileInfosWithThumbsManager& Open() { return cacheEnv_.Open(); }
  // The name may contain subfolders, as "Other/MOX thumbnails/clip.avi.bmp" does, so the parent
  // folders are made first. The content is plain text, never a real picture.
  fs::path Media(const std::string& name, const std::string& content = "data") {
    const fs::path p = env_.Dir("media") / name;
    fs::create_directories(p.parent_path());
    WriteAll(p, content);
    return p;
  }

  TThumbnailCacheEnvironment cacheEnv_;
  // These references bind to members of cacheEnv_, which therefore has to stay declared before
  // them: members are initialised in the order of their declaration.
  TTempEnvironment& env_ = cacheEnv_.env;
  fs::path& cacheFolder_ = cacheEnv_.cacheFolder;
};

TEST_F(ThumbnailCacheTest, AcceptsImagesInAnyCaseAndFilesWithAPremadePicture) {
  TCachedFileInfosWithThumbsManager& cache = Open();
  const std::string withJpg = Media("clip.avi").string();
  Media("MOX thumbnails/clip.avi.jpg");
  const std::string withBmp = Media("Other/clip.avi").string();
  Media("Other/MOX thumbnails/clip.avi.bmp");
  const std::string without = Media("Plain/clip.avi").string();
  struct {
    std::string Name;
    bool Accepted;
  } const cases[] = {
      {"/show/PHOTO.JPG", true}, {"/show/photo.jpg", true}, {"/show/b.png", true}, {"/show/icon.ico", false},
      {"", false},               {withJpg, true},           {withBmp, true},     {without, false},
      // The original program's network paths never had pre-made pictures.
      {"\\\\server\\share/clip.avi", false},
  };
  // The names under /show are not created here, so the extension alone decides about them. The
  // clip.avi files differ only in whether a "MOX thumbnails" folder beside them holds a picture of
  // the same name.
  for (const auto& c : cases) EXPECT_EQ(cache.AcceptsFile(c.Name), c.Accepted) << c.Name;
  // A link answers for its target; a folder has none.
  const fs::path link = env_.Dir("media") / "Links" / "clip link.avi";
  // The Links folder has no "MOX thumbnails" folder of its own, so a positive answer can only come
  // from the folder of the link's target.
  fs::create_directories(link.parent_path());
  fs::create_symlink(withJpg, link);
  EXPECT_TRUE(cache.HasPremadeThumbnailForItem(link.string()));
  EXPECT_TRUE(cache.HasPremadeThumbnailForItem(withBmp));
  EXPECT_FALSE(cache.HasPremadeThumbnailForItem(without));
  EXPECT_FALSE(cache.HasPremadeThumbnailForItem((env_.Dir("media") / "MOX thumbnails").string()));
  std::string picture;
  ASSERT_TRUE(cache.FindPremadeThumbnail(withBmp, picture));
  EXPECT_EQ(picture, (env_.Dir("media") / "Other/MOX thumbnails/clip.avi.bmp").string());

  // Look-ups ignore case and the missing dot; the colour table applies to what Qt reports.
  TKEL_FileInfosWithThumbsExtensionsList& list = cache.ExtensionsList();
  EXPECT_GE(list.IndexOf("JPG"), 0);
  EXPECT_EQ(list.GetColor(".JPG"), 0xBADDDDu);
  EXPECT_EQ(list.GetColor("png"), 0xDAB6DAu);
  EXPECT_EQ(list.GetColor(".unknown"), kNoExtensionColor);
  EXPECT_EQ(list.IndexOf(".ico"), -1);
  // The index test below depends on this number: an index that carries 136 or 109 loads without
  // entries.
  EXPECT_EQ(cache.GetCacheVersion(), 137);
}

TEST_F(ThumbnailCacheTest, Version137IndexLoadsAndAnOlderOneIsDiscarded) {
  const std::string golden = ReadAll(kThumbFixtures / "CachedFiles_v137.ini");
  struct {
    const char* Version;
    int Entries;
  } const cases[] = {{"137", 2}, {"136", 0}, {"109", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    std::string text = golden;
    // The 11 characters replaced are exactly "Version=137". The entries stay the same in each
    // case, so a different count comes from the version alone.
    text.replace(text.find("Version=137"), 11, std::string("Version=") + c.Version);
    WriteAll(cacheFolder_ / "CachedFiles.ini", text);
    TCachedFileInfosWithThumbsManager& cache = Open();
    ASSERT_EQ(cache.Count(), c.Entries);
    if (c.Entries == 0) continue;
    // The look-up is spelled differently from the stored key on purpose: it must match without
    // regard to case, and the key must keep its stored spelling.
    TCachedFileInfos* a = cache.FindExistingEntry("/MEDIA/show/a.jpg");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetKeyFileName(), "/media/show/A.jpg");
    EXPECT_EQ(a->GetSourceFileSize(), 123456);
    EXPECT_EQ(a->GetDescription(), "1920x1080");
    EXPECT_EQ(FileTimeToUInt64(a->GetKeyFileInformation().ftLastWriteTime), 133485408000000000u);
    auto* picture = dynamic_cast<TCachedFileInfosWithThumb*>(a);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->KnownFileType);
    EXPECT_EQ(picture->Type, 1);
    EXPECT_EQ(picture->Width, 1920);
    EXPECT_EQ(picture->Height, 1080);
    EXPECT_EQ(picture->BitDepth, 24);
    EXPECT_EQ(picture->ThumbRect, (TRect{0, 28, 128, 100}));
    // An entry read from the index has no slot in the image lists yet; -1 stands until a refresh
    // gives it one.
    EXPECT_EQ(picture->ImageIndex, -1);
    // The picture fields go back as they came, though no picture is made here.
    cache.MarkIndexChanged();
    cache.SaveIndex();
    // Only the 137 case gets here, and its text equals the golden file, so the saved index can be
    // compared with it as a whole.
    EXPECT_EQ(ReadAll(cacheFolder_ / "CachedFiles.ini"), golden);
  }
  // A malformed picture box costs that box alone, not the index.
  std::string broken = golden;
  // The 23 characters cover the complete old value. The new one has a letter as its second number
  // and lacks the last two, so the box falls back to an empty TRect while Width is still read.
  broken.replace(broken.find("ThumbRect=0;28;128;100;"), 23, "ThumbRect=0;x;");
  WriteAll(cacheFolder_ / "CachedFiles.ini", broken);
  TCachedFileInfosWithThumbsManager& cache = Open();
  ASSERT_EQ(cache.Count(), 2);
  auto* a = dynamic_cast<TCachedFileInfosWithThumb*>(cache.FindExistingEntry("/media/show/A.jpg"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ThumbRect, TRect{});
  EXPECT_EQ(a->Width, 1920);
}

TEST_F(ThumbnailCacheTest, FileInfosReadTheFileAgainAndOnlyAChangeCountsAsRefreshed) {
  TCachedFileInfosWithThumbsManager& cache = Open();
  const fs::path clip = Media("Clip.png", "12345");
  const std::string spelled = clip.string();
  std::string upper = spelled;
  // The last 8 characters are "Clip.png"; only the file name changes case, the folders keep
  // theirs. Where the file system tells case apart no such file exists, so the calls with this
  // spelling have to find the file through the entry.
  upper.replace(upper.size() - 8, 8, "CLIP.PNG");
  TCachedFileFacts facts;
  std::string source;

  // Neither asks for an entry that is not there: no entry is made, not even for a picture.
  EXPECT_FALSE(cache.FileInfos(spelled, false, facts));
  EXPECT_FALSE(cache.RefreshIfChanged(spelled, source));
  EXPECT_EQ(cache.Count(), 0);

  ASSERT_TRUE(cache.FileInfos(spelled, true, facts));
  EXPECT_EQ(cache.Count(), 1);
  // No thumbnail refresh has run, so the description is not a picture size.
  EXPECT_EQ(cache.GetEntry(0)->GetDescription(), "Unknown filetype");
  EXPECT_EQ(facts.SourceName, spelled);
  EXPECT_EQ(facts.Size, 5);
  EXPECT_EQ(facts.LastWriteTime, moxnet::FileLastWriteTime(clip));
  // Nothing changed since the facts were recorded, hence false, but the source name is still
  // filled in, with the stored spelling instead of the one asked for.
  EXPECT_FALSE(cache.RefreshIfChanged(upper, source));
  EXPECT_EQ(source, spelled);

  // A rewrite: the refresh reports it once, and the facts follow without a refresh.
  WriteAll(clip, "1234567890");
  ASSERT_TRUE(cache.FileInfos(upper, false, facts));
  EXPECT_EQ(facts.Size, 10);
  WriteAll(clip, "123");
  EXPECT_TRUE(cache.RefreshIfChanged(upper, source));
  EXPECT_FALSE(cache.RefreshIfChanged(upper, source));
  ASSERT_TRUE(cache.FileInfos(spelled, false, facts));
  EXPECT_EQ(facts.Size, 3);

  // A file that went keeps its entry but has no facts.
  fs::remove(clip);
  // Asking for an entry to be made does not help once the file is gone: the result is false and
  // the count stays at 1.
  EXPECT_FALSE(cache.FileInfos(spelled, true, facts));
  EXPECT_EQ(cache.Count(), 1);
}

TEST_F(ThumbnailCacheTest, TheUnitInstallsTheCacheAndSavesItsIndexAtTheEnd) {
  EXPECT_EQ(FileInformationCache(), nullptr);
  InitUnit_CachedFileInfosWithThumbs_Manager();
  ASSERT_NE(GlobalThumbnailCache, nullptr);
  EXPECT_EQ(FileInformationCache(), GlobalThumbnailCache);
  TCachedFileFacts facts;
  ASSERT_TRUE(FileInformationCache()->FileInfos(Media("a.jpg").string(), true, facts));
  // The fixture's destructor calls this again, so it has to cope with a cache that is already
  // freed or was never installed.
  FinalizeUnit_CachedFileInfosWithThumbs_Manager();
  EXPECT_EQ(GlobalThumbnailCache, nullptr);
  EXPECT_EQ(FileInformationCache(), nullptr);
  // The test never calls SaveIndex, so the file can only come from the finalizer. It lies in this
  // folder because the environment stored it as Cache_Location.
  const std::string index = ReadAll(cacheFolder_ / "CachedFiles.ini");
  EXPECT_NE(index.find("Version=137\r\n"), std::string::npos) << index;
  EXPECT_NE(index.find("a.jpg"), std::string::npos);
}

}  // namespace
