/*
 * Reads, writes and compares JSON values. Reading feeds the bytes through nlohmann's event reader
 * into Builder, which keeps a stack of the containers still open and holds the outermost value
 * once it is complete; a failure stops the reader and surfaces as a JSONError. Writing is a
 * recursive walk that appends to one string. Comparison walks two values side by side and turns to
 * Unicode normalization when the bytes of two strings differ. The accessors for strings,
 * containers and their contents return pointers into the value, so they must not outlive it.
 */
#include "KoravoCore/llm/json_value.h"

#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>

namespace koravo {
namespace {

// Builds the value while nlohmann's reader walks the bytes, so no intermediate document is made and
// the nesting limit holds before anything deep exists.
class Builder {
 public:
  using json = nlohmann::json;

  bool null() { return add(JSONValue(nullptr)); }
  bool boolean(bool value) { return add(JSONValue(value)); }
  bool number_integer(json::number_integer_t value) { return add(JSONValue(static_cast<double>(value))); }
  bool number_unsigned(json::number_unsigned_t value) { return add(JSONValue(static_cast<double>(value))); }
  bool number_float(json::number_float_t value, const json::string_t&) { return add(JSONValue(value)); }
  bool string(json::string_t& value) { return add(JSONValue(std::move(value))); }
  bool binary(json::binary_t&) { return fail("binary data is not JSON"); }
  bool start_object(std::size_t) { return open(true); }
  // The key waits in the open object's frame until add() receives its value, which may be a whole
  // container that closes much later.
  bool key(json::string_t& value) {
    stack_.back().key = std::move(value);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    std::string message = error.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: …" without the library's tag.
    if (const auto tagEnd = message.find("] "); message.starts_with("[json.exception.") && tagEnd != std::string::npos) {
      message.erase(0, tagEnd + 2);
    }
    // The message quotes the bytes it stopped at, which need not be UTF-8.
    if (!text::isValidUtf8(message)) message = text::fromUtf16(text::toUtf16(message));
    return fail(std::move(message));
  }

  const std::string& error() const { return error_; }
  std::optional<JSONValue>& root() { return root_; }

 private:
  // One container still being read. Only the collection that `isObject` selects is filled; `key`
  // is used for objects alone.
  struct Frame {
    bool isObject = false;
    JSONValue::Array array;
    JSONValue::Object object;
    std::string key;
  };

  // Keeps the first message. Returning false from an event tells the reader to stop, so the
  // callers pass this result straight on.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // The check comes before the push, so 512 containers can be open at once and the 513th is
  // refused.
  bool open(bool isObject) {
    if (stack_.size() >= JSONValue::kMaxDepth) {
      return fail("nesting deeper than " + std::to_string(JSONValue::kMaxDepth) + " levels");
    }
    stack_.push_back(Frame{isObject, {}, {}, {}});
    return true;
  }

  // The frame has to be popped before add() runs, so that the parent is on top. In [[1]] the inner
  // array lands in the outer one; closing the outer one finds the stack empty and sets the root.
  bool close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    return frame.isObject ? add(JSONValue(std::move(frame.object))) : add(JSONValue(std::move(frame.array)));
  }

  bool add(JSONValue value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Frame& frame = stack_.back();
    if (!frame.isObject) {
      frame.array.push_back(std::move(value));
      return true;
    }
    // A document that names a member twice has no one meaning; it is refused rather than guessed at.
    auto [at, inserted] = frame.object.try_emplace(std::move(frame.key), std::move(value));
    // On a duplicate, `at` points to the member already stored, so its key can be named although
    // `frame.key` was offered for moving.
    if (!inserted) return fail("duplicate key \"" + at->first + "\"");
    return true;
  }

  std::vector<Frame> stack_;
  std::optional<JSONValue> root_;
  std::string error_;
};

}  // namespace

void appendJSONString(std::string& out, std::string_view value, bool escapeSlash) {
  // Declared outside the block because `value` may point into it until the end of the function.
  std::string repaired;
  if (!text::isValidUtf8(value)) {
    repaired = text::fromUtf16(text::toUtf16(value));
    value = repaired;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Bytes that need no escape go in runs, not one by one.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The cast is needed where char is signed: the bytes of non-ASCII text would be negative there
    // and would be taken for control characters.
    if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && (c != '/' || !escapeSlash)) continue;
    // Writes the run before this character, then starts the next run after it. For a"b the quote
    // is at 1, so "a" is written, `plain` becomes 2, and "b" follows after the loop.
    out.append(value.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[(c >> 4) & 0xF]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(value.substr(plain));
  out.push_back('"');
}

namespace {

// Throws before anything of the number is appended, though a caller's string may already hold the
// text that came before it.
void writeNumber(double value, std::string& out) {
  if (!std::isfinite(value)) throw JSONError("a non-finite number cannot be written as JSON");
  char buffer[32];
  std::to_chars_result result{};
  // Whole numbers are written without a fraction or exponent ("3", not "3.0" or "3e+00").
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    // Below 1e15 a whole double fits a long long exactly, so the cast loses no digits. Negative
    // zero comes out as "0".
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
  } else {
    // Gives the shortest text that reads back as the same double: 0.1 stays "0.1" and 1e15 becomes
    // "1e+15".
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  out.append(buffer, result.ptr);
}

void write(const JSONValue& value, std::string& out) {
  switch (value.kind()) {
    case JSONValue::Kind::null: out += "null"; break;
    case JSONValue::Kind::boolean: out += *value.boolValue() ? "true" : "false"; break;
    case JSONValue::Kind::number: writeNumber(*value.numberValue(), out); break;
    case JSONValue::Kind::string: appendJSONString(out, *value.stringValue()); break;
    case JSONValue::Kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : *value.arrayValue()) {
        if (!first) out.push_back(',');
        first = false;
        write(element, out);
      }
      out.push_back(']');
      break;
    }
    case JSONValue::Kind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : *value.objectValue()) {
        if (!first) out.push_back(',');
        first = false;
        appendJSONString(out, key);
        out.push_back(':');
        write(member, out);
      }
      out.push_back('}');
      break;
    }
  }
}

bool isASCII(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Normalization leaves ASCII unchanged, so two ASCII strings with different bytes cannot be
  // equivalent and the costly step is skipped.
  if (isASCII(a) && isASCII(b)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  // Both sides are brought to the composed form: "か" followed by the combining mark U+3099 becomes
  // the single "が" (U+304C). If ICU reports an error, the strings count as different.
  const auto left = nfc->normalize(text::toUnicodeString(a), status);
  const auto right = nfc->normalize(text::toUnicodeString(b), status);
  return U_SUCCESS(status) && left == right;
}

}  // namespace

JSONValue JSONValue::parse(std::string_view utf8) {
  Builder builder;
  // The reader accepts one item with only white space around it, so "1 2" fails.
  const bool ok = nlohmann::json::sax_parse(utf8.begin(), utf8.end(), &builder);
  if (!ok || !builder.root()) {
    throw JSONError(builder.error().empty() ? std::string("not a JSON document") : builder.error());
  }
  // Moves the finished value out of the builder, which is not used again.
  return std::move(*builder.root());
}

std::optional<JSONValue> JSONValue::fromJSONData(std::string_view utf8) {
  try {
    return parse(utf8);
  } catch (const JSONError&) {
    return std::nullopt;
  }
}

std::string JSONValue::encoded() const {
  std::string out;
  write(*this, out);
  return out;
}

const JSONValue* JSONValue::member(std::string_view key) const {
  const auto* object = objectValue();
  if (!object) return nullptr;
  // Looks the key up by its exact bytes, unlike operator==: a composed "が" does not find a member
  // stored under the decomposed form.
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

const JSONValue* JSONValue::element(std::int64_t index) const {
  const auto* array = arrayValue();
  // The sign is tested before the cast, so the unsigned comparison sees only values from 0 up.
  if (!array || index < 0 || static_cast<std::uint64_t>(index) >= array->size()) return nullptr;
  return &(*array)[static_cast<std::size_t>(index)];
}

// This and the accessors below convert nothing: the number 1 is not a boolean, and the string "1"
// is not a number.
std::optional<bool> JSONValue::boolValue() const {
  if (const auto* value = std::get_if<bool>(&storage_)) return *value;
  return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const {
  if (const auto* value = std::get_if<double>(&storage_)) return *value;
  return std::nullopt;
}

const std::string* JSONValue::stringValue() const { return std::get_if<std::string>(&storage_); }
const JSONValue::Array* JSONValue::arrayValue() const { return std::get_if<Array>(&storage_); }
const JSONValue::Object* JSONValue::objectValue() const { return std::get_if<Object>(&storage_); }

// Numbers compare as doubles with no tolerance, and arrays element by element in order, coming
// back here for each pair.
bool operator==(const JSONValue& a, const JSONValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JSONValue::Kind::null: return true;
    case JSONValue::Kind::boolean: return *a.boolValue() == *b.boolValue();
    case JSONValue::Kind::number: return *a.numberValue() == *b.numberValue();
    case JSONValue::Kind::string: return canonicallyEqual(*a.stringValue(), *b.stringValue());
    case JSONValue::Kind::array: return *a.arrayValue() == *b.arrayValue();
    case JSONValue::Kind::object: {
      const auto& left = *a.objectValue();
      const auto& right = *b.objectValue();
      // With equal sizes, looking up each left member on the right is enough; the right side is
      // not walked in turn.
      if (left.size() != right.size()) return false;
      for (const auto& [key, value] : left) {
        // The quick path for keys with the same bytes. A differing value settles the result at
        // once.
        if (const auto it = right.find(key); it != right.end()) {
          if (!(value == it->second)) return false;
          continue;
        }
        bool found = false;
        // The map is ordered by bytes and cannot find an equivalent key spelled differently, so
        // the whole right side is scanned. The first equivalent key decides, by whether its value
        // is equal too.
        for (const auto& [otherKey, otherValue] : right) {
          if (canonicallyEqual(key, otherKey)) {
            found = value == otherValue;
            break;
          }
        }
        if (!found) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace koravo
