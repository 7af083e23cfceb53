// One value of the defaults store. It keeps its type (boolean, integer, real, string, data, array,
// dictionary), so a string "NO" stays a string and is never read back as a boolean.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace koravo {

class DefaultsValue {
 public:
  using Data = std::vector<std::uint8_t>;
  using Array = std::vector<DefaultsValue>;
  using Dictionary = std::map<std::string, DefaultsValue, std::less<>>;
  enum class Type { boolean, integer, real, string, data, array, dictionary };

  DefaultsValue() : value_(false) {}
  DefaultsValue(bool value) : value_(value) {}
  DefaultsValue(int value) : value_(std::int64_t{value}) {}
  DefaultsValue(std::int64_t value) : value_(value) {}
  DefaultsValue(double value) : value_(value) {}
  DefaultsValue(const char* value) : value_(std::string(value)) {}
  DefaultsValue(std::string_view value) : value_(std::string(value)) {}
  DefaultsValue(std::string value) : value_(std::move(value)) {}
  DefaultsValue(Data value) : value_(SharedData{std::make_shared<const Data>(std::move(value))}) {}
  DefaultsValue(Array value) : value_(std::move(value)) {}
  DefaultsValue(Dictionary value) : value_(std::move(value)) {}

  static DefaultsValue data(std::string_view bytes);

  Type type() const { return static_cast<Type>(value_.index()); }

  // Each gives the value only when it has exactly that type.
  const bool* asBool() const { return std::get_if<bool>(&value_); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&value_); }
  const double* asReal() const { return std::get_if<double>(&value_); }
  const std::string* asString() const { return std::get_if<std::string>(&value_); }
  const Data* asData() const {
    const auto* data = std::get_if<SharedData>(&value_);
    return data ? data->bytes.get() : nullptr;
  }
  // The same bytes, held for as long as the caller keeps them: a copy of a value shares its data, which
  // never changes.
  std::shared_ptr<const Data> sharedData() const {
    const auto* data = std::get_if<SharedData>(&value_);
    return data ? data->bytes : nullptr;
  }
  const Array* asArray() const { return std::get_if<Array>(&value_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value_); }

  // The stored form: a one-member object naming the type, e.g. {"bool":true}, {"data":"<base64>"}.
  nlohmann::json toJson() const;
  // None when the JSON is not a stored form.
  static std::optional<DefaultsValue> fromJson(const nlohmann::json& json);

  friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;

 private:
  // Data runs to megabytes (the dictionary), and the store copies what it writes: copies share it.
  struct SharedData {
    std::shared_ptr<const Data> bytes;
    friend bool operator==(const SharedData& a, const SharedData& b) { return a.bytes == b.bytes || *a.bytes == *b.bytes; }
  };
  std::variant<bool, std::int64_t, double, std::string, SharedData, Array, Dictionary> value_;
};

std::string base64Encode(const DefaultsValue::Data& data);
// The same text, added to the end of `out`.
void appendBase64(std::string& out, const DefaultsValue::Data& data);
void appendBase64(std::string& out, const std::uint8_t* data, std::size_t size);
std::optional<DefaultsValue::Data> base64Decode(std::string_view text);

}  // namespace koravo
