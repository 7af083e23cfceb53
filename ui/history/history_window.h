// The history window ("履歴"): the dictation history grouped by day, newest first, with a search field,
// one row per entry, clear-all with a confirmation, playback and the re-transcription sheet. It owns the
// window's player and re-transcription controller and follows the shared store and recognizer access.
// Rows are made a page at a time as the list scrolls, so a full history opens quickly.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "KoravoCore/history/history_day_sections.h"
#include "KoravoCore/speech/speech_provider.h"
#include "app/history/history_retranscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMessageBox;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace koravo {

class HistoryPlayer;
class HistoryRetranscriptionSheet;
class HistoryRow;
class SharedHistoryStore;
class SpeechRecognitionAccess;

class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 20;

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

  const std::vector<HistoryDaySection>& daySections() const { return sections_; }
  const std::string& query() const { return query_; }
  void setQuery(const std::string& query);

  HistoryPlayer& player() { return *player_; }
  HistoryRetranscription& retranscription() { return *retranscription_; }
  HistoryRetranscriptionSheet* sheet() const;
  const std::optional<HistoryEntry>& selectedEntry() const { return selectedEntry_; }

  // What the window shows now.
  enum class Content { empty, noResults, list };
  Content content() const;
  // The rows made so far, in list order, and the section titles shown above them.
  std::vector<HistoryRow*> rows() const;
  QStringList sectionTitles() const;
  // Makes the rows of the next page, as scrolling to the end does.
  void showMoreRows();

  QLineEdit* searchField() const { return search_; }
  QToolButton* clearAllButton() const { return clearAll_; }
  QLabel* emptyTitle() const { return emptyTitle_; }
  QLabel* emptyDescription() const { return emptyDescription_; }
  QLabel* noResultsTitle() const { return noResultsTitle_; }
  // The clear-all confirmation while it is shown.
  QMessageBox* clearConfirmation() const;

  // The row actions, as the rows call them.
  void retranscribe(const HistoryEntry& entry);
  void askToClearAll();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void entriesChanged();
  void rebuild();
  void refreshRowStates();
  void closeSheet();
  void placeWholeOnScreen();

  Services services_;
  std::unique_ptr<HistoryPlayer> player_;
  std::unique_ptr<HistoryRetranscription> retranscription_;
  HistoryCalendar calendar_;
  std::string query_;
  std::vector<HistoryDaySection> sections_;
  std::optional<HistoryEntry> selectedEntry_;
  QPointer<HistoryRetranscriptionSheet> sheet_;
  QPointer<QMessageBox> confirmation_;

  // Where the next page continues: section and entry index.
  std::size_t nextSection_ = 0;
  std::size_t nextEntry_ = 0;

  QLineEdit* search_ = nullptr;
  QToolButton* clearAll_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyDescription_ = nullptr;
  QLabel* noResultsTitle_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QVBoxLayout* currentSection_ = nullptr;
  bool placed_ = false;
};

}  // namespace koravo
