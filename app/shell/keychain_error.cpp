#include "app/shell/keychain_error.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"

namespace koravo {
namespace {

std::string describe(std::int32_t status) {
  return ReasonLocalizer::fill(localized("キーリングに保存できませんでした（%lld）"), {std::to_string(status)});
}

}  // namespace

KeychainError::KeychainError(std::int32_t status) : std::runtime_error(describe(status)), status_(status) {}

std::string KeychainError::description() const { return describe(status_); }

}  // namespace koravo
