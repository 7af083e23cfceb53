// The framing of an outside service's HTTP reply: whatever bytes come and however they are split across
// reads, the decoder never holds more than one unfinished line nor decodes past the body cap, and every
// reply ends as a well-framed body (which reads back the same once framed anew) or as a failure.
// The first input byte chooses the size of the reads; the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KoravoCore/support/http_reply_decoder.h"

namespace {

using koravo::HttpReplyDecoder;

constexpr std::uint64_t kCap = 4096;

struct Result {
  HttpReplyDecoder::State state = HttpReplyDecoder::State::head;
  HttpReplyDecoder::Failure failure = HttpReplyDecoder::Failure::none;
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;
};

Result decode(std::string_view reply, std::size_t piece) {
  HttpReplyDecoder decoder(kCap);
  std::string body;
  for (std::size_t at = 0; at < reply.size(); at += piece) {
    const bool ended = decoder.state() == HttpReplyDecoder::State::done ||
                       decoder.state() == HttpReplyDecoder::State::failed;
    const std::size_t before = body.size();
    decoder.feed(reply.substr(at, piece), body);
    if (decoder.buffered() > HttpReplyDecoder::kMaxLineBytes) __builtin_trap();
    if (body.size() > kCap || decoder.bodyBytes() != body.size()) __builtin_trap();
    if (ended && body.size() != before) __builtin_trap();
  }
  decoder.close();
  const auto state = decoder.state();
  if (state != HttpReplyDecoder::State::done && state != HttpReplyDecoder::State::failed) __builtin_trap();
  if ((state == HttpReplyDecoder::State::failed) != (decoder.failure() != HttpReplyDecoder::Failure::none)) __builtin_trap();
  if (decoder.buffered() != 0) __builtin_trap();
  Result out;
  out.state = state;
  out.failure = decoder.failure();
  if (state == HttpReplyDecoder::State::done) {
    if (!decoder.headComplete()) __builtin_trap();
    out.status = decoder.status();
    out.fields = decoder.fields();
    const auto length = decoder.contentLength();
    if (length && out.status != 204 && out.status != 304 && !decoder.chunked() && *length != body.size()) __builtin_trap();
    out.body = std::move(body);
  }
  return out;
}

bool same(const Result& a, const Result& b) {
  return a.state == b.state && a.failure == b.failure && a.status == b.status && a.body == b.body && a.fields == b.fields;
}

bool isFraming(const std::string& name) {
  std::string lower;
  for (const char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == "content-length" || lower == "transfer-encoding";
}

// The decoded reply framed anew, by its length or in chunks, reads back as the same status and body.
// A head that the new framing would take past a limit of its own is left out.
void checkReframed(const Result& result) {
  if (result.status == 204 || result.status == 304) return;
  std::string head = "HTTP/1.1 " + std::to_string(result.status) + " OK\r\n";
  int kept = 0;
  for (const auto& [name, value] : result.fields) {
    if (isFraming(name)) continue;
    const std::string line = name + ": " + value + "\r\n";
    if (line.size() > HttpReplyDecoder::kMaxLineBytes) return;
    head += line;
    ++kept;
  }
  if (kept >= HttpReplyDecoder::kMaxFields || head.size() + 64 > HttpReplyDecoder::kMaxHeadBytes) return;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string size;
  for (std::size_t n = result.body.size(); n > 0; n /= 16) size.insert(size.begin(), kHex[n % 16]);
  const std::string chunks = result.body.empty() ? "0\r\n\r\n" : size + "\r\n" + result.body + "\r\n0\r\n\r\n";
  const std::string framings[] = {
      head + "Content-Length: " + std::to_string(result.body.size()) + "\r\n\r\n" + result.body,
      head + "Transfer-Encoding: chunked\r\n\r\n" + chunks,
  };
  for (const auto& framed : framings) {
    const Result again = decode(framed, framed.size());
    if (again.state != HttpReplyDecoder::State::done || again.status != result.status || again.body != result.body) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t piece = 1 + data[0] % 97;
  const Result whole = decode(reply, reply.size() + 1);
  if (!same(whole, decode(reply, piece))) __builtin_trap();
  if (whole.state == HttpReplyDecoder::State::done) checkReframed(whole);
  return 0;
}
