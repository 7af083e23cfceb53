#pragma once
// The wire format of the Avalon transcription service: checks made before anything is sent, the multipart
// body around the WAV bytes, the status rules and the response decoding.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "KoravoCore/i18n/strings.h"

namespace koravo {

class AvalonFailure : public std::exception {
 public:
  enum class Code { http, missingKey, emptyAudio, tooLarge, invalidResponse, timedOut };

  explicit AvalonFailure(Code code, int64_t status = 0) : code_(code), status_(status), text_(description()) {}
  Code code() const { return code_; }
  int64_t status() const { return status_; }  // the HTTP status of `http`
  std::string description(DisplayLanguage language = DisplayLanguage::Japanese) const;
  // The description in few words, for a line that must leave room for one more sentence.
  std::string shortDescription(DisplayLanguage language = DisplayLanguage::Japanese) const;
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Code code_;
  int64_t status_;
  std::string text_;
};

namespace avalon {

inline constexpr std::string_view kPath = "/v1/audio/transcriptions";
inline constexpr std::string_view kModel = "avalon-v1.5";
inline constexpr size_t kMaxAudioBytes = 268'435'456;  // 256 MiB
inline constexpr int kTimeoutSeconds = 220;

// Throws missingKey, emptyAudio or tooLarge, in that order.
void validate(std::string_view apiKey, size_t audioBytes);

// The language code of the locale, "auto" when it has none.
std::string languageValue(std::string_view locale);

// What comes before and after the audio bytes in the body.
std::string bodyPrefix(std::string_view boundary, std::string_view language);
std::string bodySuffix(std::string_view boundary);

// Throws timedOut for 504 and http for any other status outside 200...299.
void checkStatus(int status);

// The "text" member of a JSON object, trimmed; none when the body is not such an object.
std::optional<std::string> decodeText(std::string_view body);

// Removes Unicode white space and line breaks at both ends.
std::string trimWhitespace(std::string_view text);

}  // namespace avalon
}  // namespace koravo
