/*
 * Shows two privacy switches and a summary of what is sent out, with all state kept behind the
 * bindings. A toggle writes through its setter, and refresh reads the values back without setting
 * off those writes. The captions take their numbers from PrivacyDisclosure, so the text follows
 * the constants.
 */
#include "ui/settings/privacy_section.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/privacy_disclosure.h"
#include "ui/settings/settings_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace koravo {

using settings_form::text;

std::string privacyContextCaption() {
  return ReasonLocalizer::fill(localized("アプリ名と入力欄の最後の %lld 字を、整形の参考にする"),
                               {std::to_string(PrivacyDisclosure::contextCharacterCount)});
}

// The number is filled into the translated sentence, so each language can place it where its
// grammar needs it.
std::string privacyAudioTitle() {
  return ReasonLocalizer::fill(localized("音声を %lld 日残す"), {std::to_string(PrivacyDisclosure::audioRetentionDays)});
}

std::string privacyAudioCaption() {
  // The limit is written the way the display language groups digits.
  const QLocale locale(currentDisplayLanguage() == DisplayLanguage::English ? QLocale::English : QLocale::Japanese);
  // The placeholder is %@ rather than %lld because the number arrives as text already grouped:
  // 1000 would read 1,000.
  return ReasonLocalizer::fill(localized("履歴で聞き直せる。文字は %@ 件まで残る"),
                               {locale.toString(PrivacyDisclosure::historyEntryLimit).toStdString()});
}

namespace {

// A title with its caption right below it.
QCheckBox* addCaptionedSwitch(QVBoxLayout* rows, const QString& title, const QString& caption, const char* name) {
  auto* box = settings_form::addSwitch(rows, title, name);
  // The caption's object name derives from the switch's: privacy.audio gives
  // privacy.audio.caption. The left margin below indents it under the title.
  auto* label = settings_form::addCaption(rows, caption, (std::string(name) + ".caption").c_str());
  label->setContentsMargins(24, 0, 0, 4);
  return box;
}

}  // namespace

// The constructor ends with refresh(), so the bindings for reading both switches and the outbound
// text must be usable from the start. openAI may be left empty; the button then does nothing.
PrivacySection::PrivacySection(Bindings bindings, QWidget* parent)
    : QGroupBox(text("プライバシー"), parent), bindings_(std::move(bindings)) {
  setObjectName(QStringLiteral("privacy"));
  auto* rows = new QVBoxLayout(this);
  rows->setSpacing(1);
  context_ = addCaptionedSwitch(rows, text("入力欄の文脈を読む"), QString::fromStdString(privacyContextCaption()),
                                "privacy.context");
  audio_ = addCaptionedSwitch(rows, QString::fromStdString(privacyAudioTitle()),
                              QString::fromStdString(privacyAudioCaption()), "privacy.audio");
  connect(context_, &QCheckBox::toggled, this, [this](bool on) { bindings_.setReadsInputContext(on); });
  connect(audio_, &QCheckBox::toggled, this, [this](bool on) { bindings_.setKeepsAudio(on); });

  auto* line = new QHBoxLayout;
  auto* label = new QVBoxLayout;
  label->setSpacing(1);
  auto* title = new QLabel(text("外に送るもの"), this);
  title->setObjectName(QStringLiteral("privacy.outbound.title"));
  label->addWidget(title);
  // Created empty; refresh() fills in the text, which can change with the settings.
  outbound_ = settings_form::addCaption(label, QString(), "privacy.outbound");
  line->addLayout(label, 1);
  auto* open = new QPushButton(text("「AI」を開く"), this);
  open->setObjectName(QStringLiteral("privacy.openAI"));
  connect(open, &QPushButton::clicked, this, [this] {
    if (bindings_.openAI) bindings_.openAI();
  });
  line->addWidget(open, 0, Qt::AlignVCenter);
  rows->addLayout(line);
  refresh();
}

// Call it when the values behind the bindings change elsewhere. The blockers last until the end of
// the function; without them setChecked would emit toggled and write the value just read back
// through its setter.
void PrivacySection::refresh() {
  const QSignalBlocker blockContext(context_);
  const QSignalBlocker blockAudio(audio_);
  context_->setChecked(bindings_.readsInputContext());
  audio_->setChecked(bindings_.keepsAudio());
  outbound_->setText(QString::fromStdString(bindings_.outbound()));
}

}  // namespace koravo
