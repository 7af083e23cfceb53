// A plain window with one focused text field, run as its own process by the paste integration test
// and benchmark. It reports its field on stdout ("READY", then "TEXT <base64>" on every change) and
// takes "CLEAR", "RAISE" and "HIDE" (the window goes while the process stays) on stdin.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("koravo-paste-target"));
  const QString title = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("paste target");

  QWidget window;
  window.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  field->setAccessibleName(QStringLiteral("field"));
  layout->addWidget(field);
  window.resize(480, 120);

  QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
    say("TEXT " + text.toUtf8().toBase64());
  });

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      QApplication::quit();
      return;
    }
    pending.append(buffer, static_cast<qsizetype>(n));
    qsizetype end = 0;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QByteArray command = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      if (command == "CLEAR") {
        if (field->text().isEmpty()) say("TEXT ");
        field->clear();
      } else if (command == "RAISE") {
        window.raise();
        window.activateWindow();
        field->setFocus();
      } else if (command == "HIDE") {
        window.hide();
        say("HIDDEN");
      }
    }
  });

  window.show();
  window.raise();
  window.activateWindow();
  field->setFocus();
  QTimer::singleShot(0, [] { say("READY"); });
  return QApplication::exec();
}
