// The marks of code-hosting results on the agent card: the continuous-integration mark of a pull
// request, the pull request's state icon and label, a run's status icon, and the shared text formats
// (repository and number, change counts, relative time).
#pragma once

#include "KoravoCore/agent/japanese_date.h"
#include "KoravoCore/icons/icon.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class LucideIcon;

struct IconMark {
  Icon icon;
  QColor colour;
  bool operator==(const IconMark&) const = default;
};

// "passed", "failed" and "running" (exactly); none for any other word.
std::optional<IconMark> checksMark(const std::optional<std::string>& state);
// The state icon of a pull request and its colour (primary only when "open").
IconMark pullRequestMark(std::string_view state);
// "マージ済み", "閉じた", "下書き", else "オープン", localized.
QString pullRequestStateLabel(std::string_view state);
IconMark runMark(std::string_view state);
// The failure accent only for exactly "failure".
QColor runLabelColour(std::string_view state);

QString repositoryLine(const std::string& repo, std::int64_t number);
QString changeCounts(std::int64_t additions, std::int64_t deletions);
// Empty without a date.
QString relativeTime(const std::optional<AgentInstant>& date, AgentInstant now);

// Draws the checks mark at size 12, or nothing (and takes no room) for other states.
class ChecksMark : public QWidget {
  Q_OBJECT
 public:
  explicit ChecksMark(const std::optional<std::string>& state, QWidget* parent = nullptr);
  // Absent when nothing is drawn.
  LucideIcon* iconView() const { return icon_; }

 private:
  LucideIcon* icon_ = nullptr;
};

}  // namespace koravo
