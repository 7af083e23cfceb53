#include "ui/onboarding/onboarding_content.h"

#include "KoravoCore/i18n/strings.h"
#include "ui/icons/lucide_icon.h"
#include "ui/onboarding/onboarding_pages.h"
#include "ui/permissions/permission_row_view.h"
#include "ui/support/focus_ring.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace koravo {
namespace {

QString loc(std::string_view japanese) { return QString::fromStdString(localized(japanese)); }

struct StepTexts {
  std::string_view sidebar;
  std::string_view title;
  std::string_view subtitle;
};

constexpr std::array<StepTexts, 5> kStepTexts{{
    {"はじめに", "話すだけで、言葉が届く。", "いつものアプリに、声で入力。まずはこのパソコンの準備をしましょう。"},
    {"準備", "音声入力の準備", "音を拾い、文字にして、入力するための3つの準備です。"},
    {"話して試す", "最初のひとことを、話してみましょう", "短い一文で大丈夫。キーを離すと、下に文字が入ります。"},
    {"文章の編集", "選んだ文章を、声で編集。", "必要なものだけ、あとからでも。まずは音声入力だけで始められます。"},
    {"完了", "準備ができました", "この案内を閉じて、いつものアプリで話してみましょう。"},
}};

constexpr int kSidebarWidth = 164;
constexpr int kSidebarPadding = 22;

// Japanese wraps between any two characters, so a text a little wider than its column leaves its last character or two
// on a line of their own: one that does not fit on a line breaks after the last comma that lets both lines fit.
QString brokenAfterComma(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  for (qsizetype at = text.lastIndexOf(u'、'); at > 0; at = text.lastIndexOf(u'、', at - 1)) {
    const QString first = text.left(at + 1);
    const QString rest = text.mid(at + 1);
    if (metrics.horizontalAdvance(first) <= width && metrics.horizontalAdvance(rest) <= width) {
      return first + QLatin1Char('\n') + rest;
    }
  }
  return text;
}

QString stepNumber(OnboardingStep step) {
  const QLocale locale(currentDisplayLanguage() == DisplayLanguage::English ? QLocale::English : QLocale::Japanese);
  return locale.toString(rawValue(step) + 1);
}

}  // namespace

OnboardingContent::OnboardingContent(OnboardingContentActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("onboarding.content"));
  resize(kWidth, kHeight);
  setAutoFillBackground(true);
  auto* whole = new QHBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->setSpacing(0);

  // Sidebar.
  auto* sidebar = new QFrame(this);
  sidebar->setObjectName(QStringLiteral("onboarding.sidebar"));
  sidebar->setFixedWidth(kSidebarWidth);
  sidebar->setAutoFillBackground(true);
  QPalette bar = sidebar->palette();
  bar.setColor(QPalette::Window, bar.color(QPalette::Window).darker(106));
  sidebar->setPalette(bar);
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(kSidebarPadding, kSidebarPadding, kSidebarPadding, kSidebarPadding);
  side->setSpacing(30);
  auto* mark = new QVBoxLayout;
  mark->setSpacing(12);
  auto* markIcon = new LucideIcon(Icon::audioLines, 30, sidebar);
  markIcon->setForeground(palette().color(QPalette::Highlight));
  mark->addWidget(markIcon);
  appName_ = new QLabel(sidebar);
  QFont nameFont = appName_->font();
  nameFont.setPixelSize(18);
  nameFont.setWeight(QFont::DemiBold);
  appName_->setFont(nameFont);
  appName_->setWordWrap(true);
  mark->addWidget(appName_);
  side->addLayout(mark);
  auto* stepList = new QVBoxLayout;
  stepList->setSpacing(22);
  for (OnboardingStep step : kAllOnboardingSteps) {
    StepRow& r = steps_[static_cast<std::size_t>(rawValue(step))];
    r.row = new QWidget(sidebar);
    r.row->setObjectName(QStringLiteral("onboarding.step.%1").arg(rawValue(step)));
    auto* line = new QHBoxLayout(r.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(9);
    r.marker = new QLabel(r.row);
    r.marker->setFixedSize(20, 20);
    r.marker->setAlignment(Qt::AlignCenter);
    r.check = new LucideIcon(Icon::circleCheck, 16, r.row);
    r.check->setFixedSize(20, 20);
    static_cast<LucideIcon*>(r.check)->setForeground(palette().color(QPalette::Highlight));
    r.name = new QLabel(loc(kStepTexts[static_cast<std::size_t>(rawValue(step))].sidebar), r.row);
    line->addWidget(r.marker);
    line->addWidget(r.check);
    line->addWidget(r.name, 1);
    stepList->addWidget(r.row);
  }
  side->addLayout(stepList);
  side->addStretch(1);
  auto* note = new QLabel(sidebar);
  note->setObjectName(QStringLiteral("onboarding.sidebar.note"));
  note->setWordWrap(true);
  styleAsCaption(note);
  note->setText(brokenAfterComma(loc("設定は、あとから変更できます"), note->fontMetrics(),
                                 kSidebarWidth - 2 * kSidebarPadding));
  side->addWidget(note);
  whole->addWidget(sidebar);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  whole->addWidget(divider);

  // Main column.
  auto* main = new QVBoxLayout;
  main->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The area draws no sign of holding the focus: as a Tab stop it would hide where the focus is.
  scroll_->setFocusPolicy(Qt::NoFocus);
  auto* body = new QWidget(scroll_);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(22);
  auto* header = new QVBoxLayout;
  header->setSpacing(9);
  counter_ = new QLabel(body);
  counter_->setObjectName(QStringLiteral("onboarding.counter"));
  styleAsCaption(counter_);
  title_ = new QLabel(body);
  title_->setObjectName(QStringLiteral("onboarding.title"));
  title_->setWordWrap(true);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(27);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  title_->setAccessibleDescription(QStringLiteral("heading"));
  subtitle_ = new QLabel(body);
  subtitle_->setObjectName(QStringLiteral("onboarding.subtitle"));
  subtitle_->setWordWrap(true);
  QPalette sub = subtitle_->palette();
  sub.setColor(QPalette::WindowText, sub.color(QPalette::PlaceholderText));
  subtitle_->setPalette(sub);
  header->addWidget(counter_);
  header->addWidget(title_);
  header->addWidget(subtitle_);
  column->addLayout(header);
  pages_ = new OnboardingPages(actions_, body);
  column->addWidget(pages_);
  column->addStretch(1);
  scroll_->setWidget(body);
  main->addWidget(scroll_, 1);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  main->addWidget(line);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(28, 18, 28, 18);
  footer->setSpacing(12);
  later_ = new QPushButton(loc("あとで設定する"), this);
  later_->setObjectName(QStringLiteral("onboarding.later"));
  later_->setFlat(true);
  back_ = new QPushButton(loc("戻る"), this);
  back_->setObjectName(QStringLiteral("onboarding.back"));
  next_ = new QPushButton(this);
  next_->setObjectName(QStringLiteral("onboarding.next"));
  next_->setAccessibleName(QStringLiteral("onboarding.next"));
  next_->setDefault(true);
  next_->setAutoDefault(true);
  next_->setMinimumHeight(32);
  next_->installEventFilter(this);
  connect(later_, &QPushButton::clicked, this, &OnboardingContent::later);
  connect(back_, &QPushButton::clicked, this, [this] {
    if (actions_.onBack) actions_.onBack();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    if (actions_.onNext) actions_.onNext();
  });
  laterNotice_ = new QWidget(this);
  laterNotice_->setObjectName(QStringLiteral("onboarding.later.notice"));
  auto* notice = new QVBoxLayout(laterNotice_);
  // Room for the focus ring, which the notice would cut at its edges.
  const int ringH = style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
  const int ringV = style()->pixelMetric(QStyle::PM_FocusFrameVMargin);
  notice->setContentsMargins(ringH, ringV, ringH, ringV);
  notice->setSpacing(12);
  auto* choices = new QHBoxLayout;
  choices->setSpacing(12);
  laterText_ = new QLabel(laterNotice_);
  laterText_->setObjectName(QStringLiteral("onboarding.later.text"));
  laterText_->setWordWrap(true);
  closeNow_ = new QPushButton(loc("閉じる"), laterNotice_);
  closeNow_->setObjectName(QStringLiteral("onboarding.later.close"));
  keepOpen_ = new QPushButton(loc("案内を続ける"), laterNotice_);
  keepOpen_->setObjectName(QStringLiteral("onboarding.later.keep"));
  notice->addWidget(laterText_);
  choices->addStretch(1);
  choices->addWidget(closeNow_);
  choices->addWidget(keepOpen_);
  notice->addLayout(choices);
  laterNotice_->hide();
  connect(closeNow_, &QPushButton::clicked, this, [this] {
    if (actions_.onLater) actions_.onLater();
  });
  connect(keepOpen_, &QPushButton::clicked, this, [this] {
    showLaterNotice(false);
    focusMainButton(true, false);
  });
  footer->addWidget(later_);
  footer->addWidget(back_);
  // While it is shown, the notice takes the footer's whole width.
  footer->addWidget(laterNotice_, 100);
  footer->addStretch(1);
  footer->addWidget(next_);
  main->addLayout(footer);
  whole->addLayout(main, 1);
  // A control reached by Tab comes into sight with its ring, also from the footer, which is outside the area;
  // before the ring is placed, which it would not be around a control out of sight.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && scroll_->widget()->isAncestorOf(now)) {
      scroll_->ensureWidgetVisible(now, 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin),
                                   2 * style()->pixelMetric(QStyle::PM_FocusFrameVMargin));
    }
  });
  focusRing_ = new FocusRing(*this);
}

QWidget* OnboardingContent::currentPage() const { return pages_->currentWidget(); }

QString OnboardingContent::stepMarker(OnboardingStep step) const {
  const StepRow& r = steps_[static_cast<std::size_t>(rawValue(step))];
  return r.marker->isVisibleTo(r.row) ? r.marker->text() : QString();
}

bool OnboardingContent::stepChecked(OnboardingStep step) const {
  const StepRow& r = steps_[static_cast<std::size_t>(rawValue(step))];
  return r.check->isVisibleTo(r.row);
}

QString OnboardingContent::stepAccessibleValue(OnboardingStep step) const {
  return steps_[static_cast<std::size_t>(rawValue(step))].row->accessibleDescription();
}

void OnboardingContent::setValues(const OnboardingContentValues& values) {
  const bool stepChanged = hasValues_ && values.progress.step != values_.progress.step;
  const bool stepStarted = !hasValues_ || stepChanged;
  values_ = values;
  hasValues_ = true;
  // The window keeps its focus widget while another window is active: a button hidden meanwhile counts too.
  const QPointer<QWidget> focused = focusWidget();
  apply();
  // A step opens at its top, wherever the page before was scrolled to.
  if (stepChanged) scroll_->verticalScrollBar()->setValue(0);
  focusMainButton(stepStarted, focused && focused != this && !focused->isVisibleTo(this));
  if (stepChanged && !values_.reduceMotion) {
    auto* effect = new QGraphicsOpacityEffect(pages_);
    pages_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(180);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, pages_, [this] { pages_->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

void OnboardingContent::apply() {
  const OnboardingContentValues& v = values_;
  const OnboardingStep current = v.progress.step;
  appName_->setText(QString::fromStdString(v.appName));

  for (OnboardingStep step : kAllOnboardingSteps) {
    StepRow& r = steps_[static_cast<std::size_t>(rawValue(step))];
    const bool skipped = step == OnboardingStep::trial && v.progress.trialSkipped;
    const bool before = step < current;
    r.check->setVisible(!skipped && before);
    r.marker->setVisible(skipped || !before);
    QFont markerFont = r.marker->font();
    markerFont.setWeight(QFont::DemiBold);
    r.marker->setFont(markerFont);
    if (skipped) {
      r.marker->setText(QStringLiteral("−"));
      r.marker->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    } else {
      r.marker->setText(stepNumber(step));
      r.marker->setStyleSheet(step == current
                                  ? QStringLiteral("background: rgba(48,140,198,36); border-radius: 10px;")
                                  : QStringLiteral("background: rgba(0,0,0,13); border-radius: 10px;"));
    }
    QFont nameFont = r.name->font();
    nameFont.setWeight(step == current ? QFont::DemiBold : QFont::Normal);
    r.name->setFont(nameFont);
    QPalette p = palette();
    if (step != current) p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    r.name->setPalette(p);
    r.row->setAccessibleName(r.name->text());
    r.row->setAccessibleDescription(skipped ? loc("あとで試す") : step == current ? loc("現在のステップ") : QString());
  }

  const StepTexts& texts = kStepTexts[static_cast<std::size_t>(rawValue(current))];
  counter_->setText(loc("ステップ ") + stepNumber(current) + QStringLiteral(" / 5"));
  // Ready as the steps count it, and yet nothing said would become text: the last step does not say "all set".
  if (current == OnboardingStep::completion && v.avalonKeyMissing) {
    title_->setText(loc("あとはAvalonのAPIキーだけです"));
    subtitle_->setText(loc("キーを保存すると、いつものアプリで話して入力できます。"));
  } else {
    title_->setText(loc(texts.title));
    subtitle_->setText(current == OnboardingStep::preparation ? QString::fromStdString(OnboardingPages::preparationSubtitle(v))
                                                              : loc(texts.subtitle));
  }
  pages_->update(v);

  const bool running = v.recording || v.processing;
  if (current != OnboardingStep::welcome) showLaterNotice(false);
  const bool noticeShown = laterNotice_->isVisibleTo(this);
  later_->setVisible(current == OnboardingStep::welcome && !noticeShown);
  next_->setVisible(!noticeShown);
  back_->setVisible(current != OnboardingStep::welcome);
  back_->setEnabled(!running);
  next_->setText(current == OnboardingStep::welcome      ? loc("準備を始める")
                 : current == OnboardingStep::completion ? loc("使い始める")
                                                         : loc("次へ"));
  next_->setEnabled(v.progress.canAdvance(v.ready()) && !running);
}

void OnboardingContent::later() {
  // Once closed, nothing on screen says how the guide comes back: the notice says so first.
  const QString menuItem = loc("はじめに…");
  laterText_->setText(values_.trayAvailable
                          ? loc("閉じても、この案内はトレイの波形アイコンのメニューにある「%@」から開けます。次にアプリを起動したときにもまた開きます。")
                                .replace(QStringLiteral("%@"), menuItem)
                          : loc("閉じると、この案内は次にアプリを起動したときにまた開きます。トレイがないため、それまでは開けません。"));
  showLaterNotice(true);
  keepOpen_->setFocus(Qt::OtherFocusReason);
}

void OnboardingContent::showLaterNotice(bool shown) {
  if (laterNotice_->isVisibleTo(this) == shown) return;
  laterNotice_->setVisible(shown);
  later_->setVisible(!shown && values_.progress.step == OnboardingStep::welcome);
  next_->setVisible(!shown);
}

void OnboardingContent::focusMainButton(bool stepStarted, bool focusWent) {
  if (laterNotice_->isVisibleTo(this)) return;
  QWidget* focus = focusWidget();
  // Once the step has begun, focus the user moved elsewhere stays there.
  if (!stepStarted && !focusWent && focus != nullptr && focus != this) return;
  if (next_->isEnabled()) {
    next_->setFocus(Qt::OtherFocusReason);
  } else if (stepStarted || focusWent) {
    setFocus(Qt::OtherFocusReason);
  }
}

namespace {

bool isEnter(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }
bool isPlain(const QKeyEvent& event) { return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

}  // namespace

bool OnboardingContent::eventFilter(QObject* watched, QEvent* event) {
  if (watched == next_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (isEnter(*key) && !isPlain(*key)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void OnboardingContent::keyPressEvent(QKeyEvent* event) {
  if (isEnter(*event) && isPlain(*event)) {
    // While the notice asks, Return keeps the guide: closing takes a deliberate choice.
    QPushButton* main = laterNotice_->isVisibleTo(this) ? keepOpen_ : next_;
    if (main->isVisible() && main->isEnabled()) main->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace koravo
