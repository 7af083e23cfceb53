// PocketSphinx's lower-case words as people write them: the dictation's first letter and the pronoun
// "I", nothing guessed beyond what the words tell.
#include "platform/linux/pocketsphinx/written_english.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(WrittenEnglish, TheFirstLetterOfADictationAndThePronounIAreCapitals) {
  struct Case {
    const char* heard;
    bool startsDictation;
    const char* written;
  };
  const Case cases[] = {
      {"hello world this is a test", true, "Hello world this is a test"},
      {" the weather is nice today", false, " the weather is nice today"},
      {"i will call you back", true, "I will call you back"},
      {" please send it and i will call", false, " please send it and I will call"},
      {" i'm sure i'll go i've been i'd say", false, " I'm sure I'll go I've been I'd say"},
      // Words that only begin like the pronoun stay as they are.
      {" it is in ice ideas i's", false, " it is in ice ideas i's"},
      {"'bout time", true, "'bout time"},
      {"i", true, "I"},
      {" i", false, " I"},
      {"", true, ""},
      // No full stop is guessed, so no capital after where a sentence might end.
      {"thank you see you tomorrow", true, "Thank you see you tomorrow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    EXPECT_EQ(WrittenEnglish::words(c.heard, c.startsDictation), c.written);
  }
}

}  // namespace
}  // namespace koravo
