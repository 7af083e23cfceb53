#include "ui/support/close_keys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace koravo {

void closeOnCloseKeys(QWidget& window) {
  // The platform's own close keys, with Ctrl+W whichever keyboard scheme the desktop's theme reports.
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
  const QKeySequence controlW(Qt::CTRL | Qt::Key_W);
  if (!keys.contains(controlW)) keys.prepend(controlW);
  auto* shortcut = new QShortcut(&window);
  shortcut->setObjectName(QStringLiteral("closeKeys"));
  shortcut->setKeys(keys);
  shortcut->setContext(Qt::WindowShortcut);
  shortcut->setAutoRepeat(false);
  QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
}

}  // namespace koravo
