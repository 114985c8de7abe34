/*
 * Checks when an image's wanted values call for a load, with no picture loaded and no device
 * behind it. The comparison functions are tested first on plain value records. The later tests go
 * through a drawer's image, where wanted values raise a requested generation, and a load or unload
 * settles it against the loaded one. Media users and the geometry status are followed through the
 * same drawer.
 */
#include "renderer/KEL_D3D_Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A media object that records who uses it; equal to another of the same clip.
class ImgFakeMedia : public IKEL_MediaDataObject {
 public:
  explicit ImgFakeMedia(int clip, bool released = false) : clip_(clip), released_(released) {}
  void AddUser(void* user) override { users.push_back(user); }
  // Erases every entry of this user, so one removal would hide a double registration; the
  // comparison with the exact list in the media test is what catches that.
  void RemoveUser(void* user) override { std::erase(users, user); }
  bool IsReleased() const override { return released_; }
  // The cast is unchecked, so all media compared in these tests must be of this class. The three
  // switches have no influence here.
  bool IsEqualTo(const IKEL_MediaDataObject& other, bool, bool, bool) const override {
    return clip_ == static_cast<const ImgFakeMedia&>(other).clip_;
  }
  std::vector<void*> users;

 private:
  int clip_;
  bool released_;
};

// The result is only an address to compare, 64 for n = 1 and 128 for n = 2, with no bitmap behind
// it. It must never be dereferenced.
TKEL_Bitmap* ImgPicture(uintptr_t n) { return reinterpret_cast<TKEL_Bitmap*>(n * 64); }

TKEL_D3D_ImageValues ImgPictureValues() {
  TKEL_D3D_ImageValues v;
  v.StageBitmap[0] = ImgPicture(1);
  v.StageFormat[0] = 21;
  return v;
}

// The loaded state as a finished load leaves it.
void ImgLoadAsWanted(TKEL_D3D_Image& image) {
  // Values, loaded flag and generation are all copied, because leaving any of them behind could
  // keep a change pending in the checks that follow.
  image.SetLoadedValues(image.WantedValues());
  image.Loaded = image.Wanted.load();
  image.LoadedGeneration = image.RequestedGeneration.load();
}

TEST(ImageValues, WhatALoadDependsOn) {
  const TKEL_D3D_ImageValues base = ImgPictureValues();
  struct TCase {
    const char* what;
    void (*change)(TKEL_D3D_ImageValues&);
    bool same;
  };
  const TCase cases[] = {
      {"font name of a grid", [](TKEL_D3D_ImageValues& v) { v.SurfaceFontName = "Other"; }, true},
      {"model file of a grid", [](TKEL_D3D_ImageValues& v) { v.ThreeDeeModelFile = "a.x"; }, true},
      {"picture", [](TKEL_D3D_ImageValues& v) { v.StageBitmap[0] = ImgPicture(2); }, false},
      {"grid cells", [](TKEL_D3D_ImageValues& v) { v.NumSubQuadratsPerTextureX = 4; }, false},
      {"format of an unused mask", [](TKEL_D3D_ImageValues& v) { v.StageFormat[1] = 22; }, true},
      {"format of the image", [](TKEL_D3D_ImageValues& v) { v.StageFormat[0] = 22; }, false},
      {"target size of the image", [](TKEL_D3D_ImageValues& v) { v.MaxImageWidth = 640; }, false},
      {"effect file, no effect", [](TKEL_D3D_ImageValues& v) { v.ShaderFile = "a.fx"; }, true},
      {"drawn with an effect", [](TKEL_D3D_ImageValues& v) { v.ShaderRendering = 1; }, false},
      {"curvilinear switch", [](TKEL_D3D_ImageValues& v) { v.Reserved = 1; }, false},
      {"statistics", [](TKEL_D3D_ImageValues& v) { v.Statistics = std::make_shared<TKEL_D3D_ImageLoadStatistics>(); }, true},
  };
  for (const TCase& c : cases) {
    // A fresh copy for each row, so that one row's change can't carry over into the next.
    TKEL_D3D_ImageValues changed = base;
    c.change(changed);
    EXPECT_EQ(SameImageLoadValues(base, changed, false), c.same) << c.what;
  }
  // Font and text of a text object count, ignoring case.
  TKEL_D3D_ImageValues text = base, other = base;
  // With this layout the font fields count; the first row of the table shows them ignored under
  // the default one.
  text.LayoutType = other.LayoutType = 2;
  text.SurfaceFont_Text = "Hello";
  other.SurfaceFont_Text = "HELLO";
  EXPECT_TRUE(SameImageLoadValues(text, other, false));
  other.SurfaceFontHeight = 20;
  EXPECT_FALSE(SameImageLoadValues(text, other, false));

  // The heads an object shows on matter only where nothing is ignored.
  TKEL_D3D_ImageValues heads = base;
  heads.MultiheadVisibility = 2;
  EXPECT_TRUE(SameImageLoadValues(base, heads, true));
  EXPECT_FALSE(SameImageLoadValues(base, heads, false));
}

TEST(ImageValues, MediaCountsOnlyForVideoStages) {
  ImgFakeMedia clipA(1), clipB(2), clipA2(1);
  TKEL_D3D_ImageValues a = ImgPictureValues(), b = a;
  a.MediaData = &clipA;
  b.MediaData = &clipB;
  // Different clips, yet equal: no stage plays video so far.
  EXPECT_TRUE(SameImageVideoValues(a, b, false));
  a.VideoPlayback[0] = b.VideoPlayback[0] = 1;
  EXPECT_FALSE(SameImageVideoValues(a, b, false));
  // Another object with the same clip number, so equality is decided by content and not by
  // address.
  b.MediaData = &clipA2;
  EXPECT_TRUE(SameImageVideoValues(a, b, false));
  b.MediaData = nullptr;
  EXPECT_FALSE(SameImageVideoValues(a, b, false));
}

TEST(ImageValues, WantedValuesRequestALoadOnlyWhenTheyDifferFromWhatIsLoaded) {
  TKEL_Object_Drawer drawer(nullptr, nullptr, 7);
  TKEL_D3D_Image& image = drawer.Image();
  EXPECT_FALSE(image.Wanted);
  image.SetWantedValues(ImgPictureValues());
  EXPECT_TRUE(image.Wanted);
  EXPECT_EQ(image.RequestedGeneration, 1);
  ImgLoadAsWanted(image);
  EXPECT_FALSE(image.HasPendingChanges());

  image.SetWantedValues(ImgPictureValues());
  EXPECT_EQ(image.RequestedGeneration, image.LoadedGeneration) << "the same values twice";

  // Only the heads differ: a pending change, though a load would find nothing to build.
  TKEL_D3D_ImageValues heads = ImgPictureValues();
  heads.MultiheadVisibility = 3;
  image.SetWantedValues(heads);
  EXPECT_TRUE(image.HasPendingChanges());
  // Settles the change of heads, so that the single step counted below belongs to the empty record
  // alone.
  ImgLoadAsWanted(image);

  // The empty record: nothing wanted, and an unload requested for what is loaded.
  image.SetWantedValues(EmptyImageValues());
  EXPECT_FALSE(image.Wanted);
  EXPECT_EQ(image.RequestedGeneration, image.LoadedGeneration + 1);
  EXPECT_TRUE(image.NeedsLoad());
  image.Unload();
  EXPECT_FALSE(image.Loaded);
  EXPECT_TRUE(image.Published);
  EXPECT_TRUE(image.ContentChanged);
  EXPECT_FALSE(image.NeedsLoad());
}

TEST(ImageValues, MediaUsersFollowTheValuesAndAReleasedOneIsNeverTaken) {
  // Declared before the drawer and so destroyed after it: the media outlive the image that may
  // still be registered with them.
  ImgFakeMedia clip(1), released(2, true);
  TKEL_Object_Drawer drawer(nullptr, nullptr, 3);
  TKEL_D3D_Image& image = drawer.Image();
  TKEL_D3D_ImageValues v = ImgPictureValues();
  v.VideoPlayback[0] = 1;
  v.MediaData = &released;
  image.SetWantedValues(v);
  EXPECT_TRUE(released.users.empty());
  EXPECT_EQ(image.WantedValues().MediaData, nullptr);

  v.MediaData = &clip;
  image.SetWantedValues(v);
  EXPECT_EQ(clip.users, std::vector<void*>{&image});
  // The media goes away: the image no longer wants it and leaves its users.
  drawer.MediaDataObjectRemoved(&clip);
  EXPECT_TRUE(clip.users.empty());
  // The picture in stage 0 was never taken back, yet losing the media leaves the whole image
  // unwanted.
  EXPECT_FALSE(image.Wanted);
}

TEST(ObjectDrawer, StatisticsAreDroppedAndAnInactiveDrawerOnlyRecordsTheStatus) {
  TLumaGRID_ObjectGeometryStatus status;
  // A value other than the identity's 1, so that the check after construction proves the drawer
  // overwrote it.
  status.World[0][0] = 5;
  status.Position = {1, 2, 3};
  TKEL_Object_Drawer drawer(nullptr, &status, 4);
  EXPECT_EQ(status.World[0][0], 1) << "identity at creation";
  // Scale and offset add up to one, so full alpha stays 1, while 0.5 becomes 0.5 x 0.993 + 0.007 =
  // 0.5035.
  EXPECT_FLOAT_EQ(drawer.AlphaOffset + drawer.AlphaOffsetRest, 1);
  TKEL_D3D_ImageValues v = ImgPictureValues();
  v.Statistics = std::make_shared<TKEL_D3D_ImageLoadStatistics>();
  drawer.Image().SetWantedValues(v);
  drawer.ClearImageValues();
  // The local record still holds the statistics, so null here means the image let go of its own
  // reference.
  EXPECT_EQ(drawer.Image().WantedValues().Statistics, nullptr);

  drawer.ComputeWorldMatrix(true);
  // The position lands in the fourth row of the matrix: x = 1 in column 0, z = 3 in column 2.
  EXPECT_EQ(status.World[3][0], 1);
  EXPECT_EQ(status.World[3][2], 3);
  drawer.DrawFrame();
  EXPECT_EQ(drawer.PreviousStatus, &status);
  EXPECT_EQ(status.SceneIndex, -999999) << "inactive: nothing drawn, nothing changed";
}

}  // namespace
