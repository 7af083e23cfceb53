// The protocol of the outside meeting helper: its error words, the failures they stand for, and the
// account list it prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::MeetingHelper {

enum class Failure {
  accountNotFound,
  authentication,
  accessDenied,
  permission,
  notSupported,
  outcomeUnknown,
  readFailed,
  limit,
  connector,
};

// The user-facing text, in the language of this run.
std::string description(Failure failure);

// Subcommands that create something: a run of theirs ended by a signal may have created it already.
bool isCreatingSubcommand(std::string_view subcommand);

// What a run that did not exit with status 0 means. `endedBySignal` includes our own termination at
// the time-out; `firstArgument` is the subcommand.
Failure failureForUnsuccessfulRun(std::string_view firstArgument, bool endedBySignal, std::string_view standardError);

struct Account {
  std::string id;
  std::string label;
  std::string email;
  bool authorized = false;
  bool operator==(const Account&) const = default;
};

// The output of "accounts": a JSON array of objects with the keys "id", "label", "email" (texts) and
// "authorized" (a Bool), all required (other keys are ignored); anything else is none.
std::optional<std::vector<Account>> decodeAccounts(std::string_view output);

}  // namespace koravo::MeetingHelper
