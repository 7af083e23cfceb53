/*
 * Turns a failed API request into one ModelCallError and its user-facing text. APIErrorBody::parse
 * reads the reply bytes into an error body, and ModelCallError::from flattens that body into
 * lower-case text and weighs it together with the HTTP status to pick a code. description then
 * maps the code to a localized sentence. The constructor renders the Japanese sentence at once, so
 * what() only hands out a pointer to stored text.
 */
#include "KoravoCore/llm/model_call_error.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/llm/model_routing.h"
#include "KoravoCore/text/ascii_case.h"

#include <cmath>
#include <cstdint>

namespace koravo {
namespace {

// A member of another JSON type counts as absent, so a numeric "code" yields none here and parse
// has to look at it again.
std::optional<std::string> stringMember(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object.member(key);
  if (!value || !value->stringValue()) return std::nullopt;
  return *value->stringValue();
}

// A numeric code as the decimal text of its integer part; none outside the 64-bit range.
std::optional<std::string> integerText(double number) {
  const double whole = std::trunc(number);
  // The upper bound is exclusive because 2^63 is one past the largest int64 and casting it would
  // be undefined, while -2^63 still fits. NaN and infinities stop at isfinite. 429.9 passes and
  // becomes "429".
  if (!std::isfinite(whole) || whole < -9.223372036854775808e18 || whole >= 9.223372036854775808e18) {
    return std::nullopt;
  }
  return std::to_string(static_cast<std::int64_t>(whole));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::optional<APIErrorBody> APIErrorBody::parse(std::string_view bytes) {
  const auto json = JSONValue::fromJSONData(bytes);
  if (!json) return std::nullopt;
  const JSONValue* error = json->member("error");
  if (!error) {
    // Without an "error" member, a top-level text is still accepted: {"message": "x"} gives a body
    // holding only that message.
    if (auto message = stringMember(*json, "message")) return APIErrorBody{std::move(*message), {}, {}, {}};
    return std::nullopt;
  }
  if (const auto* message = error->stringValue()) return APIErrorBody{*message, {}, {}, {}};
  if (!error->objectValue()) return std::nullopt;
  auto message = stringMember(*error, "message");
  // An error object without a text message is dropped whole, even if it has a type or code; from
  // then judges by the status alone.
  if (!message) return std::nullopt;
  APIErrorBody body{std::move(*message), stringMember(*error, "type"), stringMember(*error, "code"),
                    stringMember(*error, "param")};
  // Some bodies carry the code as a number: 1301 is stored as "1301", so matchingText can include
  // it.
  if (!body.code) {
    if (const JSONValue* code = error->member("code"); code && code->numberValue()) {
      body.code = integerText(*code->numberValue());
    }
  }
  return body;
}

std::string APIErrorBody::matchingText() const {
  std::string text = message;
  for (const auto* field : {&type, &code, &param}) {
    if (*field) text += " " + **field;
  }
  return text::asciiLowercased(text);
}

// A number given with any other code is dropped, so it cannot make two otherwise equal errors
// differ. text_ must be initialized last, since description reads code_ and number_.
ModelCallError::ModelCallError(Code code, int number)
    : code_(code), number_(code == Code::server || code == Code::timeout ? number : 0),
      text_(description(DisplayLanguage::Japanese)) {}

ModelCallError ModelCallError::from(int status, const std::optional<APIErrorBody>& body) {
  const std::string text = body ? body->matchingText() : std::string();
  const bool quota = contains(text, "insufficient_quota") || contains(text, "billing");
  switch (status) {
    case 401: return ModelCallError(Code::unauthorized);
    case 402: return ModelCallError(Code::insufficientCredit);
    case 403: return ModelCallError(Code::forbidden);
    case 404: return ModelCallError(Code::modelNotFound);
    case 429:
      // A 429 covers both an empty account and too many calls; only the body tells them apart.
      // "insufficient_quota" in the code field gives insufficientCredit, and a missing body gives
      // rateLimited.
      if (quota || contains(text, "credit")) return ModelCallError(Code::insufficientCredit);
      return ModelCallError(Code::rateLimited);
    default: break;
  }
  if (status >= 500 && status <= 599) return server(status);
  // A 400 needs "model" plus one of the phrases, as in "The model x does not exist". The words may
  // come from different fields, since the text is joined.
  if (status == 400 && contains(text, "model") &&
      (contains(text, "not found") || contains(text, "does not exist") || contains(text, "invalid model"))) {
    return ModelCallError(Code::modelNotFound);
  }
  return ModelCallError(Code::rejected);
}

std::string ModelCallError::description(DisplayLanguage language) const {
  switch (code_) {
    case Code::server:
      return ReasonLocalizer::fill(localized("API 側でエラーが起きています（%lld）", language), {std::to_string(number_)});
    case Code::timeout:
      return ReasonLocalizer::fill(localized("API の返事が %lld 秒以内に来ませんでした", language), {std::to_string(number_)});
    case Code::noModel: return ModelRouting::unavailableMessage(language);
    case Code::invalidConfiguration: return localized("API の URL かモデル名を確かめてください", language);
    case Code::unauthorized: return localized("API キーが正しくありません", language);
    case Code::forbidden: return localized("このキーでは使えません（権限を確かめてください）", language);
    case Code::insufficientCredit: return localized("API の残高か利用枠が足りません", language);
    case Code::rateLimited: return localized("API の呼び出しが多すぎます。少し待ってください", language);
    case Code::modelNotFound: return localized("モデル名が見つかりません", language);
    case Code::rejected: return localized("API が要求を受け付けませんでした", language);
    case Code::network: return localized("ネットワークにつながりません", language);
    case Code::invalidResponse: return localized("API の返事を読めませんでした", language);
    case Code::truncated: return localized("API の返事が途中で切れました", language);
    case Code::refused: return localized("API が答えませんでした", language);
  }
  return {};
}

}  // namespace koravo
