/*
 * Records one shortcut for an action in a modal sheet and saves it to the preferences. Showing the
 * sheet points the key reader at its native window and starts the recorder; hiding or destroying
 * it stops both the recorder and the preferences' recording flag. A capture is saved at once:
 * success closes the sheet, while a refusal shows the message and listens again. Choosing another
 * gesture reconfigures and restarts the recorder, and isPresented_ guards every start and stop.
 */
#include "ui/settings/shortcut_recording_sheet.h"

#include "KoravoCore/i18n/strings.h"
#include "app/dictation/hotkey_preferences.h"
#include "ui/settings/settings_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace koravo {

using Kind = KeyShortcut::Kind;

// The order is the order in the picker. Push-to-talk and hands-free are not offered modifierChord;
// the launch and search actions get all four kinds.
std::vector<Kind> gestureChoices(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::pushToTalk: return {Kind::modifierHold, Kind::keyCombo};
    case ShortcutAction::handsFree: return {Kind::doubleTap, Kind::keyCombo};
    case ShortcutAction::appLaunch:
    case ShortcutAction::linkLaunch:
    case ShortcutAction::webSearch: break;
  }
  return {Kind::modifierChord, Kind::modifierHold, Kind::doubleTap, Kind::keyCombo};
}

std::string gestureTitle(Kind kind) {
  switch (kind) {
    case Kind::modifierHold: return localized("修飾キーの長押し");
    case Kind::keyCombo: return localized("修飾キー＋文字キー");
    case Kind::doubleTap: return localized("修飾キーの2回押し（×2）");
    case Kind::modifierChord: return localized("音声入力キー＋修飾キー");
  }
  return {};
}

std::string gestureInstruction(Kind kind) {
  switch (kind) {
    case Kind::modifierHold:
      return localized(
          "登録したい修飾キーを1回押して離してください。使用時は押し続けて話し、離すと実行します。左右のキーは区別されます。");
    case Kind::keyCombo: return localized("修飾キーを押したまま、文字キーを押してください。左右の修飾キーは区別されます。");
    case Kind::doubleTap:
      return localized(
          "登録したい修飾キーをすばやく2回押してください。使用時は2回押しで録音を開始し、もう一度2回押すと実行します。左右のキーは区別されます。");
    case Kind::modifierChord:
      return localized(
          "音声入力の長押しキーを押したまま、追加の修飾キーを押してください。追加キーを離してもモードを維持し、音声入力のキーを離すと実行します。");
  }
  return {};
}

namespace {

// An assigned shortcut opens the sheet on its own kind, so replacing it keeps the same gesture
// unless the user picks another.
Kind initialGesture(ShortcutAction action, const ShortcutAssignments& assignments) {
  if (const auto current = assignments.shortcut(action)) return current->kind;
  return Kind::modifierChord;
}

}  // namespace

ShortcutRecordingSheet::ShortcutRecordingSheet(ShortcutAction action, HotkeyPreferences& preferences,
                                               Scheduler& scheduler, NativeKeyCodeLookup keyCodes, QWidget* parent)
    : QDialog(parent),
      action_(action),
      preferences_(preferences),
      recorder_(scheduler),
      reader_(recorder_, std::move(keyCodes), this),
      gesture_(initialGesture(action, preferences.assignments())) {
  setObjectName(QStringLiteral("shortcutRecordingSheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QString::fromStdString(shortcutActionTitle(action, currentDisplayLanguage())));
  setFixedWidth(kWidth);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(16);

  auto* title = new QLabel(QString::fromStdString(shortcutActionTitle(action, currentDisplayLanguage())) +
                               settings_form::text("のキーを押してください"),
                           this);
  title->setObjectName(QStringLiteral("sheet.title"));
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  stack->addWidget(title);

  picker_ = settings_form::addPicker(stack, settings_form::text("操作の種類"), "sheet.gesture");
  for (const Kind kind : gestureChoices(action)) {
    picker_->addItem(QString::fromStdString(gestureTitle(kind)), static_cast<int>(kind));
  }
  picker_->setCurrentIndex(picker_->findData(static_cast<int>(gesture_)));
  // The activated signal comes only from the user's choice, so the setCurrentIndex call inside
  // chooseGesture does not trigger it again.
  connect(picker_, &QComboBox::activated, this,
          [this](int index) { chooseGesture(static_cast<Kind>(picker_->itemData(index).toInt())); });

  instruction_ = new QLabel(this);
  instruction_->setObjectName(QStringLiteral("sheet.instruction"));
  instruction_->setWordWrap(true);
  QPalette secondary = instruction_->palette();
  secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
  instruction_->setPalette(secondary);
  stack->addWidget(instruction_);

  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("sheet.error"));
  errorLabel_->setWordWrap(true);
  QPalette red = errorLabel_->palette();
  red.setColor(QPalette::WindowText, QColor(200, 30, 30));
  errorLabel_->setPalette(red);
  errorLabel_->hide();
  stack->addWidget(errorLabel_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(settings_form::text("キャンセル"), this);
  cancel_->setObjectName(QStringLiteral("sheet.cancel"));
  // Push buttons in a QDialog are auto-default, which would let Enter press Cancel.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel_);
  stack->addLayout(buttons);

  showInstruction();
}

// Covers destruction without a prior hide event, so the preferences are not left in recording
// mode; after a normal close it does nothing.
ShortcutRecordingSheet::~ShortcutRecordingSheet() { stopRecording(); }

void ShortcutRecordingSheet::showInstruction() {
  instruction_->setText(QString::fromStdString(gestureInstruction(gesture_)));
  fitHeight();
}

// The one place the message changes: error_, the label, its accessible name and its visibility
// move together. An empty optional clears and hides it, and the height is fitted again either way.
void ShortcutRecordingSheet::setError(std::optional<std::string> error) {
  error_ = std::move(error);
  errorLabel_->setText(error_ ? QString::fromStdString(*error_) : QString());
  errorLabel_->setAccessibleName(errorLabel_->text());
  errorLabel_->setVisible(error_.has_value());
  fitHeight();
}

void ShortcutRecordingSheet::fitHeight() {
  // A window's layout only guarantees one line per wrapped label: the height the wrapped texts need at
  // the fixed width is set by hand whenever a text or the message's visibility changes.
  layout()->invalidate();
  layout()->activate();
  setFixedHeight(layout()->totalHeightForWidth(kWidth));
}

// Must run before the recorder starts, so that it listens for the gesture now chosen; a chord is
// allowed only for modifierChord.
void ShortcutRecordingSheet::configureRecorder() {
  recorder_.gesture = gesture_;
  recorder_.allowsModifierChord = gesture_ == Kind::modifierChord;
}

// Also drops an error left from the previous gesture. Before the sheet is shown this only prepares
// the recorder, and startRecording starts it later.
void ShortcutRecordingSheet::chooseGesture(Kind kind) {
  gesture_ = kind;
  picker_->setCurrentIndex(picker_->findData(static_cast<int>(kind)));
  showInstruction();
  setError(std::nullopt);
  configureRecorder();
  if (isPresented_) recorder_.start();
}

void ShortcutRecordingSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The native window exists by the time of the show event, so its handle can be watched here but
  // not yet in the constructor.
  reader_.watch(windowHandle());
  startRecording();
}

void ShortcutRecordingSheet::hideEvent(QHideEvent* event) {
  stopRecording();
  QDialog::hideEvent(event);
}

// Does nothing if already presented, so a repeated show event does not start a second session. The
// preferences learn of the recording before the recorder starts.
void ShortcutRecordingSheet::startRecording() {
  if (isPresented_) return;
  isPresented_ = true;
  preferences_.setRecordingShortcut(true);
  configureRecorder();
  recorder_.onCapture = [this](const KeyShortcut& shortcut) { handleCapture(shortcut); };
  recorder_.onInvalid = [this](const std::string& message) { setError(message); };
  recorder_.start();
}

// Clears isPresented_ first, so a restart still queued by handleCapture finds it false and does
// not listen again.
void ShortcutRecordingSheet::stopRecording() {
  if (!isPresented_) return;
  isPresented_ = false;
  recorder_.stop();
  preferences_.setRecordingShortcut(false);
}

// Works on a copy of the assignments, so a refused shortcut is not kept there. The result of save
// doubles as the message: empty means saved, and accept then hides the sheet, which ends the
// recording through hideEvent.
void ShortcutRecordingSheet::handleCapture(const KeyShortcut& shortcut) {
  ShortcutAssignments next = preferences_.assignments();
  next.setShortcut(action_, shortcut);
  setError(preferences_.save(next));
  if (!error_) {
    accept();
    return;
  }
  // Listen again once this capture has unwound; a sheet closed meanwhile stays quiet.
  QTimer::singleShot(0, this, [this] {
    if (isPresented_) recorder_.start();
  });
}

}  // namespace koravo
