// An HTTP server on 127.0.0.1 that plays an outside service (the Avalon transcription API, an
// OpenAI-compatible model): each complete request gets the next scripted reply — a status and body, a
// body cut short, a connection reset, or no answer at all, so that a client's abort shows as the
// connection closing before anything was answered; or, as a hostile server, headers followed by a body
// that comes one byte at a time or never ends, a chunked body of any size, or raw bytes that are no
// proper answer at all. Keeps the raw request bytes. Main thread (Qt event loop).
#pragma once

#include "KoravoCore/llm/json_value.h"

#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <sys/socket.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace koravo::test {

class ScriptedHttpServer {
 public:
  // drip: the headers and the body's first byte, then one more byte at each drip(), never the end.
  // flood: the headers without a length, then the body over and over until the client hangs up.
  // chunked: chunked headers, then chunks of 64 KiB made of the body, `times` of them and the last
  //   chunk, or without end when `times` is 0.
  // raw: the body as it is (no status line or headers of the server's own), then `repeat` `times`
  //   over and the connection closed, or until the client hangs up when `times` is 0, as fast as the
  //   client reads; without `repeat`, the body and the close.
  // trickle: the body as it is, then `repeat` once more at each drip(), never the end.
  // A scripted "Content-Length" header takes the place of the real one.
  enum class Behaviour { answer, truncate, reset, hold, drip, flood, chunked, raw, trickle };
  struct Reply {
    Behaviour behaviour = Behaviour::answer;
    int status = 200;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray repeat = {};
    qint64 times = 0;
  };

  // `unscripted` answers every request that comes before any script.
  explicit ScriptedHttpServer(QByteArray unscripted = R"({"text":"ok"})")
      : unscripted_{Behaviour::answer, 200, std::move(unscripted), {}} {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
  }
  ~ScriptedHttpServer() {
    // Sockets still open close with the server; their handlers must not run on a half-destroyed object.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
      QObject::disconnect(socket, nullptr, nullptr, nullptr);
    }
  }
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }
  // Where the Avalon client sends its uploads.
  QUrl endpoint() const { return url(QStringLiteral("/v1/audio/transcriptions")); }
  // The base address a custom model configuration is given ("/chat/completions" is appended by the client).
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/v1"; }
  void close() { server_.close(); }

  // Replies are used in order; the last one stays for every later request.
  void script(std::vector<Reply> replies) { replies_.assign(replies.begin(), replies.end()); }
  void answer(int status, QByteArray body, std::vector<std::pair<QByteArray, QByteArray>> headers = {}) {
    script({Reply{Behaviour::answer, status, std::move(body), std::move(headers)}});
  }
  // Requests that arrive from now on are read but never answered.
  void stall() { script({Reply{Behaviour::hold, 0, {}, {}}}); }

  // Sends the next byte of every dripping body that has one left, and the next piece of every trickle.
  void drip() {
    for (auto& [socket, body] : dripping_) {
      if (socket && !body.isEmpty()) {
        socket->write(body.left(1));
        body.remove(0, 1);
      }
    }
    for (auto& [socket, piece] : trickling_) {
      if (socket) socket->write(piece);
    }
  }

  // Bytes handed to the system for every client since the start: more than any client can have held.
  qint64 bytesSent() const { return bytesSent_; }

  // Complete requests (headers and body), answered or not.
  const std::vector<QByteArray>& requests() const { return requests_; }
  // Connections that had sent at least their headers, still waiting for an answer.
  int openUnanswered() const { return openUnanswered_; }
  // Connections the client closed after sending at least its headers, before any answer.
  int closedUnanswered() const { return closedUnanswered_; }

  // These wait on the client under test talking over the socket, not on a timer of its own.
  bool waitForRequests(std::size_t count) {
    return QTest::qWaitFor([&] { return requests_.size() >= count; }, 5000);
  }
  bool waitForClientClose() {
    return QTest::qWaitFor([&] { return closedUnanswered_ > 0; }, 5000);
  }

 private:
  struct Connection {
    QByteArray buffer;
    bool started = false;
    bool held = false;
    bool answered = false;
  };

  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto connection = std::make_shared<Connection>();
      QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 count) { bytesSent_ += count; });
      QObject::connect(socket, &QTcpSocket::readyRead, socket,
                       [this, socket, connection] { read(*socket, *connection); });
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
    // A held connection keeps what else it is sent but never answers.
    while (!c.answered && !c.held) {
      const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
      if (headerEnd < 0) return;
      if (!c.started) {
        c.started = true;
        ++openUnanswered_;
      }
      static const QRegularExpression lengthHeader(QStringLiteral("\r\nContent-Length: *(\\d+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
      const auto match = lengthHeader.match(QString::fromLatin1(c.buffer.left(headerEnd)));
      const qsizetype size = headerEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
      if (c.buffer.size() < size) return;
      requests_.push_back(c.buffer.left(size));
      c.buffer.remove(0, size);
      const Reply reply = next();
      if (reply.behaviour == Behaviour::hold) {
        c.held = true;
        return;
      }
      // The client is never answered in full: it counts as unanswered until it hangs up.
      if (reply.behaviour == Behaviour::drip || reply.behaviour == Behaviour::flood ||
          reply.behaviour == Behaviour::chunked || reply.behaviour == Behaviour::raw ||
          reply.behaviour == Behaviour::trickle) {
        c.held = true;
        startEndless(socket, reply);
        return;
      }
      c.answered = true;
      --openUnanswered_;
      respond(socket, reply);
    }
  }

  Reply next() {
    if (replies_.empty()) return unscripted_;
    Reply reply = replies_.front();
    if (replies_.size() > 1) replies_.pop_front();
    return reply;
  }

  static QByteArray head(const Reply& reply, std::optional<qsizetype> length, const QByteArray& extra = {}) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\nContent-Type: application/json\r\n" + extra;
    bool lengthGiven = false;
    for (const auto& [name, value] : reply.headers) {
      out += name + ": " + value + "\r\n";
      lengthGiven = lengthGiven || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (length && !lengthGiven) out += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    return out + "Connection: close\r\n\r\n";
  }

  void startEndless(QTcpSocket& socket, const Reply& reply) {
    if (reply.behaviour == Behaviour::drip) {
      socket.write(head(reply, reply.body.size()) + reply.body.left(1));
      dripping_.emplace_back(&socket, reply.body.mid(1));
      return;
    }
    if (reply.behaviour == Behaviour::trickle) {
      socket.write(reply.body);
      trickling_.emplace_back(&socket, reply.repeat);
      return;
    }
    QByteArray piece = reply.repeat;
    QByteArray end;
    if (reply.behaviour == Behaviour::raw) {
      socket.write(reply.body);
    } else {
      const QByteArray filled = reply.body.repeated(std::max<qsizetype>(1, 65536 / std::max<qsizetype>(1, reply.body.size())));
      const bool chunked = reply.behaviour == Behaviour::chunked;
      socket.write(head(reply, std::nullopt, chunked ? "Transfer-Encoding: chunked\r\n" : ""));
      piece = chunked ? QByteArray::number(filled.size(), 16) + "\r\n" + filled + "\r\n" : filled;
      end = chunked ? "0\r\n\r\n" : "";
    }
    const bool raw = reply.behaviour == Behaviour::raw;
    if (piece.isEmpty()) {
      if (raw) socket.disconnectFromHost();
      return;
    }
    // Keeps a little in flight, so the server never holds more than a few pieces however fast it fills.
    auto left = std::make_shared<qint64>(reply.times);
    auto more = [&socket, piece, end, left, raw] {
      while (socket.bytesToWrite() < 4 * piece.size() && *left >= 0) {
        socket.write(piece);
        if (*left > 0 && --*left == 0) {
          socket.write(end);
          *left = -1;
          if (raw) socket.disconnectFromHost();
        }
      }
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, more);
    more();
  }

  static void respond(QTcpSocket& socket, const Reply& reply) {
    if (reply.behaviour == Behaviour::reset) {
      const linger abortive{1, 0};
      ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      socket.abort();
      return;
    }
    const qsizetype announced = reply.body.size() + (reply.behaviour == Behaviour::truncate ? 100 : 0);
    socket.write(head(reply, announced) + reply.body);
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  Reply unscripted_;
  std::deque<Reply> replies_;
  std::vector<QByteArray> requests_;
  std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> dripping_;
  std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> trickling_;
  qint64 bytesSent_ = 0;
  int openUnanswered_ = 0;
  int closedUnanswered_ = 0;
};

// The most a client that stops reading at `cap` can have taken in: the cap, and what the system's socket
// buffers on both ends can hold at most, with a little to spare for the pieces in flight.
inline qint64 takenInAtMost(qint64 cap) {
  const auto largest = [](const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) return qint64(8) << 20;
    return file.readAll().simplified().split(' ').last().toLongLong();
  };
  return cap + largest("/proc/sys/net/ipv4/tcp_rmem") + largest("/proc/sys/net/ipv4/tcp_wmem") + (qint64(1) << 20);
}

// The same server playing an OpenAI-compatible service: unscripted requests get the answer "ok".
class LoopbackChatServer : public ScriptedHttpServer {
 public:
  // A chat-completions answer whose message content is `content` (a JSON value).
  static QByteArray answerBody(const QByteArray& content) {
    return R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"finish_reason":"stop",)"
           R"("message":{"role":"assistant","content":)" +
           content + "}}]}";
  }
  // The same answer with `text` as the message's content.
  static QByteArray answerText(const std::string& text) {
    return answerBody(QByteArray::fromStdString(JSONValue(text).encoded()));
  }

  LoopbackChatServer() : ScriptedHttpServer(answerBody(R"("ok")")) {}
};

// One recorded request taken apart: its request line, its headers in order, its body.
struct ParsedRequest {
  QByteArray requestLine;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  static ParsedRequest from(const QByteArray& raw) {
    ParsedRequest out;
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
    out.requestLine = lines.front().trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      out.headers.emplace_back(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }
    out.body = raw.mid(headerEnd + 4);
    return out;
  }
  bool has(const QByteArray& name) const { return position(name) >= 0; }
  QByteArray header(const QByteArray& name) const {
    const int at = position(name);
    return at >= 0 ? headers[static_cast<size_t>(at)].second : QByteArray();
  }
  // Where the header stands among the request's headers; -1 when it is absent.
  int position(const QByteArray& name) const {
    for (size_t i = 0; i < headers.size(); ++i) {
      if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    return -1;
  }
};

}  // namespace koravo::test
