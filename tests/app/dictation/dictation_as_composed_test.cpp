// The controller with what the application hands it: the English word check keeps ordinary words from
// becoming dictionary terms, and every line of the debug log names the place in the service that wrote
// it, the hotkey lines included.
#include "tests/app/dictation/dictation_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace koravo::test {
namespace {

class DictationAsComposedTest : public DictationFixture {
 protected:
  // The mode is set after the base setup, so nothing done there can replace it.
  void SetUp() override {
    DictationFixture::SetUp();
    settings->setMode(TranscriptionMode::fast);
  }
};

// The search is case-sensitive, which is what tells "team" from "Team". In the first three cases
// the spoken word is an ordinary English word as well as a term and has to stay in lower case;
// "cotlin" is not such a word and becomes the term it sounds like.
TEST_F(DictationAsComposedTest, OrdinaryEnglishWordsStayAndSoundAlikesOfTermsAreFixed) {
  struct Case {
    std::vector<std::string> terms;
    std::string spoken;
    std::string typedPart;
    std::string notTyped;
  };
  const Case cases[] = {
      {{"Team"}, "please send the report to the team before friday", "to the team before", "Team"},
      {{"Notion", "Kotlin", "Swift"}, "I have a notion about it", "a notion about it", "Notion"},
      {{"Notion", "Kotlin", "Swift"}, "the swift fox", "swift fox", "Swift"},
      {{"Notion", "Kotlin", "Swift"}, "I write cotlin every day", "write Kotlin every day", "cotlin"},
  };
  makeReady();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spoken);
    std::vector<DictionaryEntry> dictionary;
    for (const std::string& term : c.terms) dictionary.push_back(DictionaryEntry{Uuid::random(), term, {}});
    settings->setDictionary(dictionary);
    // Emptied for each case, because words left from the dictation before could satisfy or break
    // the checks below.
    field->value = std::string();
    ASSERT_TRUE(dictate(c.spoken));
    const std::string typed = field->value.value_or("");
    EXPECT_NE(typed.find(c.typedPart), std::string::npos) << typed;
    EXPECT_EQ(typed.find(c.notTyped), std::string::npos) << typed;
  }
}

// The hotkey lines are the next test's: here the keys are driven past the key monitor.
TEST_F(DictationAsComposedTest, EachLogLineNamesTheServiceThatWroteIt) {
  makeReady();
  ASSERT_TRUE(dictate("she is reading a book in the garden"));
  // One tag may be written by several sources, as [DC] is, so a line passes when its source is any
  // of those listed for its tag.
  const std::map<std::string, std::vector<std::string>> writers{
      {"[DC]", {"dictation_controller", "dictation_formatting", "dictation_launch", "dictation_release"}},
      {"[AR]", {"audio_recorder"}},
      {"[TS]", {"transcription_service"}},
  };
  std::map<std::string, int> seen;
  for (const std::string& line : logLines()) {
    for (const auto& [tag, sources] : writers) {
      // The tag counts only straight after a closing bracket and a space, so a tag mentioned
      // elsewhere in a message is not taken for the writer's.
      if (line.find("] " + tag) == std::string::npos) continue;
      ++seen[tag];
      const std::string source = loggedSource(line);
      EXPECT_NE(std::find(sources.begin(), sources.end(), source), sources.end()) << line;
    }
  }
  // The loop above checks only lines it finds; without this count a tag that was never written
  // would pass unseen.
  for (const auto& [tag, sources] : writers) EXPECT_GT(seen[tag], 0) << "no " << tag << " line was written";
}

TEST_F(DictationAsComposedTest, AShortcutOnAKeyTheDesktopCannotReportIsLogged) {
  // Marked before start(), whose log is searched for the warning.
  platform.keys.unobservable.insert(keycode::rightOption);
  permissions->refresh(settings->localeIdentifier());
  // The refresh learns about the speech model later, so start() waits until that answer is in.
  ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModel.has_value(); }));
  controller->start();
  const auto lines = logLines();
  const auto warning = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("[HK] pushToTalk uses") != std::string::npos &&
           line.find("a key this desktop cannot report; it will not fire") != std::string::npos;
  });
  // Has to be an ASSERT: the next line dereferences the iterator.
  ASSERT_NE(warning, lines.end());
  EXPECT_EQ(loggedSource(*warning), "hotkey_service");
}

}  // namespace
}  // namespace koravo::test
