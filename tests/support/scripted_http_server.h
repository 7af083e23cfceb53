// An HTTP server on 127.0.0.1 that plays an outside service: each complete request gets a scripted
// status and body, or, while stalled, no answer at all, so that a client's abort shows as the connection
// closing before anything was answered. Keeps the raw request bytes. Main thread (Qt event loop).
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace koravo::test {

class ScriptedHttpServer {
 public:
  ScriptedHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
  }
  ~ScriptedHttpServer() {
    // Sockets still open close with the server; their handlers must not run on a half-destroyed object.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) QObject::disconnect(socket, nullptr, nullptr, nullptr);
  }
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }
  QUrl endpoint() const { return url(QStringLiteral("/v1/audio/transcriptions")); }

  void answer(int status, QByteArray body) {
    stalled_ = false;
    status_ = status;
    body_ = std::move(body);
  }
  // Requests that arrive from now on are read but never answered.
  void stall() { stalled_ = true; }
  void close() { server_.close(); }

  // Complete requests (headers and body), answered or not.
  const std::vector<QByteArray>& requests() const { return requests_; }
  // Connections that had sent at least their headers, still waiting for an answer.
  int openUnanswered() const { return openUnanswered_; }
  // Connections the client closed after sending at least its headers, before any answer.
  int closedUnanswered() const { return closedUnanswered_; }

 private:
  struct Connection {
    QByteArray buffer;
    bool started = false;
    bool complete = false;
    bool answered = false;
  };

  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto connection = std::make_shared<Connection>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] { read(*socket, *connection); });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, connection] {
        if (connection->started && !connection->answered) {
          --openUnanswered_;
          ++closedUnanswered_;
        }
        socket->deleteLater();
      });
    }
  }

  void read(QTcpSocket& socket, Connection& c) {
    c.buffer.append(socket.readAll());
    if (c.complete) return;
    const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    if (!c.started) {
      c.started = true;
      ++openUnanswered_;
    }
    static const QRegularExpression lengthHeader(QStringLiteral("\r\nContent-Length: *(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const auto match = lengthHeader.match(QString::fromLatin1(c.buffer.left(headerEnd)));
    const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    if (c.buffer.size() < headerEnd + 4 + length) return;
    c.complete = true;
    requests_.push_back(c.buffer);
    if (stalled_) return;
    c.answered = true;
    --openUnanswered_;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status_) + " Scripted\r\nContent-Type: application/json\r\n";
    response += "Content-Length: " + QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
    socket.write(response);
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  int status_ = 200;
  QByteArray body_ = R"({"text":"ok"})";
  bool stalled_ = false;
  std::vector<QByteArray> requests_;
  int openUnanswered_ = 0;
  int closedUnanswered_ = 0;
};

}  // namespace koravo::test
