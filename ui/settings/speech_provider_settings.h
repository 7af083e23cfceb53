// Who turns speech into text: the recognizer on this machine or the Avalon service, and for Avalon the
// user's key, kept in the secret store under "speech.avalon" and never shown again once saved.
#pragma once

#include "KoravoCore/secrets/secret_store.h"

#include <QGroupBox>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace koravo {

class TandelSettings;

class SpeechProviderSettings : public QGroupBox {
  Q_OBJECT
 public:
  static constexpr char kAvalonAccount[] = "speech.avalon";

  // `openURL` opens the service's key page in the browser.
  SpeechProviderSettings(TandelSettings& settings, SecretStore& secrets, std::function<void(const std::string&)> openURL,
                         QWidget* parent = nullptr);

  bool hasKey() const { return presence_ == SecretPresence::present; }
  const std::optional<std::string>& keyError() const { return keyError_; }

  void save();
  void remove();
  // Asks the keyring to unlock (its own prompt) and reads the key again.
  void unlock();
  // Puts the focus on the service picker, or on the key field while Avalon is chosen.
  void focusChoice();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void setKeyError(std::optional<std::string> error);

  TandelSettings& settings_;
  SecretStore& secrets_;
  std::function<void(const std::string&)> openURL_;
  // Found without a prompt: a locked keyring is said so, and is unlocked only when the user asks.
  SecretPresence presence_ = SecretPresence::missing;
  std::optional<std::string> keyError_;
  int shownProvider_ = -1;

  QComboBox* provider_ = nullptr;
  QWidget* avalon_ = nullptr;
  QLineEdit* key_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* delete_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* missing_ = nullptr;
  QWidget* locked_ = nullptr;
  QPushButton* unlock_ = nullptr;
  QLabel* noKeyring_ = nullptr;
  QLabel* footer_ = nullptr;
};

// The service's page where Avalon keys are made.
inline constexpr char kAvalonKeyPage[] = "https://aquavoice.com/dashboard";

}  // namespace koravo
