// The Japanese rule passes every dictation goes through (clean-up, self-correction, digit spacing,
// dictionary terms, send phrase) over realistic transcripts of 20 to 300 characters; the figure that
// matters is the time per transcript, reported as "per_transcript".
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KoravoCore/formatting/digit_spacing.h"
#include "KoravoCore/formatting/phonetic_dictionary.h"
#include "KoravoCore/formatting/self_correction.h"
#include "KoravoCore/formatting/send_command.h"
#include "KoravoCore/formatting/transcript_cleaner.h"
#include "KoravoCore/formatting/undo_command.h"
#include "KoravoCore/text/utf8.h"

namespace {

using namespace koravo;

// Built at the first call and kept, so that callers can hold the reference and the loops time no
// string construction.
const std::vector<std::string>& transcripts() {
  static const std::vector<std::string> texts = {
      "えーと、明日の会議は10時、いや違う、11時です",
      "了解です。資料は確認しましたので、送信して",
      "あの、ワタナベケンタロウさんに 3 時までに資料を送ってください。",
      "今日は渋谷で打ち合わせがあって、そのあとスラックで共有します。",
      "えっと、来週の月曜日に東京の渋谷、いや違う、新宿のオフィスで田中さんと打ち合わせをする予定なので、"
      "資料を金曜日までにまとめておいてもらえますか。",
      "まあ、結論から言うと、今回のリリースは 2 週間延期します。理由はテストで見つかった不具合が 12 "
      "件あって、"
      "そのうち 3 "
      "件が重大なものだったからです。なんか、ユーザーへの影響を考えると、急いで出すよりも確実に直して"
      "から出したほうがいいと判断しました。",
      "お疲れさまです。先ほどの件ですが、見積もりは 150 万円、訂正、180 万円でお願いします。",
      "こんにちは、タナカイチローです。本日はお時間をいただきありがとうございます。さっそくですが、"
      "新しいプロジェクトの進め方について相談させてください。まず、スケジュールですが、第 1 フェーズを"
      "来月末までに終わらせて、第 2 フェーズは再来月から始めたいと考えています。担当は渡辺健太朗さんと"
      "鈴木さんにお願いする予定です。えー、予算については、あの、来週の定例で改めて共有します。"
      "何か気になる点があれば、いつでも連絡してください。よろしくお願いします。このまま送って",
  };
  return texts;
}

// Prepared once, at the first call. The benchmarks that use it call it ahead of their loop, or the
// first timed iteration would pay for the preparation.
const PhoneticDictionary& dictionary() {
  static const PhoneticDictionary prepared({
      {"渡辺健太郎", {"わたなべけんたろう"}},
      {"Tanaka Ichiro", {}},
      {"Slack", {"スラック"}},
      {"Koravo Voice", {"コラボボイス", "こらぼぼいす"}},
      {"GitHub", {"ギットハブ"}},
      {"鈴木一郎", {}},
      {"新宿オフィス", {}},
      {"Kubernetes", {"クバネティス", "クーベルネテス"}},
      {"定例ミーティング", {}},
      {"見積もり書", {"みつもりしょ"}},
      {"プロジェクトマネージャー", {"PM"}},
      {"株式会社ブレンウィック", {"ブレンウィック"}},
  });
  return prepared;
}

// Each pass works on the text the one before it returned, so the order is part of what is
// measured: the undo match and the self-correction see the text with the fillers already taken
// out, and the send phrase is looked for last, after the terms are replaced.
std::string runPasses(const std::string& transcript) {
  std::string text = TranscriptCleaner::removeFillers(transcript);
  // The match is made for its cost alone; its result is kept from the optimizer and does not
  // change the text.
  benchmark::DoNotOptimize(matchUndoCommand(text));
  text = SelfCorrection::apply(text);
  text = removeDigitSpacing(text);
  text = dictionary().apply(text);
  // A value is the text to go on with; without one the text stands as the earlier passes left it.
  if (auto stripped = SendCommand::strip(text)) return *stripped;
  return text;
}

void BM_JapaneseCleanupPerTranscript(benchmark::State& state) {
  const auto& texts = transcripts();
  dictionary();
  std::size_t characters = 0;
  for (const auto& t : texts) characters += text::graphemeCount(t);
  for (auto _ : state) {
    // One iteration runs the whole set of eight, so the time column is for eight transcripts and
    // not for one.
    for (const auto& t : texts) benchmark::DoNotOptimize(runPasses(t));
  }
  const auto transcriptsRun = static_cast<double>(state.iterations() * texts.size());
  // The rate flag divides the count by the elapsed time and the invert flag turns that over,
  // giving seconds per transcript. For example, 1,000 iterations are 8,000 transcripts; in 0.4
  // seconds that is 20,000 a second, reported as 50 microseconds.
  state.counters["per_transcript"] =
      benchmark::Counter(transcriptsRun, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["avg_chars"] = static_cast<double>(characters) / static_cast<double>(texts.size());
}
BENCHMARK(BM_JapaneseCleanupPerTranscript)->Unit(benchmark::kMicrosecond);

// Each pass alone over the same set, to show where the time goes.
template <typename Pass>
void runEach(benchmark::State& state, Pass pass) {
  const auto& texts = transcripts();
  dictionary();
  for (auto _ : state) {
    // Every pass gets the raw transcripts here, not the output of the pass before it, so the
    // single figures need not add up to that of the whole chain.
    for (const auto& t : texts) benchmark::DoNotOptimize(pass(t));
  }
  state.counters["per_transcript"] =
      benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RemoveFillers(benchmark::State& s) {
  runEach(s, [](const std::string& t) { return TranscriptCleaner::removeFillers(t); });
}
void BM_SelfCorrection(benchmark::State& s) {
  runEach(s, [](const std::string& t) { return SelfCorrection::apply(t); });
}
void BM_DigitSpacing(benchmark::State& s) {
  runEach(s, [](const std::string& t) { return removeDigitSpacing(t); });
}
void BM_TermReplacement(benchmark::State& s) {
  runEach(s, [](const std::string& t) { return dictionary().apply(t); });
}
void BM_SendCommand(benchmark::State& s) {
  runEach(s, [](const std::string& t) { return SendCommand::strip(t); });
}
BENCHMARK(BM_RemoveFillers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelfCorrection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DigitSpacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TermReplacement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendCommand)->Unit(benchmark::kMicrosecond);

// Times the preparation that the other benchmarks keep out of their loops, for a vocabulary of six
// terms where theirs has twelve.
void BM_BuildDictionary(benchmark::State& state) {
  const std::vector<VocabularyTerm> vocabulary = {
      {"渡辺健太郎", {"わたなべけんたろう"}}, {"Tanaka Ichiro", {}},      {"Slack", {"スラック"}},
      {"Koravo Voice", {"コラボボイス"}},     {"GitHub", {"ギットハブ"}}, {"鈴木一郎", {}},
  };
  // The dictionary is a temporary, so its destruction is timed with its construction; the
  // vocabulary is made once outside.
  for (auto _ : state) benchmark::DoNotOptimize(PhoneticDictionary(vocabulary));
}
BENCHMARK(BM_BuildDictionary)->Unit(benchmark::kMicrosecond);

}  // namespace
