/*
 * Lets the user change an agent's draft in place: a message, a reply, a mail, an event or a
 * reminder. The model's edit kind picks the fields once, at construction. The model holds the
 * draft: fields write user changes straight into it, and its changed signal runs refresh(), which
 * copies the values back into the fields. That circle ends because refresh() either compares
 * before it writes or blocks the field's signals while it does. Event and reminder times are
 * instants in the model; they become a day and a clock time only here, in the zone of
 * cardTimeZone().
 */
#include "ui/agent_cards/agent_card_editor.h"

#include "KoravoCore/agent/connector_types.h"
#include "app/agent/agent_card_model.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/day_stepper.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/icons/lucide_icon.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace koravo {

namespace {

using EditKind = AgentCardModel::EditKind;

// The time zone the card's dates are shown in (the process's ICU zone), for Qt's time pickers.
QTimeZone cardTimeZone() {
  // createDefault() hands over a new object, so the unique_ptr has to own it.
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string utf8;
  id.toUTF8String(utf8);
  const QTimeZone qt(QByteArray::fromStdString(utf8));
  // Qt may not know the ICU zone's ID; the system zone then stands in, so callers get a valid zone
  // either way.
  return qt.isValid() ? qt : QTimeZone::systemTimeZone();
}

// The instant is cut to whole milliseconds, the resolution of QDateTime. The zone decides which
// date() and time() the result reports, so code that compares days has to come through here.
QDateTime toQt(WallTime time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, cardTimeZone());
}

// Reads the instant itself, so the result doesn't depend on the zone that `time` carries.
WallTime fromQt(const QDateTime& time) {
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
}

// `date`'s day in the card's zone at the clock time `time`.
WallTime atTime(WallTime date, QTime time) {
  // The day is taken in the card's zone and only the clock time is replaced, so the result never
  // moves to the next day: 3 May 23:30 with 09:00 gives 3 May 09:00, which is earlier than before.
  // Building it from date and time, not by adding hours to midnight, keeps the clock time right on
  // days when the clocks change.
  const QDateTime day = toQt(date);
  return fromQt(QDateTime(day.date(), time, day.timeZone()));
}

// White text on the card's dark fill, without a frame or a background of its own.
void darkInput(QWidget* input, double pointSize, QFont::Weight weight) {
  // Works through the font and palette alone. A QPlainTextEdit also has a viewport with a
  // background of its own, which the callers switch off separately.
  input->setFont(cardFont(pointSize, weight));
  QPalette p = input->palette();
  p.setColor(QPalette::Text, AgentCardPalette::text());
  p.setColor(QPalette::WindowText, AgentCardPalette::text());
  // The base colour is what text fields paint behind their text; left opaque, it would cover the
  // rounded fill of the box around them.
  p.setColor(QPalette::Base, Qt::transparent);
  p.setColor(QPalette::Window, Qt::transparent);
  p.setColor(QPalette::PlaceholderText, AgentCardPalette::tertiary());
  p.setColor(QPalette::Highlight, QColor(255, 255, 255, 70));
  p.setColor(QPalette::HighlightedText, AgentCardPalette::text());
  input->setPalette(p);
  input->setAutoFillBackground(false);
}

// A calendar to choose, as a capsule: white with black semibold text when chosen.
class CalendarChip : public QAbstractButton {
 public:
  // The chosen look is set for the chip's whole life: there is no setter, and refresh() makes a
  // new chip when the choice changes.
  CalendarChip(const QString& label, bool selected, QWidget* parent) : QAbstractButton(parent), selected_(selected) {
    setText(label);
    // The choice lives in the model, so a click must not switch a checked state in the button as
    // well.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    // Clicking a chip leaves the keyboard focus where it was, for instance in the title being
    // typed.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    setFixedSize(sizeHint());
  }
  bool selected() const { return selected_; }
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 22 + 1, 26};
  }

 protected:
  QFont labelFont() const { return cardFont(12, selected_ ? QFont::DemiBold : QFont::Normal); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // A radius of half the height turns both ends into semicircles: 13 for a chip 26 high.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, selected_ ? QColor(Qt::white) : AgentCardPalette::fill());
    painter.setFont(labelFont());
    painter.setPen(selected_ ? QColor(Qt::black) : AgentCardPalette::secondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
  void changeEvent(QEvent* event) override {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) setFixedSize(sizeHint());
  }

 private:
  bool selected_;
};

// Starts a row with an icon centred in a frame 18 wide, so that rows with different icons line up.
// The returned layout has no parent yet: the caller adds its fields and then has to put it into
// another layout. `iconFrame` is overwritten with the new frame, which `parent` owns.
QHBoxLayout* iconRow(QWidget* parent, Icon icon, QWidget*& iconFrame) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->setContentsMargins(0, 0, 0, 0);
  iconFrame = new QWidget(parent);
  iconFrame->setFixedWidth(18);
  auto* centre = new QHBoxLayout(iconFrame);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(cardIcon(iconFrame, icon, 13, AgentCardPalette::tertiary()), 0, Qt::AlignCenter);
  row->addWidget(iconFrame, 0, Qt::AlignVCenter);
  return row;
}

}  // namespace

// Moves the whole event: the length is read before the start changes, then added to the new start.
// For example, 10:00 to 11:30 moved to 14:00 ends at 15:30. An end before the start gives a
// negative length, which is raised to kMinimumLength like one that is merely too short.
void AgentCardEditor::moveEventStart(AgentCardModel& model, WallTime start) {
  Duration length = model.editEnd() - model.editStart();
  if (length < kMinimumLength) length = kMinimumLength;
  model.setEditStart(start);
  model.setEditEnd(start + length);
}

QString AgentCardEditor::durationLabel(WallTime start, WallTime end) {
  // The cast drops a begun minute, so 89 seconds count as 1.
  const auto m = static_cast<long long>(std::chrono::duration_cast<std::chrono::minutes>(end - start).count());
  const long long r = m % 60;
  // Whole hours have r = 0 and fall through to the last line, so 60 gives 1時間 and 120 gives 2時間.
  // 45 stops here as 45分, and 90 goes on to give 1時間30分.
  if (r != 0 && m < 61) return localizedFormat("%lld分", {std::to_string(m)});
  if (r != 0) return localizedFormat("%lld時間%lld分", {std::to_string(m / 60), std::to_string(r)});
  return localizedFormat("%lld時間", {std::to_string(m / 60)});
}

AgentCardEditor::~AgentCardEditor() = default;

AgentCardEditor::AgentCardEditor(AgentCardModel& model, std::vector<CalendarRef> calendarChoices, QWidget* parent)
    : QWidget(parent), model_(model), calendarChoices_(std::move(calendarChoices)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // The focus is usually in one of the fields inside, so the shortcut has to cover child widgets
  // too.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { model_.endEditing(false); });
  build();
  connect(&model_, &AgentCardModel::changed, this, &AgentCardEditor::refresh);
  // build() leaves some things open: the pickers' times, the earliest end, the duration text and
  // whether the due fields show. This first call fills them in, so it has to come after build().
  refresh();
}

QList<QAbstractButton*> AgentCardEditor::calendarChips() const {
  QList<QAbstractButton*> out;
  if (chips_ == nullptr) return out;
  for (auto* chip : chips_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) out << chip;
  return out;
}

// Adds the fields for the model's current kind and points focusTarget_ at the one to type in. It
// runs once, from the constructor; refresh() doesn't call it, so an existing editor keeps its
// kind. With no kind set the column stays empty, and refresh() has to cope with fields that don't
// exist.
void AgentCardEditor::build() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  const auto kind = model_.editKind();
  if (!kind) return;
  switch (*kind) {
    case EditKind::message: column->addWidget(bodyBox(76, 160)); break;
    case EditKind::reply: column->addWidget(bodyBox(130, 160)); break;
    case EditKind::mail: column->addWidget(mailBox()); break;
    case EditKind::event: column->addWidget(eventEditor()); break;
    case EditKind::reminder: column->addWidget(reminderEditor()); break;
  }
}

// `minimum` and `maximum` are the height of the whole box, padding included.
QWidget* AgentCardEditor::bodyBox(int minimum, int maximum) {
  auto* box = new RoundedBox(10, AgentCardPalette::fill(), this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 6, 6, 6);
  body_ = new QPlainTextEdit(box);
  body_->setObjectName("bodyEditor");
  body_->setFrameShape(QFrame::NoFrame);
  darkInput(body_, 14, QFont::Normal);
  // The viewport paints its own background, separately from the palette set on the editor.
  body_->viewport()->setAutoFillBackground(false);
  body_->setPlainText(qs(model_.editBody()));
  // Typing goes on at the end of the draft.
  body_->moveCursor(QTextCursor::End);
  // The 12 is the padding of 6 above and 6 below: a box of 76 to 160 leaves 64 to 148 for the
  // text.
  body_->setMinimumHeight(minimum - 12);
  body_->setMaximumHeight(maximum - 12);
  layout->addWidget(body_);
  box->setMinimumHeight(minimum);
  box->setMaximumHeight(maximum);
  // Connected after the draft is put in, so that filling the field doesn't count as an edit. On
  // typing, the model takes the text first, so the refresh() that follows finds both equal and
  // leaves the cursor alone.
  connect(body_, &QPlainTextEdit::textChanged, this,
          [this] { model_.setEditBody(body_->toPlainText().toStdString()); });
  focusTarget_ = body_;
  return box;
}

QWidget* AgentCardEditor::mailBox() {
  auto* box = new RoundedBox(10, AgentCardPalette::fill(), this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* subjectRow = new QHBoxLayout;
  subjectRow->setContentsMargins(10, 8, 10, 8);
  subjectRow->setSpacing(8);
  auto* label = cardLabel(box, 11, QFont::Normal, AgentCardPalette::tertiary(), 1, localizedText("件名"));
  label->setObjectName("subjectLabel");
  label->setFixedWidth(static_cast<int>(std::lround(AgentCardPalette::labelWidth())));
  subjectRow->addWidget(label, 0, Qt::AlignVCenter);
  subject_ = new QLineEdit(box);
  subject_->setObjectName("subjectField");
  subject_->setFrame(false);
  darkInput(subject_, 13, QFont::Medium);
  subject_->setPlaceholderText(localizedText("件名"));
  subject_->setText(qs(model_.editSubject()));
  // textEdited reports only what the user types, not setText(), so refresh() can write the subject
  // without blocking signals.
  connect(subject_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.setEditSubject(text.toStdString()); });
  subjectRow->addWidget(subject_, 1, Qt::AlignVCenter);
  column->addLayout(subjectRow);
  column->addWidget(new CardDivider(AgentCardPalette::stroke(), 0, box));
  auto* bodyFrame = new QWidget(box);
  auto* bodyLayout = new QVBoxLayout(bodyFrame);
  bodyLayout->setContentsMargins(6, 6, 6, 6);
  body_ = new QPlainTextEdit(bodyFrame);
  body_->setObjectName("bodyEditor");
  body_->setFrameShape(QFrame::NoFrame);
  darkInput(body_, 13, QFont::Normal);
  body_->viewport()->setAutoFillBackground(false);
  body_->setPlainText(qs(model_.editBody()));
  // Typing goes on at the end of the draft.
  body_->moveCursor(QTextCursor::End);
  bodyLayout->addWidget(body_);
  bodyFrame->setMinimumHeight(110);
  bodyFrame->setMaximumHeight(180);
  connect(body_, &QPlainTextEdit::textChanged, this,
          [this] { model_.setEditBody(body_->toPlainText().toStdString()); });
  column->addWidget(bodyFrame);
  // Typing starts in the body, not in the subject above it.
  focusTarget_ = body_;
  return box;
}

QWidget* AgentCardEditor::titleBox(const char* placeholder) {
  auto* box = new RoundedBox(10, AgentCardPalette::fill(), this);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(10, 8, 10, 8);
  title_ = new QLineEdit(box);
  title_->setObjectName("titleField");
  title_->setFrame(false);
  darkInput(title_, 15, QFont::DemiBold);
  title_->setPlaceholderText(localizedText(placeholder));
  title_->setText(qs(model_.editTitle()));
  connect(title_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.setEditTitle(text.toStdString()); });
  // Return finishes the edit with true, where Escape ends it with false. The body fields have no
  // such link, since Return starts a new line there.
  connect(title_, &QLineEdit::returnPressed, this, [this] { model_.endEditing(true); });
  layout->addWidget(title_);
  focusTarget_ = title_;
  return box;
}

// Returns a picker without a time or a connection: the caller links timeChanged to the model, and
// refresh() sets the time.
QTimeEdit* AgentCardEditor::timePicker(QWidget* parent) {
  auto* picker = new QTimeEdit(parent);
  // Hours as the locale writes them: with an AM/PM marker where it uses one.
  const bool dayPeriod = localeUsesDayPeriod(icu::Locale::getDefault().getName());
  picker->setDisplayFormat(dayPeriod ? QStringLiteral("h:mm AP") : QStringLiteral("H:mm"));
  picker->setButtonSymbols(QAbstractSpinBox::NoButtons);
  picker->setFrame(false);
  darkInput(picker, 13, QFont::Normal);
  picker->setAlignment(Qt::AlignCenter);
  // The AM/PM marker needs the extra width.
  picker->setFixedWidth(dayPeriod ? 76 : 56);
  return picker;
}

QWidget* AgentCardEditor::eventEditor() {
  auto* editor = new QWidget(this);
  auto* column = new QVBoxLayout(editor);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(titleBox("予定の名前"));

  QWidget* iconFrame = nullptr;
  auto* dateRow = iconRow(editor, Icon::calendar, iconFrame);
  // The stepper keeps no date of its own here: it reads the start through the first function and
  // hands a new one to the second. Going through moveEventStart() makes the end follow to the new
  // day.
  stepper_ = new DayStepper([this] { return model_.editStart(); },
                            [this](WallTime start) { moveEventStart(model_, start); }, editor);
  dateRow->addWidget(stepper_, 0, Qt::AlignVCenter);
  dateRow->addStretch(1);
  column->addLayout(dateRow);

  auto* timeRow = iconRow(editor, Icon::clock, iconFrame);
  startPicker_ = timePicker(editor);
  startPicker_->setObjectName("startPicker");
  connect(startPicker_, &QTimeEdit::timeChanged, this, [this](QTime time) {
    // The picker knows only a clock time, so the day comes from the model's start.
    const WallTime start = atTime(model_.editStart(), time);
    if (start != model_.editStart()) moveEventStart(model_, start);
  });
  timeRow->addWidget(startPicker_, 0, Qt::AlignVCenter);
  timeRow->addWidget(cardLabel(editor, 13, QFont::Normal, AgentCardPalette::tertiary(), 1, QStringLiteral("–")), 0,
                     Qt::AlignVCenter);
  endPicker_ = timePicker(editor);
  endPicker_->setObjectName("endPicker");
  connect(endPicker_, &QTimeEdit::timeChanged, this, [this](QTime time) {
    // Uses the end's own day, which can be later than the start's when an event runs past
    // midnight. Only the end changes, so this is where the user alters the length.
    const WallTime end = atTime(model_.editEnd(), time);
    if (end != model_.editEnd()) model_.setEditEnd(end);
  });
  timeRow->addWidget(endPicker_, 0, Qt::AlignVCenter);
  duration_ = cardLabel(editor, 11, QFont::Normal, AgentCardPalette::tertiary(), 1, {});
  duration_->setObjectName("duration");
  timeRow->addWidget(duration_, 1, Qt::AlignVCenter);
  column->addLayout(timeRow);

  calendarRow_ = new QScrollArea(editor);
  calendarRow_->setObjectName("calendarRow");
  calendarRow_->setFrameShape(QFrame::NoFrame);
  calendarRow_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  calendarRow_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The chips keep their natural width and may run wider than the card; resizing them to the
  // viewport would leave nothing to scroll sideways.
  calendarRow_->setWidgetResizable(false);
  calendarRow_->setFixedHeight(26);
  calendarRow_->viewport()->setAutoFillBackground(false);
  calendarRow_->setAutoFillBackground(false);
  // Made without a parent because setWidget() below takes ownership.
  chips_ = new QWidget;
  chips_->setAutoFillBackground(false);
  auto* chipRow = new QHBoxLayout(chips_);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(4);
  // Keeps chips_ at the size its chips need, since the scroll area doesn't size it.
  chipRow->setSizeConstraint(QLayout::SetFixedSize);
  for (const auto& calendar : calendarChoices_) {
    auto* chip = new CalendarChip(qs(calendar.label), model_.editCalendar() == calendar.id, chips_);
    // The id is copied into the handler, which runs long after the loop variable is gone.
    connect(chip, &QAbstractButton::clicked, this, [this, id = calendar.id] { model_.setEditCalendar(id); });
    chipRow->addWidget(chip, 0, Qt::AlignVCenter);
  }
  calendarRow_->setWidget(chips_);
  // A scroll area fills the background of the widget it holds: the chips sit on the card itself.
  chips_->setAutoFillBackground(false);
  auto* indent = new QHBoxLayout;
  // Lines the chips up with the fields above: 18 for the icon frame and 8 for the spacing in
  // iconRow().
  indent->setContentsMargins(26, 0, 0, 0);
  indent->addWidget(calendarRow_);
  column->addLayout(indent);
  return editor;
}

QWidget* AgentCardEditor::reminderEditor() {
  auto* editor = new QWidget(this);
  auto* column = new QVBoxLayout(editor);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(titleBox("リマインダーの内容"));

  QWidget* iconFrame = nullptr;
  auto* due = iconRow(editor, Icon::bell, iconFrame);
  dueToggle_ = new QCheckBox(localizedText("日時"), editor);
  dueToggle_->setObjectName("dueToggle");
  dueToggle_->setFont(cardFont(12));
  QPalette p = dueToggle_->palette();
  p.setColor(QPalette::WindowText, AgentCardPalette::secondary());
  dueToggle_->setPalette(p);
  // Set before the connection below, so the initial state isn't sent back to the model as a
  // change.
  dueToggle_->setChecked(model_.editHasDue());
  connect(dueToggle_, &QCheckBox::toggled, this, [this](bool on) { model_.setEditHasDue(on); });
  due->addWidget(dueToggle_, 0, Qt::AlignVCenter);

  // One parent for the day and the time, so refresh() can show or hide both with a single call.
  dueFields_ = new QWidget(editor);
  auto* fields = new QHBoxLayout(dueFields_);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(8);
  // The due time is the start itself: no length to keep.
  stepper_ = new DayStepper([this] { return model_.editStart(); },
                            [this](WallTime start) { model_.setEditStart(start); }, dueFields_);
  fields->addWidget(stepper_, 0, Qt::AlignVCenter);
  startPicker_ = timePicker(dueFields_);
  startPicker_->setObjectName("startPicker");
  connect(startPicker_, &QTimeEdit::timeChanged, this, [this](QTime time) {
    const WallTime due = atTime(model_.editStart(), time);
    if (due != model_.editStart()) model_.setEditStart(due);
  });
  fields->addWidget(startPicker_, 0, Qt::AlignVCenter);
  due->addWidget(dueFields_, 0, Qt::AlignVCenter);
  due->addStretch(1);
  column->addLayout(due);
  return editor;
}

// Brings the fields in line with the model after any change, including changes made by these same
// fields. Each kind creates only some of them, hence the null checks.
void AgentCardEditor::refresh() {
  // setPlainText() drops the cursor position and the undo history, so it runs only when the text
  // really differs, which isn't the case after ordinary typing.
  if (body_ != nullptr && body_->toPlainText().toStdString() != model_.editBody()) {
    const QSignalBlocker block(body_);
    body_->setPlainText(qs(model_.editBody()));
  // Typing goes on at the end of the draft.
  body_->moveCursor(QTextCursor::End);
  }
  if (subject_ != nullptr && subject_->text().toStdString() != model_.editSubject()) {
    subject_->setText(qs(model_.editSubject()));
  }
  if (title_ != nullptr && title_->text().toStdString() != model_.editTitle()) title_->setText(qs(model_.editTitle()));
  if (startPicker_ != nullptr) {
    // Without the block, setting the time would run the picker's handler and send a displayed
    // value back to the model as if the user had picked it.
    const QSignalBlocker block(startPicker_);
    startPicker_->setTime(toQt(model_.editStart()).time());
  }
  if (endPicker_ != nullptr) {
    // Raising the minimum can also push the picker's old time upwards; unblocked, that adjusted
    // time would be written to the model as a new end.
    const QSignalBlocker block(endPicker_);
    // The picker holds a clock time on the end's day: the earliest end applies on that same day.
    const QDateTime earliest = toQt(model_.editStart() + kMinimumEndOffset);
    const QDateTime end = toQt(model_.editEnd());
    if (earliest.date() == end.date()) {
      endPicker_->setMinimumTime(earliest.time());
    } else if (earliest.date() < end.date()) {
      // The end is on a later day, so every clock time on it will do. With an earliest end of 3
      // May 22:15 and an end of 4 May 01:00, a minimum of 22:15 would wrongly rule out 01:00.
      endPicker_->clearMinimumTime();
    } else {
      // The earliest end falls after the end's day, so no time on that day is late enough and the
      // range shrinks to the last minute.
      endPicker_->setMinimumTime(QTime(23, 59));
    }
    // Comes after the minimum is set: the minimum left from the previous state could otherwise
    // raise the new time.
    endPicker_->setTime(end.time());
  }
  if (duration_ != nullptr) duration_->setText(durationLabel(model_.editStart(), model_.editEnd()));
  if (stepper_ != nullptr) stepper_->refresh();
  if (dueToggle_ != nullptr) {
    const QSignalBlocker block(dueToggle_);
    dueToggle_->setChecked(model_.editHasDue());
    dueFields_->setVisible(model_.editHasDue());
  }
  if (chips_ != nullptr) {
    const auto chips = calendarChips();
    const auto& choices = calendarChoices_;
    for (int i = 0; i < chips.size() && i < static_cast<int>(choices.size()); ++i) {
      auto* chip = static_cast<CalendarChip*>(chips[i]);
      if (chip->selected() != (model_.editCalendar() == choices[static_cast<std::size_t>(i)].id)) {
        // A chip's look is fixed when it is made: the row is made again.
        auto* fresh = new CalendarChip(chip->text(), !chip->selected(), chips_);
        connect(fresh, &QAbstractButton::clicked, this,
                [this, id = choices[static_cast<std::size_t>(i)].id] { model_.setEditCalendar(id); });
        // replaceWidget() returns the old layout item, which then belongs to the caller; deleting
        // it doesn't delete the chip.
        delete chips_->layout()->replaceWidget(chip, fresh);
        chip->hide();
        // This can run inside the old chip's own clicked signal, by way of setEditCalendar() and
        // changed, so the chip must outlive the current call.
        chip->deleteLater();
        fresh->show();
      }
    }
  }
}

void AgentCardEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Gives the keyboard to the main field each time the editor appears: the title for events and
  // reminders, the body otherwise. An editor built without a kind has no such field.
  if (focusTarget_) focusTarget_->setFocus(Qt::OtherFocusReason);
}

}  // namespace koravo
