/*
 * Reads a URI reference from left to right and writes its encoded form into one string as it goes.
 * Scheme, host and port are checked and then appended, a non-ASCII host after conversion; user
 * info, path, query and fragment go through encodeInto(). After each part, mark() notes its offset
 * and length and sets its presence bit, from which part() later cuts the component out again.
 * Since mark() measures up to the current end of text_, it has to run right after its part is
 * appended and before the next delimiter is.
 */
#include "KoravoCore/links/web_address.h"

#include "KoravoCore/text/utf8.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace koravo {
namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

enum class Escaping { userInfo, path, query };

// A ":" may stay raw in user info because parse() splits at the first one, so "u:p:q" reads back
// as password "p:q". The fragment is encoded with the query's rules. Brackets are in none of the
// sets: "a[1]" in a path becomes "a%5B1%5D".
bool allowedRaw(char c, Escaping part) {
  if (isUnreserved(c) || isSubDelim(c) || c == ':') return true;
  switch (part) {
    case Escaping::userInfo: return false;
    case Escaping::path: return c == '@' || c == '/';
    case Escaping::query: return c == '@' || c == '/' || c == '?';
  }
  return false;
}

// Characters a URI may not hold are percent-encoded byte by byte (UTF-8); a "%" that does not start a
// valid escape is itself encoded, so the result always reads back as the text that was typed.
void encodeInto(std::string& out, std::string_view raw, Escaping part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // Just the "%" of a valid escape is copied here; its two hex digits pass as unreserved
    // characters in the next two rounds. So "%2F" stays "%2F", while the lone "%" in "100%" gives
    // "100%25".
    if (c == '%' && i + 2 < raw.size() && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x80 && c != '%' && allowedRaw(c, part)) {
      out += c;
    } else {
      // Where char is signed, a byte from 0x80 up would be negative and index outside kHex, hence
      // the cast. "é" is the bytes C3 A9 and becomes "%C3%A9".
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
}

bool hasNonAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// White space and control characters end any attempt: a link address never contains them, and encoding
// them would hide what the user typed.
bool hasSpaceOrControl(std::string_view text) {
  // ASCII alone, as stored addresses are: its white space and control characters are the bytes up to
  // the space, and DEL.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7F'; })) return false;
  // Malformed UTF-8 gets the same answer as a control character, so parse() refuses it and
  // encodeInto() is not given broken sequences.
  if (!text::isValidUtf8(text)) return true;
  for (char32_t cp : text::toCodePoints(text)) {
    const auto c = static_cast<UChar32>(cp);
    if (u_isUWhiteSpace(c) || u_charType(c) == U_CONTROL_CHAR) return true;
  }
  return false;
}

std::optional<std::string> toAsciiHost(std::string_view host) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status),
      &uidna_close);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out(host.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t n = uidna_nameToASCII_UTF8(idna.get(), host.data(), static_cast<int32_t>(host.size()), out.data(),
                                           static_cast<int32_t>(out.size()), &info, &status);
  // ICU reports a failed call through status, but a name that breaks the IDNA rules through
  // info.errors, so both are tested. An output too long for the buffer also arrives here as a
  // failure status.
  if (U_FAILURE(status) || info.errors != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool validIpLiteral(std::string_view inner) {
  if (inner.empty()) return false;
  if (inner.front() == 'v' || inner.front() == 'V') {
    const auto dot = inner.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inner.size()) return false;
    for (std::size_t i = 1; i < dot; ++i) {
      if (!isHex(inner[i])) return false;
    }
    for (std::size_t i = dot + 1; i < inner.size(); ++i) {
      if (!isUnreserved(inner[i]) && !isSubDelim(inner[i]) && inner[i] != ':') return false;
    }
    return true;
  }
  bool colon = false;
  for (char c : inner) {
    if (c == ':') colon = true;
    else if (!isHex(c) && c != '.') return false;
  }
  return colon;
}

bool validAsciiRegName(std::string_view host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '%') {
      if (i + 2 >= host.size() || !isHex(host[i + 1]) || !isHex(host[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && !isSubDelim(c)) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> parseRegName(std::string_view host) {
  if (hasNonAscii(host)) {
    if (host.find('%') != std::string_view::npos) return std::nullopt;
    // The lenient conversion lets through (or maps to) characters a host may not hold, such as a
    // backslash or a space; its result must pass the same rules as a host typed in ASCII.
    auto ascii = toAsciiHost(host);
    // validAsciiRegName() accepts well-formed escapes, so a "%" that the conversion itself
    // produced, for instance from a full-width percent sign, needs its own test.
    if (!ascii || ascii->find('%') != std::string::npos || !validAsciiRegName(*ascii)) return std::nullopt;
    return ascii;
  }
  if (!validAsciiRegName(host)) return std::nullopt;
  return std::string(host);
}

}  // namespace

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
  if (hasSpaceOrControl(text)) return std::nullopt;

  WebAddress a;
  std::string& t = a.text_;
  t.reserve(text.size());
  std::string_view rest = text;

  // Scheme: a letter, then letters, digits, "+", "-", "." up to the first ":".
  if (!rest.empty() && isAlpha(rest.front())) {
    std::size_t i = 1;
    while (i < rest.size() && (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.')) ++i;
    // Nothing has been consumed yet if no ":" follows the run, so "foo/bar" falls through whole
    // and becomes a path without a scheme.
    if (i < rest.size() && rest[i] == ':') {
      t.append(rest.substr(0, i));
      a.mark(kScheme, 0);
      t += ':';
      rest.remove_prefix(i + 1);
    }
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    t += "//";

    // The last "@" ends the user info, and earlier ones are encoded: "a@b@host" gives user "a%40b"
    // and host "host".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const std::string_view info = authority.substr(0, at);
      const std::size_t colon = info.find(':');
      std::size_t begin = t.size();
      encodeInto(t, info.substr(0, colon), Escaping::userInfo);
      a.mark(kUser, begin);
      if (colon != std::string_view::npos) {
        t += ':';
        begin = t.size();
        encodeInto(t, info.substr(colon + 1), Escaping::userInfo);
        a.mark(kPassword, begin);
      }
      t += '@';
      authority.remove_prefix(at + 1);
    }

    std::string_view afterHost;
    const std::size_t hostBegin = t.size();
    if (authority.starts_with('[')) {
      const std::size_t close = authority.find(']');
      // With "[" at index 0, close is at least 1 and the length cannot wrap around; "[]" yields an
      // empty literal, which is refused.
      if (close == std::string_view::npos || !validIpLiteral(authority.substr(1, close - 1))) return std::nullopt;
      t.append(authority.substr(0, close + 1));
      afterHost = authority.substr(close + 1);
    } else {
      // Splitting at the first colon means an IPv6 address without brackets fails: "::1" leaves an
      // empty host and the port text ":1", which is not all digits.
      const std::size_t colon = authority.find(':');
      afterHost = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
      const auto host = parseRegName(authority.substr(0, colon));
      if (!host) return std::nullopt;
      t.append(*host);
    }
    a.mark(kHost, hostBegin);
    if (!afterHost.empty()) {
      if (afterHost.front() != ':') return std::nullopt;
      const std::string_view port = afterHost.substr(1);
      // The length limit also keeps std::stoi within int range, so it cannot throw. "65535" passes
      // and "65536" does not; leading zeros stay as typed, and "host:" gives a port that is
      // present but empty.
      if (port.size() > 5) return std::nullopt;
      for (char c : port) {
        if (!isDigit(c)) return std::nullopt;
      }
      if (!port.empty() && std::stoi(std::string(port)) > 65535) return std::nullopt;
      t += ':';
      const std::size_t begin = t.size();
      t.append(port);
      a.mark(kPort, begin);
    }
  }

  // The fragment is cut off before the query is looked for, because a "?" after "#" belongs to the
  // fragment: "a#b?c" has fragment "b?c" and no query.
  const std::size_t hash = rest.find('#');
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view{} : rest.substr(hash + 1);
  rest = rest.substr(0, hash);
  const std::size_t question = rest.find('?');
  const std::string_view query = question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
  rest = rest.substr(0, question);

  std::size_t begin = t.size();
  encodeInto(t, rest, Escaping::path);
  a.mark(kPath, begin);
  if (question != std::string_view::npos) {
    t += '?';
    begin = t.size();
    encodeInto(t, query, Escaping::query);
    a.mark(kQuery, begin);
  }
  if (hash != std::string_view::npos) {
    t += '#';
    begin = t.size();
    encodeInto(t, fragment, Escaping::query);
    a.mark(kFragment, begin);
  }
  // Where the parts stand is kept in 32 bits.
  if (t.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return a;
}

// The casts can truncate while parse() is still running on a huge text; its final size test
// discards such an address before anyone can read the spans.
void WebAddress::mark(Part which, std::size_t begin) {
  spans_[which] = Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(text_.size() - begin)};
  // The eight parts use up all eight bits of present_, so a further part would need a wider type.
  present_ = static_cast<std::uint8_t>(present_ | (1u << which));
}

std::optional<std::string> WebAddress::part(Part which) const {
  if ((present_ & (1u << which)) == 0) return std::nullopt;
  return text_.substr(spans_[which].begin, spans_[which].size);
}

}  // namespace koravo
