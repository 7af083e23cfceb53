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

namespace {

// Written key by key in declaration order, so the stored bytes read like the type. Throws on text
// that is not UTF-8, which has no JSON form.
std::string encodedEntry(const DictionaryEntry& entry) {
  return nlohmann::ordered_json{{"id", entry.id.toString()}, {"term", entry.term}, {"aliases", entry.aliases}}.dump();
}

}  // namespace

std::optional<std::string> encodeDictionaryEntries(const std::vector<DictionaryEntry>& entries) {
  return DictionaryEncoder().encode(entries);
}

std::optional<std::string> DictionaryEncoder::encode(const std::vector<DictionaryEntry>& entries) {
  // The compact array form: "[" + the entries joined by "," + "]".
  std::string out;
  out.reserve(lastSize_ + 256);
  out += '[';
  try {
    for (const auto& entry : entries) {
      auto found = encoded_.find(entry.id);
      if (found == encoded_.end() || !(found->second.entry == entry)) {
        Encoded fresh{entry, encodedEntry(entry)};
        found = encoded_.insert_or_assign(entry.id, std::move(fresh)).first;
      }
      if (out.size() > 1) out += ',';
      out += found->second.text;
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // text that is not UTF-8 has no JSON form
  }
  out += ']';
  lastSize_ = out.size();
  // Entries that left the list are forgotten once they outnumber the ones in it.
  if (encoded_.size() > 2 * entries.size() + 64) {
    std::unordered_map<Uuid, Encoded> kept;
    for (const auto& entry : entries) {
      if (auto found = encoded_.find(entry.id); found != encoded_.end()) kept.insert(encoded_.extract(found));
    }
    encoded_ = std::move(kept);
  }
  return out;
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
