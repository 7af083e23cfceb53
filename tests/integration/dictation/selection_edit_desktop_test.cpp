// Editing a selection by voice on the headless desktop: a real Qt field in another process with text
// selected, the Avalon loopback server deciding what was said, and an OpenAI-compatible loopback server
// as the user's model. What the user sees is read back over the accessibility bus.
#include "tests/integration/dictation/dictation_desktop.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/llm/json_value.h"
#include "KoravoCore/text/utf8.h"
#include "app/insertion/screen_context_reader.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

// Only its sound matters: the loopback server decides the words.
constexpr const char* kSpoken = "Could you open the window please?";

// Two loopback servers share the work: `server`, from the base fixture, supplies the recognised
// words, and `chat` plays the user's model. A test calls startEditing, selectAll and instruct in
// that order, then compares what the field shows with what the application reports and saves. The
// helpers stop on fatal assertions, which only leave the helper itself, so callers wrap them in
// ASSERT_NO_FATAL_FAILURE.
class SelectionEditDesktop : public DictationEndToEnd {
 protected:
  void startEditing() {
    ASSERT_NO_FATAL_FAILURE(requireDesktop());
    ASSERT_NO_FATAL_FAILURE(prepareSpeech(kSpoken));
    ASSERT_TRUE(target.start(QStringLiteral("selection target")));
    ASSERT_TRUE(desktop.waitForFront(target.pid()));
    ASSERT_NO_FATAL_FAILURE(startApplication("ja-JP", SpeechProvider::avalon));
    // These settings go through app->services, so they have to follow startApplication.
    app->services.secrets.write("sk-loopback", "speech.avalon");
    app->services.settings.setEditSelectionByVoice(true);
    app->services.settings.setModelPreference(ModelPreference::ownAPI);
    app->services.settings.setApiProvider(APIProvider::custom);
    // The model and its key at the end are both filed under "custom", matching the provider chosen
    // above. The model test finds that key again in the request as its bearer token.
    app->services.settings.setApiModels({{"custom", "local-model"}});
    app->services.settings.setCustomBaseURL(chat.baseURL());
    app->services.secrets.write("sk-model", "custom");
  }
  // The field holds `text`, all of it selected, as the accessibility bus reports it.
  void selectAll(const std::string& text) {
    ASSERT_TRUE(target.set(text, 0));
    // Qt counts text positions in UTF-16 units, not bytes: "ひらがなのぶん" is 7 units long but 21 bytes
    // in UTF-8, so size() would reach far past its end.
    target.select(0, text::utf16Length(text));
    ScreenContextReader reader(app->platform.accessibilityReader());
    // The selection is made in another process and reaches the bus some time later. Pressing the
    // key before it shows there could start a recording with nothing selected.
    ASSERT_TRUE(pumpUntil([&] { return reader.currentSelection() == ScreenContextReader::Selection::selected(text); }, 10s))
        << "the selection never reached the accessibility bus";
  }
  // The user holds the key, says the instruction (as Avalon hears it) and lets go.
  void instruct(const std::string& heard) {
    // The answer is in place before the key goes down, ready for the recording when it arrives.
    // encoded() brings the quotes around the words, which is why the literals have none.
    server.answer(200, QByteArray::fromStdString(R"({"text":)" + JSONValue(heard).encoded() + "}"));
    ASSERT_TRUE(keys.press(keycode::rightOption));
    ASSERT_TRUE(waitForState(State::recording)) << app->lastError();
    ASSERT_NO_FATAL_FAILURE(say(kSpoken));
    ASSERT_TRUE(keys.release(keycode::rightOption));
    // Back at idle the session is over, so callers can check the outcome and history at once. The
    // window belongs to another process and may still lag, hence their waitForText.
    ASSERT_TRUE(pumpUntil([&] { return app->controller.state() == State::idle; }, 30s)) << app->lastError();
  }

  PasteWindow target;
  LoopbackChatServer chat;
};

TEST_F(SelectionEditDesktop, RuleEditRewritesTheSelectionWithoutAModel) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(startEditing());
  ASSERT_NO_FATAL_FAILURE(selectAll("ひらがなのぶん"));
  ASSERT_NO_FATAL_FAILURE(instruct("カタカナにして"));

  EXPECT_TRUE(target.waitForText("ヒラガナノブン")) << "the window shows \"" << target.text() << "\", " << app->lastError();
  EXPECT_EQ(fieldText(target), "ヒラガナノブン");
  // No answer was prepared for `chat`, and an empty request list shows that the katakana came from
  // a rule alone.
  EXPECT_TRUE(chat.requests().empty()) << "a rule edit asked the model";
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].kind, HistoryEntry::Kind::edit);
  EXPECT_EQ(entries[0].original, "ひらがなのぶん");
}

TEST_F(SelectionEditDesktop, ModelEditIsCheckedBeforeItIsWritten) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(startEditing());
  ASSERT_NO_FATAL_FAILURE(selectAll("明日来られる？"));
  // This has to come before instruct, which returns only once the session has ended and the model
  // has been asked.
  chat.answer(200, LoopbackChatServer::answerText("明日お越しいただけますか？"));
  ASSERT_NO_FATAL_FAILURE(instruct("丁寧にして"));

  EXPECT_TRUE(target.waitForText("明日お越しいただけますか？")) << "the window shows \"" << target.text() << "\", "
                                                              << app->lastError();
  EXPECT_EQ(fieldText(target), "明日お越しいただけますか？");
  ASSERT_EQ(chat.requests().size(), 1U);
  EXPECT_TRUE(chat.requests()[0].contains("Authorization: Bearer sk-model"));
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
}

TEST_F(SelectionEditDesktop, RefusedAnswerLeavesTheSelectionAndSaysWhy) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(startEditing());
  ASSERT_NO_FATAL_FAILURE(selectAll("会議の資料を明日までに送ります"));
  chat.answer(200, LoopbackChatServer::answerText("まったく関係のない文章になりました"));
  ASSERT_NO_FATAL_FAILURE(instruct("いい感じにして"));

  // The condition is never true, so this runs the event loop for the full 500 ms. A late write to
  // the field would then show up in the checks below.
  pumpUntil([] { return false; }, 500ms);
  EXPECT_EQ(target.text(), "会議の資料を明日までに送ります");
  EXPECT_EQ(fieldText(target), "会議の資料を明日までに送ります");
  EXPECT_EQ(chat.requests().size(), 1U);
  const std::string reason = localized("元の文から離れすぎ");
  EXPECT_EQ(app->controller.hudOutcome(), HUDOutcome::failed(reason));
  // The same reason appears twice: bare in the HUD outcome, and here in place of %@ in the longer
  // message.
  EXPECT_EQ(app->controller.lastError(), ReasonLocalizer::fill(localized("選択範囲を書き換えられませんでした（%@）"), {reason}));
  const auto entries = savedHistory();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].kind, HistoryEntry::Kind::failed);
  EXPECT_EQ(entries[0].stage, HistoryEntry::Stage::editing);
  // The refused answer is kept in the history entry although it never reached the field.
  EXPECT_EQ(entries[0].text, "まったく関係のない文章になりました");
}

}  // namespace
}  // namespace koravo::test
