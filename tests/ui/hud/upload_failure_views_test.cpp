// What a user sees after an Avalon upload that could not reach the service, in both display languages:
// the capsule, the tray menu's last error and the history's row, each in the project's own words.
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

class UploadFailureViewsTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    controller.reset();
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
    presenter.reset();
    DictationFixture::TearDown();
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  }

  RecordingHUD* hud() const {
    return panel.window() != nullptr ? qobject_cast<RecordingHUD*>(panel.window()->content()) : nullptr;
  }
  // The row's detail lines as (label, value), as the row shows them.
  static std::vector<std::pair<std::string, std::string>> details(const QWidget& row) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const QLabel* line : row.findChildren<QLabel*>(QStringLiteral("detail"))) {
      if (!line->isVisibleTo(&row)) continue;
      lines.emplace_back(line->property("detailLabel").toString().toStdString(),
                         line->property("detailValue").toString().toStdString());
    }
    return lines;
  }

  ScriptedHttpServer nobody;
  HUDPanel panel{scheduler, HUDPanel::Desktop{[] { return QPoint(10, 10); }, [] {
                                                return std::vector<HUDPanel::Screen>{
                                                    {{0, 0, 1920, 1080}, {0, 0, 1920, 1050}}};
                                              }}};
  std::unique_ptr<RecordingHUDPresenter> presenter;
};

TEST_F(UploadFailureViewsTest, theCapsuleTheTrayAndTheHistorySayTheUploadCouldNotReachAvalon) {
  struct Case {
    DisplayLanguage language;
    const char* suffix;
    std::string shown;
    std::string reasonLabel;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "ja", "Avalonに接続できず、音声を送れませんでした", "理由"},
      {DisplayLanguage::English, "en", "Could not reach Avalon; the audio was not sent", "Reason"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    setCurrentDisplayLanguage(c.language);
    history->clear();
    MenuBarExtra tray(MenuBarContent::Actions{});
    tray.follow(*controller, *preferences);

    ASSERT_TRUE(startRecording());
    record(300ms, 0.3F);
    release();
    ASSERT_TRUE(pumpUntil([&] { return controller->hudOutcome().has_value(); }, 10s));
    advance(1s);  // the capsule's resize and shake settle; it stays up for 2.4 s

    ASSERT_NE(hud(), nullptr);
    EXPECT_TRUE(hud()->textView()->isVisibleTo(hud()));
    EXPECT_EQ(hud()->textView()->text().toStdString(), c.shown);
    EXPECT_FALSE(saveScreenshot(*hud(), "hud", std::string("upload-unreachable-") + c.suffix).empty());

    ASSERT_FALSE(tray.menu().actions().isEmpty());
    EXPECT_EQ(tray.menu().actions().front()->text().toStdString(), c.shown) << "the tray's last error";

    ASSERT_EQ(entries().size(), 1U);
    HistoryWindow window(HistoryWindow::Services{
        services->history, services->access,
        {platform.speech, scheduler, *secrets, avalonEndpoint}, [] { return std::string("ja-JP"); },
        [] { return SpeechProvider::avalon; }, [] {}, "ja_JP", "Asia/Tokyo"});
    window.show();
    pump();
    ASSERT_EQ(window.rows().size(), 1U);
    EXPECT_EQ(details(*window.rows().front()), (std::vector<std::pair<std::string, std::string>>{{c.reasonLabel, c.shown}}));
    EXPECT_FALSE(saveScreenshot(window, "history", std::string("upload-unreachable-") + c.suffix).empty());

    ASSERT_TRUE(settle());
    advance(10s);  // the capsule goes
  }
}

}  // namespace
}  // namespace koravo::test
