// The user's own-API choice as the settings hold it (provider, model as typed, custom base address),
// and the pure rules that tell whether and where it can be called.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/llm/api_provider.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

struct APIConfiguration {
  APIProvider provider = APIProvider::openAI;
  std::string model;          // as the user entered it
  std::string customBaseURL;  // as entered; used only for the custom provider

  // The model trimmed; when that is empty, the provider's default model ("" for a custom server).
  std::string resolvedModel() const;
  // The provider's published address, or for a custom server the normalized base address.
  std::optional<std::string> baseURL() const;
  // A typed base address without surrounding blanks, trailing "/" or "/chat/completions"; none unless
  // it is https, or http to this machine (localhost, 127.0.0.1, ::1), with a host.
  static std::optional<std::string> normalizedBaseURL(std::string_view typed);
  // baseURL() with the path component "chat/completions" appended.
  std::optional<std::string> chatCompletionsURL() const;
  // A chat-completions address and a model exist.
  bool isUsable() const;
  // Usable, and a key is stored or the provider is custom (a custom server may need no key).
  bool canCall(bool hasKey) const;
  // "OpenAI", "OpenRouter", or the custom server's host, or the localized "カスタムのサーバー".
  std::string destinationName(DisplayLanguage language) const;

  friend bool operator==(const APIConfiguration&, const APIConfiguration&) = default;
};

}  // namespace koravo
