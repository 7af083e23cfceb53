/*
 * Draws the MCP switch, the copy buttons and the bridge's error, for the dictionary or for the
 * links depending on a flag fixed at construction. The handlers write to the settings or mark a
 * snippet as copied, then refresh redraws the widgets from the settings, the bridge and that mark.
 * Changes made elsewhere arrive through the signals of the settings and the bridge and end in the
 * same refresh.
 */
#include "ui/settings/dictionary_mcp_settings.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/build_variant.h"
#include "app/mcp/dictionary_mcp_bridge.h"
#include "app/shell/tandel_settings.h"
#include "ui/settings/page_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace koravo {

using page::q;

DictionaryMCPSettings::DictionaryMCPSettings(TandelSettings& settings, bool links, DictionaryMCPBridge& bridge,
                                             std::string helperPath, std::function<void(const QString&)> copyText,
                                             QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      links_(links),
      bridge_(bridge),
      helperPath_(std::move(helperPath)),
      copyText_(std::move(copyText)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  toggle_ = new QCheckBox(q(localized(links ? "MCPからリンクを操作する" : "MCPから辞書を操作する")), this);
  toggle_->setObjectName("mcpToggle");
  layout->addWidget(toggle_);
  if (links) {
    layout->addWidget(page::label(
        q(localized("CodexやClaude Codeから、登録リンクの名前・別名・URLを確認・追加・更新できます。辞書とは別に許可します。")),
        page::Size::caption, page::Tone::secondary, this, "mcpDescription"));
    layout->addWidget(page::label(
        q(localized("Koravo Voiceを起動したまま使ってください。辞書MCPと同じ接続設定を使えます。登録してもURLは開きません。")),
        page::Size::caption, page::Tone::secondary, this, "mcpDescription2"));
  } else {
    layout->addWidget(page::label(
        q(localized("CodexやClaude Codeから、このパソコンの辞書を確認・追加・更新できます。Koravo Voiceを起動したまま使ってください。")),
        page::Size::caption, page::Tone::secondary, this, "mcpDescription"));
  }
  auto* buttons = new QHBoxLayout();
  claudeButton_ = new QPushButton(q(localized("Claude Code用の設定をコピー")), this);
  claudeButton_->setObjectName("copyClaudeCode");
  codexButton_ = new QPushButton(q(localized("Codex用の設定をコピー")), this);
  codexButton_->setObjectName("copyCodex");
  buttons->addWidget(claudeButton_);
  buttons->addWidget(codexButton_);
  buttons->addStretch();
  layout->addLayout(buttons);
  copiedLabel_ = page::label(q(localized("接続設定をコピーしました")), page::Size::caption, page::Tone::secondary, this,
                             "copiedLabel");
  layout->addWidget(copiedLabel_);
  errorLabel_ = page::label({}, page::Size::caption, page::Tone::red, this, "mcpErrorLabel");
  layout->addWidget(errorLabel_);

  connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
    // A value the settings already have is not written again. After a write, refresh reads the
    // setting back, so the box shows what the settings hold rather than what was clicked.
    if (on == enabled()) return;
    if (links_) {
      settings_.setLinkMCPEnabled(on);
    } else {
      settings_.setDictionaryMCPEnabled(on);
    }
    refresh();
  });
  connect(claudeButton_, &QPushButton::clicked, this, [this] { copyConfiguration(mcp::ConfigurationFormat::claudeCode); });
  connect(codexButton_, &QPushButton::clicked, this, [this] { copyConfiguration(mcp::ConfigurationFormat::codex); });
  // The settings announce a change before it is made: read them once it has been.
  connect(&settings_, &TandelSettings::willChange, this, [this] { QMetaObject::invokeMethod(this, &DictionaryMCPSettings::refresh, Qt::QueuedConnection); });
  // Not queued, unlike the one above: refresh runs inside the signal and reads the bridge's error
  // as it is at that moment.
  connect(&bridge_, &DictionaryMCPBridge::errorChanged, this, &DictionaryMCPSettings::refresh);
  refresh();
}

// Must choose by links_ just as the toggle handler does, or the box would show one setting and
// change the other.
bool DictionaryMCPSettings::enabled() const {
  return links_ ? settings_.linkMCPEnabled() : settings_.dictionaryMCPEnabled();
}

void DictionaryMCPSettings::refresh() {
  const bool on = enabled();
  if (toggle_->isChecked() != on) {
    // setChecked emits toggled just as a click does; the block keeps a redraw from passing for the
    // user's choice.
    const QSignalBlocker block(toggle_);
    toggle_->setChecked(on);
  }
  claudeButton_->setEnabled(on);
  codexButton_->setEnabled(on);
  // copyConfiguration sets copied_ and nothing clears it, so the notice stays for as long as the
  // widget lives.
  copiedLabel_->setVisible(copied_);
  const auto& error = bridge_.error();
  errorLabel_->setText(error ? q(localized(*error)) : QString());
  errorLabel_->setVisible(error.has_value());
}

void DictionaryMCPSettings::copyConfiguration(mcp::ConfigurationFormat format) {
  // The helper's arguments depend on whether this is a preview build. Without a snippet the method
  // leaves before copied_ is set, so the notice does not appear for a copy that was not made.
  const auto snippet = mcp::connectionSnippet(helperPath_, mcp::helperArguments(isPreviewBuild()), format);
  if (!snippet) return;
  if (copyText_) copyText_(q(*snippet));
  copied_ = true;
  refresh();
}

}  // namespace koravo
