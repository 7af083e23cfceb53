/*
 * Drives a recording activation through different orders of confirm, prepare, finish and cancel,
 * and checks the disposition that results. Confirmation and preparation may arrive in either
 * order, so the outcome must depend on which events have happened and not on which came first. A
 * restart intent, a separate one-shot flag, is tested at the end.
 */
#include "KoravoCore/dictation/recording_activation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace koravo {
namespace {

using Disposition = RecordingActivation::Disposition;

TEST(RecordingActivation, DispositionFollowsEveryOrderOfEvents) {
  struct Case {
    const char* name;
    std::function<void(RecordingActivation&)> events;
    Disposition disposition;
  };
  // Recording needs both confirm and markPrepared. A finish after both gives finished, but a
  // finish while either is missing gives cancelled, since no recording was under way. Cancel wins
  // over an earlier finish, and a later finish does not undo it. clearPrepared takes a running
  // activation back to waiting while its confirmation stands.
  const Case cases[] = {
      {"fresh", [](RecordingActivation&) {}, Disposition::waiting},
      {"confirmed only", [](RecordingActivation& a) { a.confirm(); }, Disposition::waiting},
      {"prepared only", [](RecordingActivation& a) { a.markPrepared(); }, Disposition::waiting},
      {"prepared then confirmed", [](RecordingActivation& a) { a.markPrepared(); a.confirm(); }, Disposition::recording},
      {"confirmed then prepared", [](RecordingActivation& a) { a.confirm(); a.markPrepared(); }, Disposition::recording},
      {"finished while recording", [](RecordingActivation& a) { a.confirm(); a.markPrepared(); a.finish(); },
       Disposition::finished},
      {"finished before prepared", [](RecordingActivation& a) { a.confirm(); a.finish(); }, Disposition::cancelled},
      {"finished before confirmed", [](RecordingActivation& a) { a.markPrepared(); a.finish(); }, Disposition::cancelled},
      {"cancel overrides finished", [](RecordingActivation& a) { a.confirm(); a.markPrepared(); a.finish(); a.cancel(); },
       Disposition::cancelled},
      {"finish after cancel keeps cancelled", [](RecordingActivation& a) { a.cancel(); a.confirm(); a.markPrepared(); a.finish(); },
       Disposition::cancelled},
      {"restart in place clears prepared", [](RecordingActivation& a) { a.confirm(); a.markPrepared(); a.clearPrepared(); },
       Disposition::waiting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new activation, because an ended one no longer accepts events.
    RecordingActivation activation(Uuid::random());
    c.events(activation);
    EXPECT_EQ(activation.disposition(), c.disposition);
  }
}

// Late events are dropped at the flags themselves, not merely hidden by the disposition, so a late
// callback cannot revive a cancelled activation.
TEST(RecordingActivation, NothingChangesAfterTheEnd) {
  RecordingActivation activation(Uuid::random());
  activation.cancel();
  activation.confirm();
  activation.markPrepared();
  EXPECT_FALSE(activation.isConfirmed);
  EXPECT_FALSE(activation.isPrepared);
}

// consume returns true when a restart was requested and its argument is true, and it clears the
// request either way. A request met with false is therefore spent, and must be made again before
// the next consume can succeed.
TEST(RecordingRestartIntent, ConsumeAnswersOnlyARequestedRestartAndClearsIt) {
  RecordingRestartIntent intent;
  EXPECT_FALSE(intent.consume(true));
  intent.request();
  EXPECT_FALSE(intent.consume(false));
  EXPECT_FALSE(intent.requested);
  intent.request();
  EXPECT_TRUE(intent.consume(true));
  EXPECT_FALSE(intent.consume(true));
}

}  // namespace
}  // namespace koravo
