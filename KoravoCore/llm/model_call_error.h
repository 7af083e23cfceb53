// The one error of calls to a chat-completions service, and the error object such a service sends back
// with a failed request, from which the error is told.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

// The "error" object of a failed chat-completions request.
struct APIErrorBody {
  std::string message;
  std::optional<std::string> type;
  std::optional<std::string> code;
  std::optional<std::string> param;

  // None for anything that is not such an error body; never fails.
  static std::optional<APIErrorBody> parse(std::string_view bytes);
  // The present fields among message, type, code and param joined by single spaces, in lower case.
  std::string matchingText() const;

  friend bool operator==(const APIErrorBody&, const APIErrorBody&) = default;
};

class ModelCallError : public std::exception {
 public:
  enum class Code {
    server,  // carries the HTTP status
    timeout,  // carries the seconds waited
    noModel,
    invalidConfiguration,
    unauthorized,
    forbidden,
    insufficientCredit,
    rateLimited,
    modelNotFound,
    rejected,
    network,
    invalidResponse,
    truncated,
    refused,
  };

  // The client always waits this long for an answer.
  static constexpr int kTimeoutSeconds = 15;

  explicit ModelCallError(Code code, int number = 0);
  static ModelCallError server(int status) { return ModelCallError(Code::server, status); }
  static ModelCallError timeout(int seconds) { return ModelCallError(Code::timeout, seconds); }

  // The error an HTTP status outside 200...299 and its error body (if any) stand for.
  static ModelCallError from(int status, const std::optional<APIErrorBody>& body);

  Code code() const { return code_; }
  // The status of `server`, the seconds of `timeout`, else 0.
  int number() const { return number_; }
  // The user-facing text, in the language asked for.
  std::string description(DisplayLanguage language) const;
  std::string description() const { return description(currentDisplayLanguage()); }
  const char* what() const noexcept override { return text_.c_str(); }

  friend bool operator==(const ModelCallError& a, const ModelCallError& b) {
    return a.code_ == b.code_ && a.number_ == b.number_;
  }

 private:
  Code code_;
  int number_;
  std::string text_;  // the Japanese description
};

}  // namespace koravo
