#include "KoravoCore/formatting/aqua_voice_importer.h"

#include "KoravoCore/support/regular_file.h"
#include "KoravoCore/text/utf8.h"

#include <string_view>

namespace koravo::AquaVoiceImporter {
namespace {

std::optional<std::string> readSmallFile(const std::filesystem::path& file) {
  FileContents content = readRegularFile(file, kMaxFileBytes);
  if (!content.ok()) return std::nullopt;
  return std::move(content.bytes);
}

bool startsOrEndsWithSpace(const std::string& term) {
  // Bytes past ASCII may be a Unicode space; the full trim looks at those.
  const auto maySpace = [](char c) { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) >= 0x80; };
  return !term.empty() && (maySpace(term.front()) || maySpace(term.back()));
}

// A strict JSON reader (RFC 8259, a leading byte-order mark allowed) that keeps only the strings of the
// top-level "dictionary" array. The rest of the document is checked and passed over without being built,
// and nesting past kMaxDepth stops the read, so a file of any shape costs one pass over its bytes.
class DictionaryScanner {
 public:
  explicit DictionaryScanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  struct List {
    // Strings in the list, blank ones included.
    std::size_t found = 0;
    // Its strings trimmed of spaces and tabs, blank ones left out.
    std::vector<std::string> terms;
  };

  // The last "dictionary" key's list (a repeated key counts as its last value): empty when that value is
  // no array of strings or there is no such key; none when the document is not a JSON object.
  std::optional<List> read() && {
    if (end_ - at_ >= 3 && std::string_view(at_, 3) == "\xEF\xBB\xBF") at_ += 3;
    skipSpace();
    if (at_ == end_ || *at_ != '{' || !object(1)) return std::nullopt;
    skipSpace();
    if (at_ != end_) return std::nullopt;
    if (!allStrings_) list_ = {};
    return std::move(list_);
  }

 private:
  enum class Role { other, dictionaryList, term };

  void skipSpace() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }
  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // `depth` counts the containers open around the value, the top-level object being 1.
  bool value(std::size_t depth, Role role) {
    if (at_ == end_) return false;
    const char c = *at_;
    if (c == '"') {
      if (role == Role::term && allStrings_) {
        // Blank strings are only counted: a file of millions of "" costs no memory.
        term_.clear();
        if (!string(&term_)) return false;
        ++list_.found;
        if (startsOrEndsWithSpace(term_)) {
          if (std::string trimmed = text::trimmedSpacesAndTabs(term_); !trimmed.empty()) list_.terms.push_back(std::move(trimmed));
        } else if (!term_.empty()) {
          list_.terms.push_back(term_);
        }
        return true;
      }
      noList(role);
      return string(nullptr);
    }
    if (c == '[') {
      if (role == Role::dictionaryList) {
        list_ = {};
        allStrings_ = true;
        return array(depth + 1, Role::term);
      }
      noList(role);
      return array(depth + 1, Role::other);
    }
    noList(role);
    if (c == '{') return object(depth + 1);
    if (c == 't') return word("true");
    if (c == 'f') return word("false");
    if (c == 'n') return word("null");
    return number();
  }

  // A "dictionary" that is no array, or a list element that is no string: the file has no usable list.
  void noList(Role role) {
    if (role == Role::other) return;
    list_ = {};
    allStrings_ = false;
  }

  bool object(std::size_t depth) {
    if (depth > kMaxDepth) return false;
    ++at_;  // '{'
    skipSpace();
    if (take('}')) return true;
    std::string key;
    for (;;) {
      skipSpace();
      if (at_ == end_ || *at_ != '"') return false;
      key.clear();
      if (!string(depth == 1 ? &key : nullptr)) return false;
      skipSpace();
      if (!take(':')) return false;
      skipSpace();
      if (!value(depth, depth == 1 && key == "dictionary" ? Role::dictionaryList : Role::other)) return false;
      skipSpace();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  bool array(std::size_t depth, Role elements) {
    if (depth > kMaxDepth) return false;
    ++at_;  // '['
    skipSpace();
    if (take(']')) return true;
    for (;;) {
      skipSpace();
      if (!value(depth, elements)) return false;
      skipSpace();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  bool word(std::string_view literal) {
    if (static_cast<std::size_t>(end_ - at_) < literal.size() || std::string_view(at_, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
  }

  bool digits() {
    const char* first = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != first;
  }

  bool number() {
    take('-');
    if (take('0')) {
      // No digit may follow a leading zero; the caller's next check refuses one.
    } else if (at_ == end_ || *at_ < '1' || *at_ > '9' || !digits()) {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  int hexDigit() {
    if (at_ == end_) return -1;
    const char c = *at_++;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The four hex digits after "\u".
  std::optional<char32_t> hexQuad() {
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexDigit();
      if (digit < 0) return std::nullopt;
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  // A string from its opening quote; its decoded text goes to `out` when one is given. Refuses control
  // characters, unknown escapes, unpaired surrogates and ill-formed UTF-8.
  bool string(std::string* out) {
    ++at_;  // '"'
    for (;;) {
      const char* run = at_;
      while (at_ != end_ && static_cast<unsigned char>(*at_) >= 0x20 && static_cast<unsigned char>(*at_) < 0x80 &&
             *at_ != '"' && *at_ != '\\') {
        ++at_;
      }
      if (out) out->append(run, at_);
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++at_;
        if (!escape(out)) return false;
      } else if (!multiByte(out)) {
        return false;
      }
    }
  }

  bool escape(std::string* out) {
    if (at_ == end_) return false;
    const char c = *at_++;
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return false;
    }
    if (plain != 0) {
      if (out) out->push_back(plain);
      return true;
    }
    auto unit = hexQuad();
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
    char32_t codePoint = *unit;
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
      if (!take('\\') || !take('u')) return false;
      const auto low = hexQuad();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (out) out->append(text::fromCodePoint(codePoint));
    return true;
  }

  // One well-formed UTF-8 sequence of two to four bytes: no overlong form, no surrogate, nothing past
  // U+10FFFF.
  bool multiByte(std::string* out) {
    const auto lead = static_cast<unsigned char>(*at_);
    int continuation = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - at_ <= continuation) return false;
    for (int i = 1; i <= continuation; ++i) {
      const auto byte = static_cast<unsigned char>(at_[i]);
      if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return false;
    }
    if (out) out->append(at_, at_ + continuation + 1);
    at_ += continuation + 1;
    return true;
  }

  const char* at_;
  const char* end_;
  bool allStrings_ = false;
  List list_;
  std::string term_;
};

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
  auto list = DictionaryScanner(*bytes).read();
  if (!list) return notFound();
  if (log) log("found " + std::to_string(list->found) + " terms in Aqua Voice");
  return std::move(list->terms);
}

}  // namespace koravo::AquaVoiceImporter
