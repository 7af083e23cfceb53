// One term of the user dictionary: the spelling to produce and the ways it may be heard, with the JSON
// form the settings store keeps the list in.
#pragma once

#include "KoravoCore/support/uuid.h"

#include <cstddef>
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
// The same stored form, made again after each change of a long-lived list: an entry that is unchanged
// since the last call is not encoded again.
class DictionaryEncoder {
 public:
  std::optional<std::string> encode(const std::vector<DictionaryEntry>& entries);
  // The same bytes, kept by the encoder until its next call: none when a text is not valid UTF-8.
  // `unchanged`: how many leading entries the caller knows to be those of the last call, which are then
  // not compared again.
  const std::string* encoded(const std::vector<DictionaryEntry>& entries, std::size_t unchanged = 0);

 private:
  struct Encoded {
    DictionaryEntry entry;
    std::string text;
    // Where the entry's text ends in `text_`.
    std::size_t end = 0;
  };
  // The list of the last call, in its order.
  std::vector<Encoded> encoded_;
  // The array of the last call that could be encoded, up to and without its closing bracket; a change
  // rewrites it from its first changed entry on.
  std::string text_;
};

// None when the bytes are not such an array or any one entry cannot be decoded.
std::optional<std::vector<DictionaryEntry>> decodeDictionaryEntries(std::string_view bytes);

}  // namespace koravo
