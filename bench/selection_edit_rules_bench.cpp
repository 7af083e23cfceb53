// A rule edit of the selection (no model) on a selection of 2,000 characters of Japanese prose, one
// thread: the kanji readings and katakana transform, the width transform, one line, and the probe
// that decides whether an utterance is an instruction at all.
#include <benchmark/benchmark.h>

#include <string>

#include "KoravoCore/insertion/selection_edit_rules.h"
#include "KoravoCore/insertion/selection_editor_intent.h"
#include "KoravoCore/text/utf8.h"

namespace {

using namespace koravo;

// 2,000 characters of mixed kanji, kana, Latin letters and digits over several lines.
const std::string& selection() {
  static const std::string text = [] {
    const std::string paragraph =
        "来週の月曜日に東京の新宿オフィスで田中さんと打ち合わせをする予定です。資料は金曜日までにまとめて、"
        "Slackで共有してください。見積もりは180万円で、第2フェーズは再来月から始めます。\n";
    std::string out;
    while (text::graphemeCount(out) < 2000) out += paragraph;
    return text::graphemePrefix(out, 2000);
  }();
  return text;
}

void ruleEdit(benchmark::State& state, const char* instruction) {
  const std::string& text = selection();
  for (auto _ : state) {
    auto result = SelectionEditRules::apply(instruction, text);
    benchmark::DoNotOptimize(result);
  }
  state.counters["characters"] = static_cast<double>(text::graphemeCount(text));
}

void BM_Katakana(benchmark::State& state) { ruleEdit(state, "カタカナにして"); }
void BM_FullWidth(benchmark::State& state) { ruleEdit(state, "全角にして"); }
void BM_OneLine(benchmark::State& state) { ruleEdit(state, "一行にして"); }

void BM_IsInstruction(benchmark::State& state) {
  for (auto _ : state) {
    bool yes = SelectionEditor::isInstruction("これを全部カタカナにしてください", SpeechLanguage::japanese);
    benchmark::DoNotOptimize(yes);
  }
}

BENCHMARK(BM_Katakana)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsInstruction)->Unit(benchmark::kMicrosecond);

}  // namespace
