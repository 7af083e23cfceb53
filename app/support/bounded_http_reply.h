// One HTTP/1.1 POST over its own connection, read on the calling thread a little at a time: the socket
// never buffers more than kReadChunk, a status line and headers past their limits (interim 1xx answers
// included) fail as a protocol error, and an abort closes the connection at once. Qt's own HTTP layer
// reads a fast peer's chunked body or header flood whole on its thread before anyone can stop it.
// Main thread; the body is read through the QIODevice as readyRead announces it.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace koravo {

class BoundedHttpReply : public QNetworkReply {
 public:
  static constexpr qint64 kReadChunk = 64 * 1024;
  // One header line, and every head of an answer together (status lines, headers, chunk trailers).
  static constexpr qsizetype kMaxLineBytes = 16 * 1024;
  static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
  static constexpr int kMaxHeaders = 200;

  // Connects and sends at once; http and https only, redirects never followed, no retry.
  BoundedHttpReply(const QNetworkRequest& request, const QByteArray& body, QObject* parent = nullptr);
  ~BoundedHttpReply() override;

  void abort() override;
  qint64 bytesAvailable() const override;
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;

 private:
  enum class Stage { status, headers, body, chunkSize, chunkData, chunkEnd, trailers, done };

  void send(const QByteArray& body);
  void receive();
  // False when the bytes read so far break the protocol or a limit; the reply has then failed.
  bool parse();
  bool takeLine(QByteArray& line);
  bool headersDone();
  void fail(NetworkError code, const QString& text);
  void socketFailed(QAbstractSocket::SocketError error);
  void complete();
  void dropConnection();

  QPointer<QAbstractSocket> socket_;
  QByteArray request_;
  QByteArray in_;    // read from the socket, not parsed yet
  QByteArray body_;  // decoded, not read by the owner yet
  Stage stage_ = Stage::status;
  qsizetype headBytes_ = 0;
  int headerCount_ = 0;
  int status_ = 0;
  QList<QNetworkReply::RawHeaderPair> headers_;
  qint64 remaining_ = -1;  // of the body or the current chunk; -1 until the connection closes
  bool ended_ = false;
};

}  // namespace koravo
