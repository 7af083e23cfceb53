#include "KoravoCore/formatting/aqua_voice_importer.h"

#include "KoravoCore/support/regular_file.h"
#include "KoravoCore/text/utf8.h"

#include <nlohmann/json.hpp>

namespace koravo::AquaVoiceImporter {
namespace {

std::optional<std::string> readSmallFile(const std::filesystem::path& file) {
  FileContents content = readRegularFile(file, kMaxFileBytes);
  if (!content.ok()) return std::nullopt;
  return std::move(content.bytes);
}

// Reads the document as it is parsed and keeps only the strings of the top-level "dictionary" array, so
// nothing else of the file is built in memory; nesting past kMaxDepth stops the parse.
class DictionaryReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The strings of the last "dictionary" key (a repeated key counts as its last value), or none when the
  // parse failed or the top level is not an object.
  std::optional<std::vector<std::string>> result() && {
    if (!finished_) return std::nullopt;
    if (!allStrings_) strings_.clear();
    return std::move(strings_);
  }
  void finish() { finished_ = topIsObject_; }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    if (depth_ == 2 && inDictionary_) {
      if (allStrings_) strings_.push_back(std::move(text));
      return true;
    }
    return value();
  }
  bool key(string_t& name) override {
    if (depth_ == 1) dictionaryKey_ = name == "dictionary";
    return true;
  }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A scalar or the start of a container, at the current depth.
  bool value() {
    if (depth_ == 0) return false;  // a scalar document
    if (depth_ == 1 && dictionaryKey_) {
      // Not an array: the file has no usable list.
      strings_.clear();
      allStrings_ = false;
    } else if (depth_ == 2 && inDictionary_ && allStrings_) {
      // Only a list made wholly of strings counts; this element is no string.
      strings_.clear();
      allStrings_ = false;
    }
    return true;
  }
  bool open(bool array) {
    if (depth_ == 0) {
      if (array) return false;
      topIsObject_ = true;
    } else if (depth_ == 1 && dictionaryKey_ && array) {
      strings_.clear();
      allStrings_ = true;
      inDictionary_ = true;
    } else {
      value();
    }
    return ++depth_ <= kMaxDepth;
  }
  bool close() {
    --depth_;
    if (depth_ == 1) inDictionary_ = false;
    return true;
  }

  std::size_t depth_ = 0;
  bool topIsObject_ = false;
  bool finished_ = false;
  bool dictionaryKey_ = false;
  bool inDictionary_ = false;
  bool allStrings_ = false;
  std::vector<std::string> strings_;
};

bool startsOrEndsWithSpace(const std::string& term) {
  // Bytes past ASCII may be a Unicode space; the full trim looks at those.
  const auto maySpace = [](char c) { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) >= 0x80; };
  return !term.empty() && (maySpace(term.front()) || maySpace(term.back()));
}

}  // namespace

std::vector<std::string> importDictionaryTerms(const std::optional<std::filesystem::path>& applicationData,
                                               const Log& log) {
  const auto notFound = [&log] {
    if (log) log("Aqua Voice settings not found");
    return std::vector<std::string>{};
  };
  if (!applicationData) return notFound();
  const auto bytes = readSmallFile(*applicationData / std::filesystem::path(std::string(kRelativePath)));
  if (!bytes) return notFound();
  DictionaryReader reader;
  if (nlohmann::json::sax_parse(*bytes, &reader)) reader.finish();
  auto raw = std::move(reader).result();
  if (!raw) return notFound();
  if (log) log("found " + std::to_string(raw->size()) + " terms in Aqua Voice");

  std::vector<std::string>& terms = *raw;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (startsOrEndsWithSpace(terms[i])) terms[i] = text::trimmedSpacesAndTabs(terms[i]);
    if (terms[i].empty()) continue;
    if (kept != i) terms[kept] = std::move(terms[i]);
    ++kept;
  }
  terms.resize(kept);
  return std::move(terms);
}

}  // namespace koravo::AquaVoiceImporter
