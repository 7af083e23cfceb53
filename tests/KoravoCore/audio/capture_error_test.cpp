/*
 * Pins the user-visible text of the capture errors in Japanese, the default, and checks that an
 * English text exists for each. Errors are built either from a bare code or through
 * deviceSelection, which carries a status number into the message.
 */
#include "KoravoCore/audio/capture_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo {
namespace {

TEST(CaptureError, everyCaseHasItsText) {
  using Code = CaptureError::Code;
  struct Case {
    CaptureError error;
    std::string text;
  };
  // The two deviceSelection rows show that a negative and a ten-digit status both appear in full.
  const std::vector<Case> cases = {
      {CaptureError::deviceSelection(-50), "マイクを選択できませんでした（-50）"},
      {CaptureError::deviceSelection(1852797029), "マイクを選択できませんでした（1852797029）"},
      {CaptureError(Code::permissionDenied), "マイクの使用が許可されていません"},
      {CaptureError(Code::noDevice), "使用できるマイクが見つかりません"},
      {CaptureError(Code::selectedDeviceMissing), "選択したマイクが接続されていません。設定でマイクを選び直してください"},
      {CaptureError(Code::invalidFormat), "マイクの音声形式を取得できませんでした"},
      {CaptureError(Code::configurationChanged), "マイクの接続または音声形式が変わったため録音を停止しました"},
      {CaptureError(Code::noBuffers), "マイクから音声データが届いていません。接続と入力設定を確認してください"},
      {CaptureError(Code::conversionFailed), "マイクの音声データを変換できませんでした"},
      {CaptureError(Code::busy), "音声処理中です。処理が終わってから話してください"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.description(), c.text);
    // what() must agree with description(), so code that catches a plain std::exception shows the
    // same text.
    EXPECT_EQ(std::string(c.error.what()), c.text);
    // Every text has an English translation in the string table.
    const std::string english = c.error.description(DisplayLanguage::English);
    EXPECT_NE(english, c.text);
    // A remaining "%d" would mean the status number was not put into the translated text.
    EXPECT_EQ(english.find("%d"), std::string::npos);
  }
  EXPECT_NE(CaptureError::deviceSelection(-50).description(DisplayLanguage::English).find("-50"), std::string::npos);
}

}  // namespace
}  // namespace koravo
