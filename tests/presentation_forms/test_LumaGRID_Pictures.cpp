// Pictures on the object track: the prepared pictures of the current load command and of
// the modifiers the object uses show as thumbnails in the header's status column, with
// their longer texts in the header's hint (a header too low shows their texts alone); the
// load command's box shows its picture's thumbnail, its progress icon over its whole life,
// and its hint the texture details of what it loads.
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
#include "project/CustomCommand.h"
#include "project/InteractiveEditing.h"

namespace {

using namespace lumagridtracktest;

// Thumbnails are recognised by colour: the tests write single-coloured PNG files, let the commands
// prepare them, paint the track or its header and count the red pixels. The folder is declared
// before the cache and so is destroyed after it.
class LumaGRIDPictureTest : public LumaGRIDPictureRegistryTest {
 protected:
  // The colour is given as 0xAARRGGBB, so the leading FF makes the picture opaque.
  std::string Picture(const char* name, QRgb colour) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    const std::string path = (files_.Root() / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }
  // Red pixels in the status column below the header's top lines.
  static int RedPixels(const QImage& header, int32_t width) { return RedPixels(header, QRect(0, 22, width, header.height())); }
  // The area may reach beyond the image and is cut to it. The overload above relies on this: its
  // area begins at row 22 with the full header height and would end 22 rows too low. QRect's right
  // and bottom are inclusive, hence the <=.
  static int RedPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < image.height(); ++y)
      for (int x = std::max(0, area.left()); x <= area.right() && x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Adds 1 for a clearly red pixel. The limits leave room for slight changes from scaling,
        // while white or grey fails on green and blue.
        n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      }
    return n;
  }
  // An object on address 4 showing a red picture.
  TLumaGRIDObjectLoadObjectCommand* RedObject(int64_t start, int64_t duration) {
    TLumaGRIDObjectLoadObjectCommand* load = AddObject(4, start, duration);
    // The access is opened after the object has been added and held until the return, so the file
    // name and its preparation form one edit.
    TCommandStoreAccess access(&Store(), true);
    load->SetImageFileName(0, Picture("red.png", 0xFFFF0000));
    load->UpdateImageFiles(false, false);
    return load;
  }

  TTempEnvironment files_;
  TScratchTextureCache cache_;
};

TEST_F(LumaGRIDPictureTest, PreparedPicturesShowAsThumbnailsWithTheirLongerHints) {
  TLumaGRIDObjectSpurControl* track = objects_[4];
  TLumaGRIDObjectLoadObjectCommand* load = AddObject(4, 2 * kSecond, 4 * kSecond);
  const std::string red = Picture("red.png", 0xFFFF0000);
  auto* modifier = Add<TLumaGRIDModifierLoadObjectCommand>(9, 2 * kSecond, 4 * kSecond);
  auto* parameters = Add<TLumaGRIDObjectSetParametersCommand>(4, 2 * kSecond, 0);
  {
    TCommandStoreAccess access(&Store(), true);
    load->SetImageFileName(0, red);
    load->UpdateImageFiles(false, false);
    modifier->SetModifierImage(Picture("wave.png", 0xFF0000FF));
    modifier->UpdateModifierImage(false);
    parameters->Status().UsedModifiers.Count = 1;
    // The address is relative to the object's device: 4 + 5 = 9, where the modifier's load command
    // stands. Count has to be 1 for this first entry to be used.
    parameters->Status().UsedModifiers.Items[0].RelativeAddress = 5;  // device 9
    // The status was changed in place, so the store's indexes are rebuilt before the devices are
    // evaluated.
    Store().RebuildIndexes(true, true);
  }
  TKEL_Bitmap* bitmap = LumaGRIDPreparedBitmap(load->GetImageFileObject(0));
  ASSERT_TRUE(bitmap && bitmap->IsPrepared() && bitmap->GetThumbnail());
  // 3 s lies inside both load commands, which run from 2 s to 6 s, and after the parameters set at
  // 2 s, so all three apply.
  manager_->GetObjectDevice(4)->UpdateLoadObject(&Store(), true, 3 * kSecond);
  manager_->GetObjectDevice(4)->EvaluateAtTime(&Store(), 3 * kSecond);
  manager_->GetModifierDevice(9)->SetEnabled(true);
  manager_->GetModifierDevice(9)->UpdateLoadObject(&Store(), true, 3 * kSecond);
  ASSERT_NE(manager_->GetModifierDevice(9)->Picture(), nullptr);

  const std::vector<TLumaGRIDHeaderLine> lines = track->HeaderLines();
  // Must stop the test on another size, as both lines are indexed next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, "I - " + bitmap->GetDescription(true));
  EXPECT_EQ(lines[0].Picture, bitmap);
  // A result of 0 from rfind with position 0 means that the text starts with this; what follows
  // the file name is left open.
  EXPECT_EQ(lines[1].Text.rfind("Modifier 0 Dev[9]: wave.png", 0), 0u) << lines[1].Text;

  track->GetTrackPanel()->SetRowHeight(300);
  Settle();
  // The modifier's picture is blue, so the red pixels can come from the object's image only.
  EXPECT_GT(RedPixels(Render(track->GetHeaderPanel()), track->GetLabelX()), 100) << "the image's thumbnail";
  EXPECT_NE(track->HeaderHint.find("\r\nImage - " + red), std::string::npos) << track->HeaderHint;
  EXPECT_NE(track->HeaderHint.find("\r\nModifier 0 Dev[9]: " + modifier->ModifierImage()), std::string::npos)
      << track->HeaderHint;

  // 16 pixels or less below the top lines: no pictures.
  track->GetTrackPanel()->SetRowHeight(36);
  Settle();
  // 22 is the height of the top lines, the same as in RedPixels. If the layout left more than 16
  // pixels, the zero below would not be testing the rule.
  ASSERT_LE(track->GetHeaderPanel()->height() - 22, 16);
  EXPECT_EQ(RedPixels(Render(track->GetHeaderPanel()), track->GetLabelX()), 0);
}

TEST_F(LumaGRIDPictureTest, TheBoxShowsItsPicturesThumbnailAndItsProgressIconOverItsLife) {
  TLumaGRIDObjectSpurControl* track = objects_[4];
  for (TTestSpurControl* other : tracks_) other->GetTrackPanel()->SetRowHeight(16);  // the track in view
  // Comes after the loop, so that the 200 pixels stand even if the loop has set this track's row
  // as well.
  track->GetTrackPanel()->SetRowHeight(200);
  TLumaGRIDObjectLoadObjectCommand* load = RedObject(5 * kSecond, 6 * kSecond);
  const auto paint = [&] {
    control_->InvalidateTracks(false, false);
    Settle();
    return track->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  // Painted before the command is put in progress, since the marker's tint would spoil the count
  // of red pixels.
  const QImage image = paint();
  // The marker of a command in progress tints the box: the icons are recorded apart.
  static std::vector<TRect> icons;
  // The painter captures nothing and reaches the list as a static, which outlives the test and so
  // has to be emptied first.
  icons.clear();
  SetProgressIconPainter([](uint8_t, const TRect& r, TTrackCanvas&) { icons.push_back(r); });
  Store().ClearInProgress(load);
  ASSERT_TRUE(Store().SetCommandInProgress(load, 1));
  paint();
  Store().ClearInProgress(nullptr);
  SetProgressIconPainter(nullptr);

  const auto* cls = &load->Descriptor();
  // Loaded 3 s ahead, the command has its load time at 2 s, its start at 5 s and its end at 11 s.
  // The thumbnail belongs between the last two, the progress icon spans all three.
  const int32_t xl = track->TimeToPixel(true, load->GetStartTime()), xs = track->TimeToPixel(true, load->StartTime());
  const int32_t xe = track->TimeToPixel(true, load->StartTime() + load->Duration());
  const int32_t top = track->GetSubTrackTopOn(cls), bottom = track->GetSubTrackBottomOn(cls);
  EXPECT_GT(RedPixels(image, QRect(xs, top, xe - xs, bottom - top + 40)), 100) << "the thumbnail in the box";
  EXPECT_EQ(RedPixels(image, QRect(0, 0, xl, image.height())), 0) << "and nothing before it";
  // Several icons may be recorded in one paint; it is enough that one has exactly the edges of the
  // whole life.
  const bool wholeLife = std::any_of(icons.begin(), icons.end(), [&](const TRect& r) {
    return r.Left == xl && r.Right == xe && r.Top == top && r.Bottom == bottom;
  });
  EXPECT_TRUE(wholeLife) << icons.size() << " icons";
}

TEST_F(LumaGRIDPictureTest, TheHintGivesTheTextureDetailsOfAPreparedPictureOnly) {
  TLumaGRIDObjectLoadObjectCommand* load = RedObject(5 * kSecond, 6 * kSecond);
  TLumaGRIDObjectLoadObjectCommand* missing = AddObject(7, 5 * kSecond, 6 * kSecond);
  {
    TCommandStoreAccess access(&Store(), true);
    // The size is an exponent: 2^8 gives the 256 in the hint.
    load->SetTextureSize(0, 8);
    load->SetMipmapCount(0, 3);
    load->SetAspectRatioType(0, 2);
    load->SetAlphaCalcMethod(0, 3);
    load->SetAlphaFileName(0, "/pictures/alpha.png");
    load->SetModulateAlphaWithRGB(0, true);
    // This file is never written, so there is nothing to prepare from.
    missing->SetImageFileName(0, (files_.Root() / "gone.png").string());
    missing->UpdateImageFiles(false, false);
  }
  const std::string hint = LoadObjectHintText(*load, MouseActionLoadObjectPreloadTime, 2);
  TKEL_Bitmap* bitmap = LumaGRIDPreparedBitmap(load->GetImageFileObject(0));
  ASSERT_TRUE(bitmap && bitmap->IsPrepared());
  // The lines are searched for as one string, which also checks their order and that nothing
  // stands between them. The alpha file appears without its folder.
  EXPECT_NE(hint.find("\r\nImage: " + bitmap->GetDescription(false) +
                      "\r\n  SMALL scaling (Touch from inside)\r\n  Mipmaps: 3\r\n  Texture-field size:   256"
                      "\r\n  Aspect ratio: 1 (quadratic)\r\n  Alpha-image: alpha.png"
                      "\r\n  Image is modulated with alpha-image\r\n  Color-map: A = R"),
            std::string::npos)
      << hint;
  const std::string gone = LoadObjectHintText(*missing, MouseActionLoadObjectPreloadTime, 2);
  // The name is still shown for a picture that could not be prepared; the texture details are
  // dropped.
  EXPECT_NE(gone.find("\r\nImage: gone.png"), std::string::npos) << gone;
  EXPECT_EQ(gone.find("Texture-field size"), std::string::npos) << gone;
}

}  // namespace
