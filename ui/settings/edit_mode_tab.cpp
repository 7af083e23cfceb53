/*
 * Builds a scrolling page that explains voice editing: the readiness of the language models, the
 * switch for instructions on a selection, three lists of commands and the requests that are
 * refused. The lists and the refusal text are built once in the constructor. The readiness, the
 * switch and the footer that names the shortcut can change, so the signals of the permissions, the
 * shortcuts and the settings lead to refresh, which reads all three again.
 */
#include "ui/settings/edit_mode_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/permissions/permission_status.h"
#include "app/shell/tandel_settings.h"
#include "ui/settings/language_readiness_view.h"
#include "ui/settings/page_style.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace koravo {

using page::q;

namespace {

// The header is localized here, but the entries' instructions and explanations are shown as they
// come, so the catalogue must already hold them in the user's language.
void addCatalogue(QVBoxLayout* layout, QWidget* parent, const std::string& header,
                  const std::vector<EditCommandEntry>& entries, const QString& name) {
  auto group = page::section(q(localized(header)), parent, name);
  auto* form = new QFormLayout();
  // A field that does not fit beside a long instruction moves to the line below it.
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  for (const auto& entry : entries) {
    auto* value = page::label(q(entry.explanation), page::Size::body, page::Tone::secondary, group.box);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(new QLabel(q(entry.instruction), group.box), value);
  }
  group.layout->addLayout(form);
  layout->addWidget(group.box);
}

}  // namespace

EditModeTab::EditModeTab(PermissionStatus& readiness, HotkeyPreferences& shortcuts, TandelSettings& settings,
                         EditCommandCatalog catalog, std::function<AppleIntelligenceReadiness()> onDeviceReadiness,
                         std::function<void(SettingsTab)> openTab, QWidget* parent)
    : QWidget(parent),
      readiness_(readiness),
      shortcuts_(shortcuts),
      settings_(settings),
      onDeviceReadiness_(std::move(onDeviceReadiness)) {
  setObjectName("editModeTab");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // Lets the content follow the width of the scroll area; otherwise it would keep its own size
  // when the window is resized.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  scroll->setWidget(content);
  outer->addWidget(scroll);

  auto ready = page::section(q(localized("AI編集の準備")), content, "editReadinessSection");
  readinessView_ = new LanguageReadinessView(ready.box);
  ready.layout->addWidget(readinessView_);
  auto* openAI = new QPushButton(q(localized("「AI」を開く")), ready.box);
  openAI->setObjectName("openAITab");
  ready.layout->addWidget(openAI, 0, Qt::AlignLeft);
  layout->addWidget(ready.box);

  auto toggle = page::section({}, content, "editToggleSection");
  toggle_ = new QCheckBox(q(localized("選択したまま話すと、選択範囲への指示にする")), toggle.box);
  toggle_->setObjectName("editSelectionByVoice");
  toggle.layout->addWidget(toggle_);
  footer_ = page::label({}, page::Size::caption, page::Tone::secondary, toggle.box, "editToggleFooter");
  toggle.layout->addWidget(footer_);
  layout->addWidget(toggle.box);

  addCatalogue(layout, content, "すぐ終わる指示", catalog.ruleCommands, "ruleCommands");
  addCatalogue(layout, content, "言語モデルが書き換える指示", catalog.modelCommands, "modelCommands");
  addCatalogue(layout, content, "書き足す・作る指示", catalog.composeCommands, "composeCommands");

  auto refused = page::section(q(localized("受け付けないもの")), content, "refusedSection");
  const std::string outside = localized("「%@」「%@」など、ネットや外への操作が要る指示。本文に関係ない「%@」");
  std::string text = outside;
  // Each pass fills the first "%@" still left, so the phrases must stand in the order of the
  // placeholders: the first pass puts 調べて in the first bracket, the second 送信して in the next, the
  // third 教えて in the last. If a translation has fewer placeholders, the remaining phrases are left
  // out.
  for (const char* phrase : {"調べて", "送信して", "教えて"}) {
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, localized(phrase));
  }
  refused.layout->addWidget(page::label(q(text), page::Size::callout, page::Tone::primary, refused.box, "refusedText"));
  refused.layout->addWidget(page::label(q(localized("書き換えられなかったときは何も変えない。選択範囲はそのまま残る")),
                                        page::Size::callout, page::Tone::secondary, refused.box, "refusedNote"));
  layout->addWidget(refused.box);
  layout->addStretch();

  // The callback is moved into the lambda and lives as long as the connection. If it is empty, a
  // click does nothing.
  connect(openAI, &QPushButton::clicked, this, [openTab = std::move(openTab)] {
    if (openTab) openTab(SettingsTab::ai);
  });
  connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
    // Writes only a real difference, so a toggle that matches the setting does not make the
    // settings announce a change.
    if (on != settings_.editSelectionByVoice()) settings_.setEditSelectionByVoice(on);
  });
  connect(&readiness_, &PermissionStatus::snapshotChanged, this, &EditModeTab::refresh);
  connect(&shortcuts_, &HotkeyPreferences::assignmentsChanged, this, &EditModeTab::refresh);
  // The signal comes before the new value is stored, so refresh is queued to run after it; called
  // directly, it would put the old state back in the box.
  connect(&settings_, &TandelSettings::editSelectionByVoiceWillChange, this,
          [this] { QMetaObject::invokeMethod(this, &EditModeTab::refresh, Qt::QueuedConnection); });
  refresh();
}

void EditModeTab::refresh() {
  // Without a readiness function the view is told unknown. The function is asked again on each
  // refresh and its answer is not kept.
  readinessView_->show(readiness_.snapshot(),
                       onDeviceReadiness_ ? onDeviceReadiness_() : AppleIntelligenceReadiness::unknown);
  if (toggle_->isChecked() != settings_.editSelectionByVoice()) {
    // Keeps setChecked from emitting toggled, so a redraw does not reach the handler that writes
    // the setting.
    const QSignalBlocker block(toggle_);
    toggle_->setChecked(settings_.editSelectionByVoice());
  }
  // The sentence is joined from two translated halves around the push-to-talk label, so a
  // translation has to read correctly with the key in the middle. It is rebuilt on each refresh,
  // which is how a reassigned shortcut gets into the text.
  footer_->setText(q(localized("文字を選択した状態で ") + shortcutDisplayLabel(shortcuts_.assignments().pushToTalk) +
                     localized(" を押すと、録音中の表示の縁が光る")));
}

}  // namespace koravo
