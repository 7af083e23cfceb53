// One history entry as a row of the history window's list shows it: time, application and kind, the text,
// the labelled texts that explain it, and buttons to re-transcribe, play, copy and delete. A row is a value
// the list's delegate lays out and paints; it holds no widget, so a full history costs no widget per entry.
// The row knows nothing of the store, the player or the recognizer: the window hands it its state.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QColor>
#include <QFont>
#include <QRect>

#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/support/clock.h"
#include "KoravoCore/icons/icon.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QPainter;
class QWidget;

namespace koravo {

class HistoryRow {
 public:
  static constexpr Duration kCopiedFor = std::chrono::milliseconds(1200);

  enum class Button { retranscribe, play, copy, remove };

  // What the window knows of the row now.
  struct State {
    bool isPlaying = false;
    bool canRetranscribe = true;
    std::optional<std::string> audioUnavailable;
    bool hovering = false;
    bool copied = false;
  };
  struct Detail {
    std::string label;
    std::string value;
    friend bool operator==(const Detail&, const Detail&) = default;
  };
  // One icon button as it is drawn: its title is its tooltip and its accessibility label, except the
  // re-transcribe button's tooltip, which says why it is off.
  struct ButtonFace {
    Button button;
    Icon icon;
    std::string accessibleName;
    std::string toolTip;
    bool enabled;
  };
  // What the context menu's commands do.
  struct Actions {
    std::function<void()> onRetranscribe;
    std::function<void()> onDelete;
    std::function<void()> onCopy;
  };

  // The fonts and colours of the list the row is drawn in.
  struct Style {
    static Style of(const QWidget& list);
    QFont body, caption, time, callout, stage, title;
    QColor primary, secondary, tertiary, quaternary, link, section;
  };
  // Where each part lies in a row of a given width, in the row's own coordinates.
  struct Geometry {
    int height = 0;
    QRect section;  // the inset list's rounded fill behind the row
    QRect time, app, badge, text, stage, link;
    std::vector<QRect> details;
    std::vector<std::pair<Button, QRect>> buttons;
    // Where the row's texts are drawn, all together.
    QRect texts() const;
  };

  // `timeText`: the entry's time as the window's calendar writes it.
  HistoryRow(HistoryEntry entry, std::string timeText);
  HistoryRow(HistoryEntry entry, std::string timeText, State state);

  const HistoryEntry& entry() const { return entry_; }
  const std::string& timeText() const { return timeText_; }
  const State& state() const { return state_; }
  bool isPlaying() const { return state_.isPlaying; }
  bool hovering() const { return state_.hovering; }
  bool copied() const { return state_.copied; }

  // The short kind label, in the display language; none for a dictation without a note.
  static std::optional<std::string> badge(const HistoryEntry& entry);
  static std::vector<Detail> details(const HistoryEntry& entry);
  // What the copy button copies: the text, else the heard words.
  static const std::string& copySource(const HistoryEntry& entry);
  // Puts the text on the clipboard in place of what it held.
  static void putOnClipboard(const std::string& text);

  std::optional<std::string> badge() const { return badge(entry_); }
  std::vector<Detail> details() const { return details(entry_); }
  // The failure line's stage text, for a failed entry with an original.
  std::optional<std::string> failureStage() const;
  // The shown buttons, left to right; play only with saved audio.
  std::vector<ButtonFace> buttons() const;
  std::optional<ButtonFace> button(Button button) const;
  double buttonOpacity() const;

  // The context menu as it opens now (the caller owns it).
  QMenu* makeContextMenu(const Actions& actions, QWidget* parent) const;

  static Geometry layout(const HistoryEntry& entry, const std::string& timeText, const Style& style, int width);
  Geometry layout(const Style& style, int width) const { return layout(entry_, timeText_, style, width); }
  // Draws the row into `rect`; `first` and `last`: the row opens or closes its day's section;
  // `textsAbove`: selectable labels show the text and the details over the row.
  void paint(QPainter& painter, const QRect& rect, const Style& style, bool first, bool last, bool textsAbove) const;

 private:
  bool retranscribeDisabled() const;

  HistoryEntry entry_;
  std::string timeText_;
  State state_;
};

}  // namespace koravo
