/*
 * Shows the settings tabs and keeps the tab in front and the stored selection in step. A user's
 * tab change is written to the opener, and a change in the opener comes back through
 * followStoredTab, with following_ stopping that from being written again. Save notices sit above
 * the tabs and follow the save state's signal. When presented from another window, this one is
 * sized and placed before it is shown.
 */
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
#include "ui/support/focus_ring.h"

#include <QLabel>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>
#include <QVBoxLayout>

namespace koravo {

namespace {

constexpr double kTabIconSize = 18;
// Between the window and the one it opens beside.
constexpr int kGapBeside = 12;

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

// The opener is held by reference and must outlive the window; the page factory is used only
// during construction.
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
    // Called once by hand, since the state may already have something to say before its first
    // change signal.
    tell();
  }
  tabView_ = new QTabWidget(this);
  tabView_->setObjectName(QStringLiteral("settings.tabs"));
  tabView_->setIconSize(QSize(kTabIconSize, kTabIconSize));
  tabView_->setDocumentMode(true);
  layout->addWidget(tabView_);

  // Tabs are added in kShownTabs order, so a tab's index is also its index in that array. The
  // selection code relies on this.
  for (const SettingsTab tab : kShownTabs) {
    QWidget* page = nullptr;
    switch (tab) {
      case SettingsTab::general: page = general_ = new GeneralTab(services.general, tabView_); break;
      case SettingsTab::input: page = input_ = new InputTab(services.input, tabView_); break;
      default:
        if (pages) page = pages(tab, tabView_);
        // An empty page still takes its place; skipping the tab would shift the indexes of those
        // after it.
        if (page == nullptr) page = new QWidget(tabView_);
        break;
    }
    page->setProperty("settingsTab", QString::fromUtf8(rawValue(tab).data()));
    pages_[tab] = page;
    tabView_->addTab(page, templateIcon(tabIcon(tab), kTabIconSize), QString::fromStdString(settingsTabTitle(tab)));
  }

  // Selected before currentChanged is connected, so neither adding the first tab nor this initial
  // choice overwrites the stored value.
  followStoredTab();
  connect(tabView_, &QTabWidget::currentChanged, this, [this](int index) {
    // Only a change that did not come from the stored value is written back.
    if (following_ || index < 0 || index >= static_cast<int>(kShownTabs.size())) return;
    tabs_.setSelectedTab(kShownTabs[static_cast<std::size_t>(index)]);
  });
  connect(&tabs_, &SettingsTabOpener::selectedTabChanged, this, [this] {
    followStoredTab();
    normaliseStoredTab();
  });
  connect(&tabs_, &SettingsTabOpener::speechServiceFocusRequested, this,
          [this] { input_->speechProvider().focusChoice(); });
  // The style marks a focused picker faintly, if at all: a ring shows where the keyboard is, as the guide's
  // buttons have.
  new FocusRing(*this, FocusRing::Controls::pickers);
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
  // Without this flag, an unknown stored value would be overwritten with general as soon as index
  // 0 is selected.
  following_ = true;
  tabView_->setCurrentIndex(index);
  following_ = false;
}

// Compares the raw stored text, so other unknown values stay untouched.
void SettingsWindow::normaliseStoredTab() {
  // The connectors tab is never shown: a stored "connectors" becomes "general".
  if (tabs_.storedRawValue() == rawValue(SettingsTab::connectors)) tabs_.setSelectedTab(SettingsTab::general);
}

void SettingsWindow::showEvent(QShowEvent* event) {
  followStoredTab();
  normaliseStoredTab();
  QWidget::showEvent(event);
}

// QRect's right() and bottom() are inclusive, hence the + 1. From a 400x300 window at (100,100), a
// 560x640 one goes to x = 499 + 1 + 12 = 512 on a 1920 wide screen. On a 1024x768 screen, 512 +
// 560 passes the edge and the left side gives -472, so it is centred at (19,-71) and then clamped
// to (19,0).
QPoint SettingsWindow::placement(const QRect& from, const QSize& size, const QRect& screen) {
  QPoint at(from.right() + 1 + kGapBeside, from.top());
  if (at.x() + size.width() > screen.right() + 1) at.setX(from.left() - kGapBeside - size.width());
  if (at.x() < screen.left()) at = from.center() - QPoint(size.width() / 2, size.height() / 2);
  // Whole on the screen; a window larger than it keeps its top left corner on it.
  at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
  at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
  return at;
}

void SettingsWindow::placeBeside(const QWidget& from) {
  const QScreen* screen = from.screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // This window's frame is not known before it is first shown: taken as the other window's.
  const QRect fromFrame = from.frameGeometry();
  const QRect fromInside = from.geometry();
  const QMargins frame(fromInside.left() - fromFrame.left(), fromInside.top() - fromFrame.top(),
                       fromFrame.right() - fromInside.right(), fromFrame.bottom() - fromInside.bottom());
  // A screen lower than the window keeps it whole; the pages scroll.
  const int fitting = available.height() - frame.top() - frame.bottom();
  // With 600 available and a 30 high title bar, fitting is 570, so a 640 high window shrinks to
  // 570, but not below its minimum size hint.
  if (height() > fitting) resize(width(), std::max(fitting, minimumSizeHint().height()));
  // A frame-inclusive position, as for any window: a window manager that places windows itself takes it as
  // the program's wish.
  move(placement(fromFrame, size().grownBy(frame), available));
}

void SettingsWindow::present(const QWidget* from) {
  followStoredTab();
  // A window already on screen stays where it is and is only raised.
  if (!isVisible() && from != nullptr && from != this && from->isVisible()) placeBeside(*from);
  show();
  raise();
  activateWindow();
}

}  // namespace koravo
