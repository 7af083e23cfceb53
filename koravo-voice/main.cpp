// Entry of the Koravo Voice application.
#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Koravo Voice"));
  QApplication::setQuitOnLastWindowClosed(false);
  return QApplication::exec();
}
