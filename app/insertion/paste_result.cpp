/*
 * Maps paste results to Japanese message keys, translates them, and finds the short capsule line
 * for a long message. The key is the base of all three lookups: the capsule search rebuilds each
 * long message from it and compares.
 */
#include "app/insertion/paste_result.h"

#include "KoravoCore/i18n/strings.h"

namespace koravo {

namespace {

// Pairs a result with its short line. The result must have a message key, because the lookup
// dereferences that key unchecked; ok must not appear in the table.
struct CapsuleForm {
  PasteResult result;
  std::string_view capsule;
};

// The capsule cuts a reason at 400 points; the texts this desktop adds keep their advice within it.
constexpr CapsuleForm kCapsuleForms[] = {
    {PasteResult::browserRestartNeeded, "ページを読むには、ブラウザを一度再起動してください"},
    {PasteResult::notFrontmost, "アプリが前面にありませんでした。履歴からコピーしてください"},
    {PasteResult::keysUnavailable, "キー入力を送れません。履歴からコピーしてください"},
};

}  // namespace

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
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

std::optional<std::string> pasteFailureMessage(PasteResult result) {
  auto key = pasteFailureMessageKey(result);
  if (!key) return std::nullopt;
  return localized(*key);
}

std::optional<std::string> pasteFailureCapsuleText(std::string_view message) {
  for (const CapsuleForm& form : kCapsuleForms) {
    const std::string whole = *pasteFailureMessageKey(form.result);
    // Both forms are compared, since the caller may hold the key or its translation.
    if (message == whole || message == localized(whole)) return localized(form.capsule);
  }
  return std::nullopt;
}

}  // namespace koravo
