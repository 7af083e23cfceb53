// The input tab: who recognizes speech (with the Avalon key), how much the text is finished before it
// is inserted, the dictation language, and whether a send key follows the insertion. Every control
// writes its setting at once and shows changes made elsewhere.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace koravo {

class SecretStore;
class SpeechProviderSettings;
class TandelSettings;

class InputTab : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    TandelSettings& settings;
    SecretStore& secrets;
    // Whether the on-device recognizer can transcribe the locale.
    std::function<bool(const std::string& locale)> isLocaleSupported;
    std::function<void(const std::string& url)> openURL;
  };

  explicit InputTab(Services services, QWidget* parent = nullptr);

  SpeechProviderSettings& speechProvider() const { return *speechProvider_; }

 private:
  void refresh();

  Services services_;
  SpeechProviderSettings* speechProvider_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* language_ = nullptr;
  QLabel* footer_ = nullptr;
  QWidget* unsupported_ = nullptr;
  QLabel* unsupportedReason_ = nullptr;
  QPushButton* useEnglish_ = nullptr;
  QCheckBox* sendOnVoice_ = nullptr;
  QCheckBox* sendAfterInsert_ = nullptr;
  QComboBox* sendKey_ = nullptr;
};

}  // namespace koravo
