// An in-memory JSON document: the chat-completions bodies, the error bodies of the service and the JSON
// schemas of structured answers are built, read and rewritten as this value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace koravo {

// Why bytes could not be read as JSON, or a value could not be written.
class JSONError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JSONValue {
 public:
  using Array = std::vector<JSONValue>;
  // Keys are kept in byte order, which is also the order they are written in.
  using Object = std::map<std::string, JSONValue, std::less<>>;

  enum class Kind { boolean, number, string, array, object, null };

  // Documents nested deeper than this are refused when read, so no reader recurses without bound.
  static constexpr std::size_t kMaxDepth = 512;

  JSONValue() : storage_(nullptr) {}
  JSONValue(std::nullptr_t) : storage_(nullptr) {}
  JSONValue(bool value) : storage_(value) {}
  JSONValue(double value) : storage_(value) {}
  template <typename Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>)
  JSONValue(Integer value) : storage_(static_cast<double>(value)) {}
  JSONValue(std::string value) : storage_(std::move(value)) {}
  JSONValue(std::string_view value) : storage_(std::string(value)) {}
  JSONValue(const char* value) : storage_(std::string(value)) {}
  JSONValue(Array value) : storage_(std::move(value)) {}
  JSONValue(Object value) : storage_(std::move(value)) {}

  // One JSON item in UTF-8; throws JSONError naming what is wrong and where (syntax, ill-formed UTF-8,
  // a number beyond the double range, a duplicate key, nesting deeper than kMaxDepth). Integers become
  // doubles; beyond 2^53 they lose precision.
  static JSONValue parse(std::string_view utf8);
  // As parse(), with none for every failure.
  static std::optional<JSONValue> fromJSONData(std::string_view utf8);

  // UTF-8 JSON with object keys sorted and "/" not escaped. Throws JSONError for a non-finite number.
  // Bytes of a string that are not UTF-8 are written as U+FFFD so the output is always valid JSON.
  std::string encoded() const;

  Kind kind() const { return static_cast<Kind>(storage_.index()); }
  bool isNull() const { return kind() == Kind::null; }

  // The member of an object, or null when this is no object or has no such key.
  const JSONValue* member(std::string_view key) const;
  // The element of an array at 0 ... count-1, or null for any other position or value.
  const JSONValue* element(std::int64_t index) const;

  std::optional<bool> boolValue() const;
  std::optional<double> numberValue() const;
  const std::string* stringValue() const;
  const Array* arrayValue() const;
  const Object* objectValue() const;

  // Same kind and equal payloads; strings (and object keys) compare under Unicode canonical
  // equivalence, so a composed and a decomposed "が" are equal.
  friend bool operator==(const JSONValue& a, const JSONValue& b);

 private:
  // The order of the alternatives is the order of Kind.
  std::variant<bool, double, std::string, Array, Object, std::nullptr_t> storage_;
};

// Appends `value` as a JSON string: quotes, backslashes and control characters escaped (the short
// escapes where JSON has one, else \u00XX), everything else as it is; bytes that are not UTF-8 are
// written as U+FFFD. `escapeSlash` also writes "/" as "\/", as the socket protocol's writer does.
void appendJSONString(std::string& out, std::string_view value, bool escapeSlash = false);

}  // namespace koravo
