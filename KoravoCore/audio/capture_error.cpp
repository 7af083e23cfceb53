/*
 * Turns a capture error's code and status into the sentence for the user. The constructor calls
 * description() to fill the text behind what(), so code_ and status_ must be initialised before
 * text_.
 */
#include "KoravoCore/audio/capture_error.h"

#include <string_view>

namespace koravo {

std::string CaptureError::description(DisplayLanguage language) const {
  switch (code_) {
    case Code::deviceSelection: {
      // One table entry with the status as its placeholder, so a translation may move it.
      std::string text = localized("マイクを選択できませんでした（%d）", language);
      const auto at = text.find("%d");
      // A status of -50 turns （%d） into （-50）; a translation without the placeholder is returned
      // unchanged.
      if (at != std::string::npos) text.replace(at, 2, std::to_string(status_));
      return text;
    }
    case Code::permissionDenied:
      return localized("マイクの使用が許可されていません", language);
    case Code::noDevice:
      return localized("使用できるマイクが見つかりません", language);
    case Code::selectedDeviceMissing:
      return localized("選択したマイクが接続されていません。設定でマイクを選び直してください", language);
    case Code::invalidFormat:
      return localized("マイクの音声形式を取得できませんでした", language);
    case Code::configurationChanged:
      return localized("マイクの接続または音声形式が変わったため録音を停止しました", language);
    case Code::noBuffers:
      return localized("マイクから音声データが届いていません。接続と入力設定を確認してください", language);
    case Code::conversionFailed:
      return localized("マイクの音声データを変換できませんでした", language);
    case Code::busy:
      return localized("音声処理中です。処理が終わってから話してください", language);
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace koravo
