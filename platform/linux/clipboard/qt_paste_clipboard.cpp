#include "platform/linux/clipboard/qt_paste_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace koravo {

PasteClipboardPort::Snapshot QtPasteClipboard::snapshot() {
  Snapshot out;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return out;
  for (const QString& format : data->formats()) {
    const QByteArray bytes = data->data(format);
    out.formats.emplace_back(format.toStdString(), std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  return out;
}

void QtPasteClipboard::writeTransientText(const std::string& text) {
  auto* data = new QMimeData;
  data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // Clipboard managers (Klipper, and those that follow it) do not record entries marked like this.
  data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  data->setData(QStringLiteral("org.nspasteboard.TransientType"), QByteArray());
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  written_ = data;
}

bool QtPasteClipboard::stillHolds(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Another program's copy replaces our contents object, even when it holds the same words.
  if (written_ == nullptr || clipboard->mimeData(QClipboard::Clipboard) != written_) return false;
  return clipboard->text(QClipboard::Clipboard) == QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void QtPasteClipboard::restore(const Snapshot& snapshot) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  written_ = nullptr;
  if (snapshot.formats.empty()) {
    clipboard->clear(QClipboard::Clipboard);
    return;
  }
  auto* data = new QMimeData;
  for (const auto& [format, bytes] : snapshot.formats) {
    data->setData(QString::fromStdString(format), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  clipboard->setMimeData(data, QClipboard::Clipboard);
}

}  // namespace koravo
