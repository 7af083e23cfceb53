#include "ui/settings/settings_window.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/icons/icon.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/shell/settings_save_state.h"
#include "app/shell/settings_tab_opener.h"
#include "ui/icons/icon_image.h"
#include "ui/settings/page_style.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/speech_provider_settings.h"
#include "ui/support/close_keys.h"

#include <QLabel>
#include <QTabWidget>

#include <algorithm>
#include <QVBoxLayout>

namespace koravo {

namespace {

constexpr double kTabIconSize = 18;

Icon tabIcon(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return Icon::settings;
    case SettingsTab::input: return Icon::type;
    case SettingsTab::edit: return Icon::textCursorInput;
    case SettingsTab::ai: return Icon::sparkles;
    case SettingsTab::dictionary: return Icon::bookA;
    case SettingsTab::connectors:
    case SettingsTab::links: break;
  }
  return Icon::externalLink;
}

}  // namespace

std::string settingsTabTitle(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return localized("一般");
    case SettingsTab::input: return localized("入力");
    case SettingsTab::edit: return localized("編集モード");
    case SettingsTab::ai: return localized("AI");
    case SettingsTab::dictionary: return localized("辞書");
    case SettingsTab::connectors: return {};
    case SettingsTab::links: return localized("リンク");
  }
  return {};
}

SettingsWindow::SettingsWindow(Services services, PageFactory pages, QWidget* parent)
    : QWidget(parent), tabs_(services.tabs) {
  setObjectName(QStringLiteral("settingsWindow"));
  setWindowTitle(settings_form::text("設定"));
  setFixedWidth(kWidth);
  resize(kWidth, 640);
  closeOnCloseKeys(*this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  unsavedNotice_ = page::label({}, page::Size::callout, page::Tone::red, this, "unsavedSettings");
  unsavedNotice_->setWordWrap(true);
  unsavedNotice_->setContentsMargins(12, 8, 12, 8);
  unsavedNotice_->hide();
  layout->addWidget(unsavedNotice_);
  lastQuitNotice_ = page::label({}, page::Size::callout, page::Tone::red, this, "lastQuitUnsaved");
  lastQuitNotice_->setWordWrap(true);
  lastQuitNotice_->setContentsMargins(12, 8, 12, 8);
  lastQuitNotice_->hide();
  layout->addWidget(lastQuitNotice_);
  if (auto* state = services.saveState) {
    const auto tell = [this, state] {
      unsavedNotice_->setText(QString::fromStdString(state->notice()));
      unsavedNotice_->setVisible(state->unsaved());
      lastQuitNotice_->setText(QString::fromStdString(state->lastQuitNotice().value_or("")));
      lastQuitNotice_->setVisible(state->lastQuitNotice().has_value());
    };
    connect(state, &SettingsSaveState::changed, this, tell);
    tell();
  }
  tabView_ = new QTabWidget(this);
  tabView_->setObjectName(QStringLiteral("settings.tabs"));
  tabView_->setIconSize(QSize(kTabIconSize, kTabIconSize));
  tabView_->setDocumentMode(true);
  layout->addWidget(tabView_);

  for (const SettingsTab tab : kShownTabs) {
    QWidget* page = nullptr;
    switch (tab) {
      case SettingsTab::general: page = general_ = new GeneralTab(services.general, tabView_); break;
      case SettingsTab::input: page = input_ = new InputTab(services.input, tabView_); break;
      default:
        if (pages) page = pages(tab, tabView_);
        if (page == nullptr) page = new QWidget(tabView_);
        break;
    }
    page->setProperty("settingsTab", QString::fromUtf8(rawValue(tab).data()));
    pages_[tab] = page;
    tabView_->addTab(page, templateIcon(tabIcon(tab), kTabIconSize), QString::fromStdString(settingsTabTitle(tab)));
  }

  followStoredTab();
  connect(tabView_, &QTabWidget::currentChanged, this, [this](int index) {
    if (following_ || index < 0 || index >= static_cast<int>(kShownTabs.size())) return;
    tabs_.setSelectedTab(kShownTabs[static_cast<std::size_t>(index)]);
  });
  connect(&tabs_, &SettingsTabOpener::selectedTabChanged, this, [this] {
    followStoredTab();
    normaliseStoredTab();
  });
  connect(&tabs_, &SettingsTabOpener::speechServiceFocusRequested, this,
          [this] { input_->speechProvider().focusChoice(); });
}

SettingsTab SettingsWindow::shownTab() const { return kShownTabs[static_cast<std::size_t>(tabView_->currentIndex())]; }

QWidget* SettingsWindow::page(SettingsTab tab) const {
  const auto it = pages_.find(tab);
  return it == pages_.end() ? nullptr : it->second;
}

void SettingsWindow::followStoredTab() {
  // An unknown stored value shows the general tab and is left as it is.
  const SettingsTab stored = tabs_.selectedTab();
  const auto it = std::find(kShownTabs.begin(), kShownTabs.end(), stored);
  const int index = it == kShownTabs.end() ? 0 : static_cast<int>(it - kShownTabs.begin());
  following_ = true;
  tabView_->setCurrentIndex(index);
  following_ = false;
}

void SettingsWindow::normaliseStoredTab() {
  // The connectors tab is never shown: a stored "connectors" becomes "general".
  if (tabs_.storedRawValue() == rawValue(SettingsTab::connectors)) tabs_.setSelectedTab(SettingsTab::general);
}

void SettingsWindow::showEvent(QShowEvent* event) {
  followStoredTab();
  normaliseStoredTab();
  QWidget::showEvent(event);
}

void SettingsWindow::present() {
  followStoredTab();
  show();
  raise();
  activateWindow();
}

}  // namespace koravo
