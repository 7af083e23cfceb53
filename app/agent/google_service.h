// The Google accounts the meeting work addresses and the command-line tool it relies on; the tool is
// installed by the user and not part of the application.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class GoogleService {
 public:
  enum class Account { business, keltrap, morvane, personal };
  static constexpr Account kAllAccounts[] = {Account::business, Account::keltrap, Account::morvane,
                                             Account::personal};

  static std::string_view rawValue(Account account);
  static std::optional<Account> accountFromRawValue(std::string_view raw);

  // ~/.local/bin/pelloq; the connectors form lists meeting accounts only when it is executable.
  static std::filesystem::path helperToolPath(const std::filesystem::path& home);

  // The sub-calendar used for each account.
  std::map<Account, std::string> subCalendars;
};

}  // namespace koravo
