/*
 * Exercises an image list with small pictures built in memory: its index limits and capacity
 * first, then masked and styled drawing read back pixel by pixel from a canvas.
 */
#include "explorer/KELImageListRGB8.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

QImage ImageListFilled(int size, QColor color) {
  QImage image(size, size, QImage::Format_RGB888);
  image.fill(color);
  return image;
}

TEST(ImageListTest, IndexesStayInRangeAndAFullListRefuses) {
  // This list holds two pictures, so the third valid Add below is refused with -1.
  TKELImageListRGB8 list(16, 4, true, 2);
  // Index -1 stands for the whole list, and succeeds even with nothing in it.
  EXPECT_TRUE(list.Delete(-1)) << "emptying an empty list";
  EXPECT_EQ(list.Add(QImage()), -1);
  EXPECT_EQ(list.Add(ImageListFilled(16, Qt::red)), 0);
  EXPECT_EQ(list.Add(ImageListFilled(64, Qt::green)), 1) << "scaled to the list's size";
  EXPECT_EQ(list.Image(1).size(), QSize(16, 16));
  EXPECT_EQ(list.Add(ImageListFilled(16, Qt::blue)), -1) << "full";
  struct {
    int Index;
    bool Replaced;
  } const replaces[] = {{-1, false}, {0, true}, {1, true}, {2, false}};
  for (const auto& c : replaces) EXPECT_EQ(list.Replace(c.Index, ImageListFilled(16, Qt::blue)), c.Replaced) << c.Index;
  EXPECT_FALSE(list.Replace(0, QImage()));
  EXPECT_FALSE(list.Delete(2));
  EXPECT_TRUE(list.Delete(0));
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(ImageListTest, TheMaskLetsTheBackgroundThroughAndTheStylesDrawOverIt) {
  TKELImageListRGB8 list(16, 4, true);
  // White lets the background through and black shows the picture: here the square from 4 to 11 in
  // both directions.
  QImage mask = ImageListFilled(16, Qt::white);
  QPainter(&mask).fillRect(4, 4, 8, 8, Qt::black);
  ASSERT_EQ(list.Add(ImageListFilled(16, Qt::red), mask), 0);
  QImage canvas(20, 20, QImage::Format_RGB32);
  struct {
    // Half of red (255, 0, 0) and half of blue (0, 0, 255) give about (127, 0, 127); the
    // comparison allows 2 for rounding.
    unsigned Style;
    QColor Centre;
  } const cases[] = {{idsNormal, QColor(255, 0, 0)}, {idsBlend50, QColor(127, 0, 127)}};
  for (const auto& c : cases) {
    canvas.fill(Qt::green);
    QPainter p(&canvas);
    // Drawn at (2, 2), canvas pixel (10, 10) is picture pixel (8, 8), inside the black square, and
    // (3, 3) is (1, 1), outside it.
    ASSERT_TRUE(list.Draw(p, 0, 2, 2, c.Style, Qt::blue));
    p.end();
    const QColor centre = canvas.pixelColor(10, 10);
    EXPECT_NEAR(centre.red(), c.Centre.red(), 2) << c.Style;
    EXPECT_NEAR(centre.blue(), c.Centre.blue(), 2) << c.Style;
    EXPECT_EQ(canvas.pixelColor(3, 3), QColor(Qt::green)) << "outside the mask";
  }
  canvas.fill(Qt::green);
  QPainter p(&canvas);
  EXPECT_FALSE(list.Draw(p, 1, 0, 0));
  ASSERT_TRUE(list.Draw(p, 0, 0, 0, idsLinkOverlay));
  p.end();
  EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::black)) << "the arrow's frame in the corner";
}

}  // namespace
