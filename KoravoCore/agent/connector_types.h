// The kinds of outside services the agent is linked to, and the small values it exchanges with them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace koravo {

// In the order the settings offer them.
enum class ConnectorKind { people, messaging, calendar, mail, code, links };

inline constexpr ConnectorKind kAllConnectorKinds[] = {ConnectorKind::people, ConnectorKind::messaging,
                                                       ConnectorKind::calendar, ConnectorKind::mail,
                                                       ConnectorKind::code,     ConnectorKind::links};

std::string_view connectorKindRawValue(ConnectorKind kind);
// Exact comparison: "Links" is no kind.
std::optional<ConnectorKind> connectorKindFromRawValue(std::string_view raw);
// The row title in the language of this run.
std::string connectorKindTitle(ConnectorKind kind);
// The defaults key that holds the chosen connector's id, or "off".
std::string connectorChoiceKey(ConnectorKind kind);
inline constexpr std::string_view kConnectorOff = "off";

struct ConnectorOption {
  std::string id;
  std::string title;
  bool isAvailable = false;
  bool operator==(const ConnectorOption&) const = default;
};

// The index of the chosen connector among `options`: none when the kind is switched off; the stored id's
// connector; else the first available one; else 0 (also for an empty list, so check it before use).
std::optional<std::size_t> selectedConnectorIndex(std::span<const ConnectorOption> options,
                                                  const std::optional<std::string>& stored);

struct CalendarRef {
  std::string id;
  std::string label;
  bool isDefault = false;
  bool operator==(const CalendarRef&) const = default;
};

struct EventRef {
  std::string id;
  CalendarRef calendar;
  bool operator==(const EventRef&) const = default;
};

struct MailAccount {
  std::string id;
  std::string label;
  bool isDefault = false;
  // The browser profile this account's web mail opens in.
  std::optional<std::string> browserProfileHint;
  bool operator==(const MailAccount&) const = default;
};

struct Conversation {
  std::string id;
  std::string name;
  bool isGroup = false;
  std::optional<std::int64_t> memberCount;
  bool operator==(const Conversation&) const = default;
};

// The defaults key holding the Chrome profile in which a meeting account's meetings open.
std::string meetingBrowserProfileKey(std::string_view accountID);

}  // namespace koravo
