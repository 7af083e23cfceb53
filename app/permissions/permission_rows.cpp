/*
 * Turns a permission snapshot, and for the microphone also the result of the listening check, into
 * the rows a window shows. The functions keep no state: each row is built afresh from its
 * arguments, so a caller asks again whenever the snapshot or the check changes. A row whose ok has
 * no value is still being determined, which is different from a failed one. requiredRows and
 * optionalRows gather the rows in the order they are returned for display.
 */
#include "app/permissions/permission_rows.h"

#include "KoravoCore/i18n/strings.h"

namespace koravo {
namespace {

// The last argument decides where an undetermined state leads: the mail and messages rows pass
// true and open the settings, the others pass false and ask for access. A denied state opens the
// settings either way.
PermissionRow accessRow(PermissionKind kind, std::string_view title, AccessState state, bool settingsWhenUndetermined) {
  // The values stand by position for kind, title, ok, detail, button and working; the other rows
  // here are filled in the same order.
  PermissionRow row{kind, localized(title), state == AccessState::granted, std::nullopt, std::nullopt, false};
  switch (state) {
    case AccessState::granted:
      break;
    case AccessState::notDetermined:
      row.button = settingsWhenUndetermined ? PermissionRow::Button::openSettings : PermissionRow::Button::request;
      break;
    case AccessState::denied:
      row.detail = localized("許可されていません");
      row.button = PermissionRow::Button::openSettings;
      break;
  }
  return row;
}

// Breaks after each sentence but the last ("。", or ". " in English).
std::string sentenceALine(std::string_view text) {
  // The mark takes three bytes in UTF-8 and the loop counts bytes, so it is compared and skipped
  // by its size.
  constexpr std::string_view kFullStop = "。";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // The second condition keeps a closing mark from adding an empty line: "A。B。" becomes "A。", a
    // break, then "B。".
    if (text.substr(i, kFullStop.size()) == kFullStop && i + kFullStop.size() < text.size()) {
      out += std::string(kFullStop) + "\n";
      i += kFullStop.size();
    } else if (text.substr(i, 2) == ". ") {
      // The break takes the place of the space, so the next line does not start with one: "One.
      // Two." becomes "One." and "Two." on two lines. The last full stop has no space after it and
      // is copied as it is.
      out += ".\n";
      i += 2;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

PermissionRow microphoneRow(const PermissionSnapshot& snapshot) {
  return accessRow(PermissionKind::microphone, "マイク", snapshot.microphone, false);
}

// Refines the snapshot's row with what was heard. The check matters only once access is granted;
// before that the plain row already says what is wrong.
PermissionRow microphoneRow(const PermissionSnapshot& snapshot, const MicrophoneCheckResult& check) {
  PermissionRow row = microphoneRow(snapshot);
  if (snapshot.microphone != AccessState::granted) return row;
  using Kind = MicrophoneCheckResult::Kind;
  const auto naming = [&check](std::string_view japanese) {
    std::string text = localized(japanese);
    const std::string device = check.device.empty() ? localized("既定の入力") : check.device;
    // The name goes in after the translation, so each language can place "%@" where its grammar
    // needs it. A text without the placeholder stays unchanged.
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, device);
    return sentenceALine(text);
  };
  switch (check.kind) {
    // An input not yet checked keeps the granted row's ok, just like one that delivers; only a
    // running or failed check changes the row.
    case Kind::unknown:
    case Kind::delivering:
      break;
    case Kind::checking:
      // Neither good nor bad while listening, so that the row does not show a failure before there
      // is an answer.
      row.ok.reset();
      row.detail = localized("状態を確認しています");
      row.working = true;
      break;
    case Kind::silent:
      // As in the failures below, no button is set: the text itself sends the user to the
      // desktop's sound settings.
      row.ok = false;
      row.detail = naming("「%@」から音が届きません。デスクトップのサウンド設定で入力マイクを確認してください");
      break;
    case Kind::onlySilence:
      row.ok = false;
      row.detail = naming("「%@」からは無音しか届きません。マイクがミュートになっているか、別の入力が既定になっているかもしれません。デスクトップのサウンド設定で入力マイクを確認してください");
      break;
    case Kind::cannotOpen:
      row.ok = false;
      row.detail = naming("「%@」を開けませんでした。デスクトップのサウンド設定で入力マイクを確認してください");
      break;
    case Kind::noDevice:
      row.ok = false;
      // A default input can exist without being a microphone, and then it is named so that the
      // user sees what to replace. Without a name the text only asks for a microphone to be
      // connected.
      row.detail = check.device.empty()
                       ? sentenceALine(localized("使用できるマイクが見つかりません。マイクをつないで、デスクトップのサウンド設定で入力に選んでください"))
                       : naming("既定の入力「%@」はマイクではなく、声を録音できません。デスクトップのサウンド設定で入力にマイクを選んでください");
      break;
  }
  return row;
}

PermissionRow avalonKeyRow() {
  // Its kind is the speech model's: the key is what Avalon needs in the model's place, and the button is the
  // speech row's way to the key's field.
  return {PermissionKind::speechModel,
          localized("Avalon APIキー"),
          false,
          sentenceALine(localized("まだ保存されていません。保存するまで、話した言葉は文字になりません")),
          PermissionRow::Button::openInput,
          false};
}

PermissionRow accessibilityRow(const PermissionSnapshot& snapshot) {
  PermissionRow row{PermissionKind::accessibility, localized("アクセシビリティ"), snapshot.accessibility,
                    std::nullopt, std::nullopt, false};
  if (!snapshot.accessibility) {
    // This desktop has no per-application trust to grant: the button switches the accessibility bus on.
    // A sentence a line: beside the button, a free wrap left the last character alone on a line.
    row.detail = localized("デスクトップのアクセシビリティ機能（AT-SPI）がオフです。\n「許可する」でオンにします");
    row.button = PermissionRow::Button::request;
  } else if (snapshot.accessibilityTurnedOnHere) {
    // The row is already ok here; the text is a hint, because applications started before the
    // switch need a restart.
    row.detail = localized("オンにしました。これより前に起動したアプリは、起動し直すと文字を入力できるようになります");
  }
  return row;
}

PermissionRow speechModelRow(const PermissionSnapshot& snapshot) {
  // The order of the cases matters. An unsupported language comes first, since no download would
  // help it; a running download comes before the model's own state; a speechModel without a value
  // is still being looked up; and only a known false offers the download button.
  PermissionRow row{PermissionKind::speechModel, localized("音声認識モデル"), false, std::nullopt, std::nullopt, false};
  if (snapshot.speechModelSupported == false) {
    // The ways out on this desktop: English, which the on-device recognizer covers, or the Avalon service
    // with its key, which the button leads to (no model can be downloaded here). A sentence a line: beside
    // the button a free wrap left a character alone on a line.
    row.detail = sentenceALine(localized("この言語の音声認識に対応していません。聞き取る言語を変更してください")) + "\n" +
                 sentenceALine(localized("このパソコンの音声認識は英語（米国）だけです。英語を選ぶか、「入力」で Avalon とキーを設定してください"));
    row.button = PermissionRow::Button::openInput;
  } else if (snapshot.downloadingModel) {
    row.detail = localized("音声認識モデルを準備しています");
    row.working = true;
  } else if (!snapshot.speechModel.has_value()) {
    row.ok.reset();
    row.detail = localized("状態を確認しています");
    row.working = true;
  } else if (*snapshot.speechModel) {
    row.ok = true;
  } else {
    row.detail = snapshot.speechModelError;
    row.button = PermissionRow::Button::download;
  }
  return row;
}

PermissionRow languageRow(const PermissionSnapshot& snapshot) {
  switch (snapshot.language.kind) {
    case LanguageState::Kind::appleIntelligence:
      return {PermissionKind::language, localized("オンデバイスAI"), true, std::nullopt, std::nullopt, false};
    case LanguageState::Kind::api:
      // Only the opening part is looked up for translation; the destination and the closing
      // bracket are appended unchanged.
      return {PermissionKind::language, localized("言語モデル"), true,
              localized("自分の API キー（") + snapshot.language.destination + "）", std::nullopt, false};
    case LanguageState::Kind::unavailable:
      break;
  }
  // A specific problem takes precedence; otherwise the readiness gives its title on one line and
  // its explanation on the next. The function is called as koravo::detail because this local
  // variable hides its name.
  std::string detail = snapshot.languageProblem
                           ? *snapshot.languageProblem
                           : title(snapshot.appleReadiness, currentDisplayLanguage()) + "\n" +
                                 koravo::detail(snapshot.appleReadiness, currentDisplayLanguage());
  return {PermissionKind::language, localized("言語モデル"), false, std::move(detail), PermissionRow::Button::openAI,
          false};
}

std::vector<PermissionRow> requiredRows(const PermissionSnapshot& snapshot) {
  // Uses the overload without a listening check, so the microphone row here speaks of access
  // alone. A caller that has a check result builds its row with the other overload.
  std::vector<PermissionRow> rows{microphoneRow(snapshot), accessibilityRow(snapshot)};
  // Avalon needs no model on this machine, so its row is left out. The missing key is not reported
  // here either; avalonKeyRow is a separate call.
  if (snapshot.speechProvider != SpeechProvider::avalon) rows.push_back(speechModelRow(snapshot));
  return rows;
}

std::vector<PermissionRow> optionalRows(const PermissionSnapshot& snapshot) {
  std::vector<PermissionRow> rows;
  // A value absent from the snapshot gives no row at all, rather than one that looks refused; the
  // same holds for the three below.
  if (snapshot.calendar) rows.push_back(accessRow(PermissionKind::calendar, "カレンダー", *snapshot.calendar, false));
  if (snapshot.contacts) rows.push_back(accessRow(PermissionKind::contacts, "連絡先", *snapshot.contacts, false));
  if (snapshot.mailAutomation) {
    rows.push_back(accessRow(PermissionKind::mailAutomation, "メール.app の操作", *snapshot.mailAutomation, true));
  }
  if (snapshot.messagesAutomation) {
    rows.push_back(
        accessRow(PermissionKind::messagesAutomation, "メッセージ.app の操作", *snapshot.messagesAutomation, true));
  }
  return rows;
}

// A button without a case here would get an empty title, so a new one needs its text added.
std::string buttonTitle(PermissionRow::Button button) {
  switch (button) {
    case PermissionRow::Button::request:
      return localized("許可する");
    case PermissionRow::Button::openSettings:
      return localized("開く");
    case PermissionRow::Button::download:
      return localized("ダウンロード");
    case PermissionRow::Button::openAI:
      return localized("「AI」を開く");
    case PermissionRow::Button::openInput:
      return localized("「入力」を開く");
  }
  return {};
}

}  // namespace koravo
