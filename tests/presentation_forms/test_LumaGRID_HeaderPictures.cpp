// The object track's header pictures: the prepared pictures of the current load command and
// of the modifiers the object uses show as thumbnails in the status column, with their
// longer texts in the header's hint; a header too low for them shows their texts alone.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "support/MesaRendererSupport.h"
#include "support/TempEnvironment.h"

namespace {

using namespace lumagridtracktest;

class LumaGRIDHeaderPictureTest : public LumaGRIDEditingTest {
 protected:
  void SetUp() override {
    // The manager and its picture factory stand before the base fixture is set up, so they are
    // there for every command the test adds.
    GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
    LumaGRIDEditingTest::SetUp();
  }
  void TearDown() override {
    LumaGRIDEditingTest::TearDown();  // the commands let their pictures go first
    GlobalImageDateiManager.reset();
  }
  // Saves a picture of one plain colour and returns its path. The colour is given as 0xAARRGGBB,
  // so 0xFFFF0000 is opaque red.
  std::string Picture(const char* name, QRgb colour) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    const std::string path = (files_.Root() / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }
  // Red pixels in the status column below the header's top lines.
  static int RedPixels(const QImage& header, int32_t width) {
    // Counts nearly pure red only, which leaves room for blending when the thumbnail is scaled.
    // Both loops stop at the image's edge, so a width beyond it is harmless.
    int n = 0;
    for (int y = 22; y < header.height(); ++y)
      for (int x = 0; x < width && x < header.width(); ++x) {
        const QColor c = header.pixelColor(x, y);
        n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      }
    return n;
  }

  TTempEnvironment files_;
  TScratchTextureCache cache_;
};

TEST_F(LumaGRIDHeaderPictureTest, PreparedPicturesShowAsThumbnailsWithTheirLongerHints) {
  TLumaGRIDObjectSpurControl* track = objects_[4];
  TLumaGRIDObjectLoadObjectCommand* load = AddObject(4, 2 * kSecond, 4 * kSecond);
  const std::string red = Picture("red.png", 0xFFFF0000);
  auto* modifier = Add<TLumaGRIDModifierLoadObjectCommand>(9, 2 * kSecond, 4 * kSecond);
  auto* parameters = Add<TLumaGRIDObjectSetParametersCommand>(4, 2 * kSecond, 0);
  {
    TCommandStoreAccess access(&Store(), true);
    load->SetImageFileName(0, red);
    load->UpdateImageFiles(false, false);
    // Blue, so that the modifier's thumbnail adds nothing to the red pixels counted below.
    modifier->SetModifierImage(Picture("wave.png", 0xFF0000FF));
    modifier->UpdateModifierImage(false);
    parameters->Status().UsedModifiers.Count = 1;
    // The address is relative to the object's own: 4 + 5 = 9, the address the modifier was added
    // at.
    parameters->Status().UsedModifiers.Items[0].RelativeAddress = 5;  // device 9
    // Rebuilt within the same access, after all the changes to the commands.
    Store().RebuildIndexes(true, true);
  }
  TKEL_Bitmap* bitmap = LumaGRIDPreparedBitmap(load->GetImageFileObject(0));
  ASSERT_TRUE(bitmap && bitmap->IsPrepared() && bitmap->GetThumbnail());
  // 3 s lies within both load commands, which run from 2 s to 6 s, so they are the current ones.
  // The devices take their pictures over here, and the header reads its lines from that state.
  manager_->GetObjectDevice(4)->UpdateLoadObject(&Store(), true, 3 * kSecond);
  manager_->GetObjectDevice(4)->EvaluateAtTime(&Store(), 3 * kSecond);
  manager_->GetModifierDevice(9)->SetEnabled(true);
  manager_->GetModifierDevice(9)->UpdateLoadObject(&Store(), true, 3 * kSecond);
  ASSERT_NE(manager_->GetModifierDevice(9)->Picture(), nullptr);

  const std::vector<TLumaGRIDHeaderLine> lines = track->HeaderLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, "I - " + bitmap->GetDescription(true));
  EXPECT_EQ(lines[0].Picture, bitmap);
  EXPECT_EQ(lines[1].Text.rfind("Modifier 0 Dev[9]: wave.png", 0), 0u) << lines[1].Text;

  track->GetTrackPanel()->SetRowHeight(300);
  Settle();
  // A bound well below a thumbnail's area but above what a few stray pixels could reach.
  EXPECT_GT(RedPixels(Render(track->GetHeaderPanel()), track->GetLabelX()), 100) << "the image's thumbnail";
  // The hint gives the full path where the modifier's header line begins with the bare file name.
  EXPECT_NE(track->HeaderHint.find("\r\nImage - " + red), std::string::npos) << track->HeaderHint;
  EXPECT_NE(track->HeaderHint.find("\r\nModifier 0 Dev[9]: " + modifier->ModifierImage()), std::string::npos)
      << track->HeaderHint;

  // 16 pixels or less below the top lines: no pictures.
  track->GetTrackPanel()->SetRowHeight(36);
  Settle();
  // Makes sure that the row really became low enough; otherwise the missing red would say nothing
  // about the limit.
  ASSERT_LE(track->GetHeaderPanel()->height() - 22, 16);
  EXPECT_EQ(RedPixels(Render(track->GetHeaderPanel()), track->GetLabelX()), 0);
}

}  // namespace
