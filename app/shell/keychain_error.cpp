#include "app/shell/keychain_error.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "platform/ports/keychain_port.h"

namespace koravo {
namespace {

std::string describe(std::int32_t status) {
  // A status number would not tell a user of a bare window-manager session that a whole service is missing,
  // nor what to install.
  if (status == keychain_status::kNotAvailable) {
    return localized("キーリングのサービス（Secret Service）が動いていないため、保存できませんでした。Debianではgnome-keyringパッケージが提供します。");
  }
  return ReasonLocalizer::fill(localized("キーリングに保存できませんでした（%lld）"), {std::to_string(status)});
}

}  // namespace

KeychainError::KeychainError(std::int32_t status) : std::runtime_error(describe(status)), status_(status) {}

std::string KeychainError::description() const { return describe(status_); }

}  // namespace koravo
