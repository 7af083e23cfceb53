#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/support/bounded_json.h"

#include <nlohmann/json.hpp>

namespace koravo {

nlohmann::json DictionaryEntry::toJson() const {
  return nlohmann::json{{"id", id.toString()}, {"term", term}, {"aliases", aliases}};
}

std::optional<DictionaryEntry> DictionaryEntry::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto id = json.find("id");
  const auto term = json.find("term");
  if (id == json.end() || !id->is_string() || term == json.end() || !term->is_string()) return std::nullopt;
  auto uuid = Uuid::fromString(id->get_ref<const std::string&>());
  if (!uuid) return std::nullopt;
  DictionaryEntry entry{*uuid, term->get<std::string>(), {}};
  if (const auto aliases = json.find("aliases"); aliases != json.end() && !aliases->is_null()) {
    if (!aliases->is_array()) return std::nullopt;
    for (const auto& alias : *aliases) {
      if (!alias.is_string()) return std::nullopt;
      entry.aliases.push_back(alias.get<std::string>());
    }
  }
  return entry;
}

std::optional<std::string> encodeDictionaryEntries(const std::vector<DictionaryEntry>& entries) {
  // Written key by key in declaration order, so the stored bytes read like the type.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    array.push_back(nlohmann::ordered_json{{"id", entry.id.toString()}, {"term", entry.term}, {"aliases", entry.aliases}});
  }
  try {
    return array.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // text that is not UTF-8 has no JSON form
  }
}

std::optional<std::vector<DictionaryEntry>> decodeDictionaryEntries(std::string_view bytes) {
  auto json = parseBoundedJson(bytes);
  if (!json.is_array()) return std::nullopt;
  std::vector<DictionaryEntry> entries;
  entries.reserve(json.size());
  for (const auto& item : json) {
    auto entry = DictionaryEntry::fromJson(item);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace koravo
