#include "KoravoCore/i18n/strings.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <unordered_map>

namespace koravo::i18n::detail {
extern const std::string_view kEnglishTableJson;
}

namespace koravo {
namespace {

const std::unordered_map<std::string, std::string>& englishTable() {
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

}  // namespace

std::string localized(std::string_view japanese, DisplayLanguage language) {
  if (language == DisplayLanguage::Japanese) return std::string(japanese);
  const auto& table = englishTable();
  auto it = table.find(std::string(japanese));
  return it == table.end() ? std::string(japanese) : it->second;
}

bool hasEnglishText(std::string_view japanese) {
  return englishTable().count(std::string(japanese)) != 0;
}

}  // namespace koravo
