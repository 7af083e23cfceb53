/*
 * Builds the page for speech input and mirrors the settings model in its controls. Each control
 * writes one setting, and the model's didChange signal then runs a single refresh that updates the
 * whole page, including parts that depend on several settings at once: the footer, the notice
 * about an unsupported language and the state of the send key picker. The settings and the secret
 * store are held by reference and must outlive the tab.
 */
#include "ui/settings/input_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "KoravoCore/speech/speech_picker_items.h"
#include "app/shell/tandel_settings.h"
#include "app/speech/transcription_service.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/speech_provider_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace koravo {

using settings_form::text;

// The parameter is moved from immediately, so everything below uses services_. Signals are
// connected before the first refresh, which expects all the controls to exist.
InputTab::InputTab(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("inputTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* sections = nullptr;
  outer->addWidget(settings_form::makePage(this, sections));

  speechProvider_ = new SpeechProviderSettings(services_.settings, services_.secrets, services_.openURL);
  sections->addWidget(speechProvider_);

  auto* finish = settings_form::addSection(sections, QString(), "input.finishing");
  auto* rows = settings_form::rowsOf(finish);
  mode_ = settings_form::addPicker(rows, text("仕上げ"), "input.mode");
  // Each entry carries its enum value as item data. Both directions go through that data, never
  // through the index, so entries can be reordered without changing what is stored.
  mode_->addItem(text("すぐ入力"), static_cast<int>(TranscriptionMode::fast));
  mode_->addItem(text("言語モデルで整える"), static_cast<int>(TranscriptionMode::formatted));
  // activated reports only choices made by the user. The setCurrentIndex calls in refresh
  // therefore write nothing back, and the pickers need no signal blockers.
  connect(mode_, &QComboBox::activated, this, [this](int index) {
    services_.settings.setMode(static_cast<TranscriptionMode>(mode_->itemData(index).toInt()));
  });
  language_ = settings_form::addPicker(rows, text("聞き取る言語"), "input.language");
  for (const auto& item : speechLanguagePickerItems()) {
    language_->addItem(QString::fromStdString(item.title), QString::fromStdString(item.identifier));
  }
  connect(language_, &QComboBox::activated, this, [this](int index) {
    services_.settings.setLocaleIdentifier(language_->itemData(index).toString().toStdString());
  });

  // The on-device recognizer knows few languages: say so where the language is chosen, with the two
  // ways that still dictate.
  unsupported_ = new QWidget(finish);
  unsupported_->setObjectName(QStringLiteral("input.unsupported"));
  auto* unsupportedRows = new QVBoxLayout(unsupported_);
  unsupportedRows->setContentsMargins(0, 0, 0, 0);
  unsupportedReason_ = settings_form::addError(unsupportedRows, "input.unsupported.reason");
  // The label's own visibility is switched on once and left on; from here it appears and
  // disappears with unsupported_, which contains it.
  unsupportedReason_->show();
  auto* ways = new QHBoxLayout;
  auto* useAvalon = new QPushButton(text("Avalon（Aqua Voice）で文字起こしする"), unsupported_);
  useAvalon->setObjectName(QStringLiteral("input.unsupported.useAvalon"));
  // The handler does not hide the notice itself. It only changes the setting, and refresh decides
  // again whether the notice still applies.
  connect(useAvalon, &QPushButton::clicked, this, [this] { services_.settings.setSpeechProvider(SpeechProvider::avalon); });
  // Kept as a member, unlike the button beside it, because refresh hides it when English is not
  // supported either.
  useEnglish_ = new QPushButton(text("英語で聞き取る"), unsupported_);
  useEnglish_->setObjectName(QStringLiteral("input.unsupported.useEnglish"));
  connect(useEnglish_, &QPushButton::clicked, this, [this] { services_.settings.setLocaleIdentifier("en-US"); });
  ways->addWidget(useAvalon);
  ways->addWidget(useEnglish_);
  ways->addStretch(1);
  unsupportedRows->addLayout(ways);
  rows->addWidget(unsupported_);
  // Starts empty; refresh picks the text from the speech provider and the mode.
  footer_ = settings_form::addCaption(rows, QString(), "input.footer");

  auto* send = settings_form::addSection(sections, text("送信"), "input.send");
  auto* sendRows = settings_form::rowsOf(send);
  sendOnVoice_ = settings_form::addSwitch(
      // The phrase is heard in Japanese dictation only, so it is shown as spoken, never translated.
      sendRows, text("文末の「") + QStringLiteral("送信して") + text("」で送信する"), "input.sendOnVoiceCommand");
  // toggled fires for changes made by code too, which is why refresh blocks this switch and the
  // next one.
  connect(sendOnVoice_, &QCheckBox::toggled, this, [this](bool on) { services_.settings.setSendOnVoiceCommand(on); });
  sendAfterInsert_ = settings_form::addSwitch(sendRows, text("入力したあと毎回送信する"), "input.pressSendKeyAfterInsert");
  connect(sendAfterInsert_, &QCheckBox::toggled, this,
          [this](bool on) { services_.settings.setPressSendKeyAfterInsert(on); });
  sendKey_ = settings_form::addPicker(sendRows, text("送信キー"), "input.sendKey");
  // The send key the original platform calls Command-Return is posted as Ctrl+Return here.
  sendKey_->addItem(QString::fromStdString(keysTogether({keyname::ctrl, keyname::returnKey})),
                    static_cast<int>(SendKey::commandReturn));
  sendKey_->addItem(QString::fromStdString(std::string(keyname::returnKey)), static_cast<int>(SendKey::return_));
  connect(sendKey_, &QComboBox::activated, this, [this](int index) {
    services_.settings.setSendKey(static_cast<SendKey>(sendKey_->itemData(index).toInt()));
  });
  sections->addStretch(1);

  connect(&services_.settings, &TandelSettings::didChange, this, &InputTab::refresh);
  refresh();
}

// Runs after any settings change, including those made by this tab's own controls, so it must only
// read the model. Writing a setting here could trigger didChange again.
void InputTab::refresh() {
  auto& settings = services_.settings;
  mode_->setCurrentIndex(mode_->findData(static_cast<int>(settings.mode())));
  // A stored language the picker does not offer selects nothing and stays stored.
  language_->setCurrentIndex(language_->findData(QString::fromStdString(settings.localeIdentifier())));

  // Avalon takes precedence over the mode in the footer: with Avalon chosen, the same note is
  // shown for both finishing modes.
  const bool avalon = settings.speechProvider() == SpeechProvider::avalon;
  if (avalon) {
    footer_->setText(text("Avalonは録音終了後に文字起こしします。録音中の文字は表示されません。"));
  } else if (settings.mode() == TranscriptionMode::fast) {
    footer_->setText(text("言いよどみ・言い直し・辞書の表記を規則で整える。離してから約 0.1 秒"));
  } else {
    footer_->setText(text("規則で整えたあと言語モデルで文章を整える（使うモデルは「AI」）。長く話すほど時間がかかる"));
  }

  // The notice needs all three conditions. With the on-device recognizer and a locale the check
  // rejects, it appears; with Avalon the check is not even called, and without a check function
  // the language is taken as supported.
  const bool unsupported =
      !avalon && services_.isLocaleSupported && !services_.isLocaleSupported(settings.localeIdentifier());
  unsupported_->setVisible(unsupported);
  if (unsupported) {
    unsupportedReason_->setText(QString::fromStdString(TranscriptionError(settings.localeIdentifier()).description(DisplayLanguage::System)));
    // The function can be called without another test, since `unsupported` is true only when it is
    // set. If en-US itself is the rejected locale, this hides the button that would select it
    // again.
    useEnglish_->setVisible(services_.isLocaleSupported("en-US"));
  }

  // Without the blockers, loading a changed value would emit toggled and send it back to the
  // settings model in the middle of this refresh.
  const QSignalBlocker blockVoice(sendOnVoice_);
  const QSignalBlocker blockAfter(sendAfterInsert_);
  sendOnVoice_->setChecked(settings.sendOnVoiceCommand());
  sendAfterInsert_->setChecked(settings.pressSendKeyAfterInsert());
  // A stored key that matches no entry gives -1, which leaves the picker without a selection.
  sendKey_->setCurrentIndex(sendKey_->findData(static_cast<int>(settings.sendKey())));
  // The key matters only if something sends it: either switch alone enables the picker, and with
  // both off it is greyed out but still shows the stored key.
  sendKey_->setEnabled(settings.sendOnVoiceCommand() || settings.pressSendKeyAfterInsert());
}

}  // namespace koravo
