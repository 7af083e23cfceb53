/*
 * Checks that the icons are present as valid SVG resources and are drawn in the asked colour and
 * size, both as images and inside the LucideIcon widget. The tests render to a QImage and let
 * inkOf count the drawn pixels and compare their colour.
 */
#include "ui/icons/icon_image.h"
#include "ui/icons/lucide_icon.h"

#include <QFile>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace koravo {
namespace {

// Counts pixels that were drawn, and whether every drawn pixel has the expected hue.
struct Ink {
  int drawn = 0;
  bool allOfColour = true;
};

// With nothing drawn, allOfColour stays true, so callers check the drawn count as well.
Ink inkOf(const QImage& image, const QColor& colour) {
  Ink ink;
  // Without premultiplied alpha, the channels can be compared directly with the wanted colour.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      const QColor pixel = argb.pixelColor(x, y);
      if (pixel.alpha() == 0) continue;
      ++ink.drawn;
      // Antialiased edges keep the colour, only the alpha varies.
      if (pixel.alpha() > 200 && (std::abs(pixel.red() - colour.red()) > 2 || std::abs(pixel.green() - colour.green()) > 2 ||
                                  std::abs(pixel.blue() - colour.blue()) > 2)) {
        // Reached only for pixels with alpha above 200 that are more than 2 off in a channel.
        // Fainter pixels count as drawn but are not judged, because rounding at low alpha distorts
        // their colour.
        ink.allOfColour = false;
      }
    }
  }
  return ink;
}

TEST(IconImage, everyIconIsACompiledInSvgDrawnInTheForegroundColour) {
  const QColor red(200, 30, 40);
  for (Icon icon : kAllIcons) {
    const QString path = iconResourcePath(icon);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QSvgRenderer(file.readAll()).isValid()) << path.toStdString();

    const QImage image = templateImage(icon, 17, red);
    EXPECT_EQ(image.size(), QSize(17, 17));
    const Ink ink = inkOf(image, red);
    EXPECT_GT(ink.drawn, 10) << path.toStdString();
    EXPECT_TRUE(ink.allOfColour) << path.toStdString();
  }
}

TEST(IconImage, aMissingAssetGivesAnEmptyImageOfTheRequestedSize) {
  for (double size : {15.0, 17.0, 32.5}) {
    const QImage image = templateImageForAsset(QStringLiteral("lucide-no-such-icon"), size, Qt::black);
    // Fractional sizes round up: 32.5 points give a 33 by 33 image, still fully transparent.
    EXPECT_EQ(image.size(), QSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size))));
    EXPECT_EQ(inkOf(image, Qt::black).drawn, 0);
  }
}

TEST(IconImage, eachRequestGivesItsOwnImageAtItsOwnSize) {
  const QImage at17 = templateImage(Icon::circleAlert, 17, Qt::black);
  QImage at15 = templateImage(Icon::circleAlert, 15, Qt::black);
  at15.fill(Qt::transparent);  // changing one image leaves the other and later requests alone
  EXPECT_EQ(at17.size(), QSize(17, 17));
  EXPECT_EQ(at15.size(), QSize(15, 15));
  EXPECT_GT(inkOf(at17, Qt::black).drawn, 10);
  // Asked for again after at15 was wiped: an image shared between requests would come back empty.
  EXPECT_GT(inkOf(templateImage(Icon::circleAlert, 15, Qt::black), Qt::black).drawn, 10);
  // Device pixels follow the ratio; the size in points stays.
  const QImage hiDpi = templateImage(Icon::mic, 17, Qt::black, 2.0);
  // 17 points at a ratio of 2.0 make 34 pixels a side.
  EXPECT_EQ(hiDpi.size(), QSize(34, 34));
  EXPECT_EQ(hiDpi.deviceIndependentSize(), QSizeF(17, 17));
}

TEST(LucideIcon, drawsTheIconCentredInItsFrame) {
  LucideIcon view(Icon::mic, 15);
  view.setForeground(QColor(Qt::white));
  EXPECT_EQ(view.sizeHint(), QSize(15, 15));
  view.resize(18, 22);
  QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, which would otherwise count as ink.
  view.render(&shot, {}, {}, QWidget::DrawChildren);
  const Ink ink = inkOf(shot, Qt::white);
  EXPECT_GT(ink.drawn, 10);
  EXPECT_TRUE(ink.allOfColour);
  // Nothing is drawn outside the centred 15-point square.
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      // The margins are (18 - 15) / 2 = 1.5 and (22 - 15) / 2 = 3.5, so the square covers 1.5 to
      // 16.5 across and 3.5 to 18.5 down. The bounds are widened to whole pixels, 1 to 17 and 3 to
      // 19, to allow for half-covered edges.
      const bool inside = x >= 1 && x < 17 && y >= 3 && y < 19;
      if (!inside) {
        EXPECT_EQ(shot.pixelColor(x, y).alpha(), 0) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace koravo
