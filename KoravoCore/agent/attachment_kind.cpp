/*
 * Decides from its shape whether a chat text is a bare file name and sorts it by extension into
 * photo, video, audio or other file. attachmentLabel builds on that decision and adds the icon and
 * the localized word.
 */
#include "KoravoCore/agent/attachment_kind.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace koravo {

std::optional<AttachmentKind> attachmentKind(std::string_view text) {
  // White space and slashes are excluded, so "report.pdf" passes while "see report.pdf" and a path
  // do not.
  static const text::FixedPattern kFileName(u"^[^\\s/]{1,80}\\.[A-Za-z0-9]{2,5}$");
  const icu::UnicodeString unicode = text::toUnicodeString(text);
  auto matcher = kFileName.matcher(unicode);
  UErrorCode status = U_ZERO_ERROR;
  // An ICU error counts as no match, so the text is then treated as ordinary chat.
  if (!matcher->matches(status) || U_FAILURE(status)) return std::nullopt;
  // The pattern ends in ASCII letters and digits after a dot, so the extension is plain ASCII.
  std::string extension(text.substr(text.rfind('.') + 1));
  // The lambda takes unsigned char because std::tolower is undefined for negative values. Lower
  // case lets "HEIC" find "heic" below.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::string_view, 6> kPhoto{"jpg", "jpeg", "png", "heic", "gif", "webp"};
  static constexpr std::array<std::string_view, 3> kVideo{"mp4", "mov", "m4v"};
  static constexpr std::array<std::string_view, 4> kAudio{"m4a", "mp3", "aac", "wav"};
  const auto in = [&](const auto& list) { return std::find(list.begin(), list.end(), extension) != list.end(); };
  if (in(kPhoto)) return AttachmentKind::photo;
  if (in(kVideo)) return AttachmentKind::video;
  if (in(kAudio)) return AttachmentKind::audio;
  // An extension outside the three lists still means an attachment: "pdf" ends here.
  return AttachmentKind::file;
}

std::optional<AttachmentLabel> attachmentLabel(std::string_view text) {
  const auto kind = attachmentKind(text);
  if (!kind) return std::nullopt;
  switch (*kind) {
    case AttachmentKind::photo:
      return AttachmentLabel{Icon::image, localized("写真")};
    case AttachmentKind::video:
      return AttachmentLabel{Icon::video, localized("動画")};
    case AttachmentKind::audio:
      return AttachmentLabel{Icon::audioLines, localized("音声")};
    case AttachmentKind::file:
      return AttachmentLabel{Icon::paperclip, localized("ファイル")};
  }
  // The four kinds return inside the switch; this covers the path after it.
  return std::nullopt;
}

}  // namespace koravo
