/*
 * Maps the Google accounts to their text names and back, and builds the path of the user's
 * command-line tool.
 */
#include "app/agent/google_service.h"

namespace koravo {

std::string_view GoogleService::rawValue(Account account) {
  switch (account) {
    case Account::business: return "business";
    case Account::keltrap: return "keltrap";
    case Account::morvane: return "morvane";
    case Account::personal: return "personal";
  }
  return "business";
}

std::optional<GoogleService::Account> GoogleService::accountFromRawValue(std::string_view raw) {
  // Searching through rawValue() keeps both directions in step. The match is exact, so
  // \"Business\" gives none, and an account must be in kAllAccounts to be found.
  for (Account account : kAllAccounts) {
    if (rawValue(account) == raw) return account;
  }
  return std::nullopt;
}

std::filesystem::path GoogleService::helperToolPath(const std::filesystem::path& home) {
  return home / ".local" / "bin" / "pelloq";
}

}  // namespace koravo
