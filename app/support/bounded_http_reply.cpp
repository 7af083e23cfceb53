#include "app/support/bounded_http_reply.h"

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace koravo {
namespace {

QNetworkReply::NetworkError networkError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::NetworkError: return QNetworkReply::TemporaryNetworkFailureError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::SslInternalError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::ProxyConnectionClosedError;
    default: return QNetworkReply::UnknownNetworkError;
  }
}

bool sameName(const QByteArray& a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

BoundedHttpReply::BoundedHttpReply(const QNetworkRequest& request, const QByteArray& body, QObject* parent)
    : QNetworkReply(parent) {
  setRequest(request);
  setUrl(request.url());
  setOperation(QNetworkAccessManager::PostOperation);
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  send(body);
}

BoundedHttpReply::~BoundedHttpReply() { dropConnection(); }

void BoundedHttpReply::send(const QByteArray& body) {
  const QUrl address = url();
  const bool secure = address.scheme() == QLatin1String("https");
  if ((!secure && address.scheme() != QLatin1String("http")) || address.host().isEmpty()) {
    // Failed on the next turn of the loop, so that the owner has connected to finished().
    QMetaObject::invokeMethod(
        this, [this] { fail(ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(url().scheme())); },
        Qt::QueuedConnection);
    return;
  }

  QByteArray target = address.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (address.hasQuery()) target += "?" + address.query(QUrl::FullyEncoded).toLatin1();
  request_ = "POST " + target + " HTTP/1.1\r\nHost: " +
             address.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
  const QNetworkRequest& asked = request();
  for (const QByteArray& name : asked.rawHeaderList()) {
    if (sameName(name, "Host") || sameName(name, "Content-Length") || sameName(name, "Connection") ||
        sameName(name, "Transfer-Encoding")) {
      continue;
    }
    request_ += name + ": " + asked.rawHeader(name) + "\r\n";
  }
  if (!asked.hasRawHeader("User-Agent")) request_ += "User-Agent: Mozilla/5.0\r\n";
  request_ += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

  const quint16 port = static_cast<quint16>(address.port(secure ? 443 : 80));
  QAbstractSocket* socket = nullptr;
  if (secure) {
    auto* ssl = new QSslSocket(this);
    connect(ssl, &QSslSocket::encrypted, this, [this] { socket_->write(std::exchange(request_, {})); });
    socket = ssl;
    socket_ = socket;
    socket->setReadBufferSize(kReadChunk);
    ssl->connectToHostEncrypted(address.host(), port);
  } else {
    socket = new QTcpSocket(this);
    connect(socket, &QAbstractSocket::connected, this, [this] { socket_->write(std::exchange(request_, {})); });
    socket_ = socket;
    socket->setReadBufferSize(kReadChunk);
    socket->connectToHost(address.host(), port);
  }
  connect(socket, &QAbstractSocket::readyRead, this, [this] { receive(); });
  connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) { socketFailed(error); });
  connect(socket, &QAbstractSocket::disconnected, this, [this] { socketFailed(QAbstractSocket::RemoteHostClosedError); });
}

void BoundedHttpReply::receive() {
  // The socket holds at most kReadChunk; what is parsed is handed on before more is read.
  while (!ended_ && socket_ && socket_->bytesAvailable() > 0) {
    in_ += socket_->read(kReadChunk);
    const qsizetype before = body_.size();
    if (!parse()) return;
    if (body_.size() > before) emit readyRead();
    if (ended_) return;
    if (stage_ == Stage::done) {
      complete();
      return;
    }
  }
}

void BoundedHttpReply::socketFailed(QAbstractSocket::SocketError error) {
  if (ended_) return;
  if (error != QAbstractSocket::RemoteHostClosedError) {
    fail(networkError(error), socket_ ? socket_->errorString() : QStringLiteral("Network error"));
    return;
  }
  // The peer closed: what it sent before still counts, and ends a body that had no length.
  receive();
  if (ended_) return;
  if (stage_ == Stage::body && remaining_ < 0) stage_ = Stage::done;
  if (stage_ == Stage::done) {
    complete();
  } else {
    fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
  }
}

bool BoundedHttpReply::takeLine(QByteArray& line) {
  const bool head = stage_ == Stage::status || stage_ == Stage::headers || stage_ == Stage::trailers;
  const qsizetype end = in_.indexOf('\n');
  const qsizetype length = end < 0 ? in_.size() : end + 1;
  if (length > kMaxLineBytes || (head && headBytes_ + length > kMaxHeadBytes)) {
    fail(ProtocolFailure, QStringLiteral("The answer's header is too large"));
    return false;
  }
  if (end < 0) return false;
  headBytes_ += head ? length : 0;
  line = in_.left(end);
  if (line.endsWith('\r')) line.chop(1);
  in_.remove(0, length);
  return true;
}

bool BoundedHttpReply::parse() {
  for (;;) {
    QByteArray line;
    switch (stage_) {
      case Stage::status: {
        if (!takeLine(line)) return !ended_;
        bool ok = false;
        const int code = line.mid(9, 3).toInt(&ok);
        if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ' || !ok || code < 100 || code > 599 ||
            (line.size() > 12 && line[12] != ' ')) {
          fail(ProtocolFailure, QStringLiteral("Not an HTTP answer"));
          return false;
        }
        status_ = code;
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(line.mid(13)));
        headers_.clear();
        headerCount_ = 0;
        stage_ = Stage::headers;
        break;
      }
      case Stage::headers:
      case Stage::trailers: {
        if (!takeLine(line)) return !ended_;
        if (line.isEmpty()) {
          if (stage_ == Stage::trailers) {
            stage_ = Stage::done;
            return true;
          }
          if (!headersDone()) return false;
          break;
        }
        const qsizetype colon = line.indexOf(':');
        if (++headerCount_ > kMaxHeaders || colon <= 0) {
          fail(ProtocolFailure, QStringLiteral("The answer's header is malformed or too large"));
          return false;
        }
        if (stage_ == Stage::headers) headers_.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        break;
      }
      case Stage::chunkSize: {
        if (!takeLine(line)) return !ended_;
        const qsizetype extension = line.indexOf(';');
        bool ok = false;
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        const qint64 size = digits.toLongLong(&ok, 16);
        if (!ok || size < 0 || digits.startsWith('-') || digits.startsWith('+')) {
          fail(ProtocolFailure, QStringLiteral("Malformed chunk"));
          return false;
        }
        remaining_ = size;
        stage_ = size == 0 ? Stage::trailers : Stage::chunkData;
        break;
      }
      case Stage::chunkEnd: {
        if (!takeLine(line)) return !ended_;
        if (!line.isEmpty()) {
          fail(ProtocolFailure, QStringLiteral("Malformed chunk"));
          return false;
        }
        stage_ = Stage::chunkSize;
        break;
      }
      case Stage::body:
      case Stage::chunkData: {
        if (in_.isEmpty()) return true;
        const qsizetype take = remaining_ < 0 ? in_.size() : static_cast<qsizetype>(std::min<qint64>(remaining_, in_.size()));
        body_.append(in_.constData(), take);
        in_.remove(0, take);
        if (remaining_ < 0) return true;
        remaining_ -= take;
        if (remaining_ > 0) return true;
        stage_ = stage_ == Stage::chunkData ? Stage::chunkEnd : Stage::done;
        break;
      }
      case Stage::done: return true;
    }
  }
}

bool BoundedHttpReply::headersDone() {
  if (status_ < 200) {
    if (status_ == 101) {
      fail(ProtocolFailure, QStringLiteral("Unexpected protocol switch"));
      return false;
    }
    stage_ = Stage::status;  // an interim answer; its head still counts against the limit
    return true;
  }
  std::optional<qint64> length;
  bool chunked = false;
  for (const auto& [name, value] : headers_) {
    const QByteArray joined = hasRawHeader(name) ? rawHeader(name) + ", " + value : value;
    setRawHeader(name, joined);
    if (sameName(name, "Content-Length")) {
      bool ok = false;
      const qint64 announced = value.toLongLong(&ok);
      if (!ok || announced < 0 || (length && *length != announced)) {
        fail(ProtocolFailure, QStringLiteral("Malformed Content-Length"));
        return false;
      }
      length = announced;
    } else if (sameName(name, "Transfer-Encoding")) {
      if (value.compare("chunked", Qt::CaseInsensitive) != 0 || chunked) {
        fail(ProtocolFailure, QStringLiteral("Unsupported transfer encoding"));
        return false;
      }
      chunked = true;
    }
  }
  // Both at once is how a response is smuggled past a proxy; neither reading is safe.
  if (chunked && length) {
    fail(ProtocolFailure, QStringLiteral("Both a length and chunks announced"));
    return false;
  }
  setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status_);
  if (length) setHeader(QNetworkRequest::ContentLengthHeader, *length);
  if (status_ == 204 || status_ == 304) {
    stage_ = Stage::done;
  } else if (chunked) {
    stage_ = Stage::chunkSize;
  } else {
    remaining_ = length.value_or(-1);
    stage_ = remaining_ == 0 ? Stage::done : Stage::body;
  }
  emit metaDataChanged();
  return !ended_;
}

void BoundedHttpReply::complete() {
  if (ended_) return;
  ended_ = true;
  dropConnection();
  setFinished(true);
  emit finished();
}

void BoundedHttpReply::fail(NetworkError code, const QString& text) {
  if (ended_) return;
  ended_ = true;
  dropConnection();
  setError(code, text);
  emit errorOccurred(code);
  setFinished(true);
  emit finished();
}

void BoundedHttpReply::abort() { fail(OperationCanceledError, QStringLiteral("Operation canceled")); }

void BoundedHttpReply::dropConnection() {
  if (!socket_) return;
  QAbstractSocket* socket = socket_;
  socket_ = nullptr;
  disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  socket->deleteLater();
}

qint64 BoundedHttpReply::bytesAvailable() const { return body_.size() + QNetworkReply::bytesAvailable(); }

qint64 BoundedHttpReply::readData(char* data, qint64 maxSize) {
  const qint64 count = std::min<qint64>(maxSize, body_.size());
  if (count == 0) return ended_ ? -1 : 0;
  std::memcpy(data, body_.constData(), static_cast<std::size_t>(count));
  body_.remove(0, static_cast<qsizetype>(count));
  return count;
}

}  // namespace koravo
