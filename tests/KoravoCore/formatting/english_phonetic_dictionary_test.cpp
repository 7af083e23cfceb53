/*
 * Tests how words heard in English speech are turned back into the user's terms. The dictionary
 * makes entries from the terms and their aliases, then apply looks for runs of words that match an
 * entry by letters or, for the terms themselves, by sound. An optional check that tells ordinary
 * English words from others decides the doubtful matches; here a small set of unknown words takes
 * its place. The replacement cases also run through InstantFormatter, which must give the same
 * text.
 */
#include "KoravoCore/formatting/english_phonetic_dictionary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KoravoCore/formatting/instant_formatter.h"

namespace koravo {
namespace {

using Entry = EnglishPhoneticDictionary::Entry;

// Stands in for the spell checker: every word but the listed ones is ordinary English.
EnglishPhoneticDictionary::OrdinaryWordCheck rejecting(std::set<std::string> unknownWords) {
  // The set is moved into the lambda, so the returned check owns its words after this call ends.
  // The view is copied to a string because the set looks up by std::string.
  return [unknown = std::move(unknownWords)](std::string_view word) { return !unknown.contains(std::string(word)); };
}

TEST(EnglishPhoneticDictionaryTest, buildsEntriesForLatinTermsAndTheirAliases) {
  const EnglishPhoneticDictionary dictionary({
      {" GitHub ", {"git hub", "", "  "}},
      {"東京", {"tokyo"}},          // no Latin letter in the surface: nothing, not even its aliases
      {"3M", {"three m"}},          // a digit: no sound for the surface
      {"123 456", {}},              // no letter
      {"C#", {}},                   // "#" is not allowed in a term
      {"JSON", {"jay son", "日本"}},  // a non-Latin alias is skipped
      {"Vue.js", {}},
  });
  // Each row holds the term as written, its letters joined in lower case, its sound in two forms
  // and its number of words. Aliases and terms with a digit have no sound, so they match by
  // letters only. Longer joined forms come first, and equal lengths keep the order of the terms:
  // "github", "threem" and "jayson" all have six characters.
  const std::vector<Entry> expected = {
      {"GitHub", "github", "github", "ktp", 1},
      {"GitHub", "github", std::nullopt, std::nullopt, 2},
      {"3M", "threem", std::nullopt, std::nullopt, 2},
      {"JSON", "jayson", std::nullopt, std::nullopt, 2},
      {"Vue.js", "vuejs", "vuejs", "fjs", 1},
      {"JSON", "json", "json", "jsn", 1},
      {"3M", "3m", std::nullopt, std::nullopt, 1},
  };
  EXPECT_EQ(dictionary.entries(), expected);
}

// Lengths 4 and 5, then 8 and 9, lie on the two sides of each step, so moving either limit by one
// fails here.
TEST(EnglishPhoneticDictionaryTest, allowedDistanceGrowsWithTheSound) {
  EXPECT_EQ(EnglishPhoneticDictionary::allowedDistance(4), 0.0);
  EXPECT_EQ(EnglishPhoneticDictionary::allowedDistance(5), 1.0);
  EXPECT_EQ(EnglishPhoneticDictionary::allowedDistance(8), 1.0);
  EXPECT_EQ(EnglishPhoneticDictionary::allowedDistance(9), 2.0);
}

struct ApplyCase {
  const char* name;
  std::vector<VocabularyTerm> terms;
  const char* input;
  // Has an effect only when withCheck is true.
  std::set<std::string> unknownWords;  // words the check rejects as English
  bool withCheck;
  const char* expected;
};

TEST(EnglishPhoneticDictionaryTest, replacesWordsHeardForATerm) {
  const std::vector<VocabularyTerm> github = {{"GitHub", {}}};
  const std::vector<VocabularyTerm> kotlin = {{"Kotlin", {}}};
  const std::vector<VocabularyTerm> figma = {{"Figma", {}}};
  const std::vector<VocabularyTerm> notion = {{"Notion", {}}};
  // A lone word that matches by sound needs a check that rejects it: "cotlin" becomes "Kotlin"
  // only when listed as unknown. A match by letters needs no check, but with one a lower-case
  // English word such as "notion" stays. Two words may match by sound though both are ordinary, as
  // "cooper nettis" does, but not when one is a stop word, as in "to kio".
  const ApplyCase cases[] = {
      {"joined words", github, "push it to git hub today", {}, false, "push it to GitHub today"},
      {"hyphen does not join", github, "push it to git-hub today", {}, false, "push it to git-hub today"},
      {"two spaces do not join", github, "git  hub", {}, false, "git  hub"},
      {"letters alone ignore case", github, "see GITHUB and Github", {}, false, "see GitHub and GitHub"},
      {"by sound with check", kotlin, "I write cotlin", {"cotlin"}, true, "I write Kotlin"},
      {"by sound without check", kotlin, "I write cotlin", {}, false, "I write cotlin"},
      {"by sound, ordinary word", kotlin, "I write cotlin", {}, true, "I write cotlin"},
      {"possessive stays", figma, "open figma's file", {"figma"}, true, "open Figma's file"},
      {"curly possessive stays", figma, "open figma’s file", {"figma"}, true, "open Figma’s file"},
      {"handle", figma, "ping @figma now", {"figma"}, true, "ping @figma now"},
      {"domain", figma, "see figma.com", {"figma"}, true, "see figma.com"},
      {"full stop", figma, "I use figma.", {"figma"}, true, "I use Figma."},
      {"path", figma, "in /figma/ and figma_x", {"figma"}, true, "in /figma/ and figma_x"},
      {"file extension before", figma, "a.figma b-figma", {"figma"}, true, "a.figma b-figma"},
      {"dash without word", figma, "well -figma- ok", {"figma"}, true, "well -Figma- ok"},
      {"sharp sign may follow", figma, "figma# and #figma", {"figma"}, true, "Figma# and #figma"},
      {"lower-case English word", notion, "a notion of it", {}, true, "a notion of it"},
      {"lower-case without check", notion, "a notion of it", {}, false, "a Notion of it"},
      {"capitalised English word", notion, "open notion and Notion and NOTION", {}, true,
       "open notion and Notion and Notion"},
      {"alias by letters", {{"JSON", {"jay son"}}}, "parse the jay son file", {}, false, "parse the JSON file"},
      {"alias never by sound", {{"JSON", {"jay son"}}}, "parse the jai son file", {"jai"}, true,
       "parse the jai son file"},
      {"digit term", {{"3M", {}}}, "buy 3m tape", {}, false, "buy 3M tape"},
      {"already the term", github, "GitHub and git hub", {}, false, "GitHub and GitHub"},
      {"no terms", {}, "git hub", {}, false, "git hub"},
      {"empty text", github, "", {}, false, ""},
      {"sound over two words", {{"Kubernetes", {}}}, "deploy to cooper nettis now", {}, true,
       "deploy to Kubernetes now"},
      {"sound too far", {{"Kubernetes", {}}}, "deploy to cooper netties now", {"netties"}, true,
       "deploy to cooper netties now"},
      {"two words spelling the term", {{"Figma", {}}}, "fig ma", {}, true, "Figma"},
      {"sound over two words, stop word", {{"Tokyo", {}}}, "to kio", {"kio"}, true, "to kio"},
      {"sound over two words, no stop word", {{"Tokyo", {}}}, "toe kio", {"kio"}, true, "Tokyo"},
      {"longer compact first", {{"Git", {}}, {"GitHub", {}}}, "git hub", {}, false, "GitHub"},
      {"non-ASCII around", github, "«git hub» ok", {}, false, "«GitHub» ok"},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const EnglishPhoneticDictionary dictionary(c.terms);
    // No check is not the same as a check that accepts every word: "a notion of it" changes
    // without one and stays with one.
    const EnglishPhoneticDictionary::OrdinaryWordCheck check = c.withCheck ? rejecting(c.unknownWords) : nullptr;
    EXPECT_EQ(dictionary.apply(c.input, check), c.expected);
    // The formatter also removes fillers and applies spoken corrections, so a new input must hold
    // neither or this line will differ from the one above.
    EXPECT_EQ(InstantFormatter::format(c.input, c.terms, false, SpeechLanguage::english, check).text, c.expected);
  }
}

// Words that match no entry, such as "cat" and "wrote", must not reach the check. "cotlin" stands
// twice and is asked about twice, so an answer is not kept from one place to the next.
TEST(EnglishPhoneticDictionaryTest, asksTheCheckOnlyWhereAMatchDependsOnIt) {
  const EnglishPhoneticDictionary dictionary(std::vector<VocabularyTerm>{{"Kotlin", {}}});
  std::vector<std::string> asked;
  const auto check = [&](std::string_view word) {
    // Stores a copy of the word, since the view need not stay valid after the check returns.
    asked.emplace_back(word);
    return word != "cotlin";
  };
  EXPECT_EQ(dictionary.apply("the cat wrote cotlin and cotlin", check), "the cat wrote Kotlin and Kotlin");
  // Read after apply has run, because that call fills the list; the order of the questions follows
  // the text.
  EXPECT_EQ(asked, (std::vector<std::string>{"cotlin", "cotlin"}));
}

}  // namespace
}  // namespace koravo
