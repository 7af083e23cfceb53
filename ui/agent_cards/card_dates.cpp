#include "ui/agent_cards/card_dates.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace koravo {

namespace {

// Making a pattern generator loads the locale's data, far more work than a format; a card asks for the
// same few skeletons many times (two times per agenda row, a label per timeline hour).
std::optional<icu::UnicodeString> bestPattern(const icu::Locale& locale, const char16_t* skeleton) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::u16string>, icu::UnicodeString> patterns;
  const auto key = std::make_pair(std::string(locale.getName()), std::u16string(skeleton));
  const std::lock_guard lock(mutex);
  if (const auto found = patterns.find(key); found != patterns.end()) return found->second;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return std::nullopt;
  return patterns.emplace(key, pattern).first->second;
}

}  // namespace

QString formatCardDate(AgentInstant instant, const char16_t* skeleton) {
  const icu::Locale& locale = icu::Locale::getDefault();
  const auto pattern = bestPattern(locale, skeleton);
  if (!pattern) return {};
  UErrorCode status = U_ZERO_ERROR;
  // The format takes the process's time zone and calendar as they are now.
  icu::SimpleDateFormat format(*pattern, locale, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString out;
  format.format(static_cast<UDate>(instant.time_since_epoch().count()), out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace koravo
