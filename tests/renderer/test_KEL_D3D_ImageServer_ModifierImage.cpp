#include "renderer/KEL_D3D_ImageServer_ModifierImage.h"

#include <gtest/gtest.h>

#include "foundation/Globale_Definitionen.h"
#include "renderer/KEL_Bitmap_Class.h"

namespace {

class ModifierImageServer : public ::testing::Test {
 protected:
  ModifierImageServer() {
    server.ShowPlaying = [this] { return playing; };
  }
  bool playing = false;
  TKEL_ModifierDeviceData data;
  TKEL_D3D_ImageServer_ModifierImage server{nullptr, 17, &data};
};

TEST_F(ModifierImageServer, TheSamePictureLoadsAgainOnlyOutsidePlayback) {
  TKEL_Bitmap picture;
  server.SetBitmap(&picture, true, 5);
  EXPECT_TRUE(server.Wanted);
  EXPECT_EQ(server.LoadPriority, 5);
  EXPECT_TRUE(server.HasPendingChanges());
  server.LoadObject();
  const int32_t generation = server.RequestedGeneration;
  playing = true;
  server.SetBitmap(&picture, true, 9);
  EXPECT_EQ(server.RequestedGeneration, generation) << "nothing while the show plays";
  EXPECT_EQ(server.LoadPriority, 5);
  playing = false;
  server.SetBitmap(&picture, true, 9);
  EXPECT_EQ(server.RequestedGeneration, generation + 1) << "a picture prepared anew is taken up";
}

// A picture whose data cannot be opened: closed again, the request served, nothing loaded,
// and the device told.
TEST_F(ModifierImageServer, APictureThatCannotBeOpenedEndsUnloaded) {
  TKEL_Bitmap unprepared;
  server.SetBitmap(&unprepared, true, 0);
  EXPECT_TRUE(server.LoadObject());
  EXPECT_FALSE(server.Loaded);
  EXPECT_EQ(server.LoadedBitmap(), nullptr);
  EXPECT_TRUE(server.Published);
  EXPECT_TRUE(data.ModifierImageChanged);
  EXPECT_EQ(server.LoadedGeneration, server.RequestedGeneration);
  data.ModifierImageChanged = false;
  server.ClearContent();
  EXPECT_FALSE(server.Wanted);
  EXPECT_EQ(server.WantedBitmap(), nullptr);
  EXPECT_TRUE(server.LoadObject()) << "none wanted, none loaded";
  EXPECT_TRUE(data.ModifierImageChanged);
  EXPECT_FALSE(server.HasPendingChanges());
}

// After an unload of everything (a show closed) the loader asks each image it unloaded
// again; one that wants no picture answers with nothing loaded and leaves the loader
// nothing to do, or the output would stay busy.
TEST_F(ModifierImageServer, NoPictureWantedLeavesNothingToLoad) {
  const bool closing = ProgramClosing;
  ProgramClosing = false;
  server.ClearContent();
  server.LoadedGeneration = server.RequestedGeneration - 1;
  EXPECT_TRUE(server.NeedsLoad());
  EXPECT_TRUE(server.LoadObject());
  EXPECT_FALSE(server.Loaded);
  EXPECT_FALSE(server.NeedsLoad());
  ProgramClosing = closing;
}

}  // namespace
