// The re-transcription sheet opened on a failed entry: it says what failed, as the history row does, in the
// display language, and does not ask for a key that is saved; and the keys that close it.
#include "ui/history/history_retranscription_sheet.h"

#include "KoravoCore/i18n/strings.h"
#include "app/history/history_retranscription.h"
#include "app/history/speech_recognition_access.h"
#include "platform/fake/scripted_speech_engine.h"
#include "tests/app/history/history_test_support.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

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

// The display language for one test; Japanese again afterwards, however the test ends.
class ScopedDisplayLanguage {
 public:
  explicit ScopedDisplayLanguage(DisplayLanguage language) { setCurrentDisplayLanguage(language); }
  ~ScopedDisplayLanguage() { setCurrentDisplayLanguage(DisplayLanguage::Japanese); }
  ScopedDisplayLanguage(const ScopedDisplayLanguage&) = delete;
  ScopedDisplayLanguage& operator=(const ScopedDisplayLanguage&) = delete;
};

// A key saved and Avalon unreachable: the sheet shows the entry's reason, not "nothing
// was recognised", asks for no key, and a new attempt says again what failed; in either display language.
TEST_F(RetranscriptionSheetTest, aFailedUploadShowsItsReasonAndTheRunSaysWhatFailed) {
  struct Shown {
    Blocks blocks;
    std::string notice;
    std::string status;
  };
  struct Case {
    const char* name;
    std::optional<std::string> key;
    HistoryEntry entry;
    Shown japanese;
    Shown english;
  };
  const std::string kNoticeEn =
      "The saved audio is sent to Aqua Voice. It is processed in the United States and usage fees apply.";
  const Case cases[] = {
      {"key saved, Avalon unreachable", "av-key", failedEntry("Avalonに接続できず、音声を送れませんでした"),
       {{{"理由", "Avalonに接続できず、音声を送れませんでした"}}, kNotice,
        "再書き起こしできませんでした（Avalonに接続できず、音声を送れませんでした）"},
       {{{"Reason", "Could not reach Avalon; the audio was not sent"}}, kNoticeEn,
        "Could not re-transcribe (Could not reach Avalon; the audio was not sent)"}},
      {"no key saved", std::nullopt, failedEntry("AvalonのAPIキーを設定してください"),
       {{{"理由", "AvalonのAPIキーを設定してください"}}, kNotice + kKeyHint,
        "再書き起こしできませんでした（AvalonのAPIキーを設定してください）"},
       {{{"Reason", "Set your Avalon API key"}}, kNoticeEn + " Set the API key under “Input”.",
        "Could not re-transcribe (Set your Avalon API key)"}},
      {"words heard, then the insertion failed", "av-key",
       failedEntry("入れる先のアプリが見つかりません", "送れなかった文"),
       {{{"元の文", "送れなかった文"}, {"理由", "入れる先のアプリが見つかりません"}}, kNotice,
        "再書き起こしできませんでした（Avalonに接続できず、音声を送れませんでした）"},
       {{{"Original text", "送れなかった文"}, {"Reason", "No app to insert the text into"}}, kNoticeEn,
        "Could not re-transcribe (Could not reach Avalon; the audio was not sent)"}},
  };
  for (const DisplayLanguage language : {DisplayLanguage::Japanese, DisplayLanguage::English}) {
    const bool english = language == DisplayLanguage::English;
    const ScopedDisplayLanguage shownIn(language);
    const std::string suffix = english ? "-en" : "";
    int shown = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (english ? " (English)" : " (Japanese)"));
      const Shown& expected = english ? c.english : c.japanese;
      secrets.secrets.clear();
      if (c.key) secrets.secrets[HistoryRetranscription::kAvalonAccount] = *c.key;
      controller.reset();
      auto sheet = open(recorded(c.entry));
      EXPECT_EQ(sheet->textBlocks(), expected.blocks);
      for (QLabel* value : sheet->findChildren<QLabel*>("blockValue")) {
        EXPECT_NE(value->text().toStdString(), localized("聞き取り結果はありません"));
      }
      EXPECT_EQ(sheet->avalonNotice()->text().toStdString(), expected.notice);
      if (shown++ == 0) shot(*sheet, "sheet-failed-upload" + suffix);

      sheet->startButton()->click();
      ASSERT_TRUE(test::waitFor([&] { return !controller.isRunning(); }));
      EXPECT_EQ(sheet->statusLabel()->text().toStdString(), expected.status);
      EXPECT_TRUE(sheet->statusLabel()->isVisibleTo(sheet.get()));
      if (shown == 1) shot(*sheet, "sheet-failed-upload-again" + suffix);
    }
  }
}

// The sheet closes with Esc, as a dialog does, and with the close keys, as every other window does; either
// way the re-transcription that runs is cancelled and the recognizer is free again.
TEST_F(RetranscriptionSheetTest, escAndTheCloseKeysCloseItAndCancelTheRun) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"Esc", Qt::Key_Escape, Qt::NoModifier},
      {"Ctrl+W", Qt::Key_W, Qt::ControlModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller.reset();
    HistoryRetranscriptionSheet sheet(recorded(test::entryAt(scheduler.wallNow(), "会議は三時からです")), store,
                                      controller, access, "en-US", SpeechProvider::apple);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    sheet.startButton()->click();
    ASSERT_TRUE(controller.isRunning());
    ASSERT_TRUE(access.owner().has_value());
    // Pressed where the keyboard is, as a user would: in the field that has the focus.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && sheet.isAncestorOf(focus) ? focus : &sheet, c.key, c.modifiers);
    EXPECT_FALSE(sheet.isVisible()) << "the sheet stayed open";
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    ASSERT_TRUE(test::waitFor([&] { return !controller.isRunning(); }));
    EXPECT_EQ(controller.message(), "再書き起こしを取り消しました");
    EXPECT_EQ(access.owner(), std::nullopt);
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
