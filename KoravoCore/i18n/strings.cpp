/*
 * Looks up Japanese texts in an English table that is parsed from compiled-in JSON on first use
 * and kept for the rest of the run. One atomic holds the language in force; lookups that name no
 * concrete language read it. A failed lookup falls back to the Japanese text, so callers need no
 * error path.
 */
#include "KoravoCore/i18n/strings.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <string_view>
#include <unordered_map>

namespace koravo::i18n::detail {
extern const std::string_view kEnglishTableJson;
}

namespace koravo {
namespace {

// Relaxed access is enough because no other data is published through this value.
std::atomic<DisplayLanguage> runLanguage{DisplayLanguage::Japanese};

}  // namespace

const std::unordered_map<std::string, std::string>& englishStringTable() {
  static const auto table = [] {
    std::unordered_map<std::string, std::string> map;
    // The table is compiled in; a malformed file is a build fault, caught by the tests.
    auto json = nlohmann::json::parse(i18n::detail::kEnglishTableJson, nullptr, false);
    if (json.is_object()) {
      for (auto& [key, value] : json.items()) {
        if (value.is_string()) map.emplace(key, value.get<std::string>());
      }
    }
    return map;
  }();
  return table;
}

std::string localized(std::string_view japanese, DisplayLanguage language) {
  // System is resolved first, so the code below deals with a concrete language. Japanese returns
  // before the table is touched.
  if (language == DisplayLanguage::System) language = currentDisplayLanguage();
  if (language == DisplayLanguage::Japanese) return std::string(japanese);
  const auto& table = englishStringTable();
  auto it = table.find(std::string(japanese));
  return it == table.end() ? std::string(japanese) : it->second;
}

bool hasEnglishText(std::string_view japanese) {
  return englishStringTable().count(std::string(japanese)) != 0;
}

std::string localized(std::string_view japanese) { return localized(japanese, currentDisplayLanguage()); }

DisplayLanguage currentDisplayLanguage() { return runLanguage.load(std::memory_order_relaxed); }

void setCurrentDisplayLanguage(DisplayLanguage language) {
  if (language == DisplayLanguage::System) return;  // a run always shows one concrete language
  runLanguage.store(language, std::memory_order_relaxed);
}

std::string_view displayLanguageRawValue(DisplayLanguage language) {
  switch (language) {
    case DisplayLanguage::System: return "system";
    case DisplayLanguage::Japanese: return "ja";
    case DisplayLanguage::English: return "en";
  }
  // Reached only by a value outside the enumeration.
  return "system";
}

// The match is exact and case-sensitive: "JA" gives none.
std::optional<DisplayLanguage> displayLanguageFromRawValue(std::string_view raw) {
  if (raw == "system") return DisplayLanguage::System;
  if (raw == "ja") return DisplayLanguage::Japanese;
  if (raw == "en") return DisplayLanguage::English;
  return std::nullopt;
}

}  // namespace koravo
