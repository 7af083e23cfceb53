#include "app/dictation/upload_failure_text.h"

namespace koravo {

std::string withRecordingKept(std::string_view reason, DisplayLanguage language) {
  if (language == DisplayLanguage::System) language = currentDisplayLanguage();
  std::string text(reason);
  // Some reasons are whole sentences already ("…場合があります。", "…charge for it.").
  if (language == DisplayLanguage::English) {
    text += text.ends_with('.') ? " " : ". ";
  } else if (!text.ends_with("。")) {
    text += "。";
  }
  return text + localized("録音は履歴に残っています", language);
}

}  // namespace koravo
