/*
 * Checks the sound matching of English words stage by stage. Compacting reduces a text to its
 * lower-cased letters and digits, folding rewrites a word into a key by sound, the skeleton is cut
 * from such a key, and the distance compares two strings. Each table row runs under its own trace,
 * so a failure names its input.
 */
#include "KoravoCore/formatting/english_sound.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(EnglishSoundTest, compactKeepsLowerCasedLettersAndDigits) {
  EXPECT_EQ(EnglishSound::compact("Git-Hub 2.0"), "github20");
  EXPECT_EQ(EnglishSound::compact("O’Reilly's"), "oreillys");
  EXPECT_EQ(EnglishSound::compact("Ébène Café"), "ébènecafé");
  EXPECT_EQ(EnglishSound::compact("東京 タワー!"), "東京タワー");
  EXPECT_EQ(EnglishSound::compact("..."), "");
}

// The letters around a letter decide its sound: in "accept" the first c becomes k and the second,
// before e, becomes s, giving "aksept".
TEST(EnglishSoundTest, foldsSpellingsThatSoundAlike) {
  const struct {
    const char* word;
    const char* key;
  } cases[] = {
      {"knight", "night"}, {"phone", "fone"},   {"quick", "kwik"},       {"chess", "xes"},
      {"xylophone", "ksilofone"}, {"cotlin", "kotlin"}, {"Kotlin", "kotlin"}, {"gnome", "nome"},
      {"pneumatic", "neumatik"},  {"write", "rite"},    {"whale", "wale"},     {"psyche", "sixe"},
      {"city", "siti"},    {"jazz", "jas"},     {"Shell", "xel"},        {"accept", "aksept"},
      {"", ""},
      // Runs collapse by whole characters, never by the bytes inside one.
      {"Ééb", "éb"},      {"\u1000\u1001", "\u1000\u1001"}, {"\u1000\u1000", "\u1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(EnglishSound::fold(c.word), c.key);
  }
}

// Voiced consonants turn voiceless before repeats merge, so "bob" loses its vowel, becomes p and
// p, and ends as "p".
TEST(EnglishSoundTest, skeletonKeepsTheFirstCharacterAndVoicelessConsonants) {
  const struct {
    const char* key;
    const char* skeleton;
  } cases[] = {
      {"kotlin", "ktln"}, {"night", "nkt"}, {"bob", "p"}, {"apple", "apl"}, {"hat", "ht"},
      {"dvd", "tft"},     {"ebb", "ep"},    {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(EnglishSound::skeleton(c.key), c.skeleton);
  }
}

// Both argument orders must agree. "abc" to "cab" costs 2: insert c in front, drop c at the end.
TEST(EnglishSoundTest, distanceChargesHalfForAVowelForAVowel) {
  const struct {
    const char* a;
    const char* b;
    double distance;
  } cases[] = {
      {"kotlin", "kotlin", 0.0}, {"kotlin", "kutlin", 0.5}, {"kotlin", "kotlen", 0.5}, {"kotlin", "potlin", 1.0},
      {"kotlin", "kotli", 1.0},  {"", "abc", 3.0},          {"abcd", "", 4.0},         {"figma", "fikma", 1.0},
      {"abc", "cab", 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_DOUBLE_EQ(EnglishSound::distance(c.a, c.b), c.distance);
    EXPECT_DOUBLE_EQ(EnglishSound::distance(c.b, c.a), c.distance);
  }
}

}  // namespace
}  // namespace koravo
