// What a user sees after a failed Avalon upload, in both display languages: the capsule, the tray menu's
// last error and the history's row, each in the project's own words.
#include "tests/app/dictation/dictation_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/scripted_http_server.h"
#include "ui/history/history_row.h"
#include "ui/history/history_window.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/recording_hud.h"
#include "ui/menu/menu_bar_extra.h"

#include <QAction>
#include <QLabel>

namespace koravo::test {
namespace {

// Drives a real recording through the controller to a failed upload, then reads the result from
// the capsule, the tray and the history. The controller, the presenter and the endpoint belong
// together: when the endpoint changes, the presenter goes first, then the controller, and both are
// made again.
class UploadFailureViewsTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    // The base fixture has already made a controller, so it is dropped and made again once the
    // endpoint has been replaced.
    controller.reset();
    // The address is read while the server still listens; closing it afterwards leaves a
    // well-formed address that refuses connections.
    avalonEndpoint = nobody.endpoint();
    nobody.close();  // nothing listens there: the connection is refused
    makeController();
    settings->setSpeechProvider(SpeechProvider::avalon);
    settings->setLocaleIdentifier("ja-JP");
    makeReady();
    secrets->write("sk-secret-key", "speech.avalon");
    presenter = std::make_unique<RecordingHUDPresenter>(*controller, panel);
  }
  void TearDown() override {
    // The presenter was given the controller by reference, so it has to go before the base fixture
    // tears its objects down.
    presenter.reset();
    DictationFixture::TearDown();
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  }

  // Gives null while the panel has no window, and also when the window's content is not a
  // RecordingHUD, so callers check it before use.
  RecordingHUD* hud() const {
    return panel.window() != nullptr ? qobject_cast<RecordingHUD*>(panel.window()->content()) : nullptr;
  }
  // The row's detail lines as (label, value), as the row shows them.
  static std::vector<std::pair<std::string, std::string>> details(const HistoryRow& row) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const HistoryRow::Detail& detail : row.details()) lines.emplace_back(detail.label, detail.value);
    return lines;
  }

  ScriptedHttpServer nobody;
  // A fixed desktop keeps the panel independent of the machine running the test: the pointer at
  // (10, 10) and one 1920 by 1080 screen whose second rectangle is 30 shorter at the bottom.
  HUDPanel panel{scheduler, HUDPanel::Desktop{[] { return QPoint(10, 10); }, [] {
                                                return std::vector<HUDPanel::Screen>{
                                                    {{0, 0, 1920, 1080}, {0, 0, 1920, 1050}}};
                                              }}};
  // Declared after the panel it is given, so it is destroyed before it.
  std::unique_ptr<RecordingHUDPresenter> presenter;
};

// Each capsule line must fit whole in its 400 points: a cut one would lose where the recording is.
TEST_F(UploadFailureViewsTest, theCapsuleAndTheTraySayTheRecordingIsKeptInHistoryAndTheHistoryGivesTheReason) {
  using Behaviour = ScriptedHttpServer::Behaviour;
  // The way the upload is made to fail; each road is run once in Japanese and once in English.
  enum class Road { refused, silent, cutShort, status401, status504, unreadable, noKey };
  struct Case {
    DisplayLanguage language;
    const char* name;
    Road road;
    // The short form with the kept-recording sentence, as the capsule shows it.
    std::string capsule;
    // The full description with the same sentence; the capsule's accessible name is compared with
    // it too.
    std::string tray;
    // The description alone, since the history row already stands beside the recording. For status
    // 504 it ends in a full stop, where the other reasons have none.
    std::string reason;
    std::string reasonLabel;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "unreachable-ja", Road::refused, "Avalonに接続できませんでした。録音は履歴に残っています",
       "Avalonに接続できず、音声を送れませんでした。録音は履歴に残っています", "Avalonに接続できず、音声を送れませんでした",
       "理由"},
      {DisplayLanguage::English, "unreachable-en", Road::refused, "Could not reach Avalon. The recording is kept in History",
       "Could not reach Avalon; the audio was not sent. The recording is kept in History",
       "Could not reach Avalon; the audio was not sent", "Reason"},
      {DisplayLanguage::Japanese, "timed-out-ja", Road::silent, "Avalonが時間内に応答しませんでした。録音は履歴に残っています",
       "Avalonから時間内に応答がなく、送信を止めました。録音は履歴に残っています",
       "Avalonから時間内に応答がなく、送信を止めました", "理由"},
      {DisplayLanguage::English, "timed-out-en", Road::silent,
       "Avalon did not answer in time. The recording is kept in History",
       "Avalon did not answer in time; the upload was stopped. The recording is kept in History",
       "Avalon did not answer in time; the upload was stopped", "Reason"},
      {DisplayLanguage::Japanese, "broken-off-ja", Road::cutShort, "Avalonの応答が壊れていました。録音は履歴に残っています",
       "Avalonへの送信に失敗しました。応答が途中で切れたか壊れていました。録音は履歴に残っています",
       "Avalonへの送信に失敗しました。応答が途中で切れたか壊れていました", "理由"},
      {DisplayLanguage::English, "broken-off-en", Road::cutShort, "Avalon's answer was broken. The recording is kept in History",
       "The upload to Avalon failed: the answer broke off or was malformed. The recording is kept in History",
       "The upload to Avalon failed: the answer broke off or was malformed", "Reason"},
      {DisplayLanguage::Japanese, "http-401-ja", Road::status401, "Avalonのエラー（HTTP 401）。録音は履歴に残っています",
       "Avalonへの接続に失敗しました（HTTP 401）。録音は履歴に残っています", "Avalonへの接続に失敗しました（HTTP 401）",
       "理由"},
      {DisplayLanguage::English, "http-401-en", Road::status401, "Avalon error (HTTP 401). The recording is kept in History",
       "Could not connect to Avalon (HTTP 401). The recording is kept in History", "Could not connect to Avalon (HTTP 401)",
       "Reason"},
      {DisplayLanguage::Japanese, "http-504-ja", Road::status504, "Avalonが時間切れになりました。録音は履歴に残っています",
       "Avalonの処理が時間切れになりました。処理が続いて課金される場合があります。録音は履歴に残っています",
       "Avalonの処理が時間切れになりました。処理が続いて課金される場合があります。", "理由"},
      {DisplayLanguage::English, "http-504-en", Road::status504, "Avalon timed out. The recording is kept in History",
       "Avalon timed out. It may keep processing the audio and charge for it. The recording is kept in History",
       "Avalon timed out. It may keep processing the audio and charge for it.", "Reason"},
      {DisplayLanguage::Japanese, "unreadable-ja", Road::unreadable,
       "Avalonの応答を読み取れませんでした。録音は履歴に残っています",
       "Avalonからの応答を読み取れませんでした。録音は履歴に残っています", "Avalonからの応答を読み取れませんでした", "理由"},
      {DisplayLanguage::English, "unreadable-en", Road::unreadable,
       "Could not read Avalon's answer. The recording is kept in History",
       "Could not read Avalon's response. The recording is kept in History", "Could not read Avalon's response", "Reason"},
      {DisplayLanguage::Japanese, "no-key-ja", Road::noKey, "AvalonのAPIキーを設定してください。録音は履歴に残っています",
       "AvalonのAPIキーを設定してください。録音は履歴に残っています", "AvalonのAPIキーを設定してください", "理由"},
      {DisplayLanguage::English, "no-key-en", Road::noKey, "Set your Avalon API key. The recording is kept in History",
       "Set your Avalon API key. The recording is kept in History", "Set your Avalon API key", "Reason"},
  };
  // One server answers for the whole table, so requests left open by an earlier case may still be
  // counted in a later one.
  ScriptedHttpServer avalon;
  // Copied because avalonEndpoint is overwritten inside the loop, and the refused road needs the
  // closed address again for English.
  const QUrl refused = avalonEndpoint;  // nobody's, closed
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCurrentDisplayLanguage(c.language);
    // Entries from the previous case would break the check for exactly one entry below.
    history->clear();
    // Same order as in TearDown: the presenter first, then the controller it was given.
    presenter.reset();
    controller.reset();
    avalonEndpoint = c.road == Road::refused ? refused : avalon.endpoint();
    makeController();
    settings->setSpeechProvider(SpeechProvider::avalon);
    settings->setLocaleIdentifier("ja-JP");
    makeReady();
    if (c.road == Road::noKey) {
      // The setup and the earlier cases have stored a key, so this road has to take it away.
      secrets->remove("speech.avalon");
    } else {
      secrets->write("sk-secret-key", "speech.avalon");
    }
    presenter = std::make_unique<RecordingHUDPresenter>(*controller, panel);
    switch (c.road) {
      case Road::cutShort:
        // The header promises 183 bytes but the body holds only nine, so the answer can never be
        // complete.
        avalon.script({{Behaviour::raw, 0, "HTTP/1.1 200 OK\r\nContent-Length: 183\r\n\r\n{\"text\":\"", {}}});
        break;
      case Road::status401: avalon.answer(401, R"({"error":"invalid key"})"); break;
      case Road::status504: avalon.answer(504, "{}"); break;
      // The status says success, but the JSON object is empty and holds no transcript, so the
      // failure comes from reading the answer.
      case Road::unreadable: avalon.answer(200, "{}"); break;
      case Road::silent: avalon.stall(); break;
      case Road::refused:
      case Road::noKey: break;
    }
    MenuBarExtra tray(MenuBarContent::Actions{});
    // The tray follows the controller before the recording starts, so it is already listening when
    // the upload fails.
    tray.follow(*controller, *preferences);
    // Taken before this case uploads; comparing with it shows that a new request has arrived, not
    // one still open from before.
    const int heldBefore = avalon.openUnanswered();

    ASSERT_TRUE(startRecording());
    record(300ms, 0.3F);
    release();
    if (c.road == Road::silent) {
      // The request must have reached the server before the time is advanced; otherwise the 220
      // seconds could pass before there is an upload to time out.
      ASSERT_TRUE(pumpUntil([&] { return avalon.openUnanswered() > heldBefore; }, 10s));
      advance(220s);
    }
    // The answer comes over a real socket, so the event loop is pumped until an outcome appears,
    // for at most ten seconds.
    ASSERT_TRUE(pumpUntil([&] { return controller->hudOutcome().has_value(); }, 10s));
    advance(1s);  // the capsule's resize and shake settle; it stays up for 2.4 s

    ASSERT_NE(hud(), nullptr);
    const QLabel& line = *hud()->textView();
    EXPECT_TRUE(line.isVisibleTo(hud()));
    EXPECT_EQ(line.text().toStdString(), c.capsule) << "the capsule's line is cut or wrong";
    EXPECT_LE(line.fontMetrics().horizontalAdvance(line.text()), HUDView::kFailureTextWidth);
    // A label's own geometry is relative to its parent, so its corner is mapped into the capsule's
    // coordinates before the two rectangles are compared.
    const QRect inCapsule(line.mapTo(hud(), QPoint()), line.size());
    EXPECT_TRUE(hud()->rect().contains(inCapsule)) << "the line leaves the capsule";
    // The screen reader gets the tray's full wording, not the short line on the capsule.
    EXPECT_EQ(hud()->accessibleName().toStdString(), c.tray);
    EXPECT_FALSE(saveScreenshot(*hud(), "hud", std::string("upload-failed-") + c.name).empty());

    ASSERT_FALSE(tray.menu().actions().isEmpty());
    // The error is expected as the first entry of the menu.
    EXPECT_EQ(tray.menu().actions().front()->text().toStdString(), c.tray) << "the tray's last error";

    // A failed upload must still leave exactly one entry, and with its audio, or the sentence
    // about the kept recording would be untrue.
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_TRUE(entries().front().hasAudio);
    HistoryWindow window(HistoryWindow::Services{
        services->history, services->access,
        {platform.speech, scheduler, *secrets, avalonEndpoint}, [] { return std::string("ja-JP"); },
        [] { return SpeechProvider::avalon; }, [] {}, "ja_JP", "Asia/Tokyo"});
    window.show();
    pump();
    ASSERT_EQ(window.rows().size(), 1U);
    // Compares the entire list, so an extra detail line fails as well as a wrong reason.
    EXPECT_EQ(details(window.rows().front()), (std::vector<std::pair<std::string, std::string>>{{c.reasonLabel, c.reason}}));
    // The window is pictured for one road only, which gives one image per language.
    if (c.road == Road::refused) {
      EXPECT_FALSE(saveScreenshot(window, "history", std::string("upload-failed-") + c.name).empty());
    }

    // Pending work finishes and the capsule leaves before the next case replaces the controller,
    // so its text cannot be read as the next result.
    ASSERT_TRUE(settle());
    advance(10s);  // the capsule goes
  }
}

}  // namespace
}  // namespace koravo::test
