/*
 * Runs resolveLink() from a spoken name to a saved link, first with a scripted model in virtual
 * time, then with a real HTTP client against a local server. An exact name is settled locally.
 * Otherwise the model is asked to select from numbered candidates, and a single selection is
 * confirmed by a second question. When the model is absent, fails, answers badly or runs out of
 * time, the local candidates are the result; a cancellation gives "missing" instead. The fixtures
 * start the coroutine, and the tests move the clock or the event loop until result_ is filled.
 */
#include "app/launch/voice_launch_controller.h"

#include "app/formatting/openai_compatible_model.h"
#include "tests/support/scripted_http_server.h"
#include "tests/app/launch/launch_test_support.h"

#include <gtest/gtest.h>

namespace koravo::VoiceLaunchController {
namespace {

using namespace std::chrono_literals;
using test::ScriptedModel;

// Three links one or two letters from "Nation"; nothing matches it locally, so the fallback is every link.
std::vector<Link> links() {
  return {test::savedLink(4, "Notion", {}, "https://www.notion.so/"), test::savedLink(3, "Motion", {}, "https://motion.example/"),
          test::savedLink(2, "Lotion", {}, "https://lotion.example/"), test::savedLink(1, "GitHub", {}, "https://github.com/")};
}
// The ids in the order of links(). GitHub is part of it although the model is not offered that
// name.
const Result kFallback = Result::candidates({"4", "3", "2", "1"});

nlohmann::json select(std::vector<long long> numbers) { return {{"numbers", numbers}}; }
nlohmann::json verdict(bool matches) { return {{"matches", matches}}; }

class ResolveLink : public ::testing::Test {
 protected:
  // Starts a resolution with a fresh model and a fresh count, and returns what is known once the
  // queued calls have run. With a delayed reply that is nullopt, and the test has to advance the
  // scheduler and read result_.
  std::optional<Result> resolve(std::string text, std::vector<ScriptedModel::Reply> replies, bool withModel = true) {
    model_ = std::make_shared<ScriptedModel>(scheduler_, std::move(replies));
    factoryCalls_ = 0;
    ModelFactory factory = [this, withModel]() -> std::shared_ptr<LanguageModelPort> {
      ++factoryCalls_;
      return withModel ? model_ : nullptr;
    };
    result_.reset();
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine's frame, while captures would be gone with the temporary lambda at the
    // end of this statement.
    task_.emplace([](ResolveLink* self, std::string t, ModelFactory f) -> QCoro::Task<void> {
      self->result_ = co_await resolveLink(std::move(t), links(), std::move(f), kLinkTimeLimit, self->scheduler_,
                                           self->cancel_);
    }(this, std::move(text), std::move(factory)));
    test::settle();
    return result_;
  }

  test::ManualScheduler scheduler_;
  // Shared by the resolutions of one test and not renewed by resolve(), so once cancelled it stays
  // so for later calls.
  CancellationToken cancel_;
  std::shared_ptr<ScriptedModel> model_;
  int factoryCalls_ = 0;
  std::optional<Result> result_;
  // Declared last and so destroyed first, while the members the coroutine refers to still exist.
  std::optional<QCoro::Task<void>> task_;
};

TEST_F(ResolveLink, AnExactNameNeedsNoModel) {
  // The names differ in case and still match exactly. The script is empty, so a question to the
  // model would fail.
  EXPECT_EQ(resolve("notion", {}), Result::exact("4"));
  EXPECT_EQ(factoryCalls_, 0);
}

struct ModelCase {
  const char* name;
  std::vector<ScriptedModel::Reply> replies;
  Result expected;
  // How many questions the model must have been asked: 2 when a single selection goes on to
  // verification, 1 when the first answer already decides.
  std::size_t questions;
};

TEST_F(ResolveLink, UsesTheModelsVerifiedChoiceOrFallsBack) {
  // The numbers are positions in the offered list, counted from 1, not link ids: 2 is Motion,
  // whose id is 3. A repeated number counts once, so {2, 2} is a single choice. {3, 1} becomes
  // positions 1 and 3, ids 4 and 2. Three names are offered, so the 4 in {1, 4} spoils the whole
  // answer, including the valid 1.
  const ModelCase cases[] = {
      {"one number, verified", {{select({2, 2})}, {verdict(true)}}, Result::exact("3"), 2},
      {"one number, refused by verification", {{select({2})}, {verdict(false)}}, kFallback, 2},
      {"several numbers, ascending, unverified", {{select({3, 1})}}, Result::candidates({"4", "2"}), 1},
      {"nothing selected", {{select({})}}, kFallback, 1},
      {"number zero", {{select({0})}}, kFallback, 1},
      {"number past the list", {{select({1, 4})}}, kFallback, 1},
      {"selection fails", {{{}, 0s, true}}, kFallback, 1},
      {"answer off the schema", {{nlohmann::json{{"numbers", "2"}}}}, kFallback, 1},
      {"verification fails", {{select({1})}, {{}, 0s, true}}, kFallback, 2},
      {"answers within the limit", {{select({1}), 3s}, {verdict(true), 4s}}, Result::exact("4"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resolve("Nation", c.replies);
    // Replies without a delay are finished before this loop. The delayed case needs 3 s and 4 s,
    // so it ends at the seventh step; one jump of 10 s would run past the time limit as well.
    for (int i = 0; i < 10 && !result_; ++i) test::advance(scheduler_, 1s);
    EXPECT_EQ(result_, c.expected);
    EXPECT_EQ(model_->calls.size(), c.questions);
    // One model serves both questions; the factory is not called again for the verification.
    EXPECT_EQ(factoryCalls_, 1);
  }
  // The first question lists the fuzzy candidates, the second names the one chosen.
  resolve("Nation", {{select({2})}, {verdict(true)}});
  ASSERT_EQ(model_->calls.size(), 2U);
  // The ids stay out of the prompt. GitHub is missing from the list because it is too far from
  // "Nation".
  EXPECT_EQ(model_->calls[0].prompt,
            "Saved names (JSON):\n"
            R"([{"number":1,"name":"Notion","aliases":[]},{"number":2,"name":"Motion","aliases":[]},)"
            R"({"number":3,"name":"Lotion","aliases":[]}])"
            "\nSpeech (JSON string):\n\"Nation\"");
  EXPECT_EQ(model_->calls[0].schema, selectionSchema());
  EXPECT_EQ(model_->calls[1].schema, verdictSchema());
  // The chosen link keeps the number it had in the first question.
  EXPECT_EQ(model_->calls[1].prompt,
            "Speech (JSON string): \"Nation\"\nSaved name and aliases (JSON): "
            R"({"number":2,"name":"Motion","aliases":[]})");
}

TEST_F(ResolveLink, TheTimeLimitEndsTheModelStepWithTheFallback) {
  resolve("Nation", {{select({1}), 10s}, {verdict(true)}});
  // One millisecond before the limit of 8 s; the next step reaches it exactly.
  test::advance(scheduler_, 7999ms);
  EXPECT_FALSE(result_);
  test::advance(scheduler_, 1ms);
  EXPECT_EQ(result_, kFallback);
  // The losing call was cancelled, and the verification question is never asked.
  EXPECT_TRUE(model_->calls[0].cancel.isCancelled());
  // Virtual time is now 13 s, past the 10 s at which the first answer was due, so a late answer
  // would have led to the second question by now.
  test::advance(scheduler_, 5s);
  EXPECT_EQ(model_->calls.size(), 1U);
}

TEST_F(ResolveLink, TheTimeLimitAlsoBoundsTheVerification) {
  // Each delay is below 8 s, but their sum is 8.5 s: the limit covers both questions together and
  // does not start again for the second.
  resolve("Nation", {{select({1}), 7500ms}, {verdict(true), 1s}});
  test::advance(scheduler_, 7500ms);
  ASSERT_EQ(model_->calls.size(), 2U);
  EXPECT_FALSE(result_);
  test::advance(scheduler_, 500ms);
  EXPECT_EQ(result_, kFallback);
  EXPECT_TRUE(model_->calls[1].cancel.isCancelled());
}

TEST_F(ResolveLink, WithoutAModelTheLocalCandidatesAreOffered) {
  // The factory is asked once and returns null, which leads to the same candidates as a failed
  // model.
  EXPECT_EQ(resolve("Nation", {}, /*withModel=*/false), kFallback);
  EXPECT_EQ(factoryCalls_, 1);
  EXPECT_EQ(resolve("Nation", {}, false), resolve("Nation", {}, false));
}

TEST_F(ResolveLink, ACancelledResolutionFindsNothing) {
  cancel_.cancel();
  // Cancelled means missing, not the fallback: nobody is waiting for candidates any more, and the
  // model is not even created.
  EXPECT_EQ(resolve("Nation", {{select({1})}, {verdict(true)}}), Result::missing());
  EXPECT_EQ(factoryCalls_, 0);
  // An exact name is settled before the cancellation is looked at.
  EXPECT_EQ(resolve("GitHub", {}), Result::exact("1"));
}

TEST_F(ResolveLink, CancellingDuringTheModelStepAbortsTheCallAndFindsNothing) {
  resolve("Nation", {{select({1}), 5s}, {verdict(true)}});
  test::advance(scheduler_, 1s);
  cancel_.cancel();
  test::advance(scheduler_, 100ms);
  // The call was 1 s into its 5 s, well before the time limit, so the cancellation is what ended
  // it.
  EXPECT_EQ(result_, Result::missing());
  EXPECT_TRUE(model_->calls[0].cancel.isCancelled());
}

// The model step against an OpenAI-compatible service on the loopback interface.
class ResolveLinkOverHTTP : public ::testing::Test {
 protected:
  // Unlike the scripted fixture this does not settle the queue: the answer needs real network
  // traffic, so the tests call waitForResult() next.
  std::optional<Result> resolve(std::string text) {
    ModelFactory factory = [this]() -> std::shared_ptr<LanguageModelPort> {
      return std::make_shared<OpenAICompatibleModel>(
          APIConfiguration{APIProvider::custom, "local-model", server_.baseURL()}, std::nullopt, scheduler_);
    };
    result_.reset();
    task_.emplace([](ResolveLinkOverHTTP* self, std::string t, ModelFactory f) -> QCoro::Task<void> {
      self->result_ = co_await resolveLink(std::move(t), links(), std::move(f), kLinkTimeLimit, self->scheduler_,
                                           self->cancel_);
    }(this, std::move(text), std::move(factory)));
    return result_;
  }
  // Runs the event loop for up to 5 s of real time. The time limit cannot strike meanwhile,
  // because it hangs on the manual scheduler, which moves only when a test advances it.
  bool waitForResult() {
    return QTest::qWaitFor([&] { return result_.has_value(); }, 5000);
  }

  test::LoopbackChatServer server_;
  test::ManualScheduler scheduler_;
  CancellationToken cancel_;
  std::optional<Result> result_;
  std::optional<QCoro::Task<void>> task_;
};

TEST_F(ResolveLinkOverHTTP, TheServicesVerifiedChoiceIsExact) {
  using Reply = test::LoopbackChatServer::Reply;
  // Two replies, for the selection and then the verdict. The model's answer travels as a JSON
  // string inside the response body, hence the escaped quotes.
  server_.script({Reply{test::LoopbackChatServer::Behaviour::answer, 200,
                        test::LoopbackChatServer::answerBody(R"("{\"numbers\":[2]}")"), {}},
                  Reply{test::LoopbackChatServer::Behaviour::answer, 200,
                        test::LoopbackChatServer::answerBody(R"("{\"matches\":true}")"), {}}});
  resolve("Nation");
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(result_, Result::exact("3"));
  ASSERT_EQ(server_.requests().size(), 2U);
  EXPECT_TRUE(server_.requests()[0].contains("LinkSelection"));
  EXPECT_TRUE(server_.requests()[1].contains("LinkVerdict"));
}

TEST_F(ResolveLinkOverHTTP, AServiceThatFailsOrIsAbsentLeavesTheLocalCandidates) {
  server_.answer(500, R"({"error":{"message":"overloaded"}})");
  resolve("Nation");
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(result_, kFallback);

  // With the server closed the request finds no service at all, which must end like the status 500
  // above.
  server_.close();
  resolve("Nation");
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(result_, kFallback);
}

TEST_F(ResolveLinkOverHTTP, TheTimeLimitAbortsTheRequestOnTheWire) {
  server_.script({{test::LoopbackChatServer::Behaviour::hold, 0, {}, {}}});
  resolve("Nation");
  // The request has to be on its way before the clock jumps; otherwise the limit could pass with
  // nothing to abort.
  ASSERT_TRUE(server_.waitForRequests(1));
  scheduler_.advance(kLinkTimeLimit);
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(result_, kFallback);
  EXPECT_TRUE(server_.waitForClientClose()) << "the request was left running";
}

}  // namespace
}  // namespace koravo::VoiceLaunchController
