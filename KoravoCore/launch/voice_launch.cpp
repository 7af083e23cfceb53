/*
 * Turns each launch failure into one localized sentence, which LaunchFailure hands to its base
 * class so that what() returns it.
 */
#include "KoravoCore/launch/voice_launch.h"

#include "KoravoCore/i18n/strings.h"

namespace koravo::VoiceLaunchController {

std::string description(Failure failure) {
  switch (failure) {
    case Failure::missingLink: return localized("登録したリンクが見つかりません。設定の「リンク」から追加してください");
    case Failure::missingApp: return localized("インストール済みのアプリが見つかりません");
    case Failure::invalidURL: return localized("このリンクは開けません。設定でhttpまたはhttpsのURLを登録してください");
    case Failure::openFailed: return localized("リンクを開けませんでした。既定のブラウザを確認してください");
    case Failure::missingSearch: return localized("検索語を聞き取れませんでした");
  }
  // Reached only by a value outside the listed enumerators, since each case returns; such a value
  // gives empty text.
  return {};
}

}  // namespace koravo::VoiceLaunchController
