#include "ui/onboarding/onboarding_pages.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/speech/speech_picker_items.h"
#include "app/permissions/permission_rows.h"
#include "ui/icons/lucide_icon.h"
#include "ui/permissions/permission_row_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace koravo {
namespace {

// The figures the data-handling text states: the context read from the input field, and how long the
// history keeps audio and text.
constexpr int kContextCharacterCount = 400;
constexpr int kAudioRetentionDays = 7;
constexpr int kHistoryEntryLimit = 1000;

QString q(const std::string& text) { return QString::fromStdString(text); }
QString loc(std::string_view japanese) { return q(localized(japanese)); }

QLabel* label(const QString& text, QWidget* parent, bool caption = false, bool wrap = true) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(wrap);
  if (caption) styleAsCaption(l);
  return l;
}

QLabel* headline(const QString& text, QWidget* parent) {
  QLabel* l = label(text, parent);
  QFont font = l->font();
  font.setBold(true);
  l->setFont(font);
  return l;
}

// The secondary style at the body size.
QLabel* secondary(const QString& text, QWidget* parent) {
  QLabel* l = label(text, parent);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  l->setPalette(palette);
  return l;
}

// A rounded, outlined card on the control background.
QFrame* card(QWidget* parent, QVBoxLayout** content, int spacing) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("onboardingCard"));
  frame->setStyleSheet(QStringLiteral(
      "QFrame#onboardingCard { background: palette(base); border: 1px solid rgba(128,128,128,115); border-radius: 12px; }"));
  *content = new QVBoxLayout(frame);
  (*content)->setContentsMargins(16, 16, 16, 16);
  (*content)->setSpacing(spacing);
  return frame;
}

// The key cap: the key's name large over the whole label.
QFrame* keyCap(QWidget* parent, QLabel** glyph, QLabel** shortcut) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("onboardingKeyCap"));
  frame->setFixedSize(76, 68);
  frame->setStyleSheet(QStringLiteral(
      "QFrame#onboardingKeyCap { background: palette(midlight); border: 1px solid rgba(128,128,128,128); border-radius: 12px; }"));
  auto* column = new QVBoxLayout(frame);
  column->setSpacing(3);
  column->setAlignment(Qt::AlignCenter);
  *glyph = label({}, frame, false, false);
  QFont big = (*glyph)->font();
  big.setPixelSize(28);
  big.setWeight(QFont::Medium);
  (*glyph)->setFont(big);
  *shortcut = label({}, frame, false, false);
  QFont small = (*shortcut)->font();
  small.setPixelSize(10);
  small.setWeight(QFont::Medium);
  (*shortcut)->setFont(small);
  (*glyph)->setAlignment(Qt::AlignCenter);
  (*shortcut)->setAlignment(Qt::AlignCenter);
  column->addWidget(*glyph);
  column->addWidget(*shortcut);
  return frame;
}

void setKeyCap(QLabel* glyph, QLabel* shortcutLabel, const std::string& shortcut, const std::string& keyCap) {
  glyph->setText(q(keyCap.empty() ? shortcut : keyCap));
  shortcutLabel->setText(q(shortcut));
  glyph->parentWidget()->setAccessibleName(q(shortcut));
}

// A sentence a line: a free wrap of a long line left its last character or two on a line of their own.
QString sentenceALine(QString text) {
  text.replace(QStringLiteral("。"), QStringLiteral("。\n")).replace(QStringLiteral(". "), QStringLiteral(".\n"));
  return text.trimmed();
}

std::string reason(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::microphone:
      return localized("話した声を聞き取るために使います。録音はキーを押したときに始まります。");
    case PermissionKind::accessibility:
      return localized("ほかのアプリへ文字を入力するために使います。許可して、この画面に戻ってください。");
    case PermissionKind::speechModel:
      // This desktop never downloads a model: the English one comes with the system's packages.
      return localized("音声をこのパソコンで文字にするために使います。英語のモデルはシステムのパッケージに含まれ、ダウンロードはしません。");
    default:
      return {};
  }
}

// The Avalon key's card stands where the speech model's would; its reason is its own, and says so when there is
// no keyring to keep the key in.
std::string reason(const PermissionRow& row, const std::optional<std::string>& keyringProblem) {
  if (row != avalonKeyRow()) return reason(row.kind);
  if (keyringProblem) {
    return (loc("録音をAvalonで文字にするために使います。") + QLatin1Char('\n') + sentenceALine(q(*keyringProblem))).toStdString();
  }
  return localized("録音をAvalonで文字にするために使います。キーはキーリングに保存されます。");
}

// The rows of the preparation page: the microphone as the check heard it, and the Avalon key while it is missing.
std::vector<PermissionRow> preparationRows(const OnboardingContentValues& v) {
  std::vector<PermissionRow> rows = requiredRows(v.snapshot);
  for (PermissionRow& row : rows) {
    if (row.kind == PermissionKind::microphone) row = microphoneRow(v.snapshot, v.microphone);
  }
  if (v.avalonKeyMissing) rows.push_back(avalonKeyRow());
  return rows;
}

// The preparation's texts count the rows it shows: two with Avalon and its key saved, three otherwise.
struct PreparationTexts {
  std::string_view subtitle;
  std::string_view statusUntilReady;
};

PreparationTexts preparationTexts(const OnboardingContentValues& v) {
  if (preparationRows(v).size() == 2) {
    return {"音を拾い、文字にして、入力するための2つの準備です。", "2つの準備がそろうと、次へ進めます"};
  }
  return {"音を拾い、文字にして、入力するための3つの準備です。", "3つの準備がそろうと、次へ進めます"};
}

// A card holding one row and its reason, as the preparation page shows each.
QFrame* rowCard(QWidget* parent, const PermissionRow& row, const std::optional<std::string>& keyringProblem,
                const OnboardingContentActions& actions, PermissionRowView** view, QLabel** why) {
  QVBoxLayout* inner = nullptr;
  QFrame* box = card(parent, &inner, 8);
  *view = new PermissionRowView(row, [&actions](const PermissionRow& r) {
    if (actions.perform) actions.perform(r);
  }, box);
  inner->addWidget(*view);
  *why = label(q(reason(row, keyringProblem)), box, true);
  inner->addWidget(*why);
  return box;
}

QString replaced(std::string_view japanese, const QString& value) {
  return loc(japanese).replace(QStringLiteral("%lld"), value).replace(QStringLiteral("%@"), value);
}

}  // namespace

std::string OnboardingPages::preparationSubtitle(const OnboardingContentValues& values) {
  return localized(preparationTexts(values).subtitle);
}

OnboardingPages::OnboardingPages(const OnboardingContentActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  buildWelcome();
  buildPreparation();
  buildTrial();
  buildConnections();
  buildCompletion();
}

void OnboardingPages::buildWelcome() {
  QVBoxLayout* column = nullptr;
  QWidget* w = addPage("onboarding.page.welcome", 20, &column);
  QVBoxLayout* inner = nullptr;
  QFrame* intro = card(w, &inner, 0);
  auto* row = new QHBoxLayout;
  row->setSpacing(18);
  row->addWidget(keyCap(intro, &welcomeGlyph_, &welcomeShortcut_));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(5);
  texts->addWidget(headline(loc("押して話す。離すと入力。"), intro));
  texts->addWidget(secondary(loc("メールでも、メモでも。カーソルのある場所へ。"), intro));
  row->addLayout(texts, 1);
  inner->addLayout(row);
  column->addWidget(intro);

  auto* data = new QVBoxLayout;
  data->setSpacing(12);
  data->addWidget(headline(loc("データの扱い"), w));
  recognitionPlace_ = secondary({}, w);
  recognitionPlace_->setObjectName(QStringLiteral("onboarding.recognitionPlace"));
  data->addWidget(recognitionPlace_);
  readsContext_ = new QCheckBox(loc("入力欄の文脈を読む"), w);
  readsContext_->setObjectName(QStringLiteral("onboarding.readsContext"));
  connect(readsContext_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_ && actions_.setReadsInputContext) actions_.setReadsInputContext(on);
  });
  data->addWidget(readsContext_);
  data->addWidget(label(replaced("アプリ名と入力欄の最後の%lld字を、整形の参考にします。", QString::number(kContextCharacterCount)), w, true));
  keepsAudio_ = new QCheckBox(replaced("音声を%lld日間残す", QString::number(kAudioRetentionDays)), w);
  keepsAudio_->setObjectName(QStringLiteral("onboarding.keepsAudio"));
  connect(keepsAudio_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_ && actions_.setKeepsAudio) actions_.setKeepsAudio(on);
  });
  data->addWidget(keepsAudio_);
  const QLocale locale(currentDisplayLanguage() == DisplayLanguage::English ? QLocale::English : QLocale::Japanese);
  data->addWidget(label(replaced("履歴で聞き直せます。文字の履歴は%@件まで残ります。", locale.toString(kHistoryEntryLimit)), w, true));
  auto* out = new QHBoxLayout;
  QLabel* outTitle = label(loc("外に送るもの"), w, true, false);
  QPalette plain = outTitle->palette();
  plain.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
  outTitle->setPalette(plain);
  out->addWidget(outTitle, 0, Qt::AlignTop);
  outbound_ = label({}, w, true);
  outbound_->setObjectName(QStringLiteral("onboarding.outbound"));
  out->addWidget(outbound_, 1, Qt::AlignTop);
  data->addLayout(out);
  column->addLayout(data);
}

void OnboardingPages::buildPreparation() {
  QVBoxLayout* column = nullptr;
  QWidget* w = addPage("onboarding.page.preparation", 14, &column);
  auto* picker = new QHBoxLayout;
  picker->addWidget(label(loc("聞き取る言語"), w, false, false));
  language_ = new QComboBox(w);
  language_->setObjectName(QStringLiteral("onboarding.language"));
  // The settings' own items, so that one display language names each choice one way.
  for (const auto& item : speechLanguagePickerItems()) language_->addItem(q(item.title), q(item.identifier));
  connect(language_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!updating_ && index >= 0 && actions_.setLocaleIdentifier) {
      actions_.setLocaleIdentifier(language_->itemData(index).toString().toStdString());
    }
  });
  picker->addWidget(language_, 1);
  column->addLayout(picker);
  permissionCards_ = new QVBoxLayout;
  permissionCards_->setSpacing(14);
  column->addLayout(permissionCards_);
  auto* status = new QHBoxLayout;
  status->setSpacing(8);
  preparationIcon_ = new LucideIcon(Icon::circleDashed, 16, w);
  preparationStatus_ = label({}, w, false, false);
  preparationStatus_->setObjectName(QStringLiteral("onboarding.preparation.status"));
  status->addWidget(preparationIcon_);
  status->addWidget(preparationStatus_, 1);
  column->addLayout(status);
}

void OnboardingPages::buildTrial() {
  QVBoxLayout* column = nullptr;
  QWidget* w = addPage("onboarding.page.trial", 18, &column);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  top->addWidget(keyCap(w, &trialGlyph_, &trialShortcut_));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(5);
  trialHeadline_ = headline({}, w);
  trialSample_ = secondary({}, w);
  texts->addWidget(trialHeadline_);
  texts->addWidget(trialSample_);
  top->addLayout(texts, 1);
  column->addLayout(top);

  QVBoxLayout* inner = nullptr;
  QFrame* box = card(w, &inner, 14);
  auto* status = new QHBoxLayout;
  status->setSpacing(8);
  trialIcon_ = new LucideIcon(Icon::type, 16, box);
  trialStatus_ = label({}, box, false, false);
  trialStatus_->setObjectName(QStringLiteral("onboarding.trial.status"));
  QFont medium = trialStatus_->font();
  medium.setWeight(QFont::Medium);
  trialStatus_->setFont(medium);
  auto* busy = new QProgressBar(box);
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(48, 8);
  trialBusy_ = busy;
  status->addWidget(trialIcon_);
  status->addWidget(trialStatus_);
  status->addWidget(trialBusy_);
  status->addStretch(1);
  inner->addLayout(status);
  auto* line = new QFrame(box);
  line->setFrameShape(QFrame::HLine);
  inner->addWidget(line);
  trialResult_ = label({}, box);
  trialResult_->setObjectName(QStringLiteral("onboarding.trial.result"));
  trialResult_->setAccessibleName(QStringLiteral("onboarding.trial.result"));
  trialResult_->setMinimumHeight(110);
  trialResult_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  trialResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont big = trialResult_->font();
  big.setPixelSize(18);
  trialResult_->setFont(big);
  inner->addWidget(trialResult_);
  column->addWidget(box);
  PermissionRowView* keyRow = nullptr;
  trialKeyCard_ = rowCard(w, avalonKeyRow(), std::nullopt, actions_, &keyRow, &trialKeyReason_);
  column->addWidget(trialKeyCard_);

  trialErrorRow_ = new QWidget(w);
  auto* error = new QHBoxLayout(trialErrorRow_);
  error->setContentsMargins(0, 0, 0, 0);
  error->setSpacing(8);
  auto* alert = new LucideIcon(Icon::circleAlert, 16, trialErrorRow_);
  alert->setForeground(palette().color(QPalette::PlaceholderText));
  trialError_ = secondary({}, trialErrorRow_);
  trialError_->setObjectName(QStringLiteral("onboarding.trial.error"));
  error->addWidget(alert, 0, Qt::AlignTop);
  error->addWidget(trialError_, 1);
  column->addWidget(trialErrorRow_);
  trialHint_ = label({}, w, true);
  trialHint_->setObjectName(QStringLiteral("onboarding.trial.hint"));
  column->addWidget(trialHint_);
  column->addWidget(label(loc("この画面では文章の入力を試せます。録音中はEscで取り消せます。"), w, true));
  // The button sits at the page's left edge and ends it: room around it keeps its focus ring whole.
  auto* skipRoom = new QWidget(w);
  auto* room = new QHBoxLayout(skipRoom);
  room->setContentsMargins(style()->pixelMetric(QStyle::PM_FocusFrameHMargin), style()->pixelMetric(QStyle::PM_FocusFrameVMargin),
                           style()->pixelMetric(QStyle::PM_FocusFrameHMargin), style()->pixelMetric(QStyle::PM_FocusFrameVMargin));
  skip_ = new QPushButton(loc("試すのはあとで"), skipRoom);
  skip_->setObjectName(QStringLiteral("onboarding.skip"));
  skip_->setFlat(true);
  skip_->setCursor(Qt::PointingHandCursor);
  connect(skip_, &QPushButton::clicked, this, [this] {
    if (actions_.onSkipTrial) actions_.onSkipTrial();
  });
  room->addWidget(skip_);
  column->addWidget(skipRoom, 0, Qt::AlignLeft);
}

void OnboardingPages::buildConnections() {
  QVBoxLayout* column = nullptr;
  QWidget* w = addPage("onboarding.page.connections", 16, &column);
  QVBoxLayout* inner = nullptr;
  QFrame* box = card(w, &inner, 12);
  auto* head = new QHBoxLayout;
  head->setSpacing(9);
  head->addWidget(new LucideIcon(Icon::sparkles, 18, box));
  head->addWidget(headline(loc("文章の書き換え"), box), 1);
  inner->addLayout(head);
  inner->addWidget(secondary(loc("AIが使えると、選んだ文章を翻訳したり、丁寧な表現に書き換えたりできます。"), box));
  languageRow_ = new PermissionRowView(languageRow(PermissionSnapshot{}), [this](const PermissionRow& row) {
    if (actions_.perform) actions_.perform(row);
  }, box);
  inner->addWidget(languageRow_);
  column->addWidget(box);
}

void OnboardingPages::buildCompletion() {
  QVBoxLayout* column = nullptr;
  QWidget* w = addPage("onboarding.page.completion", 20, &column);
  doneIcon_ = new LucideIcon(Icon::circleCheck, 42, w);
  doneIcon_->setObjectName(QStringLiteral("onboarding.doneIcon"));
  doneIcon_->setForeground(palette().color(QPalette::Highlight));
  column->addWidget(doneIcon_, 0, Qt::AlignLeft);
  PermissionRowView* keyRow = nullptr;
  completionKeyCard_ = rowCard(w, avalonKeyRow(), std::nullopt, actions_, &keyRow, &completionKeyReason_);
  column->addWidget(completionKeyCard_);
  QVBoxLayout* inner = nullptr;
  QFrame* box = card(w, &inner, 17);
  auto addRow = [&](Icon icon, std::string_view title, QLabel** detail) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new LucideIcon(icon, 17, box));
    row->addWidget(label(loc(title), box, false, false));
    row->addStretch(1);
    *detail = secondary({}, box);
    (*detail)->setWordWrap(false);
    (*detail)->setFont(QFont(QStringLiteral("monospace")));
    row->addWidget(*detail);
    inner->addLayout(row);
  };
  addRow(Icon::mic, "話して入力", &talkDetail_);
  addRow(Icon::textCursorInput, "選んだ文章を書き換える", &rewriteDetail_);
  column->addWidget(box);
  trayNote_ = secondary({}, w);
  trayNote_->setObjectName(QStringLiteral("onboarding.trayNote"));
  // The tray host's command can be copied from here.
  trayNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(trayNote_);
  handsFree_ = label({}, w, true);
  handsFree_->setObjectName(QStringLiteral("onboarding.handsFree"));
  column->addWidget(handsFree_);
  column->addWidget(label(loc("翻訳や文章の書き換えには、AIの設定が必要です。"), w, true));
}

QWidget* OnboardingPages::addPage(const char* name, int spacing, QVBoxLayout** column) {
  auto* widget = new QWidget(this);
  widget->setObjectName(QString::fromLatin1(name));
  *column = new QVBoxLayout(widget);
  (*column)->setContentsMargins(0, 0, 0, 0);
  (*column)->setSpacing(spacing);
  (*column)->setAlignment(Qt::AlignTop);
  widget->hide();
  stack_->addWidget(widget);
  pages_.push_back(widget);
  return widget;
}

QWidget* OnboardingPages::currentWidget() const {
  return current_ < pages_.size() ? pages_[current_] : nullptr;
}

void OnboardingPages::update(const OnboardingContentValues& values) {
  updating_ = true;
  const auto step = static_cast<std::size_t>(rawValue(values.progress.step));
  if (step != current_ && step < pages_.size()) {
    if (QWidget* shown = currentWidget()) shown->hide();
    current_ = step;
    pages_[current_]->show();
  }
  updateWelcome(values);
  updatePreparation(values);
  updateTrial(values);
  updateConnections(values);
  updateCompletion(values);
  updating_ = false;
}

void OnboardingPages::updateWelcome(const OnboardingContentValues& v) {
  setKeyCap(welcomeGlyph_, welcomeShortcut_, v.shortcut, v.shortcutKeyCap);
  readsContext_->setChecked(v.readsInputContext);
  keepsAudio_->setChecked(v.keepsAudio);
  outbound_->setText(q(v.outbound));
  recognitionPlace_->setText(v.speechProvider == SpeechProvider::avalon
                                 ? loc("音声認識は、Avalon（Aqua Voice）のサーバーで行います。")
                                 : loc("音声認識は、このパソコンの中で行います。"));
}

void OnboardingPages::updatePreparation(const OnboardingContentValues& v) {
  const int index = language_->findData(q(v.localeIdentifier));
  language_->setCurrentIndex(index);

  const std::vector<PermissionRow> rows = preparationRows(v);
  bool sameKinds = rows.size() == cardRows_.size();
  for (std::size_t i = 0; sameKinds && i < rows.size(); ++i) sameKinds = cardRows_[i]->row().kind == rows[i].kind;
  if (sameKinds) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      cardRows_[i]->setRow(rows[i]);
      cardReasons_[i]->setText(q(reason(rows[i], v.keyringProblem)));
    }
  } else {
    // A card's button may be the caller: the old cards go later.
    for (QFrame* old : cards_) {
      old->hide();
      permissionCards_->removeWidget(old);
      old->deleteLater();
    }
    cards_.clear();
    cardRows_.clear();
    cardReasons_.clear();
    for (const PermissionRow& row : rows) {
      PermissionRowView* view = nullptr;
      QLabel* why = nullptr;
      QFrame* box = rowCard(pages_[1], row, v.keyringProblem, actions_, &view, &why);
      permissionCards_->addWidget(box);
      cards_.push_back(box);
      cardRows_.push_back(view);
      cardReasons_.push_back(why);
    }
  }

  // Ready as the steps count it, but a microphone that gave nothing or a missing key keeps the voice from
  // becoming text: the line does not say "ready" then, and the next button stays as readiness has it.
  const bool ready = v.ready() && !v.readyButNotHeard();
  preparationIcon_->setIcon(ready ? Icon::circleCheck : Icon::circleDashed);
  const QColor colour = ready ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
  preparationIcon_->setForeground(colour);
  preparationStatus_->setText(ready                  ? loc("音声入力の準備ができました")
                              : v.readyButNotHeard() ? sentenceALine(loc("次へ進めますが、このままでは話した言葉が文字になりません。上の欄を確認してください"))
                                                     : loc(preparationTexts(v).statusUntilReady));
  preparationStatus_->setWordWrap(v.readyButNotHeard());
  QPalette p = preparationStatus_->palette();
  p.setColor(QPalette::WindowText, colour);
  preparationStatus_->setPalette(p);
}

void OnboardingPages::updateTrial(const OnboardingContentValues& v) {
  setKeyCap(trialGlyph_, trialShortcut_, v.shortcut, v.shortcutKeyCap);
  trialHeadline_->setText(replaced("%@を押したまま、話してください", q(v.shortcut)));
  const bool english = v.localeIdentifier == "en-US";
  trialSample_->setText(loc("例えば：") + (english ? QStringLiteral("It is a lovely day today.") : loc("明日の会議は10時からです")));

  Icon icon = Icon::type;
  QString status = loc("ここに、話した言葉が入ります");
  if (v.recording) {
    icon = Icon::mic;
    status = loc("聞き取り中。キーを離すと入力します");
  } else if (v.processing) {
    icon = v.progress.trialSucceeded ? Icon::circleCheck : Icon::type;
    status = loc("文字にしています");
  } else if (v.progress.trialSucceeded) {
    icon = Icon::circleCheck;
    status = loc("声が文字になりました");
  }
  trialIcon_->setIcon(icon);
  trialStatus_->setText(status);
  trialBusy_->setVisible(v.processing);

  const bool hasText = !v.trial.empty() || !v.partial.empty();
  trialResult_->setText(!v.trial.empty() ? q(v.trial) : !v.partial.empty() ? q(v.partial) : loc("好きなひとことでも大丈夫です"));
  QPalette p = palette();
  if (!hasText) p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
  trialResult_->setPalette(p);

  trialErrorRow_->setVisible(v.trialError.has_value());
  trialHint_->setVisible(v.trialError.has_value());
  trialError_->setText(q(v.trialError.value_or("")));
  // After a failed upload the voice was heard: the microphone advice would send the user the wrong way.
  trialHint_->setText(loc("もう一度") + q(v.shortcut) +
                      (v.trialErrorIsUploadFailure
                           ? loc("を押して試してください。")
                           : loc("を押して試してください。声が届かないときは、デスクトップのサウンド設定で入力マイクを確認してください。")));
  trialKeyCard_->setVisible(v.avalonKeyMissing);
  trialKeyReason_->setText(q(reason(avalonKeyRow(), v.keyringProblem)));
  skip_->setVisible(!v.progress.trialSucceeded);
  skip_->setEnabled(v.ready() && !v.recording && !v.processing);
}

void OnboardingPages::updateConnections(const OnboardingContentValues& v) { languageRow_->setRow(languageRow(v.snapshot)); }

void OnboardingPages::updateCompletion(const OnboardingContentValues& v) {
  doneIcon_->setIcon(v.avalonKeyMissing ? Icon::circleDashed : Icon::circleCheck);
  doneIcon_->setForeground(palette().color(v.avalonKeyMissing ? QPalette::PlaceholderText : QPalette::Highlight));
  completionKeyCard_->setVisible(v.avalonKeyMissing);
  completionKeyReason_->setText(q(reason(avalonKeyRow(), v.keyringProblem)));
  trayNote_->setText(v.trayAvailable ? loc("画面上のトレイにある波形アイコンから、設定・履歴・この案内を開けます。")
                                     : loc("トレイがないため、波形アイコンは出ません。アプリをもう一度起動すると設定が開き、この案内は終えるまで起動のたびに開きます。履歴と、終えたあとのこの案内はトレイから開きます（例: trayerパッケージの trayer --edge bottom --widthtype request &）。"));
  talkDetail_->setText(q(v.shortcut) + loc("を長押し"));
  rewriteDetail_->setText(q(v.shortcut) + loc("を長押し"));
  const bool english = v.localeIdentifier == "en-US";
  handsFree_->setText(q(v.handsFreeShortcut) + loc("でハンズフリー。直前の入力は「") +
                      (english ? QStringLiteral("undo that") : loc("取り消して")) + loc("」と話して戻せます。"));
}

}  // namespace koravo
