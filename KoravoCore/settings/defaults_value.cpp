/*
 * Turns a typed value into JSON and back, with raw bytes carried as base64 text. toJson calls
 * itself for the items of arrays and dictionaries and wraps each value in a one-member object
 * whose key is the type tag. fromJson reads that tag, checks that the body fits it, and gives
 * nothing when a part at any depth does not. The two agree only through these tags, so a change on
 * one side needs its match on the other.
 */
#include "KoravoCore/settings/defaults_value.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstring>

namespace koravo {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64Encode(const DefaultsValue::Data& data) {
  std::string out;
  appendBase64(out, data);
  return out;
}

void appendBase64(std::string& out, const DefaultsValue::Data& data) { appendBase64(out, data.data(), data.size()); }

void appendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
  // Written in place, two letters (twelve bits) per look-up: the dictionary's data runs to megabytes and
  // is encoded on every write.
  static const auto kPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    // The entry at i holds the letters for its upper and lower six bits: 1238 is 19 * 64 + 22,
    // which gives "TW".
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kBase64Alphabet[i >> 6], kBase64Alphabet[i & 63]};
    return pairs;
  }();
  const std::size_t start = out.size();
  // Filling with '=' puts the padding in place beforehand, so the tail code writes only letters:
  // four bytes give eight characters, the last two left as "==".
  out.resize(start + (size + 2) / 3 * 4, '=');
  char* o = out.data() + start;
  std::size_t i = 0;
  // Not written as i < size - 2, which would wrap round for fewer than two bytes.
  for (; i + 2 < size; i += 3) {
    const std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    std::memcpy(o, kPairs[n >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[n & 0xfff].data(), 2);
    o += 4;
  }
  if (i + 1 == size) {
    // One byte left: 0x4D splits into 19 and 16, so "TQ" goes before the two '='.
    const std::uint32_t n = data[i] << 16;
    *o++ = kBase64Alphabet[(n >> 18) & 63];
    *o++ = kBase64Alphabet[(n >> 12) & 63];
  } else if (i + 2 == size) {
    const std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8);
    *o++ = kBase64Alphabet[(n >> 18) & 63];
    *o++ = kBase64Alphabet[(n >> 12) & 63];
    *o++ = kBase64Alphabet[(n >> 6) & 63];
  }
}

std::optional<DefaultsValue::Data> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  DefaultsValue::Data out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only as the third or fourth character of the last group; elsewhere '='
      // reaches base64Index and is refused.
      if (c == '=' && last && k >= 2) {
        values[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // data after padding
      values[k] = base64Index(c);
      if (values[k] < 0) return std::nullopt;
    }
    const std::uint32_t n = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    // For "TQ==" n is 0x4D0000 and padding is 2, so this is the only byte added.
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(n & 0xFF));
  }
  return out;
}

// A view given to the constructor would become a string; this keeps its bytes as data.
DefaultsValue DefaultsValue::data(std::string_view bytes) { return DefaultsValue(Data(bytes.begin(), bytes.end())); }

nlohmann::json DefaultsValue::toJson() const {
  using nlohmann::json;
  // type() is the variant's index, so Type must keep the variant's order; the unchecked
  // dereferences below rest on that.
  switch (type()) {
    case Type::boolean:
      return json{{"bool", *asBool()}};
    case Type::integer:
      return json{{"int", *asInteger()}};
    case Type::real:
      // JSON has no NaN or infinities; they are kept as text so a write never fails on them.
      if (!std::isfinite(*asReal())) return json{{"real", std::isnan(*asReal()) ? "nan" : (*asReal() > 0 ? "inf" : "-inf")}};
      return json{{"real", *asReal()}};
    case Type::string:
      return json{{"string", *asString()}};
    case Type::data:
      return json{{"data", base64Encode(*asData())}};
    case Type::array: {
      // A default json is null, so without this an empty array would be written as null, which
      // fromJson refuses.
      json items = json::array();
      for (const auto& item : *asArray()) items.push_back(item.toJson());
      return json{{"array", std::move(items)}};
    }
    case Type::dictionary: {
      json members = json::object();
      for (const auto& [key, item] : *asDictionary()) members[key] = item.toJson();
      return json{{"dict", std::move(members)}};
    }
  }
  return json{{"bool", false}};
}

std::optional<DefaultsValue> DefaultsValue::fromJson(const nlohmann::json& json) {
  if (!json.is_object() || json.size() != 1) return std::nullopt;
  const auto member = json.begin();
  const std::string& tag = member.key();
  const nlohmann::json& body = member.value();
  if (tag == "bool" && body.is_boolean()) return DefaultsValue(body.get<bool>());
  if (tag == "int" && body.is_number_integer()) {
    // A number above INT64_MAX would turn negative in the conversion: 9223372036854775808 would
    // read as the lowest int64.
    if (body.is_number_unsigned() && body.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return DefaultsValue(body.get<std::int64_t>());
  }
  if (tag == "real") {
    // Whole numbers are accepted too, so {"real":1} gives 1.0: the tag sets the type, not the way
    // the number is written.
    if (body.is_number()) return DefaultsValue(body.get<double>());
    if (body == "nan") return DefaultsValue(std::nan(""));
    if (body == "inf") return DefaultsValue(HUGE_VAL);
    if (body == "-inf") return DefaultsValue(-HUGE_VAL);
    return std::nullopt;
  }
  if (tag == "string" && body.is_string()) return DefaultsValue(body.get<std::string>());
  if (tag == "data" && body.is_string()) {
    auto bytes = base64Decode(body.get_ref<const std::string&>());
    if (!bytes) return std::nullopt;
    return DefaultsValue(std::move(*bytes));
  }
  if (tag == "array" && body.is_array()) {
    Array items;
    items.reserve(body.size());
    for (const auto& item : body) {
      auto value = fromJson(item);
      if (!value) return std::nullopt;
      items.push_back(std::move(*value));
    }
    return DefaultsValue(std::move(items));
  }
  if (tag == "dict" && body.is_object()) {
    Dictionary members;
    for (const auto& [key, item] : body.items()) {
      auto value = fromJson(item);
      if (!value) return std::nullopt;
      members.emplace(key, std::move(*value));
    }
    return DefaultsValue(std::move(members));
  }
  return std::nullopt;
}

}  // namespace koravo
