/*
 * Builds the multipart form around a WAV recording for a speech-to-text service, and turns the
 * service's answer into text or a typed failure. For a request, validate checks the key and size,
 * and the body is bodyPrefix, the raw audio bytes and bodySuffix, all with the same boundary. For
 * the answer, checkStatus throws on a bad status and decodeText reads the body. AvalonFailure
 * carries the reason and gives it a long or short wording.
 */
#include "KoravoCore/speech/avalon_request.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "KoravoCore/speech/locale_tag.h"
#include "KoravoCore/support/bounded_json.h"

namespace koravo {

namespace {

// Replaces the four characters of "%lld" with the number, so status 500 reads "HTTP 500". A
// translation without the mark is returned unchanged.
std::string withStatus(std::string_view key, int64_t status, DisplayLanguage language) {
  std::string text = localized(key, language);
  const auto at = text.find("%lld");
  if (at != std::string::npos) text.replace(at, 4, std::to_string(status));
  return text;
}

}  // namespace

std::string AvalonFailure::description(DisplayLanguage language) const {
  switch (code_) {
    case Code::http: return withStatus("Avalonへの接続に失敗しました（HTTP %lld）", status_, language);
    case Code::missingKey:
      return localized("AvalonのAPIキーを設定してください", language);
    case Code::emptyAudio:
      return localized("音声がありません", language);
    case Code::tooLarge:
      return localized("音声がAvalonの上限を超えています", language);
    case Code::invalidResponse:
      return localized("Avalonからの応答を読み取れませんでした", language);
    case Code::timedOut:
      return localized("Avalonの処理が時間切れになりました。処理が続いて課金される場合があります。", language);
  }
  return {};
}

std::string AvalonFailure::shortDescription(DisplayLanguage language) const {
  switch (code_) {
    case Code::http: return withStatus("Avalonのエラー（HTTP %lld）", status_, language);
    case Code::tooLarge: return localized("音声が長すぎてAvalonに送れません", language);
    case Code::invalidResponse: return localized("Avalonの応答を読み取れませんでした", language);
    case Code::timedOut: return localized("Avalonが時間切れになりました", language);
    // These two have no shorter wording and use the full description.
    case Code::missingKey:
    case Code::emptyAudio: break;
  }
  return description(language);
}

namespace avalon {

namespace {

// Covers tab to carriage return, next line (U+0085) and the Unicode separator categories. A
// no-break space is therefore trimmed, but a zero-width space is not.
bool isWhitespaceOrNewline(UChar32 c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string textField(std::string_view boundary, std::string_view name, std::string_view value) {
  std::string out;
  out.append("--").append(boundary).append("\r\nContent-Disposition: form-data; name=\"").append(name);
  out.append("\"\r\n\r\n").append(value).append("\r\n");
  return out;
}

}  // namespace

// Throws the first failure found: key, then empty audio, then size. Audio of exactly
// kMaxAudioBytes passes. The key is trimmed only for this test.
void validate(std::string_view apiKey, size_t audioBytes) {
  if (trimWhitespace(apiKey).empty()) throw AvalonFailure(AvalonFailure::Code::missingKey);
  if (audioBytes == 0) throw AvalonFailure(AvalonFailure::Code::emptyAudio);
  if (audioBytes > kMaxAudioBytes) throw AvalonFailure(AvalonFailure::Code::tooLarge);
}

std::string languageValue(std::string_view locale) {
  std::string code = languageCode(locale);
  return code.empty() ? "auto" : code;
}

std::string bodyPrefix(std::string_view boundary, std::string_view language) {
  std::string out = textField(boundary, "model", kModel) + textField(boundary, "language", language);
  out.append("--").append(boundary);
  // Ends with the blank line that closes the part's headers, so the audio must follow directly.
  out.append("\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\n");
  return out;
}

std::string bodySuffix(std::string_view boundary) {
  // The leading line break ends the audio part, and the two dashes after the boundary end the
  // whole form.
  std::string out = "\r\n--";
  out.append(boundary).append("--\r\n");
  return out;
}

void checkStatus(int status) {
  // Tested before the general range, which would otherwise report 504 as a plain HTTP failure.
  if (status == 504) throw AvalonFailure(AvalonFailure::Code::timedOut);
  if (status < 200 || status > 299) throw AvalonFailure(AvalonFailure::Code::http, status);
}

// None means the body could not be read as an object with a string "text"; an empty transcript is
// a valid result and comes back as "".
std::optional<std::string> decodeText(std::string_view body) {
  const auto json = parseBoundedJson(body);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto it = json.find("text");
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return trimWhitespace(it->get<std::string>());
}

std::string trimWhitespace(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    // ICU gives a negative value for malformed UTF-8; trimming stops there and keeps those bytes.
    if (c < 0 || !isWhitespaceOrNewline(c)) break;
    begin = next;
  }
  int32_t end = length;
  // Goes back no further than begin, so text of nothing but whitespace gives an empty string.
  while (end > begin) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, 0, previous, c);
    if (c < 0 || !isWhitespaceOrNewline(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

}  // namespace avalon
}  // namespace koravo
