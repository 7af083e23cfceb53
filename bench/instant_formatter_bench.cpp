// The instant formatter sits between key release and typed text: time per transcript for a mix of
// realistic English and Japanese dictations against a 200-term dictionary, with the real spell checker.
#include "KoravoCore/formatting/instant_formatter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KoravoCore/text/hunspell_english_word_checker.h"
#include "bench/dictionary_of_200_terms.h"
#include "KoravoCore/text/utf8.h"

namespace {

using koravo::InstantFormatter;
using koravo::SpeechLanguage;
using koravo::VocabularyTerm;
using koravo::bench::dictionaryOf200Terms;

// One dictation with the language it is formatted as. It stays an aggregate, so a text and a
// language in braces are enough to make one.
struct Transcript {
  std::string text;
  SpeechLanguage language;
  // Computed from text, which works because members are initialized in the order they are
  // declared: text has to stay above this one. It counts graphemes and not bytes, so English and
  // Japanese lengths compare, and it is done once here so that the timed loop only adds a number.
  std::size_t characters = koravo::text::graphemeCount(text);
};

// Builds the set anew at each call, the two languages in turn and starting with English.
// BM_FormatAfterDictionaryChange relies on that order: it takes the first element as its English
// text and the second as its Japanese one.
std::vector<Transcript> transcripts() {
  const std::vector<std::string> english = {
      "Um, push it to git hub today.",
      "Let's meet Tuesday, I mean, Friday at 3 pm to review the type script changes.",
      "So, uh, the post gres migration is, like, almost done, and the cotlin service needs, um, two more "
      "days, no, 3 more days before we can deploy it to cube netes.",
      "Hey, can you open the figma file and, you know, check the buttons? I think the notion page has the "
      "latest copy. Hmm, also ping the team on slack about the jira ticket, the one for, uh, the login flow. "
      "We need 5, no, 6 reviewers for the terraform change, and the grafana dashboard should, um, show the "
      "error rate at 2 pm, I mean 4 pm, every day.",
      "Okay, uh, so the plan for the launch on March 3, I mean, April 5 is: first, update the jay son schema; "
      "second, hmm, add oh auth to the ver cell preview; third, buy the red banner, no, the blue banner, for "
      "the booth. Um, ask Mike, I mean, Sarah to send the deck, and, like, make sure the kora vo demo works "
      "on the new laptops. Erm, that's it, I think, thanks.",
      "Alright, um, quick status for the week. The git hub actions pipeline is green again after we, uh, pinned "
      "the post gres image, and the type script build went from 9 minutes to 4 minutes, no, 5 minutes. Hmm, the "
      "cotlin client still fails on the oh auth refresh, so Priya, I mean, Daniel will pair with the figma "
      "folks on the error screens on Wednesday, sorry, Thursday. We moved the terra form state to the new "
      "bucket, and the grafana alerts now, you know, page the on-call person at 2 am, I mean 3 am, only for "
      "real outages. Um, next week: load tests, the jay son export, and, like, the launch checklist.",
  };
  const std::vector<std::string> japanese = {
      "えーと、明日の会議は10時、いや違う、11時です",
      "ワタナベケンタロウさんに連絡して、資料を送ってください、送信して",
      "あの、今日は 3時から とうきょうタワーで打ち合わせがあります。場所は東京の渋谷、いや違う、新宿です。"
      "まあ、遅れる場合はアバロンのチャットで連絡してください。",
      "えっと、来週の予定ですが、月曜日は田中太郎さんとの定例、火曜日は鈴木花子さんとレビュー、"
      "水曜日は 2 時から高橋健一さんと設計の相談です。あの、木曜日は、なんか、まだ決まっていません。"
      "金曜日は新宿御苑で、えー、チームのランチ会を予定しています。参加できるかどうか、"
      "明日の 17時、いや違う、18時までに返事をください。よろしくお願いします。このまま送って",
      "えーと、プロジェクトの進捗を共有します。まず、デザインはフィグマで最終版ができていて、あの、"
      "山田結衣さんが今週中にレビューする予定です。次に、サーバー側はクバネティスへの移行が 8 割ほど終わっています。"
      "なんか、ログの量が多すぎるので、グラファナのダッシュボードを見直す必要があります。それから、"
      "来月のリリース日は 15日、いや違う、20日に変更になりました。まあ、テストの期間を 1 週間延ばすためです。"
      "最後に、伊藤拓海さんと中村陽菜さんがチームに加わります。えっと、歓迎会は金曜日の 19時から新宿御苑の近くのお店で、"
      "いや違う、渋谷のお店で行います。参加できない人は、あの、木曜日までにワタナベケンタロウさんに連絡してください。"
      "以上です、送信して",
  };
  std::vector<Transcript> all;
  // Runs to the end of the longer list. With six English and five Japanese texts the first five
  // rounds add a pair and the sixth adds English alone, eleven in all.
  for (std::size_t i = 0; i < english.size() || i < japanese.size(); ++i) {
    if (i < english.size()) all.push_back({english[i], SpeechLanguage::english});
    if (i < japanese.size()) all.push_back({japanese[i], SpeechLanguage::japanese});
  }
  return all;
}

// Binds the shared spell checker, so that the formatter can be handed a check that takes only the
// word.
bool isEnglishWord(std::string_view word) {
  return InstantFormatter::isEnglishWord(word, koravo::text::HunspellEnglishWordChecker::shared());
}

// state.range(0): how many terms of the 200 the dictionary holds.
void runTranscripts(benchmark::State& state, const std::vector<Transcript>& set) {
  const std::vector<VocabularyTerm> all = dictionaryOf200Terms();
  // The argument must lie between 0 and the number of terms in the full list, or the end iterator
  // falls outside it. With 0 the dictionary is empty, which gives the formatter's cost without
  // terms.
  const std::vector<VocabularyTerm> dictionary(all.begin(), all.begin() + state.range(0));
  // Build the dictionaries, load the spell checker and the tokenizer outside the timing.
  for (const Transcript& t : set) InstantFormatter::format(t.text, dictionary, true, t.language, isEnglishWord);
  std::size_t next = 0;
  std::size_t characters = 0;
  for (auto _ : state) {
    const Transcript& t = set[next];
    // One transcript per iteration, going round the set: with eleven of them the twelfth iteration
    // is back at the first. The reported time is therefore an average over short and long texts,
    // not the time of any one of them.
    next = (next + 1) % set.size();
    const bool english = t.language == SpeechLanguage::english;
    // Only English text is given the spell checker; Japanese gets an empty check. Both branches
    // name the type, so that the conditional yields an OrdinaryWordCheck either way.
    benchmark::DoNotOptimize(InstantFormatter::format(t.text, dictionary, true, t.language,
                                                      english ? InstantFormatter::OrdinaryWordCheck(isEnglishWord)
                                                              : InstantFormatter::OrdinaryWordCheck()));
    characters += t.characters;
  }
  // An item is one transcript, so the items per second reported are transcripts per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  // Divided by hand and given no rate flag, so this is a plain average length to read the time
  // against. Two iterations over texts of 30 and 90 characters would report 60.
  state.counters["chars/transcript"] =
      benchmark::Counter(static_cast<double>(characters) / static_cast<double>(state.iterations()));
}

// Keeps the order the texts have in the mixed set, which leaves them from the shortest to the
// longest kind of dictation within one language.
std::vector<Transcript> only(SpeechLanguage language) {
  std::vector<Transcript> set;
  for (const Transcript& t : transcripts()) {
    if (t.language == language) set.push_back(t);
  }
  return set;
}

void BM_FormatMixedTranscripts(benchmark::State& state) { runTranscripts(state, transcripts()); }
// Run with the full dictionary and with none; the difference between the two times is what the
// terms cost.
BENCHMARK(BM_FormatMixedTranscripts)->Arg(200)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FormatEnglishTranscripts(benchmark::State& state) { runTranscripts(state, only(SpeechLanguage::english)); }
BENCHMARK(BM_FormatEnglishTranscripts)->Arg(200)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FormatJapaneseTranscripts(benchmark::State& state) { runTranscripts(state, only(SpeechLanguage::japanese)); }
BENCHMARK(BM_FormatJapaneseTranscripts)->Arg(200)->Arg(0)->Unit(benchmark::kMicrosecond);

// A changed dictionary costs one rebuild at the next dictation.
void BM_FormatAfterDictionaryChange(benchmark::State& state) {
  std::vector<VocabularyTerm> dictionary = dictionaryOf200Terms();
  const Transcript english = transcripts().front();
  const Transcript japanese = transcripts()[1];
  bool flip = false;
  for (auto _ : state) {
    // Only the last term changes, and it takes two surfaces in turn, so each iteration's
    // dictionary differs from the one before it. Setting the same surface every time would leave
    // the dictionary unchanged from the second iteration on, and there would be no change left to
    // measure.
    dictionary.back().surface = flip ? "山田拓海" : "山田拓也";
    flip = !flip;
    // Both calls get the same changed dictionary, so one iteration's time covers an English and a
    // Japanese transcript together.
    benchmark::DoNotOptimize(InstantFormatter::format(english.text, dictionary, true, english.language, isEnglishWord));
    benchmark::DoNotOptimize(InstantFormatter::format(japanese.text, dictionary, true, japanese.language));
  }
}
BENCHMARK(BM_FormatAfterDictionaryChange)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A long dictation full of cues that correct nothing: each cue looks at the few words ahead of it, so
// the time grows with the length of the text, not with its square.
void BM_FormatLongEnglishWithManyCues(benchmark::State& state) {
  std::string text;
  // Each repeat adds 33 characters and one cue, so the text runs from 2,112 characters at 64
  // repeats to 135,168 at 4,096. It is built before the loop and is not part of the time.
  for (int64_t i = 0; i < state.range(0); ++i) text += "we went there, no, way back then ";
  for (auto _ : state) {
    // An empty dictionary and no word check keep their cost out of the growth being measured.
    benchmark::DoNotOptimize(InstantFormatter::format(text, {}, false, SpeechLanguage::english));
  }
  // N is the number of repeats, not of characters; the two are proportional, so the fitted curve
  // has the same shape.
  state.SetComplexityN(state.range(0));
}
// Range steps by a factor of eight by default, giving 64, 512 and 4,096 repeats. Complexity
// without an argument picks the best-fitting curve over these runs: a result of N squared would
// mean that a cue looks at more than the few words ahead of it.
BENCHMARK(BM_FormatLongEnglishWithManyCues)->Range(64, 4096)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
