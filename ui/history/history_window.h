// The history window ("履歴"): the dictation history grouped by day, newest first, with a search field,
// one row per entry, clear-all with a confirmation, playback and the re-transcription sheet. It owns the
// window's player and re-transcription controller and follows the shared store and recognizer access.
// The list is an item view over the day sections: a change of the store inserts, removes or repaints the
// rows it touched, and no row is a widget of its own.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "KoravoCore/history/history_day_sections.h"
#include "KoravoCore/speech/speech_provider.h"
#include "app/history/history_retranscription.h"
#include "ui/history/history_row.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QStackedWidget;
class QToolButton;

namespace koravo {

class HistoryPlayer;
class HistoryListModel;
class HistoryRetranscriptionSheet;
class HistoryRowDelegate;
class SharedHistoryStore;
class SpeechRecognitionAccess;

class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    SharedHistoryStore& store;
    SpeechRecognitionAccess& access;
    HistoryRetranscription::Services retranscription;
    // The settings' recognition language and recognizer, read when a sheet opens.
    std::function<std::string()> localeIdentifier;
    std::function<SpeechProvider()> speechProvider;
    std::function<void()> openEditSettings;
    // The ICU locale of day titles and times, and the time zone (empty: the machine's).
    std::string calendarLocale;
    std::string timeZone;
  };

  explicit HistoryWindow(Services services, QWidget* parent = nullptr);
  ~HistoryWindow() override;

  // The ICU locale that matches the display language.
  static std::string displayCalendarLocale();

  // The history as the list groups it now: the store's entries matching the query, by day.
  std::vector<HistoryDaySection> daySections() const;
  const std::string& query() const { return query_; }
  void setQuery(const std::string& query);

  HistoryPlayer& player() { return *player_; }
  HistoryRetranscription& retranscription() { return *retranscription_; }
  HistoryRetranscriptionSheet* sheet() const;
  const std::optional<HistoryEntry>& selectedEntry() const { return selectedEntry_; }

  // What the window shows now.
  enum class Content { empty, noResults, list };
  Content content() const;
  // Every entry row of the list, in list order, with the window's state of it now, and the section
  // titles shown above them.
  std::vector<HistoryRow> rows() const;
  QStringList sectionTitles() const;
  QListView* list() const { return list_; }
  const HistoryListModel& model() const { return *model_; }
  // The entry's row scrolled into view: where its parts lie in the list's viewport.
  std::optional<HistoryRow::Geometry> rowGeometry(const Uuid& id);

  QLineEdit* searchField() const { return search_; }
  QToolButton* clearAllButton() const { return clearAll_; }
  QLabel* emptyTitle() const { return emptyTitle_; }
  QLabel* emptyDescription() const { return emptyDescription_; }
  QLabel* noResultsTitle() const { return noResultsTitle_; }
  // The clear-all confirmation while it is shown.
  QMessageBox* clearConfirmation() const;
  // A row's context menu while it is shown.
  QMenu* contextMenu() const;

  // The row actions, as the rows call them.
  void retranscribe(const HistoryEntry& entry);
  void askToClearAll();
  // Puts the entry's copy source on the clipboard; its row shows the copied mark for 1.2 seconds.
  void copy(const HistoryEntry& entry);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void entriesChanged();
  void rebuild();
  void refreshRowStates();
  HistoryRow rowFor(const HistoryEntry& entry) const;
  void press(const HistoryEntry& entry, HistoryRow::Button button);
  void removeLater(const Uuid& id);
  void openContextMenu(const QPoint& position);
  void hover(const std::optional<Uuid>& id);
  void repaintRow(const Uuid& id);
  void closeSheet();
  void placeWholeOnScreen();

  Services services_;
  std::unique_ptr<HistoryPlayer> player_;
  std::unique_ptr<HistoryRetranscription> retranscription_;
  HistoryCalendar calendar_;
  std::string query_;
  std::optional<HistoryEntry> selectedEntry_;
  QPointer<HistoryRetranscriptionSheet> sheet_;
  QPointer<QMessageBox> confirmation_;

  std::optional<Uuid> hovered_;
  std::set<Uuid> copied_;

  QLineEdit* search_ = nullptr;
  QToolButton* clearAll_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyDescription_ = nullptr;
  QLabel* noResultsTitle_ = nullptr;
  HistoryListModel* model_ = nullptr;
  HistoryRowDelegate* delegate_ = nullptr;
  QListView* list_ = nullptr;
  QPointer<QMenu> contextMenu_;
  bool placed_ = false;
};

}  // namespace koravo
