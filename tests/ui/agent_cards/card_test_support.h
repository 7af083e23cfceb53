// Shared steps of the card-block view tests: lay a block out at a card's width, check that nothing is
// drawn outside it, and leave a screenshot on the card's dark background.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "tests/support/screenshot.h"
#include "ui/agent_cards/card_text.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace koravo::test {

// The width of the card's content column.
inline constexpr int kCardWidth = 360;

inline void layOut(QWidget& block, int width = kCardWidth) {
  block.ensurePolished();
  block.resize(width, 10);
  block.show();
  QApplication::sendPostedEvents();
  // The block's own maximum width may be less than offered.
  const int shown = block.width();
  const int height = block.hasHeightForWidth() ? block.heightForWidth(shown) : block.sizeHint().height();
  block.resize(shown, std::max(0, height));
  if (block.layout() != nullptr) block.layout()->activate();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
}

inline void expectTextsFit(const QWidget& block);

// Every visible widget inside `block` lies within the block's rectangle, and no text is cut off.
inline void expectNothingOutside(const QWidget& block) {
  expectTextsFit(block);
  const QRect bounds = block.rect();
  for (const QWidget* child : block.findChildren<QWidget*>()) {
    if (!child->isVisibleTo(&block) || child->size().isEmpty()) continue;
    const QRect drawn(child->mapTo(&block, QPoint(0, 0)), child->size());
    EXPECT_TRUE(bounds.contains(drawn)) << child->metaObject()->className() << " "
                                        << child->accessibleName().toStdString() << " at (" << drawn.x() << ","
                                        << drawn.y() << " " << drawn.width() << "x" << drawn.height() << ") outside "
                                        << bounds.width() << "x" << bounds.height();
  }
}

// Every visible text has the height its lines need at its width: none is cut off at the bottom.
inline void expectTextsFit(const QWidget& block) {
  for (const CardText* text : block.findChildren<CardText*>()) {
    if (!text->isVisibleTo(&block)) continue;
    const int needed = text->hasHeightForWidth() ? text->heightForWidth(text->width()) : text->sizeHint().height();
    EXPECT_GE(text->height(), needed) << text->text().left(40).toStdString();
  }
}

// The card's panel colour, so white-on-translucent blocks are readable in the artifact.
inline void saveBlockScreenshot(QWidget& block, const std::string& name) {
  EXPECT_FALSE(saveScreenshot(block, "agent_cards", name, QColor(38, 40, 46)).empty());
}

// The texts of a block, in creation order.
inline std::vector<std::string> textsOf(const QWidget& block) {
  std::vector<std::string> out;
  for (const CardText* text : block.findChildren<CardText*>()) {
    if (text->isVisibleTo(&block)) out.push_back(text->text().toStdString());
  }
  return out;
}

inline QRect frameIn(const QWidget& widget, const QWidget& ancestor) {
  return {widget.mapTo(&ancestor, QPoint(0, 0)), widget.size()};
}

// What a screenshot shows: `view` drawn through a painter on `background`, as saveScreenshot does.
inline QImage renderedLikeScreenshot(QWidget& view, const QColor& background = QColor(38, 40, 46)) {
  QImage image(view.size(), QImage::Format_ARGB32);
  image.fill(background);
  QPainter painter(&image);
  view.render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
  return image;
}

// The brightest grey level (0 to 255) inside `area` of `image`.
inline int brightestIn(const QImage& image, const QRect& area) {
  int brightest = 0;
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) brightest = std::max(brightest, qGray(image.pixel(x, y)));
  }
  return brightest;
}

// Runs a test in one display language, ICU locale and time zone, and puts back what was there.
class ScopedCardLocale {
 public:
  ScopedCardLocale(DisplayLanguage language, const char* locale, const char* zone = "Asia/Tokyo")
      : language_(currentDisplayLanguage()), locale_(icu::Locale::getDefault()), zone_(icu::TimeZone::createDefault()) {
    setCurrentDisplayLanguage(language);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
  }
  ~ScopedCardLocale() {
    setCurrentDisplayLanguage(language_);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(locale_, status);
    icu::TimeZone::adoptDefault(zone_.release());
  }
  ScopedCardLocale(const ScopedCardLocale&) = delete;
  ScopedCardLocale& operator=(const ScopedCardLocale&) = delete;

 private:
  DisplayLanguage language_;
  icu::Locale locale_;
  std::unique_ptr<icu::TimeZone> zone_;
};

}  // namespace koravo::test
