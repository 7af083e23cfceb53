#include "ui/menu/menu_bar_extra.h"

#include "KoravoCore/log/debug_log.h"
#include "ui/icons/icon_image.h"

#include <QSystemTrayIcon>

namespace koravo {

MenuBarExtra::MenuBarExtra(MenuBarContent::Actions actions, QObject* parent)
    : QObject(parent), content_(menu_, std::move(actions)) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    debugLog("[App] トレイがないためメニューバーのアイコンは表示しません（ホットキーは使えます）");
    return;
  }
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setContextMenu(&menu_);
  tray_->setToolTip(QStringLiteral("Koravo Voice"));
  // A left click opens the same menu as a right click: the menu is all there is.
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) menu_.popup(tray_->geometry().center());
  });
  tray_->setIcon(templateIcon(icon_, kIconSize));
  tray_->show();
}

MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::update(const MenuBarState& state) {
  content_.update(state);
  const Icon icon = menuBarIcon(state);
  if (tray_ && icon != icon_) tray_->setIcon(templateIcon(icon, kIconSize));
  icon_ = icon;
}

}  // namespace koravo
