#include "platform/linux/clipboard/qt_paste_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include <utility>

#include "platform/linux/clipboard/x11_clipboard_probe.h"

namespace koravo {

namespace {

// Types that are no content of their own: the selection protocol's targets, listed by most owners and
// some never answered on their own (MULTIPLE), and the decoded image Qt adds beside any image type.
bool isNoContent(const QString& format) {
  static const QStringList types = {QStringLiteral("TARGETS"),   QStringLiteral("MULTIPLE"),
                                    QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS"),
                                    QStringLiteral("DELETE"),    QStringLiteral("INSERT_SELECTION"),
                                    QStringLiteral("INSERT_PROPERTY"), QStringLiteral("application/x-qt-image")};
  return types.contains(format);
}

}  // namespace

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

QtPasteClipboard::QtPasteClipboard() = default;
QtPasteClipboard::~QtPasteClipboard() = default;

X11ClipboardProbe* QtPasteClipboard::probe() {
  if (!std::exchange(probeOpened_, true) && QGuiApplication::platformName() == QLatin1String("xcb")) {
    probe_ = X11ClipboardProbe::open();
  }
  return probe_.get();
}

std::optional<PasteClipboardPort::Snapshot> QtPasteClipboard::completeSnapshot() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  Snapshot out;
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return out;
  // Our own contents are read from memory; another program's come over the X selection.
  const bool ours = clipboard->ownsClipboard();
  // Qt takes in a new owner only in the event loop, never during this copy: the X server itself says
  // whether the owner, or the time it took the selection, changed meanwhile.
  X11ClipboardProbe* server = probe();
  const auto before = server != nullptr ? server->owner(!ours) : std::optional<X11ClipboardProbe::Owner>();
  if (server != nullptr && !before) return std::nullopt;
  const QStringList formats = data->formats();
  for (const QString& format : formats) {
    if (isNoContent(format)) continue;
    const QByteArray bytes = data->data(format);
    // Qt gives no data both for a refused or timed-out conversion and for an empty value; only the
    // latter is content.
    if (bytes.isEmpty() && !ours &&
        (server == nullptr || server->ask(format.toStdString()) != X11ClipboardProbe::Answer::empty)) {
      return std::nullopt;
    }
    out.formats.emplace_back(format.toStdString(), std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  if (clipboard->mimeData(QClipboard::Clipboard) != data || data->formats() != formats) return std::nullopt;
  if (server != nullptr && server->owner(!ours) != before) return std::nullopt;
  return out;
}

std::uint64_t QtPasteClipboard::changeCount() {
  if (!changeWatch_) {
    changeWatch_ = std::make_unique<QObject>();
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, changeWatch_.get(),
                     [this](QClipboard::Mode mode) {
                       if (mode == QClipboard::Clipboard) ++changes_;
                     });
  }
  return changes_;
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
