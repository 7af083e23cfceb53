// A chat text that is only a file name ("IMG_0001.HEIC", "report.pdf") stands for an attachment and is
// drawn as a chip with the kind's symbol and label instead of the name.
#pragma once

#include "KoravoCore/icons/icon.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class AttachmentKind { photo, video, audio, file };

std::optional<AttachmentKind> attachmentKind(std::string_view text);

struct AttachmentLabel {
  Icon symbol;
  std::string label;  // in the language this run shows
};
std::optional<AttachmentLabel> attachmentLabel(std::string_view text);

}  // namespace koravo
