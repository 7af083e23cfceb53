/*
 * Supplies the card's shared colours and sizes two text columns by language. Each colour is built
 * on first use and handed out by reference, so callers share one object. The widths depend on
 * whether the shown language is English, and the time column also on ICU's hour pattern for the
 * locale.
 */
#include "ui/agent_cards/agent_card_palette.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <memory>

namespace koravo {

namespace {

QColor white(double opacity) {
  QColor colour(Qt::white);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

bool isEnglish(DisplayLanguage language) {
  // System stands for whatever language this run shows, so it is resolved before the comparison.
  const DisplayLanguage shown = language == DisplayLanguage::System ? currentDisplayLanguage() : language;
  return shown == DisplayLanguage::English;
}

}  // namespace

const QColor& AgentCardPalette::text() {
  static const QColor colour = white(1);
  return colour;
}
const QColor& AgentCardPalette::secondary() {
  static const QColor colour = white(0.62);
  return colour;
}
const QColor& AgentCardPalette::tertiary() {
  static const QColor colour = white(0.4);
  return colour;
}
const QColor& AgentCardPalette::fill() {
  static const QColor colour = white(0.1);
  return colour;
}
const QColor& AgentCardPalette::raised() {
  static const QColor colour = white(0.18);
  return colour;
}
const QColor& AgentCardPalette::stroke() {
  static const QColor colour = white(0.12);
  return colour;
}
const QColor& AgentCardPalette::accent() {
  static const QColor colour = QColor::fromRgbF(1.0F, 0.72F, 0.35F, 1.0F);
  return colour;
}

double AgentCardPalette::labelWidthFor(DisplayLanguage language) { return isEnglish(language) ? 46 : 28; }

double AgentCardPalette::timeWidthFor(DisplayLanguage language, const std::string& locale) {
  // In English, en_US gives 62 and en_GB gives 40. In Japanese the result is 40 and ICU is not
  // asked at all.
  return isEnglish(language) && localeUsesDayPeriod(locale) ? 62 : 40;
}

double AgentCardPalette::labelWidth() { return labelWidthFor(currentDisplayLanguage()); }

double AgentCardPalette::timeWidth() {
  return timeWidthFor(currentDisplayLanguage(), icu::Locale::getDefault().getName());
}

bool localeUsesDayPeriod(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.c_str()), status));
  // A failure counts as no marker, which keeps the time column narrow. The return also comes
  // before the generator is used, as it may be null here.
  if (U_FAILURE(status)) return false;
  // The skeleton j asks for the locale's preferred hour format: for en_US an hour with the field
  // a, for en_GB a 24-hour pattern without it.
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"j"), status);
  if (U_FAILURE(status)) return false;
  // Letters inside quotes are literal text, not fields.
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern[i];
    // A doubled quote flips the flag twice and so leaves it as it was.
    if (c == u'\'')
      quoted = !quoted;
    else if (!quoted && c == u'a')
      return true;
  }
  return false;
}

}  // namespace koravo
