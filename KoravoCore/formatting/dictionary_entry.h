// One term of the user dictionary: the spelling to produce and the ways it may be heard, with the JSON
// form the settings store keeps the list in.
#pragma once

#include "KoravoCore/support/uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace koravo {

struct DictionaryEntry {
  Uuid id;
  std::string term;
  std::vector<std::string> aliases;

  // {"id": UUID text, "term": ..., "aliases": [...]}, all three always written.
  nlohmann::json toJson() const;
  // "id" (a UUID text) and "term" are required; a missing or null "aliases" is an empty list.
  static std::optional<DictionaryEntry> fromJson(const nlohmann::json& json);

  friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

// The stored form of a whole dictionary: a JSON array of entries, as UTF-8 bytes; none when a text is
// not valid UTF-8.
std::optional<std::string> encodeDictionaryEntries(const std::vector<DictionaryEntry>& entries);
// None when the bytes are not such an array or any one entry cannot be decoded.
std::optional<std::vector<DictionaryEntry>> decodeDictionaryEntries(std::string_view bytes);

}  // namespace koravo
