// The picture a command shows while it is edited interactively: one per in-progress mode,
// inside the command's rectangle, and none for a class that takes no icons.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "editor/TimelineFixture.h"
#include "project/CommandList_Manager.h"

using namespace timelinetest;

namespace {

// Opaque, so the premultiplied image stores it unchanged and an untouched pixel compares exactly
// equal to it.
const QColor kIconBackground(40, 40, 40);

// A box command whose class hands the icons to another branch of classes.
class TNoIconBoxCommand : public TTestBoxCommand {
 public:
  using TTestBoxCommand::TTestBoxCommand;
  // Derives from the box command's own class type, so every other class answer stays the box
  // command's and the icon branch is the one difference under test.
  class TClass : public TTestBoxCommand::TClass {
   public:
    using TTestBoxCommand::TClass::TClass;
    const TCommandClassDescriptor* GetProgressIconClass() const override { return &TTestLevelCommand::ClassDescriptor(); }
  };
  static const TClass& ClassDescriptor() {
    static const TClass d("TNoIconBoxCommand", &TTestBoxCommand::ClassDescriptor(), &CreateCommandOf<TNoIconBoxCommand>);
    return d;
  }
  // Leads from an instance to the descriptor above. With the inherited answer the command would
  // count as a plain box command and the icon override would not be asked.
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

class ProgressIconTest : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    InitUnit_MehrSpur_Component();
  }
  void TearDown() override {
    FinalizeUnit_MehrSpur_Component();
    TimelineTest::TearDown();
  }
  // The command's icon drawn into a 60 x 30 picture, its rectangle 20..39 x 5..24.
  static QImage Icon(TCustomCommand& command) {
    QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(kIconBackground);
    QPainter painter(&image);
    TTrackCanvas canvas(painter, image.rect());
    command.DrawProgressIcon(0, TRect{20, 5, 39, 24}, canvas);
    return image;
  }
  // Counts the pixels that differ from the background and lie outside the given rectangle. An
  // empty QRect contains no point, so passing QRect() counts every painted pixel.
  static int PaintedOutside(const QImage& image, const QRect& inside) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += !inside.contains(x, y) && image.pixelColor(x, y) != kIconBackground;
    return n;
  }
};

TEST_F(ProgressIconTest, EachModeHasItsPictureInsideTheCommandAndNoneOutsideAnEdit) {
  TCommandListmanager& store = project_->Store();
  TTestBoxCommand* command = project_->Add(0, 1 * kSecond, 2 * kSecond);
  const QImage idle = Icon(*command);
  EXPECT_EQ(PaintedOutside(idle, QRect()), 0) << "not in progress: nothing";

  std::vector<QImage> pictures;
  for (const uint8_t mode : {1, 2, 3, 4}) {
    SCOPED_TRACE(int(mode));
    // From the second pass on, the command is still in progress with the mode before, so that
    // state is ended before the next mode is set.
    store.ClearInProgress(command);  // the command being edited
    ASSERT_TRUE(store.SetCommandInProgress(command, mode));
    const QImage image = Icon(*command);
    // QRect takes a width and a height: 20 wide from 20 ends at 39 and 20 high from 5 ends at 24,
    // the same pixels as the inclusive TRect in Icon.
    EXPECT_EQ(PaintedOutside(image, QRect(20, 5, 20, 20)), 0);
    EXPECT_GT(PaintedOutside(image, QRect()), 20) << "the picture shows";
    // Each picture is compared with all earlier ones, so the four modes give six comparisons and
    // no two may look alike.
    for (const QImage& other : pictures) EXPECT_FALSE(image == other) << "a picture of its own for each mode";
    pictures.push_back(image);
  }
  store.ClearInProgress(nullptr);
  EXPECT_EQ(PaintedOutside(Icon(*command), QRect()), 0) << "the edit over: nothing again";
}

TEST_F(ProgressIconTest, AClassThatTakesNoIconsShowsNone) {
  TCommandListmanager& store = project_->Store();
  auto* command = project_->Add<TNoIconBoxCommand>(0, 1 * kSecond, 2 * kSecond);
  store.ClearInProgress(command);
  // Has to succeed, or the empty picture below would only show that the command was not in
  // progress.
  ASSERT_TRUE(store.SetCommandInProgress(command, 1));
  EXPECT_EQ(PaintedOutside(Icon(*command), QRect()), 0);
  store.ClearInProgress(nullptr);
}

}  // namespace
