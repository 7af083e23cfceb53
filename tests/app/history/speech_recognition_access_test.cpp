/*
 * Takes and gives back the recognizer's token and checks the owner after each step: acquire yields
 * a token only while there is no owner, and release works only with the token now held.
 */
#include "app/history/speech_recognition_access.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Owner = SpeechRecognitionAccess::Owner;

TEST(SpeechRecognitionAccess, HandsOutOneTokenAtATime) {
  SpeechRecognitionAccess access;
  QSignalSpy changed(&access, &SpeechRecognitionAccess::ownerChanged);

  const auto dictation = access.acquire(Owner::dictation);
  ASSERT_TRUE(dictation);
  EXPECT_EQ(access.owner(), Owner::dictation);
  EXPECT_FALSE(access.acquire(Owner::history)) << "never both at once";
  EXPECT_EQ(access.owner(), Owner::dictation);

  access.release(Uuid::random());
  EXPECT_EQ(access.owner(), Owner::dictation) << "a token that is not held frees nothing";

  access.release(*dictation);
  EXPECT_EQ(access.owner(), std::nullopt);
  const auto history = access.acquire(Owner::history);
  ASSERT_TRUE(history);
  EXPECT_NE(*history, *dictation);

  access.release(*dictation);
  EXPECT_EQ(access.owner(), Owner::history) << "an earlier holder's token cannot free the present one";
  // The three changes are acquire, release and acquire; the refused acquire and the two releases
  // with a wrong token send no signal.
  EXPECT_EQ(changed.count(), 3);
}

}  // namespace
}  // namespace koravo
