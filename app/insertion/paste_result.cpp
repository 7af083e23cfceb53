#include "app/insertion/paste_result.h"

#include "KoravoCore/i18n/strings.h"

namespace koravo {

std::optional<std::string> pasteFailureMessageKey(PasteResult result) {
  switch (result) {
    case PasteResult::ok: return std::nullopt;
    case PasteResult::accessibilityDenied: return "アクセシビリティの許可が外れています";
    case PasteResult::noTarget: return "入れる先のアプリが見つかりません";
    case PasteResult::selectionChanged: return "選択範囲が変わったため、書き換えませんでした";
    case PasteResult::unsupportedField:
      return "この入力欄では選択範囲を安全に書き換えられません。結果を履歴からコピーしてください";
    case PasteResult::unconfirmed:
      return "編集結果の反映を確認できませんでした。入力欄を確認し、必要なら履歴から結果をコピーしてください";
    case PasteResult::unchanged: return "選択した文章に変更はありませんでした";
    case PasteResult::notFrontmost:
      return "入れる先のアプリが前面にないため、入力しませんでした。結果を履歴からコピーしてください";
    case PasteResult::keysUnavailable:
      return "キー入力を送れないため、入力しませんでした。結果を履歴からコピーしてください";
    case PasteResult::browserRestartNeeded: return kBrowserRestartMessage;
  }
  return std::nullopt;
}

std::optional<std::string> pasteFailureMessage(PasteResult result) {
  auto key = pasteFailureMessageKey(result);
  if (!key) return std::nullopt;
  return localized(*key);
}

}  // namespace koravo
