/*
 * Builds one settings page from top to bottom and keeps it in step with the models it was handed.
 * Input goes from a control's signal straight to a setter on a model; display goes the other way,
 * when a model signal or a show event runs one of the refresh methods. Counting usage is costly,
 * so it has a path of its own, apart from the redraw of switches and labels, and history changes
 * do not trigger it while the tab is hidden. The models are held by reference and must outlive the
 * tab.
 */
#include "ui/settings/general_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "KoravoCore/stats/history_usage.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/history/shared_history_store.h"
#include "app/shell/display_language_settings.h"
#include "app/shell/tandel_settings.h"
#include "ui/settings/hotkey_settings.h"
#include "ui/settings/privacy_section.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/usage_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace koravo {

using settings_form::text;

namespace {

// The row joins `rows` before the label is returned, so the labels get their parent from that
// layout. A caller keeps the returned label when the text can change later: it passes an empty
// value and refreshOperations fills it in. For rows with fixed text the result is ignored.
QLabel* addOperation(QVBoxLayout* rows, const QString& label, const QString& value, const char* name) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(label));
  row->addStretch(1);
  auto* shown = new QLabel(value);
  shown->setObjectName(QString::fromLatin1(name));
  row->addWidget(shown);
  rows->addLayout(row);
  return shown;
}

}  // namespace

// Controls are created and connected first and filled last. The closing refresh goes through the
// member pointers without null checks, so a new control has to exist before that call. The
// parameter is moved from at once; the body must read services_ instead.
GeneralTab::GeneralTab(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("generalTab"));
  auto& settings = services_.settings;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* sections = nullptr;
  outer->addWidget(settings_form::makePage(this, sections));

  // A missing factory and a factory that returns null both leave the page without this section.
  if (services_.permissionsSection) {
    if (QWidget* permissions = services_.permissionsSection(this)) sections->addWidget(permissions);
  }

  usage_ = new UsageSection(this);
  sections->addWidget(usage_);

  hotkeys_ = new HotkeySettings(services_.shortcuts, services_.scheduler, services_.keyCodes, this);
  sections->addWidget(hotkeys_);

  auto* operations = settings_form::rowsOf(settings_form::addSection(sections, text("操作"), "operations"));
  talk_ = addOperation(operations, text("話す"), QString(), "operations.talk");
  handsFree_ = addOperation(operations, text("ハンズフリー"), QString(), "operations.handsFree");
  // The keys act on the open tray menu only, and the row says so.
  addOperation(operations, text("直前の結果を貼り直す"),
               text("トレイのメニューを開いて %@").replace(QStringLiteral("%@"), QString::fromStdString(repasteKeysLabel())),
               "operations.repaste");
  addOperation(operations, text("録音を捨てる"), text("録音中に Esc"), "operations.discard");
  undo_ = addOperation(operations, text("直前の入力を取り消す"), QString(), "operations.undo");

  auto* display = settings_form::rowsOf(settings_form::addSection(sections, text("表示と音"), "display"));
  language_ = settings_form::addPicker(display, text("表示言語"), "display.language");
  // The two language names are shown as each language writes itself.
  language_->addItem(text("システムに合わせる"), static_cast<int>(DisplayLanguage::System));
  language_->addItem(QStringLiteral("日本語"), static_cast<int>(DisplayLanguage::Japanese));
  language_->addItem(QStringLiteral("English"), static_cast<int>(DisplayLanguage::English));
  // Setting the index from code does not emit activated, so showing the saved language does not
  // run chooseLanguage.
  language_->setCurrentIndex(language_->findData(static_cast<int>(services_.displayLanguage.saved())));
  needsRestart_ = services_.displayLanguage.needsRestart();
  connect(language_, &QComboBox::activated, this, &GeneralTab::chooseLanguage);
  // The row starts without a parent and gets one when the display layout takes it. It may be made
  // visible only after that, because showing a parentless widget opens a separate window.
  restartRow_ = new QWidget;
  restartRow_->setObjectName(QStringLiteral("display.restartRow"));
  auto* restartLayout = new QHBoxLayout(restartRow_);
  restartLayout->setContentsMargins(0, 0, 0, 0);
  auto* restartNote = new QLabel(text("表示言語は再起動すると変わります"), restartRow_);
  restartNote->setObjectName(QStringLiteral("display.restartNote"));
  settings_form::styleAsCaption(restartNote);
  restartLayout->addWidget(restartNote, 1);
  auto* restart = new QPushButton(text("今すぐ再起動"), restartRow_);
  restart->setObjectName(QStringLiteral("display.restart"));
  connect(restart, &QPushButton::clicked, this, [this] {
    if (services_.relaunch) services_.relaunch();
  });
  restartLayout->addWidget(restart);
  display->addWidget(restartRow_);
  showHUD_ = settings_form::addSwitch(display, text("録音中に表示を出す"), "display.showRecordingHUD");
  // Unlike a picker's activated, toggled also fires when code changes the state. That is why
  // refreshSettings blocks the signals of this switch and the ones below while it loads them.
  connect(showHUD_, &QCheckBox::toggled, this, [this](bool on) { services_.settings.setShowRecordingHUD(on); });
  playSounds_ = settings_form::addSwitch(display, text("開始と完了で音を鳴らす"), "display.playSounds");
  connect(playSounds_, &QCheckBox::toggled, this, [this](bool on) { services_.settings.setPlaySounds(on); });
  duck_ = settings_form::addSwitch(display, text("録音中はほかのアプリの音を小さくする"), "display.duckAudio");
  connect(duck_, &QCheckBox::toggled, this, [this](bool on) { services_.settings.setDuckAudioWhileRecording(on); });

  PrivacySection::Bindings privacy;
  // The capture refers to the settings model itself, not to a copy, so each call reads the current
  // value. The model must therefore live as long as these bindings.
  privacy.readsInputContext = [&settings] { return settings.useScreenContext(); };
  privacy.setReadsInputContext = [&settings](bool on) { settings.setUseScreenContext(on); };
  privacy.keepsAudio = [&settings] { return settings.keepHistoryAudio(); };
  privacy.setKeepsAudio = [&settings](bool on) { settings.setKeepHistoryAudio(on); };
  // The source is chosen once, while the tab is built: a summary supplied by the services replaces
  // the model's own statement.
  privacy.outbound = services_.outboundSummary ? services_.outboundSummary
                                               : std::function<std::string()>([&settings] { return settings.outboundSummary(); });
  privacy.openAI = services_.openAISettings;
  privacy_ = new PrivacySection(std::move(privacy), this);
  sections->addWidget(privacy_);

  auto* startup = settings_form::rowsOf(settings_form::addSection(sections, QString(), "startup"));
  launchAtLogin_ = settings_form::addSwitch(startup, text("ログイン時に起動"), "startup.launchAtLogin");
  connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool on) { services_.settings.setLaunchAtLogin(on); });
  autoUpdate_ = settings_form::addSwitch(startup, text("アップデートを自動で確認"), "startup.autoUpdate");
  connect(autoUpdate_, &QCheckBox::toggled, this, [this](bool on) {
    if (services_.updater.setAutomaticallyChecks) services_.updater.setAutomaticallyChecks(on);
  });

  auto* logging = settings_form::rowsOf(settings_form::addSection(sections, QString(), "logging"));
  detailedLogging_ =
      settings_form::addSwitch(logging, text("詳しいログを残す（話した内容とキー操作を含む）"), "logging.detailed");
  detailedLogging_->setToolTip(text("うまく動かないときの調査用"));
  connect(detailedLogging_, &QCheckBox::toggled, this, [this](bool on) { services_.settings.setDetailedLogging(on); });
  sections->addStretch(1);

  // The usage counts walk the whole history: they follow the history, and only while they can be seen.
  connect(&settings, &TandelSettings::didChange, this, &GeneralTab::refreshSettings);
  connect(&services_.shortcuts, &HotkeyPreferences::assignmentsChanged, this, &GeneralTab::refreshOperations);
  // Adding or removing entries while the tab is hidden costs no recount; showEvent makes up for
  // it.
  connect(&services_.history, &SharedHistoryStore::entriesChanged, this, [this] {
    if (isVisible()) refreshUsage();
  });
  refresh();
}

// Runs the full refresh and not just refreshSettings, because the usage figures may be stale after
// history changes that were ignored while hidden.
void GeneralTab::showEvent(QShowEvent* event) {
  refresh();
  QWidget::showEvent(event);
}

void GeneralTab::refreshUsage() {
  // "Now" is read from the scheduler, so the seven-day window ends at the scheduler's wall time on
  // each recount.
  usage_->setStats(UsageStats(usageRecords(services_.history.entries()), services_.scheduler.wallNow(), 7));
}

// Reached both from assignmentsChanged and from refreshSettings. The second path is needed because
// the undo phrase depends on the dictation locale, which is a setting and not a hotkey.
void GeneralTab::refreshOperations() {
  const auto& assignments = services_.shortcuts.assignments();
  talk_->setText(QString::fromStdString(shortcutDisplayLabel(assignments.pushToTalk)) + text(" を押しているあいだ"));
  handsFree_->setText(QString::fromStdString(shortcutDisplayLabel(assignments.handsFree)));
  // The phrase is the one the dictation language listens for, whatever language the window speaks.
  const QString phrase = services_.settings.localeIdentifier() == "en-US" ? QStringLiteral("undo that")
                                                                           : QStringLiteral("取り消して");
  // With en-US the placeholder becomes "undo that". The comparison is exact, so any other
  // identifier, en-GB included, gives the Japanese phrase.
  undo_->setText(text("「%@」と話す").replace(QStringLiteral("%@"), phrase));
}

// Handles activated, which also fires when the current entry is picked again. The enum value comes
// from the item's data, so the order of the entries may change freely. needsRestart is asked after
// apply so that the answer takes the new choice into account, and it is cached for
// refreshSettings.
void GeneralTab::chooseLanguage(int index) {
  services_.displayLanguage.apply(static_cast<DisplayLanguage>(language_->itemData(index).toInt()));
  needsRestart_ = services_.displayLanguage.needsRestart();
  restartRow_->setVisible(needsRestart_);
}

// didChange is wired to refreshSettings alone, so flipping a switch does not walk the history;
// this method adds the count.
void GeneralTab::refresh() {
  refreshUsage();
  refreshSettings();
}

void GeneralTab::refreshSettings() {
  auto& settings = services_.settings;
  refreshOperations();
  restartRow_->setVisible(needsRestart_);
  // The blockers last until the end of the method. Without them each setChecked that alters a box
  // would emit toggled and write the value just read back to its model. A switch added to this
  // method needs its own blocker.
  const QSignalBlocker b1(showHUD_);
  const QSignalBlocker b2(playSounds_);
  const QSignalBlocker b3(duck_);
  const QSignalBlocker b4(launchAtLogin_);
  const QSignalBlocker b5(autoUpdate_);
  const QSignalBlocker b6(detailedLogging_);
  showHUD_->setChecked(settings.showRecordingHUD());
  playSounds_->setChecked(settings.playSounds());
  duck_->setChecked(settings.duckAudioWhileRecording());
  privacy_->refresh();
  launchAtLogin_->setChecked(settings.launchAtLogin());
  // Both callbacks are optional. Without isEnabled, or when it returns false, the checkbox is
  // hidden and its state is left alone; without automaticallyChecks it is shown but keeps the
  // state it had.
  const bool updaterEnabled = services_.updater.isEnabled && services_.updater.isEnabled();
  autoUpdate_->setVisible(updaterEnabled);
  if (updaterEnabled && services_.updater.automaticallyChecks) {
    autoUpdate_->setChecked(services_.updater.automaticallyChecks());
  }
  detailedLogging_->setChecked(settings.detailedLogging());
}

}  // namespace koravo
