#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/support/bounded_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <unordered_map>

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
  const std::string* text = encoded(entries);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

const std::string* DictionaryEncoder::encoded(const std::vector<DictionaryEntry>& entries, std::size_t unchanged) {
  // A change adds at the end or edits one entry: the list before it is walked in order, with no lookup.
  std::size_t kept = std::min({unchanged, entries.size(), encoded_.size()});
  while (kept < entries.size() && kept < encoded_.size() && encoded_[kept].entry == entries[kept]) ++kept;
  std::vector<Encoded> rest;
  if (kept < entries.size()) {
    // After the first difference an unchanged entry may sit anywhere: it is found by its id.
    std::unordered_map<Uuid, std::size_t> earlier;
    for (std::size_t i = kept; i < encoded_.size(); ++i) earlier.emplace(encoded_[i].entry.id, i);
    rest.reserve(entries.size() - kept);
    try {
      for (std::size_t i = kept; i < entries.size(); ++i) {
        const auto found = earlier.find(entries[i].id);
        if (found != earlier.end() && encoded_[found->second].entry == entries[i]) {
          rest.push_back(std::move(encoded_[found->second]));
          earlier.erase(found);
        } else {
          rest.push_back({entries[i], encodedEntry(entries[i])});
        }
      }
    } catch (const nlohmann::json::exception&) {
      // What was moved out came from past `kept`.
      encoded_.resize(kept);
      text_.clear();
      return nullptr;  // text that is not UTF-8 has no JSON form
    }
  }
  encoded_.resize(kept);
  std::move(rest.begin(), rest.end(), std::back_inserter(encoded_));

  // The compact array form: "[" + the entries joined by "," + "]". The text of the unchanged entries before
  // the first change stays as it is, unless an earlier call could not encode its list.
  const std::size_t from = text_.empty() ? 0 : kept;
  text_.resize(from == 0 ? 1 : encoded_[from - 1].end);
  text_[0] = '[';
  for (std::size_t i = from; i < encoded_.size(); ++i) {
    if (i > 0) text_ += ',';
    text_ += encoded_[i].text;
    encoded_[i].end = text_.size();
  }
  text_ += ']';
  return &text_;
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
