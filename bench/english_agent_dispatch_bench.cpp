// The English agent rules over 1,000 typical requests on one core: each request normalised and tried
// against every rule family in dispatch order, as the agent does for one utterance.
#include "KoravoCore/agent/english_request_dispatch.h"

#include <benchmark/benchmark.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <array>

namespace {

using namespace koravo;

// A mix of every kind, requests that end early (merge) and late (open an app, nothing at all).
constexpr std::array<const char*, 20> kRequests = {
    "what's on my calendar tomorrow",
    "am I free next week?",
    "schedule a sync with Ken tomorrow at 3pm for 30 minutes and invite them",
    "add lunch with Anna on Friday at noon",
    "reply to the last email saying I'll be late",
    "reply to John, sounds good",
    "check my unread emails from John about the budget",
    "any new emails in my keltrap inbox",
    "merge PR #12 in website",
    "merge it",
    "show my PRs",
    "any PRs waiting for my review in website",
    "did the build pass",
    "show deploys for api",
    "Please, can you open Slack in Chrome?",
    "open the first one in a new tab",
    "send a message to my sister",
    "remind me to call mom tonight at 8",
    "tell me a joke",
    "okay so what's the weather like, thanks!",
};

void BM_EnglishAgentDispatch(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("America/New_York"), status);
  const AgentInstant now{std::chrono::milliseconds(1'797'382'800'000)};  // 2026-12-15 20:00 in New York
  for (auto _ : state) {
    for (std::size_t i = 0; i < 1000; ++i) {
      benchmark::DoNotOptimize(
          EnglishAgentRules::parse(kRequests[i % kRequests.size()], now, calendar, MailReplyContext::Mail));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EnglishAgentDispatch)->Unit(benchmark::kMillisecond);

}  // namespace
