#include "ui/settings/speech_provider_settings.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/secrets/secret_store.h"
#include "KoravoCore/speech/speech_picker_items.h"
#include "app/shell/keychain_error.h"
#include "app/shell/tandel_settings.h"
#include "ui/settings/settings_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace koravo {

using settings_form::text;

namespace {

std::string trimmed(const std::string& text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

SpeechProviderSettings::SpeechProviderSettings(TandelSettings& settings, SecretStore& secrets,
                                               std::function<void(const std::string&)> openURL, QWidget* parent)
    : QGroupBox(parent), settings_(settings), secrets_(secrets), openURL_(std::move(openURL)) {
  setObjectName(QStringLiteral("speechProvider"));
  auto* rows = new QVBoxLayout(this);
  provider_ = settings_form::addPicker(rows, text("文字起こし"), "speechProvider.picker");
  for (const auto& item : speechProviderPickerItems()) {
    provider_->addItem(QString::fromStdString(item.title), static_cast<int>(item.provider));
  }
  connect(provider_, &QComboBox::activated, this, [this](int index) {
    settings_.setSpeechProvider(static_cast<SpeechProvider>(provider_->itemData(index).toInt()));
  });

  avalon_ = new QWidget(this);
  auto* avalonRows = new QVBoxLayout(avalon_);
  avalonRows->setContentsMargins(0, 0, 0, 0);
  auto* keyRow = new QHBoxLayout;
  auto* keyTitle = new QLabel(text("Avalon APIキー"), avalon_);
  keyRow->addWidget(keyTitle);
  key_ = new QLineEdit(avalon_);
  key_->setObjectName(QStringLiteral("speechProvider.key"));
  key_->setEchoMode(QLineEdit::Password);
  key_->setAccessibleName(keyTitle->text());
  keyTitle->setBuddy(key_);
  keyRow->addWidget(key_, 1);
  save_ = new QPushButton(text("保存"), avalon_);
  save_->setObjectName(QStringLiteral("speechProvider.save"));
  keyRow->addWidget(save_);
  delete_ = new QPushButton(text("削除"), avalon_);
  delete_->setObjectName(QStringLiteral("speechProvider.delete"));
  keyRow->addWidget(delete_);
  avalonRows->addLayout(keyRow);
  error_ = settings_form::addError(avalonRows, "speechProvider.error");
  missing_ = settings_form::addCaption(avalonRows, text("APIキーを保存してください"), "speechProvider.missing");
  noKeyring_ = settings_form::addCaption(
      avalonRows,
      text("キーリングのサービス（Secret Service）が動いていないため、キーを保存できません。Debianではgnome-keyringパッケージが提供します。"),
      "speechProvider.noKeyring");
  locked_ = new QWidget(avalon_);
  locked_->setObjectName(QStringLiteral("speechProvider.lockedRow"));
  auto* lockedRow = new QHBoxLayout(locked_);
  lockedRow->setContentsMargins(0, 0, 0, 0);
  auto* lockedText = new QLabel(text("キーは保存されていますが、キーリングがロックされているため読めません。ロックを解除すると使えます。"), locked_);
  lockedText->setObjectName(QStringLiteral("speechProvider.locked"));
  lockedText->setWordWrap(true);
  settings_form::styleAsCaption(lockedText);
  lockedRow->addWidget(lockedText, 1);
  unlock_ = new QPushButton(text("ロックを解除"), locked_);
  unlock_->setObjectName(QStringLiteral("speechProvider.unlock"));
  lockedRow->addWidget(unlock_, 0, Qt::AlignTop);
  avalonRows->addWidget(locked_);
  auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(QString::fromLatin1(kAvalonKeyPage), text("Aqua APIキーを作成").toHtmlEscaped()),
                          avalon_);
  link->setObjectName(QStringLiteral("speechProvider.link"));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(link, &QLabel::linkActivated, this, [this](const QString& url) {
    if (openURL_) openURL_(url.toStdString());
  });
  avalonRows->addWidget(link);
  rows->addWidget(avalon_);
  footer_ = settings_form::addCaption(
      rows,
      text("録音音声をAqua Voiceに送信します。米国で処理され、利用料金が発生します。録音中の途中テキストは表示されません。APIキーはキーリングに保存されます。"),
      "speechProvider.footer");

  connect(key_, &QLineEdit::textChanged, this, &SpeechProviderSettings::refresh);
  connect(key_, &QLineEdit::returnPressed, this, &SpeechProviderSettings::save);
  connect(save_, &QPushButton::clicked, this, &SpeechProviderSettings::save);
  connect(delete_, &QPushButton::clicked, this, &SpeechProviderSettings::remove);
  connect(unlock_, &QPushButton::clicked, this, &SpeechProviderSettings::unlock);
  connect(&settings_, &TandelSettings::didChange, this, &SpeechProviderSettings::refresh);
  refresh();
}

void SpeechProviderSettings::showEvent(QShowEvent* event) {
  // The key may have been saved or removed elsewhere since the view was last shown. Opening the settings
  // brings no unlock prompt of its own: a locked keyring is said so, with a button to unlock it.
  presence_ = secrets_.presence(kAvalonAccount);
  refresh();
  QGroupBox::showEvent(event);
}

void SpeechProviderSettings::setKeyError(std::optional<std::string> error) {
  keyError_ = std::move(error);
  refresh();
}

void SpeechProviderSettings::save() {
  const std::string key = trimmed(key_->text().toStdString());
  if (key.empty()) return;
  try {
    secrets_.write(key, kAvalonAccount);
  } catch (const KeychainError& error) {
    setKeyError(error.description());
    return;
  } catch (const std::exception& error) {
    setKeyError(unexpectedErrorText(error, "[Settings] the Avalon key was not saved"));
    return;
  }
  presence_ = SecretPresence::present;
  key_->clear();
  setKeyError(std::nullopt);
}

void SpeechProviderSettings::remove() {
  // A key the store could not delete may still be there: it is not shown as gone.
  if (!secrets_.remove(kAvalonAccount)) {
    setKeyError(localized("キーリングから削除できませんでした。キーリングがロックされたままか、応答しませんでした。もう一度削除して、ロックの解除を求められたらキーリングのパスワードを入れてください。"));
    return;
  }
  presence_ = SecretPresence::missing;
  refresh();
}

void SpeechProviderSettings::unlock() {
  secrets_.unlockAndRead(kAvalonAccount);
  // A prompt that was closed leaves the keyring locked, and the tab says so still.
  presence_ = secrets_.presence(kAvalonAccount);
  refresh();
}

void SpeechProviderSettings::focusChoice() {
  QWidget* target = provider_;
  if (settings_.speechProvider() == SpeechProvider::avalon) {
    target = presence_ == SecretPresence::locked ? static_cast<QWidget*>(unlock_) : key_;
  }
  target->setFocus(Qt::OtherFocusReason);
}

void SpeechProviderSettings::refresh() {
  const SpeechProvider provider = settings_.speechProvider();
  if (shownProvider_ != -1 && shownProvider_ != static_cast<int>(provider)) {
    // A half-typed key or an old error belongs to the provider that was shown.
    const QSignalBlocker block(key_);
    key_->clear();
    keyError_.reset();
  }
  shownProvider_ = static_cast<int>(provider);
  provider_->setCurrentIndex(provider_->findData(static_cast<int>(provider)));
  const bool avalon = provider == SpeechProvider::avalon;
  avalon_->setVisible(avalon);
  footer_->setVisible(avalon);
  const bool locked = presence_ == SecretPresence::locked;
  const bool saved = hasKey() || locked;
  key_->setPlaceholderText(saved ? text("保存済み") : text("APIキーを入力"));
  // A key that is there, locked, is not asked for again.
  key_->setEnabled(!locked);
  const bool hasDraft = !key_->text().isEmpty();
  save_->setVisible(hasDraft && !locked);
  delete_->setVisible(!hasDraft && hasKey());
  error_->setText(keyError_ ? QString::fromStdString(*keyError_) : QString());
  error_->setVisible(keyError_.has_value());
  missing_->setVisible(presence_ == SecretPresence::missing);
  // A failed save says the same in its own words.
  noKeyring_->setVisible(presence_ == SecretPresence::noStore && !keyError_);
  locked_->setVisible(locked);
}

}  // namespace koravo
