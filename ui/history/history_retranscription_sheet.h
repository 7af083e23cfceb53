// The re-transcription sheet: transcribes the saved audio of one history entry again with a language and
// recognizer the user picks, shows the result to copy, and never changes the entry. The window's
// controller runs the transcription; the sheet follows it and the recognizer's holder.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QDialog>

#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/speech/speech_provider.h"

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace koravo {

class HistoryRetranscription;
class HistoryStore;
class SpeechRecognitionAccess;

class HistoryRetranscriptionSheet : public QDialog {
  Q_OBJECT
 public:
  // `localeIdentifier` and `provider` are the settings' values, read once; the sheet's choices never
  // change the settings.
  HistoryRetranscriptionSheet(HistoryEntry entry, HistoryStore& store, HistoryRetranscription& controller,
                              SpeechRecognitionAccess& access, std::string localeIdentifier, SpeechProvider provider,
                              QWidget* parent = nullptr);
  ~HistoryRetranscriptionSheet() override;

  const HistoryEntry& entry() const { return entry_; }
  const std::string& localeIdentifier() const { return localeIdentifier_; }
  SpeechProvider provider() const { return provider_; }
  bool copied() const { return copied_; }

  // The actions of the content.
  void startRetranscription();
  void copyResult();

  QComboBox* languagePicker() const { return language_; }
  QComboBox* providerPicker() const { return providerPicker_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* closeButton() const { return close_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* avalonNotice() const { return avalonNotice_; }
  QWidget* progressLine() const { return progress_; }
  // The titles and values of the text blocks shown ("元の文", then "再書き起こし結果" when there is one).
  std::vector<std::pair<std::string, std::string>> textBlocks() const;

 protected:
  void done(int result) override;

 private:
  void refresh();

  HistoryEntry entry_;
  HistoryStore& store_;
  HistoryRetranscription& controller_;
  SpeechRecognitionAccess& access_;
  std::string localeIdentifier_;
  SpeechProvider provider_;
  bool copied_ = false;

  QComboBox* language_ = nullptr;
  QComboBox* providerPicker_ = nullptr;
  QLabel* avalonNotice_ = nullptr;
  QVBoxLayout* blocks_ = nullptr;
  QWidget* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* start_ = nullptr;
};

}  // namespace koravo
