#include "app/shell/keychain_error.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "platform/ports/keychain_port.h"

namespace koravo {
namespace {

// Each failure a user meets says what happened and what to do; a status number alone says neither.
std::string describe(std::int32_t status) {
  switch (status) {
    case keychain_status::kNotAvailable:
      return localized("キーリングのサービス（Secret Service）が動いていないため、保存できませんでした。Debianではgnome-keyringパッケージが提供します。");
    case keychain_status::kUserCanceled:
      return localized("キーリングの確認画面が閉じられたため、キーは保存されていません。もう一度保存して、開いた画面でキーリングのパスワードを入れてください。");
    case keychain_status::kAuthFailed:
      return localized("キーリングがロックされたままのため、キーは保存されていません。もう一度保存して、キーリングのパスワードを入れてロックを解除してください。");
    default:
      // Nothing a user can tell from outside: the status stays for a report, with what is worth trying.
      return ReasonLocalizer::fill(
          localized("キーリングに保存できませんでした（%lld）。もう一度保存してください。続くときは、ログインし直してから保存してください。"),
          {std::to_string(status)});
  }
}

}  // namespace

std::string keychainStatusWords(std::int32_t status) {
  switch (status) {
    case keychain_status::kNotAvailable: return "キーリングのサービス（Secret Service）が動いていない";
    case keychain_status::kAuthFailed: return "キーリングがロックされたまま";
    case keychain_status::kUserCanceled: return "キーリングの確認画面が閉じられた";
    case keychain_status::kDeleteRefused: return "キーリングが削除を断った";
    case keychain_status::kUnimplemented: return "キーリングがこの操作に対応していない";
    case keychain_status::kInternal: return "キーリングの内部エラー";
    default: return "キーリングの思わぬ答え";
  }
}

KeychainError::KeychainError(std::int32_t status) : std::runtime_error(describe(status)), status_(status) {}

std::string KeychainError::description() const { return describe(status_); }

}  // namespace koravo
