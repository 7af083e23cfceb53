/*
 * Works out from the stored settings where a chat request goes and whether it can be sent; nothing
 * is cached, so a changed field takes effect on the next call. For a custom server the typed
 * address runs through normalizedBaseURL(), then baseURL(), then chatCompletionsURL(), and a
 * rejection at the first step travels as nullopt up to isUsable() and canCall(). parseURL() merely
 * supplies scheme and host for the decision: the address handed on is the trimmed text itself, not
 * one rebuilt from parts.
 */
#include "KoravoCore/llm/api_configuration.h"

#include "KoravoCore/text/utf8.h"

#include <cctype>

namespace koravo {
namespace {

constexpr std::string_view kChatCompletionsSuffix = "/chat/completions";

struct ParsedURL {
  std::string scheme;
  std::string host;  // IPv6 literals without their brackets
};

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Only the characters a URL may hold (RFC 3986), with well-formed percent escapes.
bool hasOnlyURLCharacters(std::string_view text) {
  static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // std::isalnum depends on the locale and may accept bytes from 0x80 up; the second test keeps
    // those out.
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) continue;
    if (kAllowed.find(c) != std::string_view::npos) continue;
    if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

std::optional<ParsedURL> parseURL(std::string_view text) {
  if (!hasOnlyURLCharacters(text)) return std::nullopt;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  ParsedURL url{std::string(scheme), {}};
  auto rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return url;  // no authority, so no host
  rest.remove_prefix(2);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  std::string_view afterHost;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    for (char c : host) {
      if (!isHex(c) && c != ':' && c != '.') return std::nullopt;
    }
    afterHost = authority.substr(close + 1);
  } else {
    const auto portColon = authority.find(':');
    host = authority.substr(0, portColon);
    afterHost = portColon == std::string_view::npos ? std::string_view() : authority.substr(portColon);
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }
  if (!afterHost.empty()) {
    if (afterHost.front() != ':') return std::nullopt;
    for (char c : afterHost.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
  }
  url.host = std::string(host);
  return url;
}

std::string lowercased(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void dropTrailingSlashes(std::string& text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
}

}  // namespace

std::string APIConfiguration::resolvedModel() const {
  auto trimmed = text::trimmed(model);
  return trimmed.empty() ? defaultModel(provider) : trimmed;
}

std::optional<std::string> APIConfiguration::normalizedBaseURL(std::string_view typed) {
  std::string text = text::trimmed(typed);
  dropTrailingSlashes(text);
  if (text.size() >= kChatCompletionsSuffix.size() &&
      std::string_view(text).substr(text.size() - kChatCompletionsSuffix.size()) == kChatCompletionsSuffix) {
    text.resize(text.size() - kChatCompletionsSuffix.size());
  }
  dropTrailingSlashes(text);
  if (text.empty()) return std::nullopt;
  const auto url = parseURL(text);
  if (!url || url->host.empty()) return std::nullopt;
  // Scheme and host are lowercased for the comparisons alone; the returned text keeps its typed
  // case.
  const auto scheme = lowercased(url->scheme);
  if (scheme == "https") return text;
  if (scheme == "http") {
    const auto host = lowercased(url->host);
    if (host == "localhost" || host == "127.0.0.1" || host == "::1") return text;
  }
  return std::nullopt;
}

std::optional<std::string> APIConfiguration::baseURL() const {
  if (provider == APIProvider::custom) return normalizedBaseURL(customBaseURL);
  // The qualifier is needed because the member baseURL() hides the free function of the same name.
  return koravo::baseURL(provider);
}

std::optional<std::string> APIConfiguration::chatCompletionsURL() const {
  auto base = baseURL();
  if (!base) return std::nullopt;
  const auto split = base->find_first_of("?#");
  std::string path = base->substr(0, split);
  const std::string tail = split == std::string::npos ? std::string() : base->substr(split);
  if (path.empty() || path.back() != '/') path += '/';
  return path + "chat/completions" + tail;
}

// The model test matters for a custom server, whose default model is empty: a blank model field
// there makes the configuration unusable.
bool APIConfiguration::isUsable() const { return chatCompletionsURL().has_value() && !resolvedModel().empty(); }

bool APIConfiguration::canCall(bool hasKey) const {
  return isUsable() && (hasKey || provider == APIProvider::custom);
}

std::string APIConfiguration::destinationName(DisplayLanguage language) const {
  if (provider != APIProvider::custom) return displayName(provider, language);
  if (auto base = baseURL()) {
    // The base address has already passed parseURL() with a host, so the localized name below is
    // used when the typed address was rejected. The host comes without port, user info or
    // brackets.
    if (auto url = parseURL(*base)) return url->host;
  }
  return localized("カスタムのサーバー", language);
}

}  // namespace koravo
