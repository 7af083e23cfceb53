/*
 * Maps the error word of a failed helper run to a Failure, maps a Failure to localized text, and
 * decodes the account list from JSON. The run's ending is judged before its error text, because an
 * interrupted creation may already have taken effect. Unrecognized error text falls back to
 * readFailed, and an account list of the wrong shape gives none.
 */
#include "KoravoCore/agent/connector_meeting_helper.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/utf8.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace koravo::MeetingHelper {

std::string description(Failure failure) {
  switch (failure) {
    case Failure::accountNotFound: return localized("指定したGoogleアカウントが見つかりません");
    case Failure::authentication: return localized("Google連携の認証が無効です。このアカウントを再認証してください");
    case Failure::accessDenied:
      return localized("Google連携のアクセス権限が不足しています。このアカウントの権限を確認してください");
    case Failure::permission:
      return localized("このアカウントにはMeet発行の認可がありません。Google連携でMeetの権限を追加してください");
    case Failure::notSupported: return localized("このカレンダーではMeetを作成できません");
    case Failure::outcomeUnknown: return localized("作成結果を確認できません。重複を避けるため再発行していません");
    case Failure::readFailed: return localized("Googleから会議情報を取得できませんでした");
    case Failure::limit:
      return localized("予定が多すぎるため検索を完了できませんでした。アカウントを指定してください");
    case Failure::connector: return localized("Googleの会議連携を利用できません");
  }
  // Reached only by a value outside the enumeration. Having no default case lets compilers warn
  // when a new failure has no text.
  return {};
}

bool isCreatingSubcommand(std::string_view subcommand) {
  return subcommand == "create-space" || subcommand == "create-event";
}

// A signal during any other subcommand does not decide the result; the error text is still
// examined.
Failure failureForUnsuccessfulRun(std::string_view firstArgument, bool endedBySignal, std::string_view standardError) {
  // Never retried: reporting a failure for a creation that happened would invite a duplicate.
  if (endedBySignal && isCreatingSubcommand(firstArgument)) return Failure::outcomeUnknown;
  if (!text::isValidUtf8(standardError)) return Failure::readFailed;
  static const std::pair<std::string_view, Failure> words[] = {
      {"ACCOUNT_NOT_FOUND", Failure::accountNotFound},
      {"AUTH_REQUIRED", Failure::authentication},
      {"ACCESS_DENIED", Failure::accessDenied},
      {"MEET_PERMISSION_REQUIRED", Failure::permission},
      {"MEET_NOT_ALLOWED", Failure::notSupported},
      {"OUTCOME_UNKNOWN", Failure::outcomeUnknown},
      {"EVENT_LIMIT", Failure::limit},
  };
  // After trimming, the whole text must equal a word: "EVENT_LIMIT" gives limit, but "error:
  // EVENT_LIMIT" ends as readFailed.
  const std::string word = text::trimmed(standardError);
  for (const auto& [w, failure] : words) {
    if (word == w) return failure;
  }
  return Failure::readFailed;
}

std::optional<std::vector<Account>> decodeAccounts(std::string_view output) {
  const auto json = nlohmann::json::parse(output, nullptr, false);
  // An empty array is valid and gives an empty list, which callers can tell from none.
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<Account> accounts;
  for (const auto& item : json) {
    if (!item.is_object()) return std::nullopt;
    // The pointer refers into the parsed document and is null for a missing key.
    const auto field = [&item](const char* key) -> const nlohmann::json* {
      const auto it = item.find(key);
      return it == item.end() ? nullptr : &*it;
    };
    const auto* id = field("id");
    const auto* label = field("label");
    const auto* email = field("email");
    const auto* authorized = field("authorized");
    // The null tests stand before the type tests that dereference the pointers. One bad entry
    // rejects the whole list, so a partial list is not returned.
    if (!id || !label || !email || !authorized || !id->is_string() || !label->is_string() ||
        !email->is_string() || !authorized->is_boolean()) {
      return std::nullopt;
    }
    accounts.push_back({id->get<std::string>(), label->get<std::string>(), email->get<std::string>(),
                        authorized->get<bool>()});
  }
  return accounts;
}

}  // namespace koravo::MeetingHelper
