// Reads the framing of one HTTP/1.1 response to a POST as its bytes arrive, as HTTP/1.1 lets a client
// read it (the line ends, folds and repeated lengths that servers do send are taken; a framing that two
// readers could take apart differently is not): interim 1xx heads, the final head, then a body delimited
// by its length, by chunks or by the close. It
// holds no more than one unfinished line, never decodes past the body cap, and ends every reply as either
// a whole body or a failure. Knows no socket: the caller moves the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace koravo {

class HttpReplyDecoder {
 public:
  // One line of a head, and every head of an answer together (status lines, fields, chunk trailers).
  static constexpr std::size_t kMaxLineBytes = 16 * 1024;
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  static constexpr int kMaxFields = 200;

  enum class State { head, body, done, failed };
  enum class Failure {
    none,
    malformed,      // not HTTP/1.1 as a server may send it
    headTooLarge,   // a line, the fields or the heads past their limits
    bodyTooLarge,   // announced or sent past the body cap
    protocolSwitch, // a 101: this connection is no longer HTTP
    cutShort,       // the connection closed before the reply's framing ended
  };

  explicit HttpReplyDecoder(std::uint64_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

  // Takes in the next bytes and appends what they complete of the body to `body`.
  void feed(std::string_view bytes, std::string& body);
  // The peer closed the connection: a body read until the close ends here, anything else unfinished fails.
  void close();

  State state() const { return state_; }
  Failure failure() const { return failure_; }
  // The final head has been read: its status and fields are known.
  bool headComplete() const { return state_ == State::body || state_ == State::done; }
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  // The final head's fields in order, names as sent, values without surrounding white space.
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  std::optional<std::uint64_t> contentLength() const { return contentLength_; }
  bool chunked() const { return chunked_; }
  // Bytes taken in and not decoded yet: at most one unfinished line.
  std::size_t buffered() const { return pending_.size(); }
  std::uint64_t bodyBytes() const { return bodyBytes_; }

 private:
  enum class Stage { status, fields, data, chunkSize, chunkData, chunkEnd, trailers, done };

  // Each returns false when it needs more bytes or the reply has ended.
  bool step(std::string_view& in, std::string& body);
  // False, and the reply failed, when a line of `length` bytes would pass a limit of the head.
  bool lineFits(std::size_t length);
  bool takeLine(std::string_view& in, std::string& line, bool head);
  bool statusLine(const std::string& line);
  bool fieldLine(const std::string& line);
  bool headEnded();
  bool takeContentLength(std::string_view value);
  bool chunkSizeLine(const std::string& line);
  bool takeBody(std::string_view& in, std::string& body);
  void fail(Failure failure);

  std::uint64_t maxBodyBytes_;
  State state_ = State::head;
  Failure failure_ = Failure::none;
  Stage stage_ = Stage::status;
  std::string pending_;
  std::size_t headBytes_ = 0;
  int fieldCount_ = 0;
  bool foldable_ = false;  // a field line came before, which a folded line would continue
  int status_ = 0;
  bool http10_ = false;
  std::string reason_;
  std::vector<std::pair<std::string, std::string>> fields_;
  std::optional<std::uint64_t> contentLength_;
  bool chunked_ = false;
  std::optional<std::uint64_t> remaining_;  // of the body or the current chunk; none: until the close
  std::uint64_t bodyBytes_ = 0;
};

}  // namespace koravo
