// An on-device model for tests: a settable availability, scripted answers, and a record of every session,
// prewarm and prompt.
#pragma once

#include "platform/ports/system_language_model.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace koravo {

// Hands out sessions that answer from one script and log what they were asked. The script lives in
// the model and is read at each request, so a change also reaches sessions already made. Model and
// session share the session's record, which a test can therefore inspect after the session is
// gone. A session refers back to the model, so the model must outlive it.
class FakeSystemLanguageModel final : public SystemLanguageModel {
 public:
  struct SessionRecord {
    std::string instructions;
    int prewarms = 0;
    std::vector<std::string> prompts;
    std::vector<GenerationOptions> options;
  };

  SystemModelAvailability availability() const override { return availability_; }
  void setAvailability(SystemModelAvailability availability) { availability_ = availability; }

  // The next answers; empty means the session throws `failure`.
  void setAnswer(std::string answer) { answer_ = std::move(answer); }
  void setGenerated(JSONValue content) { generated_ = std::move(content); }
  // A non-empty text makes both kinds of response throw until it is set back to empty; setting an
  // answer does not clear it.
  void failWith(std::string failure) { failure_ = std::move(failure); }

  std::unique_ptr<LanguageModelSession> makeSession(std::string instructions) override {
    records_.push_back(std::make_shared<SessionRecord>(SessionRecord{std::move(instructions), 0, {}, {}}));
    return std::make_unique<Session>(*this, records_.back());
  }

  // One record per session made, in order.
  std::vector<std::shared_ptr<SessionRecord>>& sessions() { return records_; }

 private:
  class Session final : public LanguageModelSession {
   public:
    Session(FakeSystemLanguageModel& model, std::shared_ptr<SessionRecord> record)
        : model_(model), record_(std::move(record)) {}
    void prewarm() override { ++record_->prewarms; }
    QCoro::Task<std::string> respond(std::string prompt, GenerationOptions options) override {
      // Logged before the failure check, so a request that throws still shows up, with its prompt
      // and options at the same index.
      record_->prompts.push_back(std::move(prompt));
      record_->options.push_back(options);
      // Thrown inside the coroutine, so the caller meets it when awaiting the task, not at the
      // call itself.
      if (!model_.failure_.empty()) throw std::runtime_error(model_.failure_);
      std::string answer = model_.answer_;  // QCoro moves from what co_return is given
      co_return answer;
    }
    QCoro::Task<JSONValue> respondGenerating(const GenerableType&, std::string prompt,
                                             GenerationOptions options) override {
      record_->prompts.push_back(std::move(prompt));
      record_->options.push_back(options);
      if (!model_.failure_.empty()) throw std::runtime_error(model_.failure_);
      // Copied, so the scripted content is still there for the next request.
      JSONValue content = model_.generated_;
      co_return content;
    }

   private:
    FakeSystemLanguageModel& model_;
    std::shared_ptr<SessionRecord> record_;
  };

  SystemModelAvailability availability_ = SystemModelAvailability::available;
  std::string answer_;
  JSONValue generated_;
  std::string failure_;
  std::vector<std::shared_ptr<SessionRecord>> records_;
};

}  // namespace koravo
