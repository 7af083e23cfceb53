/*
 * Each connection gathers its bytes until one whole request is there, records it, takes the next
 * scripted reply and acts that reply out on the same socket. All of this runs in slots, so nothing
 * is accepted or answered unless the test's event loop turns; the two wait methods turn it. A test
 * therefore scripts the replies first, starts the client, waits, and then looks at the recorded
 * requests and the close count. ParsedRequest stands apart from the sockets and splits one
 * recorded request for comparison.
 */
#pragma once
// An OpenAI-compatible service on 127.0.0.1 for the client's tests: answers each request with the next
// scripted reply (a status and body, a body cut short, a connection reset, or no answer at all), keeps
// the raw request bytes and notices when the client closes a connection.

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

#include <deque>
#include <utility>
#include <vector>

namespace koravo::test {

class LoopbackChatServer {
 public:
  enum class Behaviour { answer, truncate, reset, hold };
  struct Reply {
    Behaviour behaviour = Behaviour::answer;
    int status = 200;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
  };

  // The content is pasted in as JSON, not escaped, so the caller passes a complete JSON value with
  // its quotes: R"("ok")" yields "content":"ok".
  static QByteArray answerBody(const QByteArray& content) {
    return R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"finish_reason":"stop","message":{"role":"assistant","content":)" +
           content + "}}]}";
  }

  LoopbackChatServer() {
    // Port 0 lets the system pick a free port, so parallel test runs do not collide; baseURL()
    // reads the chosen one back.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
  }

  // The base address a custom configuration is given ("/chat/completions" is appended by the client).
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/v1"; }
  // serverPort() is 0 once listening has stopped, so take baseURL() before calling this.
  void close() { server_.close(); }

  // Replies are used in order; the last one stays for every later request.
  void script(std::vector<Reply> replies) { replies_.assign(replies.begin(), replies.end()); }
  void answer(int status, QByteArray body, std::vector<std::pair<QByteArray, QByteArray>> headers = {}) {
    script({Reply{Behaviour::answer, status, std::move(body), std::move(headers)}});
  }

  const std::vector<QByteArray>& requests() const { return requests_; }
  int clientCloses() const { return clientCloses_; }
  // The count covers the server's whole life, because requests_ is never cleared. Returns false
  // after 5 s without enough requests.
  bool waitForRequests(std::size_t count) {
    return QTest::qWaitFor([&] { return requests_.size() >= count; }, 5000);
  }
  bool waitForClientClose() {
    return QTest::qWaitFor([&] { return clientCloses_ > 0; }, 5000);
  }

 private:
  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      // The handlers share this state per connection, since TCP may deliver one request over
      // several readyRead signals.
      auto buffer = std::make_shared<QByteArray>();
      auto answered = std::make_shared<bool>(false);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        static const QRegularExpression lengthHeader("\r\nContent-Length: *(\\d+)",
                                                     QRegularExpression::CaseInsensitiveOption);
        const auto match = lengthHeader.match(QString::fromLatin1(buffer->left(headerEnd)));
        // A request without Content-Length is taken to have no body.
        const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        // The 4 is the blank line "\r\n\r\n": with headerEnd at 100 and a length of 20, the
        // request is complete at 124 bytes.
        if (buffer->size() < headerEnd + 4 + length) return;
        requests_.push_back(buffer->left(headerEnd + 4 + length));
        buffer->remove(0, headerEnd + 4 + length);
        *answered = true;
        // The answered flag is set before this call because abort() can emit disconnected at once;
        // set afterwards, a scripted reset would be counted as a close by the client.
        respond(socket, next());
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, answered] {
        // After an ordinary answer the server itself hangs up, so a disconnect counts only when no
        // full request had come or the reply is being held.
        if (!*answered || socket->property("held").toBool()) ++clientCloses_;
        socket->deleteLater();
      });
    }
  }

  Reply next() {
    // With no script at all, a plain 200 answer whose content is "ok" is given.
    Reply reply = replies_.empty() ? Reply{Behaviour::answer, 200, answerBody(R"("ok")"), {}} : replies_.front();
    if (replies_.size() > 1) replies_.pop_front();
    return reply;
  }

  static void respond(QTcpSocket* socket, const Reply& reply) {
    switch (reply.behaviour) {
      case Behaviour::hold:
        socket->setProperty("held", true);
        return;
      case Behaviour::reset: {
        // Lingering switched on with a time of zero makes the close send a TCP reset instead of an
        // orderly end, which is what the client must see as a broken connection.
        const linger abortive{1, 0};
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        socket->abort();
        return;
      }
      case Behaviour::answer:
      case Behaviour::truncate: {
        // A truncated reply announces 100 bytes that never come: a body of 50 bytes goes out with
        // Content-Length: 150.
        const qsizetype announced = reply.body.size() + (reply.behaviour == Behaviour::truncate ? 100 : 0);
        QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\nContent-Type: application/json\r\n";
        for (const auto& [name, value] : reply.headers) response += name + ": " + value + "\r\n";
        response += "Content-Length: " + QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n" + reply.body;
        socket->write(response);
        // Unlike abort(), this lets the bytes queued by write() go out before the connection
        // closes.
        socket->disconnectFromHost();
        return;
      }
    }
  }

  QTcpServer server_;
  std::deque<Reply> replies_;
  std::vector<QByteArray> requests_;
  int clientCloses_ = 0;
};

struct ParsedRequest {
  QByteArray requestLine;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // Expects a request as requests() holds it, with the blank line that ends the head. Splitting at
  // '\n' leaves a '\r' on each line, which trimmed() takes off.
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
  bool has(const QByteArray& name) const {
    for (const auto& header : headers) {
      if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
  }
  // Gives the first match, ignoring case. An absent header and an empty one both come back empty;
  // has() tells them apart.
  QByteArray header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
      if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
  }
};

}  // namespace koravo::test
