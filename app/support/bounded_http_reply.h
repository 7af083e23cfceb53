// One HTTP/1.1 POST over its own connection, read on the calling thread a little at a time: the socket
// never buffers more than kReadChunk, the bytes go through HttpReplyDecoder, which holds the framing and
// its limits (a head past its size, a body past the cap, a broken frame all fail the reply), and an abort
// closes the connection at once. Qt's own HTTP layer reads a fast peer's chunked body or header flood
// whole on its thread before anyone can stop it.
// Main thread; the body is read through the QIODevice as readyRead announces it.
#pragma once

#include "KoravoCore/support/http_reply_decoder.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace koravo {

class BoundedHttpReply : public QNetworkReply {
 public:
  static constexpr qint64 kReadChunk = 64 * 1024;

  // Connects and sends at once; http and https only, redirects never followed, no retry. A body announced
  // or sent past `maxBodyBytes` fails the reply.
  BoundedHttpReply(const QNetworkRequest& request, const QByteArray& body, qint64 maxBodyBytes,
                   QObject* parent = nullptr);
  ~BoundedHttpReply() override;

  void abort() override;
  qint64 bytesAvailable() const override;
  bool isSequential() const override { return true; }
  // The reply failed because its body passed the cap.
  bool tooLarge() const { return decoder_.failure() == HttpReplyDecoder::Failure::bodyTooLarge; }
  // The server answered, but with no HTTP answer that can be read: its framing broke (a bad line, a close
  // short of its length or inside a chunk) or its head passed the limits. A close before any byte of an
  // answer is the connection's failure, not this.
  bool malformed() const;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;

 private:
  void send(const QByteArray& body);
  void receive();
  void publishHead();
  // False once the reply has ended, well or not.
  bool settle();
  void fail(NetworkError code, const QString& text);
  void socketFailed(QAbstractSocket::SocketError error);
  void complete();
  void dropConnection();

  QPointer<QAbstractSocket> socket_;
  QByteArray request_;
  HttpReplyDecoder decoder_;
  QByteArray body_;  // decoded, not read by the owner yet
  bool answered_ = false;  // some byte of an answer came
  bool ended_ = false;
};

}  // namespace koravo
