// One history entry in the history window's list: time, application and kind, the text, the labelled
// texts that explain it, and buttons to re-transcribe, play, copy and delete. The row knows nothing of
// the store, the player or the recognizer: the window hands it its flags and actions.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QWidget>

#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/support/clock.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QToolButton;

namespace koravo {

class HistoryRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr Duration kCopiedFor = std::chrono::milliseconds(1200);

  struct Actions {
    std::function<void()> onPlay;
    std::function<void()> onRetranscribe;
    std::function<void()> onDelete;
    // Opens the settings window on its edit-mode tab.
    std::function<void()> openEditSettings;
  };
  struct Detail {
    std::string label;
    std::string value;
    friend bool operator==(const Detail&, const Detail&) = default;
  };

  // `timeText`: the entry's time as the window's calendar writes it.
  HistoryRow(HistoryEntry entry, std::string timeText, Scheduler& scheduler, Actions actions, QWidget* parent = nullptr);

  void setState(bool isPlaying, bool canRetranscribe, std::optional<std::string> audioUnavailable);

  const HistoryEntry& entry() const { return entry_; }
  bool isPlaying() const { return isPlaying_; }
  bool hovering() const { return hovering_; }
  bool copied() const { return copied_; }

  // The short kind label, in the display language; none for a dictation without a note.
  static std::optional<std::string> badge(const HistoryEntry& entry);
  static std::vector<Detail> details(const HistoryEntry& entry);
  // What the copy button copies: the text, else the heard words.
  static const std::string& copySource(const HistoryEntry& entry);

  // Puts the copy source on the clipboard and shows the copied mark for 1.2 seconds.
  void copyText();
  // The context menu as it opens now (the caller owns it).
  QMenu* makeContextMenu();

  QToolButton* retranscribeButton() const { return retranscribe_; }
  QToolButton* playButton() const { return play_; }
  QToolButton* copyButton() const { return copy_; }
  QToolButton* deleteButton() const { return delete_; }
  double buttonOpacity() const;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void refreshButtons();
  bool retranscribeDisabled() const;

  HistoryEntry entry_;
  Scheduler& scheduler_;
  Actions actions_;
  bool isPlaying_ = false;
  bool canRetranscribe_ = true;
  std::optional<std::string> audioUnavailable_;
  bool hovering_ = false;
  bool copied_ = false;

  QToolButton* retranscribe_ = nullptr;
  QToolButton* play_ = nullptr;
  QToolButton* copy_ = nullptr;
  QToolButton* delete_ = nullptr;
  QGraphicsOpacityEffect* buttonsOpacity_ = nullptr;
};

}  // namespace koravo
