// A plain window with one focused text field and a button, run as its own process by the paste
// integration tests and benchmark. It reports its field on stdout ("READY", then "TEXT <base64>" on
// every change) and takes "CLEAR", "RAISE", "SET <base64> <caret>", "SELECT <start> <end>",
// "CARET <pos>", "TYPE <base64>" (as if typed at the caret), "BUTTON" and "FIELD" (where the focus
// goes) and "HIDE" (the window goes while the process stays) on stdin. Positions are UTF-16 units.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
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
  auto* button = new QPushButton(QStringLiteral("button"), &window);
  layout->addWidget(button);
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
      const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
      pending.remove(0, end + 1);
      const QByteArray command = words.value(0);
      const QString arg = QString::fromUtf8(QByteArray::fromBase64(words.value(1)));
      if (command == "SET") {
        if (field->text() == arg) say("TEXT " + arg.toUtf8().toBase64());
        field->setText(arg);
        field->setCursorPosition(words.size() > 2 ? words[2].toInt() : static_cast<int>(arg.size()));
      } else if (command == "SELECT") {
        const int from = words.value(1).toInt();
        field->setSelection(from, words.value(2).toInt() - from);
      } else if (command == "CARET") {
        field->setCursorPosition(words.value(1).toInt());
      } else if (command == "TYPE") {
        field->insert(arg);
      } else if (command == "BUTTON") {
        button->setFocus();
      } else if (command == "FIELD") {
        field->setFocus();
      } else if (command == "CLEAR") {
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
