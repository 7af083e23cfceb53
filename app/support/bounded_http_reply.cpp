/*
 * Sends one POST over a socket of its own and presents the answer as a QNetworkReply whose body
 * size is capped. The constructor builds the request and starts connecting; the request is written
 * once the connection is ready. receive then feeds small chunks to the decoder, publishes the
 * head, queues body bytes for readData and lets settle decide whether the reply goes on, completes
 * or fails. Every ending passes through complete or fail, and ended_ lets only the first one take
 * effect. Signal handlers may abort the reply, so ended_ is checked again after emitting.
 */
#include "app/support/bounded_http_reply.h"

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace koravo {
namespace {

// Two pairs share a code: both TLS errors become a failed handshake, and a proxy protocol error
// becomes a closed proxy connection. Unlisted errors become UnknownNetworkError.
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

// A negative cap becomes 0; cast directly to unsigned it would turn into a huge limit. Request and
// URL are set before send, which reads both back.
BoundedHttpReply::BoundedHttpReply(const QNetworkRequest& request, const QByteArray& body, qint64 maxBodyBytes,
                                   QObject* parent)
    : QNetworkReply(parent), decoder_(static_cast<std::uint64_t>(std::max<qint64>(0, maxBodyBytes))) {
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

  // The request line needs a non-empty target, so an empty path becomes "/". A path /v1 with the
  // query x=1 gives /v1?x=1.
  QByteArray target = address.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (address.hasQuery()) target += "?" + address.query(QUrl::FullyEncoded).toLatin1();
  // User info is stripped from the Host header, while a port given explicitly in the URL stays in
  // it.
  request_ = "POST " + target + " HTTP/1.1\r\nHost: " +
             address.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
  const QNetworkRequest& asked = request();
  for (const QByteArray& name : asked.rawHeaderList()) {
    // These describe the connection and the framing, which this method sets itself. A caller's
    // Transfer-Encoding would contradict the Content-Length written below.
    if (sameName(name, "Host") || sameName(name, "Content-Length") || sameName(name, "Connection") ||
        sameName(name, "Transfer-Encoding")) {
      continue;
    }
    request_ += name + ": " + asked.rawHeader(name) + "\r\n";
  }
  if (!asked.hasRawHeader("User-Agent")) request_ += "User-Agent: Mozilla/5.0\r\n";
  // With "Connection: close" the server is asked to close after its answer, which also marks the
  // end of a body sent without a length.
  request_ += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

  const quint16 port = static_cast<quint16>(address.port(secure ? 443 : 80));
  QAbstractSocket* socket = nullptr;
  if (secure) {
    auto* ssl = new QSslSocket(this);
    // Written on encrypted, not on connected, so headers and body leave only after the TLS
    // handshake. The exchange also empties request_, so the upload is not held here for the rest
    // of the reply.
    connect(ssl, &QSslSocket::encrypted, this, [this] { socket_->write(std::exchange(request_, {})); });
    socket = ssl;
    socket_ = socket;
    // Set before connecting, so the socket never buffers more than one chunk and a fast server is
    // held back by TCP flow control.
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
  // The socket holds at most kReadChunk; what is decoded is handed on before more is read.
  while (!ended_ && socket_ && socket_->bytesAvailable() > 0) {
    const QByteArray bytes = socket_->read(kReadChunk);
    // malformed() uses this to tell a bad answer from no answer at all.
    answered_ = answered_ || !bytes.isEmpty();
    // Sampled before feeding, so the head is published exactly once, by the chunk that completes
    // it. If that chunk also carries body bytes, metaDataChanged still comes before readyRead.
    const bool headKnown = decoder_.headComplete();
    std::string body;
    decoder_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), body);
    if (!headKnown && decoder_.headComplete()) {
      publishHead();
      emit metaDataChanged();
      if (ended_) return;
    }
    if (!body.empty()) {
      body_.append(body.data(), static_cast<qsizetype>(body.size()));
      emit readyRead();
      if (ended_) return;
    }
    // Checked after the body is handed on, so bytes decoded ahead of the end or a failure still
    // reach the reader.
    if (!settle()) return;
  }
}

// A closing peer may be reported by both errorOccurred and disconnected; once the first has ended
// the reply, the second returns here.
void BoundedHttpReply::socketFailed(QAbstractSocket::SocketError error) {
  if (ended_) return;
  if (error != QAbstractSocket::RemoteHostClosedError) {
    fail(networkError(error), socket_ ? socket_->errorString() : QStringLiteral("Network error"));
    return;
  }
  // The peer closed: what it sent before still counts, and ends a body that had no length.
  receive();
  if (ended_) return;
  // Only the decoder knows whether a close at this point ends the body properly or cuts it short;
  // settle turns its verdict into complete or fail.
  decoder_.close();
  settle();
}

void BoundedHttpReply::publishHead() {
  for (const auto& [name, value] : decoder_.fields()) {
    const QByteArray key = QByteArray::fromStdString(name);
    const QByteArray text = QByteArray::fromStdString(value);
    // Repeated fields are joined in order, as setRawHeader would otherwise replace the earlier
    // value: "a" and then "b" become "a, b".
    setRawHeader(key, hasRawHeader(key) ? rawHeader(key) + ", " + text : text);
  }
  setAttribute(QNetworkRequest::HttpStatusCodeAttribute, decoder_.status());
  setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(decoder_.reason()));
  if (const auto length = decoder_.contentLength()) setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qint64>(*length));
}

// Returns true while the decoder needs more bytes and false once it is done or has failed, which
// stops the loop in receive. A cut-off answer is reported as a closed connection, the other
// failures as ProtocolFailure.
bool BoundedHttpReply::settle() {
  using Failure = HttpReplyDecoder::Failure;
  switch (decoder_.state()) {
    case HttpReplyDecoder::State::head:
    case HttpReplyDecoder::State::body: return true;
    case HttpReplyDecoder::State::done: complete(); return false;
    case HttpReplyDecoder::State::failed: break;
  }
  switch (decoder_.failure()) {
    case Failure::cutShort: fail(RemoteHostClosedError, QStringLiteral("Connection closed before the answer ended")); break;
    case Failure::headTooLarge: fail(ProtocolFailure, QStringLiteral("The answer's header is too large")); break;
    case Failure::bodyTooLarge: fail(ProtocolFailure, QStringLiteral("The answer is larger than allowed")); break;
    case Failure::protocolSwitch: fail(ProtocolFailure, QStringLiteral("Unexpected protocol switch")); break;
    case Failure::malformed:
    case Failure::none: fail(ProtocolFailure, QStringLiteral("The answer is not well-formed HTTP")); break;
  }
  return false;
}

// An answer over the size cap is excluded because its framing was not at fault. A cutShort failure
// does count, provided at least one byte had arrived.
bool BoundedHttpReply::malformed() const {
  return answered_ && decoder_.state() == HttpReplyDecoder::State::failed &&
         decoder_.failure() != HttpReplyDecoder::Failure::bodyTooLarge;
}

void BoundedHttpReply::complete() {
  if (ended_) return;
  // Set before any signal, so an abort() from a finished() handler does nothing. Body bytes not
  // yet read stay in body_ and can still be read.
  ended_ = true;
  dropConnection();
  setFinished(true);
  emit finished();
}

void BoundedHttpReply::fail(NetworkError code, const QString& text) {
  if (ended_) return;
  ended_ = true;
  dropConnection();
  // The error is stored before either signal, so handlers of errorOccurred and finished can both
  // query it.
  setError(code, text);
  emit errorOccurred(code);
  setFinished(true);
  emit finished();
}

void BoundedHttpReply::abort() { fail(OperationCanceledError, QStringLiteral("Operation canceled")); }

void BoundedHttpReply::dropConnection() {
  if (!socket_) return;
  QAbstractSocket* socket = socket_;
  // Cleared first, so the loop in receive stops if a handler ended the reply. The signals are cut
  // before abort(), which could otherwise emit disconnected and re-enter socketFailed. Deletion is
  // deferred because this may be running inside one of the socket's own signals.
  socket_ = nullptr;
  disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  socket->deleteLater();
}

qint64 BoundedHttpReply::bytesAvailable() const { return body_.size() + QNetworkReply::bytesAvailable(); }

qint64 BoundedHttpReply::readData(char* data, qint64 maxSize) {
  const qint64 count = std::min<qint64>(maxSize, body_.size());
  // With nothing queued, 0 means more may come and -1 means the reply has ended. With 5 bytes
  // queued and maxSize 3, the calls return 3, then 2, then 0 or -1.
  if (count == 0) return ended_ ? -1 : 0;
  std::memcpy(data, body_.constData(), static_cast<std::size_t>(count));
  body_.remove(0, static_cast<qsizetype>(count));
  return count;
}

}  // namespace koravo
