/*
 * Builds the text telling the user what leaves the machine: an audio part for the avalon provider,
 * then a text part for an API route, or the word for none when neither applies.
 */
#include "app/shell/outbound_summary.h"

#include "app/formatting/model_route.h"
#include "app/formatting/on_device_model.h"
#include "app/shell/tandel_settings.h"

namespace koravo {

std::string outboundSummary(SpeechProvider provider, const ModelRoute& route, DisplayLanguage language) {
  std::string text;
  if (provider == SpeechProvider::avalon) {
    text = localized("録音音声をAqua Voiceに送信します（米国で処理、利用料金が発生します）。", language);
  }
  if (route.kind == ModelRoute::Kind::api) {
    return text + localized("選んだAPIに文章・編集指示を送ります。文脈を読む設定では入力欄の文脈も含まれます。", language);
  }
  return text.empty() ? localized("なし", language) : text;
}

std::string TandelSettings::outboundSummary() const {
  // Inside this member the bare name would find the member itself, so koravo:: is needed to reach
  // the free function.
  return koravo::outboundSummary(speechProvider(), currentModelRoute(OnDeviceModel::isAvailable(), this));
}

}  // namespace koravo
