// Readable English agent requests in test failure messages.
#pragma once

#include "KoravoCore/agent/english_agent_request.h"

#include <ostream>

namespace koravo {

// The kind is printed with the value, so index(0), the first item of a list, can't be mistaken for
// an item that bears the number 0.
inline std::ostream& operator<<(std::ostream& os, const AgentSelector& s) {
  switch (s.kind) {
    case AgentSelector::Kind::Index:
      return os << "index(" << s.value << ")";
    case AgentSelector::Kind::Number:
      return os << "number(" << s.value << ")";
    case AgentSelector::Kind::It:
      return os << "it";
  }
  // Reached only if the kind holds none of the listed values; nothing is printed then.
  return os;
}

// Must be declared before PrintTo. For an optional string, argument-dependent lookup searches only
// std, so the generic lambda below finds this overload only because it is already visible there.
template <typename T>
std::ostream& operator<<(std::ostream& os, const std::optional<T>& v) {
  if (!v) return os << "none";
  // The quotes tell an empty string, printed as '', from an absent one, printed as none.
  return os << "'" << *v << "'";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// request type. Instants appear as raw tick counts and flags as 0 or 1; of a calendar label only
// the number of its kind is shown.
inline void PrintTo(const EnglishAgentRequest& r, std::ostream* os) {
  using R = EnglishAgentRequest;
  // The alternative is chosen at compile time. The last branch takes whatever is not named above
  // and reads its message, so a new alternative without that member stops the build until it gets
  // a branch.
  std::visit(
      [os](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, R::OpenApp>) {
          *os << "openApp(" << v.query << ", " << v.browser << ")";
        } else if constexpr (std::is_same_v<T, R::ViewCalendar>) {
          *os << "viewCalendar(" << v.from.time_since_epoch().count() << ", " << v.to.time_since_epoch().count()
              << ", label " << static_cast<int>(v.label.kind) << ")";
        } else if constexpr (std::is_same_v<T, R::CreateEvent>) {
          *os << "createEvent(" << v.title << ", " << v.start.time_since_epoch().count() << ", "
              << v.end.time_since_epoch().count() << ", " << v.people.size() << " people, invite " << v.invite
              << ", " << v.calendar << ")";
        } else if constexpr (std::is_same_v<T, R::ReadMail>) {
          *os << "readMail(sender " << v.sender << ", account " << v.account << ", unread " << v.unread
              << ", topic " << v.topic << ")";
        } else if constexpr (std::is_same_v<T, R::ReplyMail>) {
          *os << "replyMail(source " << static_cast<int>(v.source.kind) << " " << v.source.selector << " '"
              << v.source.name << "', '" << v.instruction << "')";
        } else if constexpr (std::is_same_v<T, R::PullRequests>) {
          *os << "pullRequests(scope " << v.scope << ", mine " << v.mine << ", review " << v.review << ", all "
              << v.all << ")";
        } else if constexpr (std::is_same_v<T, R::Runs>) {
          *os << "runs(scope " << v.scope << ")";
        } else if constexpr (std::is_same_v<T, R::OpenShown>) {
          *os << "openShown(" << v.selector << ", " << v.browser << ")";
        } else if constexpr (std::is_same_v<T, R::MergePullRequest>) {
          *os << "mergePullRequest(" << v.selector << ", scope " << v.scope << ")";
        } else {
          *os << "unsupported(" << v.message << ")";
        }
      },
      r.value);
}

}  // namespace koravo
