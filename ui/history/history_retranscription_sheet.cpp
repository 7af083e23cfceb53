/*
 * A dialog that transcribes a history entry's stored audio again and shows the outcome beside the
 * original text. The work is done by the controller; the sheet keeps only the chosen language, the
 * chosen provider and whether the result was copied. Its changing parts are set by refresh(),
 * which runs after a start, a copy or a change of provider, and on signals from the controller and
 * the access object. Closing goes through done(), which cancels whatever is running.
 */
#include "ui/history/history_retranscription_sheet.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/speech/speech_picker_items.h"
#include "app/history/history_retranscription.h"
#include "app/history/speech_recognition_access.h"
#include "ui/history/history_style.h"
#include "ui/icons/icon_image.h"
#include "ui/support/close_keys.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace koravo {

using namespace history_style;

// The entry is the sheet's own, so it shows the text as it was on opening. Store, controller and
// access are used where they are and must outlive the sheet. The closing refresh() touches nearly
// every widget, so all of them have to exist by then.
HistoryRetranscriptionSheet::HistoryRetranscriptionSheet(HistoryEntry entry, HistoryStore& store,
                                                         HistoryRetranscription& controller,
                                                         SpeechRecognitionAccess& access, std::string localeIdentifier,
                                                         SpeechProvider provider, QWidget* parent)
    : QDialog(parent),
      entry_(std::move(entry)),
      store_(store),
      controller_(controller),
      access_(access),
      localeIdentifier_(std::move(localeIdentifier)),
      provider_(provider) {
  setWindowFlag(Qt::Sheet);
  // Blocks only the window the sheet belongs to; other windows stay usable.
  setWindowModality(Qt::WindowModal);
  setWindowTitle(qs(localized("再書き起こし")));
  setFixedWidth(520);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(18);
  stack->addWidget(label(qs(localized("再書き起こし")), title2(*this), palette().color(QPalette::WindowText), this));
  QLabel* intro = label(qs(localized("元の履歴を残したまま、保存音声をもう一度書き起こします")), callout(*this), secondary(*this), this);
  intro->setWordWrap(true);
  stack->addWidget(intro);

  auto* pickers = new QFormLayout;
  language_ = new QComboBox(this);
  for (const auto& [title, identifier] : speechLanguagePickerItems()) language_->addItem(qs(title), qs(identifier));
  // A language the list does not hold leaves the picker without a choice; the start uses it unchanged.
  language_->setCurrentIndex(language_->findData(qs(localeIdentifier_)));
  // activated comes only from the user's choice. With currentIndexChanged, a picker set or cleared
  // by code could overwrite a language that the list does not hold.
  connect(language_, &QComboBox::activated, this, [this](int index) {
    localeIdentifier_ = language_->itemData(index).toString().toStdString();
  });
  pickers->addRow(qs(localized("聞き取る言語")), language_);
  providerPicker_ = new QComboBox(this);
  // The provider is stored as an int, which findData() can compare and the handler below casts
  // back.
  for (const auto& [title, value] : speechProviderPickerItems()) providerPicker_->addItem(qs(title), static_cast<int>(value));
  providerPicker_->setCurrentIndex(providerPicker_->findData(static_cast<int>(provider_)));
  connect(providerPicker_, &QComboBox::activated, this, [this](int index) {
    provider_ = static_cast<SpeechProvider>(providerPicker_->itemData(index).toInt());
    // The notice under the pickers depends on the provider, so it has to follow at once. The
    // language has no such effect and needs no refresh.
    refresh();
  });
  pickers->addRow(qs(localized("文字起こし")), providerPicker_);
  stack->addLayout(pickers);

  avalonNotice_ = label({}, caption(*this), secondary(*this), this);
  avalonNotice_->setWordWrap(true);
  stack->addWidget(avalonNotice_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setMinimumHeight(150);
  scroll->setMaximumHeight(320);
  auto* blocksView = new QWidget(scroll);
  blocks_ = new QVBoxLayout(blocksView);
  blocks_->setContentsMargins(0, 0, 0, 0);
  blocks_->setSpacing(18);
  scroll->setWidget(blocksView);
  stack->addWidget(scroll);

  progress_ = new QWidget(this);
  auto* progressRow = new QHBoxLayout(progress_);
  progressRow->setContentsMargins(0, 0, 0, 0);
  progressRow->setSpacing(10);
  auto* spinner = new QProgressBar(progress_);
  // An empty range makes the bar a busy indicator, as no progress figure is available here.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(60, 10);
  progressRow->addWidget(spinner);
  progressRow->addWidget(label(qs(localized("再書き起こし中…")), font(), palette().color(QPalette::WindowText), progress_));
  progressRow->addStretch(1);
  progress_->setAccessibleName(qs(localized("再書き起こし中…")));
  stack->addWidget(progress_);
  status_ = label({}, callout(*this), secondary(*this), this);
  status_->setWordWrap(true);
  stack->addWidget(status_);

  auto* buttons = new QHBoxLayout;
  close_ = new QPushButton(qs(localized("閉じる")), this);
  // Buttons in a dialog are auto-default unless told otherwise, and the focused one would then
  // take Enter. Turned off on the other three, it leaves Enter to the start button.
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close_);
  buttons->addStretch(1);
  cancel_ = new QPushButton(qs(localized("再書き起こしを取り消す")), this);
  cancel_->setAutoDefault(false);
  // Goes straight to the controller and leaves the sheet open; closing is a separate button.
  connect(cancel_, &QPushButton::clicked, &controller_, &HistoryRetranscription::cancel);
  buttons->addWidget(cancel_);
  copy_ = new QPushButton(this);
  copy_->setAutoDefault(false);
  copy_->setIconSize(QSize(14, 14));
  connect(copy_, &QPushButton::clicked, this, &HistoryRetranscriptionSheet::copyResult);
  buttons->addWidget(copy_);
  start_ = new QPushButton(qs(localized("再書き起こし")), this);
  start_->setDefault(true);
  connect(start_, &QPushButton::clicked, this, &HistoryRetranscriptionSheet::startRetranscription);
  buttons->addWidget(start_);
  stack->addLayout(buttons);

  // Esc closes it as a dialog's cancel key does, and the close keys as on every other window.
  closeOnCloseKeys(*this);

  // The sheet is the receiver, so both connections end with it, and a controller that lives on
  // does not call a deleted sheet.
  connect(&controller_, &HistoryRetranscription::changed, this, &HistoryRetranscriptionSheet::refresh);
  connect(&access_, &SpeechRecognitionAccess::ownerChanged, this, &HistoryRetranscriptionSheet::refresh);
  refresh();
}

HistoryRetranscriptionSheet::~HistoryRetranscriptionSheet() = default;

void HistoryRetranscriptionSheet::startRetranscription() {
  // A new run brings a new result, so the copy button must offer to copy again.
  copied_ = false;
  controller_.start(entry_, store_, localeIdentifier_, provider_);
  refresh();
}

void HistoryRetranscriptionSheet::copyResult() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(qs(controller_.result()));
  // Stays set until the next start, so the button keeps its check mark through later refreshes.
  copied_ = true;
  refresh();
}

// QDialog's accept() and reject() both end here, which covers the close button and Esc alike. The
// cancel comes before the base call, while the sheet is still open and can take a change from the
// controller.
void HistoryRetranscriptionSheet::done(int result) {
  // However the sheet closes, a running re-transcription is cancelled.
  controller_.cancel();
  QDialog::done(result);
}

// Gives pairs of heading and text in the order shown. An ordinary entry gives the original, plus
// the result once there is one. A failed entry with words gives original, reason and any result;
// one without words starts at the reason.
std::vector<std::pair<std::string, std::string>> HistoryRetranscriptionSheet::textBlocks() const {
  std::vector<std::pair<std::string, std::string>> out;
  // Without a final text, what was heard stands in; both may be empty.
  const std::string& original = entry_.text.empty() ? entry_.heard : entry_.text;
  // A failed entry may hold no words at all (an upload that never came back): there nothing was recognised
  // because nothing was tried, and what failed is the entry's text, in the words the history row shows.
  const bool failed = entry_.kind == HistoryEntry::Kind::failed && entry_.note;
  // An ordinary entry with no words still gets its block, with an empty value that refresh()
  // replaces by a placeholder. A failed entry without a note is treated as ordinary, since there
  // is no reason to show.
  if (!original.empty() || !failed) out.emplace_back(localized("元の文"), original);
  if (failed) out.emplace_back(localized("理由"), sharedReasonLocalizer().localize(*entry_.note));
  if (!controller_.result().empty()) out.emplace_back(localized("再書き起こし結果"), controller_.result());
  return out;
}

// Sets every changing part from the present state instead of tracking what changed, so it may be
// called at any time and repeatedly. The text blocks are built anew each time, which drops any
// selection the user made in them.
void HistoryRetranscriptionSheet::refresh() {
  const bool running = controller_.isRunning();
  // A start is possible only while nobody holds speech recognition.
  const bool canStart = !access_.owner().has_value();
  language_->setEnabled(!running);
  providerPicker_->setEnabled(!running);
  avalonNotice_->setVisible(provider_ == SpeechProvider::avalon);
  // With a key saved the notice does not send the user to set one: after a failed upload that would read as
  // the reason.
  avalonNotice_->setText(qs(localized(controller_.hasAvalonKey()
                                          ? "保存音声をAqua Voiceに送信します。米国で処理され、利用料金が発生します。"
                                          : "保存音声をAqua Voiceに送信します。米国で処理され、利用料金が発生します。APIキーは「入力」で設定できます。")));

  // An item taken out belongs to the caller, so both it and its widget are deleted. The trailing
  // stretch has no widget, and deleting null does nothing. The widgets go at once, so refresh()
  // must not be called from a signal of a label in these blocks.
  while (QLayoutItem* item = blocks_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& [title, value] : textBlocks()) {
    // Made without a parent; adding it to blocks_ below hands it to the scroll area's content
    // widget.
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(label(qs(title), caption(*this), secondary(*this), block));
    QLabel* text = label(qs(value.empty() ? localized("聞き取り結果はありません") : value), font(),
                         palette().color(QPalette::WindowText), block);
    text->setObjectName("blockValue");
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    blocks_->addWidget(block);
  }
  // The loop above removed the old stretch as well, so it is added again to keep short texts at
  // the top.
  blocks_->addStretch(1);

  progress_->setVisible(running);
  // One line serves three cases, first match wins: a run in progress hides it, then the
  // controller's message, then the hint to wait. With both a message and a busy recogniser, the
  // message is shown.
  if (running) {
    status_->hide();
  } else if (controller_.message()) {
    status_->setText(qs(*controller_.message()));
    status_->show();
  } else if (canStart) {
    status_->hide();
  } else {
    status_->setText(qs(localized("録音または音声処理が終わってから再書き起こししてください")));
    status_->show();
  }

  cancel_->setVisible(running);
  // Hidden during a run even if a result is there, so that a text about to be replaced is not
  // copied.
  copy_->setVisible(!running && !controller_.result().empty());
  copy_->setText(qs(localized(copied_ ? "コピーしました" : "結果をコピー")));
  copy_->setIcon(templateIcon(copied_ ? Icon::check : Icon::copy, 14, palette().color(QPalette::ButtonText)));
  // Start and cancel take turns: exactly one of them is shown. A busy recogniser only disables the
  // start, and the status line tells why unless a message stands there.
  start_->setVisible(!running);
  start_->setEnabled(canStart);
}

}  // namespace koravo
