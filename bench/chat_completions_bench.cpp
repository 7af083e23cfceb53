// The language-model call's own work around the network: writing a formatting request and reading a
// 4 KB answer. Both run once per formatted dictation.
#include "KoravoCore/formatting/formatting_prompt.h"
#include "KoravoCore/formatting/formatting_prompt_instructions.h"
#include "KoravoCore/llm/chat_completion_request.h"
#include "KoravoCore/llm/chat_completion_response.h"
#include "KoravoCore/llm/json_value.h"

#include <benchmark/benchmark.h>

#include <string>

namespace koravo {
namespace {

// Builds the whole request once, ahead of the timed loop, so the cost of assembling the
// instructions is not in the encoding figure.
ChatCompletionRequest formattingRequest() {
  const FormattingPrompt& prompt = FormattingPrompt::general();
  std::vector<DictionaryEntry> dictionary;
  for (int i = 0; i < 20; ++i) dictionary.push_back(DictionaryEntry{Uuid::random(), "用語" + std::to_string(i), {"ようご"}});
  const std::string instructions = FormattingPromptInstructions::make(
      prompt, dictionary, FormattingPromptContext{"Mail", std::string(100, 'x')}, false);
  // Each sentence is 22 characters of three UTF-8 bytes, so ten make a transcript of 660 bytes.
  std::string transcript;
  for (int i = 0; i < 10; ++i) transcript += "えっと今日は会議の資料を明日までに送ります、";
  // The order matters to a chat model: instructions, then one worked example as a user and
  // assistant pair, then the real transcript in its tags as the last turn.
  return ChatCompletionRequest{"gpt-4.1-mini",
                               {{"system", instructions},
                                {"user", prompt.fewShotUser},
                                {"assistant", prompt.fewShotAssistant},
                                {"user", "<transcription>\n" + transcript + "\n</transcription>"}},
                               0.3,
                               std::nullopt,
                               {}};
}

// Adds whole sentences until `bytes` is reached, so the content may run over by part of one: at 62
// bytes each, 4096 takes 67 sentences, or 4154 bytes. The doubled backslash leaves a JSON escape
// in the text, since a raw line break inside a JSON string is invalid.
std::string answerOf(std::size_t bytes) {
  std::string content;
  while (content.size() < bytes) content += "今日は会議の資料を、明日までに送ります。\\n";
  return R"({"id":"chatcmpl-1","object":"chat.completion","created":1700000000,"model":"gpt-4.1-mini",)"
         R"("choices":[{"index":0,"message":{"role":"assistant","content":")" +
         content + R"(","refusal":null},"finish_reason":"stop"}],"usage":{"prompt_tokens":900,"completion_tokens":700}})";
}

void BM_EncodeFormattingRequest(benchmark::State& state) {
  const ChatCompletionRequest request = formattingRequest();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string body = request.body();
    bytes = body.size();
    benchmark::DoNotOptimize(body);
  }
  state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeFormattingRequest);

void BM_Decode4KBAnswer(benchmark::State& state) {
  const std::string body = answerOf(4096);
  for (auto _ : state) {
    std::string text = ChatCompletionResponse::content(body);
    benchmark::DoNotOptimize(text);
  }
  // Counts the JSON around the answer too, so it is above the 4096 asked for.
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_Decode4KBAnswer);

}  // namespace
}  // namespace koravo
