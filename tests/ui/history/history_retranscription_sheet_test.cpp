// The re-transcription sheet opened on a failed entry: it says what failed, as the history row does, and
// does not ask for a key that is saved.
#include "ui/history/history_retranscription_sheet.h"

#include "app/history/history_retranscription.h"
#include "app/history/speech_recognition_access.h"
#include "platform/fake/scripted_speech_engine.h"
#include "tests/app/history/history_test_support.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_dir.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Blocks = std::vector<std::pair<std::string, std::string>>;

const std::string kNotice = "保存音声をAqua Voiceに送信します。米国で処理され、利用料金が発生します。";
const std::string kKeyHint = "APIキーは「入力」で設定できます。";

class RetranscriptionSheetTest : public testing::Test {
 protected:
  HistoryEntry recorded(HistoryEntry entry) {
    store.record(std::move(entry), test::floatSamples(3200));
    return store.entries().front();
  }
  HistoryEntry failedEntry(std::string reason, std::string heard = {}) {
    HistoryEntry entry = test::entryAt(scheduler.wallNow(), "", HistoryEntry::Kind::failed);
    entry.heard = std::move(heard);
    entry.note = std::move(reason);
    entry.stage = HistoryEntry::Stage::recognition;
    return entry;
  }
  std::unique_ptr<HistoryRetranscriptionSheet> open(const HistoryEntry& entry) {
    auto sheet = std::make_unique<HistoryRetranscriptionSheet>(entry, store, controller, access, "ja-JP",
                                                               SpeechProvider::avalon);
    sheet->show();
    return sheet;
  }
  static void shot(QWidget& sheet, const std::string& name) {
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(sheet, "history", name).empty()) << name;
  }

  test::TempDir dir{"rs"};
  test::ManualScheduler scheduler;
  HistoryStore store{dir / "history", scheduler};
  test::ScriptedSpeechEngine engine;
  test::MemorySecretStore secrets;
  SpeechRecognitionAccess access;
  // Avalon cannot be reached: nothing listens on its address.
  QUrl nobody = [] {
    test::ScriptedHttpServer closed;
    const QUrl endpoint = closed.endpoint();
    closed.close();
    return endpoint;
  }();
  HistoryRetranscription controller{{engine, scheduler, secrets, nobody}, access};
};

// A key saved and Avalon unreachable: the sheet shows the entry's reason, not "nothing
// was recognised", asks for no key, and a new attempt says again what failed.
TEST_F(RetranscriptionSheetTest, aFailedUploadShowsItsReasonAndTheRunSaysWhatFailed) {
  struct Case {
    const char* name;
    std::optional<std::string> key;
    HistoryEntry entry;
    Blocks blocks;
    std::string notice;
    std::string status;
  };
  const Case cases[] = {
      {"key saved, Avalon unreachable", "av-key", failedEntry("Avalonに接続できず、音声を送れませんでした"),
       {{"理由", "Avalonに接続できず、音声を送れませんでした"}}, kNotice,
       "再書き起こしできませんでした（Avalonに接続できず、音声を送れませんでした）"},
      {"no key saved", std::nullopt, failedEntry("AvalonのAPIキーを設定してください"),
       {{"理由", "AvalonのAPIキーを設定してください"}}, kNotice + kKeyHint,
       "再書き起こしできませんでした（AvalonのAPIキーを設定してください）"},
      {"words heard, then the insertion failed", "av-key",
       failedEntry("入れる先のアプリが見つかりません", "送れなかった文"),
       {{"元の文", "送れなかった文"}, {"理由", "入れる先のアプリが見つかりません"}}, kNotice,
       "再書き起こしできませんでした（Avalonに接続できず、音声を送れませんでした）"},
  };
  int shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    secrets.secrets.clear();
    if (c.key) secrets.secrets[HistoryRetranscription::kAvalonAccount] = *c.key;
    controller.reset();
    auto sheet = open(recorded(c.entry));
    EXPECT_EQ(sheet->textBlocks(), c.blocks);
    for (QLabel* value : sheet->findChildren<QLabel*>("blockValue")) {
      EXPECT_NE(value->text().toStdString(), "聞き取り結果はありません");
    }
    EXPECT_EQ(sheet->avalonNotice()->text().toStdString(), c.notice);
    if (shown++ == 0) shot(*sheet, "sheet-failed-upload");

    sheet->startButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !controller.isRunning(); }));
    EXPECT_EQ(sheet->statusLabel()->text().toStdString(), c.status);
    EXPECT_TRUE(sheet->statusLabel()->isVisibleTo(sheet.get()));
    if (shown == 1) shot(*sheet, "sheet-failed-upload-again");
  }
}

// A dictation's entry keeps its own words as the original; an empty one says nothing was recognised.
TEST_F(RetranscriptionSheetTest, anEntryThatDidNotFailShowsItsOwnWords) {
  HistoryEntry spoken = test::entryAt(scheduler.wallNow(), "会議は三時からです");
  spoken.heard = "会議は3時からです";
  HistoryEntry silent = test::entryAt(scheduler.wallNow(), "");
  EXPECT_EQ(open(recorded(spoken))->textBlocks(), (Blocks{{"元の文", "会議は三時からです"}}));
  EXPECT_EQ(open(recorded(silent))->textBlocks(), (Blocks{{"元の文", ""}}));
}

}  // namespace
}  // namespace koravo
