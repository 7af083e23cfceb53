#include "KoravoCore/support/http_reply_decoder.h"

#include <algorithm>
#include <limits>

namespace koravo {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWhite(char c) { return c == ' ' || c == '\t'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isTokenChar(char c) {
  if (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Visible characters, the bytes above ASCII and inner white space: what a field value or a reason
// phrase may hold. A bare CR, NUL or any other control character is refused, never passed on.
bool isTextChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return isWhite(c) || (byte >= 0x21 && byte <= 0x7e) || byte >= 0x80;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::size_t skipWhite(std::string_view text, std::size_t at) {
  while (at < text.size() && isWhite(text[at])) ++at;
  return at;
}

std::size_t skipToken(std::string_view text, std::size_t at) {
  while (at < text.size() && isTokenChar(text[at])) ++at;
  return at;
}

// The end of the quoted string that starts at `at`, or npos when it is not one.
std::size_t skipQuoted(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '"') return std::string_view::npos;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') return at + 1;
    if (c == '\\') {
      if (++at >= text.size() || !isTextChar(text[at])) return std::string_view::npos;
    } else if (!isTextChar(c)) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// chunk-ext = *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ): the white space before a
// ';' or '=' is the grammar's own "bad" white space, which a recipient must read past; none may end the line.
bool isChunkExtension(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    at = skipWhite(text, at);
    if (at >= text.size() || text[at] != ';') return false;
    at = skipWhite(text, at + 1);
    const std::size_t nameEnd = skipToken(text, at);
    if (nameEnd == at) return false;
    at = nameEnd;
    const std::size_t beforeValue = skipWhite(text, at);
    if (beforeValue < text.size() && text[beforeValue] == '=') {
      at = skipWhite(text, beforeValue + 1);
      const std::size_t valueEnd = at < text.size() && text[at] == '"' ? skipQuoted(text, at) : skipToken(text, at);
      if (valueEnd == std::string_view::npos || valueEnd == at) return false;
      at = valueEnd;
    }
  }
  return true;
}

}  // namespace

void HttpReplyDecoder::feed(std::string_view bytes, std::string& body) {
  const auto running = [this] { return state_ == State::head || state_ == State::body; };
  std::string_view in = bytes;
  // An unfinished line is completed first, a line's worth at most, so a reply that comes a byte at a
  // time costs no more than one that comes whole.
  while (running() && !pending_.empty() && !in.empty()) {
    const std::size_t end = in.find('\n');
    const std::size_t take = std::min({end == std::string_view::npos ? in.size() : end + 1, in.size(),
                                       kMaxLineBytes + 1 - std::min(pending_.size(), kMaxLineBytes)});
    pending_.append(in.substr(0, take));
    in.remove_prefix(take);
    if (end == std::string_view::npos && stage_ != Stage::chunkEnd) {
      lineFits(pending_.size());  // still no whole line: only its limits to mind
      continue;
    }
    std::string_view line = pending_;
    while (step(line, body)) {
    }
    if (running()) pending_.erase(0, pending_.size() - line.size());
  }
  while (running() && step(in, body)) {
  }
  if (running()) {
    pending_.append(in);
  } else {
    pending_.clear();
  }
}

void HttpReplyDecoder::close() {
  if (state_ == State::done || state_ == State::failed) return;
  if (stage_ == Stage::data && !remaining_) {
    stage_ = Stage::done;
    state_ = State::done;
    pending_.clear();
    return;
  }
  fail(Failure::cutShort);
}

void HttpReplyDecoder::fail(Failure failure) {
  state_ = State::failed;
  failure_ = failure;
  stage_ = Stage::done;
  pending_.clear();
}

bool HttpReplyDecoder::step(std::string_view& in, std::string& body) {
  std::string line;
  switch (stage_) {
    case Stage::status:
      return takeLine(in, line, true) && statusLine(line);
    case Stage::fields:
    case Stage::trailers:
      if (!takeLine(in, line, true)) return false;
      if (!line.empty()) return fieldLine(line);
      if (stage_ == Stage::fields) return headEnded();
      stage_ = Stage::done;
      state_ = State::done;
      return false;
    case Stage::chunkSize:
      return takeLine(in, line, false) && chunkSizeLine(line);
    case Stage::chunkEnd: {
      // The line end right after the chunk's data; anything else there means the sizes lied.
      if (in.empty() || (in.size() == 1 && in[0] == '\r')) return false;
      const std::size_t end = in[0] == '\n' ? 1 : (in[0] == '\r' && in[1] == '\n' ? 2 : 0);
      if (end == 0) {
        fail(Failure::malformed);
        return false;
      }
      in.remove_prefix(end);
      stage_ = Stage::chunkSize;
      return true;
    }
    case Stage::data:
    case Stage::chunkData:
      return takeBody(in, body);
    case Stage::done:
      return false;
  }
  return false;
}

bool HttpReplyDecoder::lineFits(std::size_t length) {
  const bool head = stage_ == Stage::status || stage_ == Stage::fields || stage_ == Stage::trailers;
  if (length <= kMaxLineBytes && (!head || headBytes_ + length <= kMaxHeadBytes)) return true;
  fail(Failure::headTooLarge);
  return false;
}

// Any line may end in a bare LF, as servers do send: a CR before the LF is dropped, and a CR anywhere
// else is refused where the line is read, so that no two readings of a line's end can differ.
bool HttpReplyDecoder::takeLine(std::string_view& in, std::string& line, bool head) {
  const std::size_t end = in.find('\n');
  const std::size_t length = end == std::string_view::npos ? in.size() : end + 1;
  if (!lineFits(length) || end == std::string_view::npos) return false;
  if (head) headBytes_ += length;
  std::string_view content = in.substr(0, end);
  in.remove_prefix(length);
  if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  line.assign(content);
  return true;
}

// HTTP/1.x SP 3DIGIT [SP reason], the reason made of text only. A server must send the space even
// without a reason; some leave both out, which reads no other way.
bool HttpReplyDecoder::statusLine(const std::string& line) {
  const std::string_view text(line);
  const bool shaped = text.size() >= 12 && text.starts_with("HTTP/1.") && isDigit(text[7]) && text[8] == ' ' &&
                      isDigit(text[9]) && isDigit(text[10]) && isDigit(text[11]) &&
                      (text.size() == 12 || (text[12] == ' ' && std::all_of(text.begin() + 13, text.end(), isTextChar)));
  const int code = shaped ? (text[9] - '0') * 100 + (text[10] - '0') * 10 + (text[11] - '0') : 0;
  if (code < 100 || code > 599) {
    fail(Failure::malformed);
    return false;
  }
  status_ = code;
  http10_ = text[7] == '0';
  reason_.assign(text.size() > 13 ? text.substr(13) : std::string_view());
  fields_.clear();
  fieldCount_ = 0;
  foldable_ = false;
  stage_ = Stage::fields;
  return true;
}

// name ":" OWS value OWS, the name a token right up to the colon. A line that starts with white space
// continues the field before it (the obsolete folding), which a user agent reads as one space; with no
// field before it there is nothing it could continue.
bool HttpReplyDecoder::fieldLine(const std::string& line) {
  if (++fieldCount_ > kMaxFields) {
    fail(Failure::headTooLarge);
    return false;
  }
  const std::string_view text(line);
  const bool folded = isWhite(text.front());
  const std::size_t colon = folded ? std::string_view::npos : text.find(':');
  if (folded ? !foldable_ : (colon == std::string_view::npos || colon == 0 || skipToken(text, 0) != colon)) {
    fail(Failure::malformed);
    return false;
  }
  std::size_t begin = skipWhite(text, folded ? 0 : colon + 1);
  std::size_t end = text.size();
  while (end > begin && isWhite(text[end - 1])) --end;
  const std::string_view value = text.substr(begin, end - begin);
  if (!std::all_of(value.begin(), value.end(), isTextChar)) {
    fail(Failure::malformed);
    return false;
  }
  foldable_ = true;
  if (stage_ != Stage::fields) return true;
  if (!folded) {
    fields_.emplace_back(text.substr(0, colon), value);
  } else if (!value.empty()) {
    std::string& joined = fields_.back().second;
    if (!joined.empty()) joined += ' ';
    joined.append(value);
  }
  return true;
}

bool HttpReplyDecoder::headEnded() {
  if (status_ < 200) {
    if (status_ == 101) {
      fail(Failure::protocolSwitch);
      return false;
    }
    stage_ = Stage::status;  // an interim answer; its head still counts against the limit
    return true;
  }
  for (const auto& [name, value] : fields_) {
    if (equalsIgnoringCase(name, "Content-Length")) {
      if (!takeContentLength(value)) {
        fail(Failure::malformed);
        return false;
      }
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      if (chunked_ || !equalsIgnoringCase(value, "chunked")) {
        fail(Failure::malformed);
        return false;
      }
      chunked_ = true;
    }
  }
  // Both at once is how a response is smuggled past a proxy; neither reading is safe. HTTP/1.0 has no
  // chunks: such framing is faulty by definition.
  if ((chunked_ && contentLength_) || (chunked_ && http10_)) {
    fail(Failure::malformed);
    return false;
  }
  state_ = State::body;
  if (status_ == 204 || status_ == 304) {
    stage_ = Stage::done;
  } else if (chunked_) {
    stage_ = Stage::chunkSize;
  } else if (contentLength_) {
    if (*contentLength_ > maxBodyBytes_) {
      fail(Failure::bodyTooLarge);
      return false;
    }
    remaining_ = *contentLength_;
    stage_ = *contentLength_ == 0 ? Stage::done : Stage::data;
  } else {
    stage_ = Stage::data;
  }
  if (stage_ == Stage::done) {
    state_ = State::done;
    return false;
  }
  return true;
}

// 1*DIGIT, no sign and no white space inside. A list of lengths (one field repeated, or sent as
// "83, 83") stands for its one length when every length in it is the same; any other is no length a
// reader can trust.
bool HttpReplyDecoder::takeContentLength(std::string_view value) {
  bool any = false;
  std::size_t at = 0;
  while (at <= value.size()) {
    const std::size_t comma = std::min(value.find(',', at), value.size());
    std::size_t begin = skipWhite(value, at);
    std::size_t end = comma;
    while (end > begin && isWhite(value[end - 1])) --end;
    at = comma + 1;
    if (begin == end) continue;  // an empty element of a list
    std::uint64_t length = 0;
    for (const char c : value.substr(begin, end - begin)) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (!isDigit(c) || length > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      length = length * 10 + digit;
    }
    if (contentLength_ && *contentLength_ != length) return false;
    contentLength_ = length;
    any = true;
  }
  return any;
}

// 1*HEXDIG, then extensions only: no sign, no "0x", no white space before the size or after the line.
bool HttpReplyDecoder::chunkSizeLine(const std::string& line) {
  const std::string_view text(line);
  std::uint64_t size = 0;
  std::size_t at = 0;
  for (; at < text.size() && hexValue(text[at]) >= 0; ++at) {
    if (size > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
      fail(Failure::malformed);
      return false;
    }
    size = (size << 4) | static_cast<std::uint64_t>(hexValue(text[at]));
  }
  if (at == 0 || !isChunkExtension(text.substr(at))) {
    fail(Failure::malformed);
    return false;
  }
  if (size > maxBodyBytes_ - bodyBytes_) {
    fail(Failure::bodyTooLarge);
    return false;
  }
  remaining_ = size;
  stage_ = size == 0 ? Stage::trailers : Stage::chunkData;
  foldable_ = false;
  return true;
}

bool HttpReplyDecoder::takeBody(std::string_view& in, std::string& body) {
  if (in.empty()) return false;
  const std::size_t take = remaining_ ? static_cast<std::size_t>(std::min<std::uint64_t>(*remaining_, in.size())) : in.size();
  if (take > maxBodyBytes_ - bodyBytes_) {
    fail(Failure::bodyTooLarge);
    return false;
  }
  body.append(in.substr(0, take));
  in.remove_prefix(take);
  bodyBytes_ += take;
  if (!remaining_) return false;
  *remaining_ -= take;
  if (*remaining_ > 0) return false;
  if (stage_ == Stage::chunkData) {
    stage_ = Stage::chunkEnd;
    return true;
  }
  stage_ = Stage::done;
  state_ = State::done;
  return false;
}

}  // namespace koravo
