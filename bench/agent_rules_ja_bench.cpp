// The Japanese agent rules over 1,000 typical requests on one core: date phrases read and removed, a
// heard name matched in a people directory, a calendar matched, a merge request read and assessed and a
// reply checked; and 1,000 meeting-link requests read by the rules and from a model's reading.
#include "KoravoCore/agent/calendar_choice.h"
#include "KoravoCore/agent/japanese_date.h"
#include "KoravoCore/agent/mail_reply_time_checks.h"
#include "KoravoCore/agent/meeting_meaning.h"
#include "KoravoCore/agent/meeting_request.h"
#include "KoravoCore/agent/message_handles.h"
#include "KoravoCore/agent/people_directory.h"
#include "KoravoCore/agent/pull_request_merge_rules.h"

#include <benchmark/benchmark.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace koravo;

// Ten phrasings, so each runs 100 times in a pass of 1,000. They mix clock times, offsets from
// now, full-width digits and a day with no hour; the last one names no time at all.
constexpr std::array<const char*, 10> kRequests = {
    "明日の10時に田中さんと打ち合わせを入れて",
    "来週の金曜日の午後3時から定例会議",
    "30分後に佐藤さんに電話するとリマインド",
    "今夜8時に山田さんと会食",
    "12月25日の夕方6時に忘年会",
    "あさって朝7時に歯医者",
    "３日後の１５時半に鈴木さんと面談",
    "再来週の月曜の10:30にレビュー",
    "今日の午後に高橋さんへ資料を送る",
    "会議を入れて",
};
// Family names as they may be heard: kanji, hiragana or Latin letters, with and without さん. Each
// belongs to someone in the directory below, which is written in kanji only.
constexpr std::array<const char*, 10> kNames = {"田中さん", "佐藤", "yamada", "すずき", "Takahashi",
                                                "たなか", "伊藤さん", "watanabe", "中村", "小林さん"};

void BM_JapaneseAgentRules(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the time zone. It is made once, outside the timed loop, so the
  // zone lookup is not part of the result.
  icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("Asia/Tokyo"), status);
  // A fixed now keeps the relative phrases the same from run to run: 30分後 is 10:30 that day, and
  // 明日の10時 is 10:00 on the 17th.
  const AgentInstant now{std::chrono::milliseconds(1'797'382'800'000)};  // 2026-12-16 10:00 JST
  std::vector<PeopleDirectory::Person> people;
  for (const char* n : {"田中 一郎", "佐藤 花子", "山田 太郎", "鈴木 次郎", "高橋 三郎", "伊藤 四郎", "渡辺 五郎",
                        "中村 六郎", "小林 七郎", "加藤 八郎", "吉田 九郎", "山口 十郎"}) {
    people.push_back(PeopleDirectory::Person::make(n));
  }
  const PeopleDirectory directory(people);
  const std::vector<CalendarChoice> calendars = {{"c1", "仕事", true}, {"c2", "家族", false}, {"c3", "Work", false}};
  // One passed and one failed check on a blocked request that still needs a review, so the
  // assessment has several states to weigh.
  const MergeSnapshot snapshot = MergeSnapshot::make("OPEN", false, "MERGEABLE", "BLOCKED", "REVIEW_REQUIRED",
                                                     {{"build", CheckOutcome::Passed}, {"lint", CheckOutcome::Failed}},
                                                     "abc");
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // The same index picks the name further down, and both lists hold ten, so request and name
      // always meet in the same ten pairs. A list of another length would change the pairing.
      const char* request = kRequests[static_cast<std::size_t>(i) % kRequests.size()];
      benchmark::DoNotOptimize(JapaneseDate::parse(request, now, calendar));
      benchmark::DoNotOptimize(JapaneseDate::removingDatePhrases(request));
      benchmark::DoNotOptimize(directory.person(kNames[static_cast<std::size_t>(i) % kNames.size()]));
      benchmark::DoNotOptimize(CalendarChoices::match("仕事", calendars));
      benchmark::DoNotOptimize(PullRequestMergeRule::parse("owner/app の ＃12 をマージして"));
      benchmark::DoNotOptimize(MergeRules::assess(snapshot, true, MergeMethod::Squash).reasons());
      benchmark::DoNotOptimize(MessageHandles::handles({"a@example.jp"}, {"090-1234-5678"}, "JP", 3));
      // The reply text stays fixed while the request turns: its 15時 tomorrow is held against
      // 明日の10時 in the first round, for instance.
      benchmark::DoNotOptimize(MailReplyFrame::keepsJapaneseTimes("明日の15時に伺います。", request, ""));
    }
  }
  // An item is one round of all eight calls above, not one call: a pass of 10 ms shows as 100,000
  // items a second.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_JapaneseAgentRules)->Unit(benchmark::kMillisecond);

// Links to copy, open, show or create, for meetings past, present and to come, one of them asked
// for in English. The last entry is a plain question about the day that mentions no link.
constexpr std::array<const char*, 10> kMeetingRequests = {
    "次の会議のリンクをコピーして",
    "明日10時の会議のリンクを開いて",
    "Meetのリンクを作って",
    "ビジネスで明日10時にMeetを作成して",
    "昨日の打ち合わせのリンクを教えて",
    "来週の金曜15時の定例のリンクを会社のChromeで開いて",
    "今の会議のURLを見せてください",
    "さっき作ったMeetのリンクをコピーして",
    "open the next meeting link in the work Chrome",
    "今日の予定",
};

void BM_JapaneseMeetingRequests(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("Asia/Tokyo"), status);
  const AgentInstant now{std::chrono::milliseconds(1'797'382'800'000)};  // 2026-12-16 10:00 JST
  // A model's reading filled in by hand, so no model is called. Its time and evidence are literal
  // pieces of the request text passed with it in the loop; change them together.
  MeetingMeaning meaning;
  meaning.action = "open";
  meaning.target = "next";
  meaning.time = "明日";
  meaning.evidence = "会議を開いて";
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const char* request = kMeetingRequests[static_cast<std::size_t>(i) % kMeetingRequests.size()];
      benchmark::DoNotOptimize(MeetingRequest::parse(request, now, calendar));
      // Only the parse above varies with the index; this call repeats the same input 1,000 times.
      // One item is therefore the pair of readings.
      benchmark::DoNotOptimize(MeetingMeaning::request(meaning, "明日の午後の会議を開いて", now, calendar));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_JapaneseMeetingRequests)->Unit(benchmark::kMillisecond);

}  // namespace
