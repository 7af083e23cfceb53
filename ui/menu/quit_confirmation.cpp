#include "ui/menu/quit_confirmation.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

namespace koravo {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QuitConfirmation::QuitConfirmation(const std::string& settingsFolder, QWidget* parent) : QMessageBox(parent) {
  setObjectName(QStringLiteral("quitConfirmation"));
  setIcon(QMessageBox::Warning);
  // The tray has no window of its own to be modal to.
  setWindowModality(Qt::ApplicationModal);
  const QString question = qs(localized("設定の変更が保存されていません。終了しますか？"));
  setWindowTitle(question);
  setText(question);
  setInformativeText(qs(ReasonLocalizer::fill(
      localized("設定フォルダに書き込めないため、保存されていない変更があります: %@\n今終了すると、その変更は失われます。"),
      {settingsFolder})));
  QPushButton* quit = addButton(qs(localized("それでも終了")), QMessageBox::DestructiveRole);
  QPushButton* keep = addButton(qs(localized("終了しない")), QMessageBox::RejectRole);
  quit_ = quit;
  keepRunning_ = keep;
  quit->setObjectName(QStringLiteral("quitConfirmation.quit"));
  keep->setObjectName(QStringLiteral("quitConfirmation.keepRunning"));
  // Whatever key is pressed without reading, the changes are not given up.
  quit->setAutoDefault(false);
  setDefaultButton(keep);
  setEscapeButton(keep);
  // A message box sizes itself to its text alone; the window manager's title bar then cuts the question.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const int titleWidth = fontMetrics().horizontalAdvance(windowTitle());
    grid->addItem(new QSpacerItem(std::max(400, titleWidth + 160), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
    if (button == quit_) emit quitChosen();
  });
}

}  // namespace koravo
