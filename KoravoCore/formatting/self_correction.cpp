/*
 * Works through spoken corrections from left to right, using one pattern for cues with an
 * interjection and one for bare correction words. For the earlier of the two matches, apply looks
 * at the clause and phrase before it and then steps over the match, ends the text there, or cuts
 * the wrong words and joins the rest on. replacementStart finds the cut with the help of the
 * tokenizer's particles. After a cut the search goes on from the join, so a later cue sees the
 * corrected text. Offsets are UTF-16 units throughout.
 */
#include "KoravoCore/formatting/self_correction.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/japanese_script.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo {
namespace {

using icu::UnicodeString;
using text::FixedPattern;

// "…、いや違う、", "…、あっ、じゃなくて": the wrong words are those after the last particle.
const FixedPattern& cuePattern() {
  // After "違う" or "違った" a comma is required, so "いや違う人" is not a cue; after "じゃなくて" it is
  // optional. The comma before the interjection belongs to the match and goes with it.
  static const FixedPattern pattern(
      uR"([、,]?\s*(?:あっ?|ああ|あー|いや|えっと)[、,]?\s*(?:(?:じゃなくて|ではなくて|じゃなく)[、,]?|(?:違う|違った)[、,])\s*)");
  return pattern;
}

// "…、訂正、": a bare correction word between commas.
const FixedPattern& correctionWordPattern() {
  // Commas on both sides set the word apart from ordinary use. The repeat takes a run such as
  // "、訂正、違う、" as one match.
  static const FixedPattern pattern(uR"([、,]\s*(?:(?:訂正します|訂正|間違えた|違う|違った)[、,]\s*)+)");
  return pattern;
}

// Every match of either pattern holds one of these: where none is left, neither pattern can match.
bool mayHoldCue(const UnicodeString& text, int32_t from) {
  // "違" also covers "間違えた", and "なく" covers every "じゃなく" and "ではなくて" form. A new alternative in
  // either pattern needs a keyword here, or apply may stop before trying it.
  for (const char16_t* keyword : {u"違", u"なく", u"訂正"}) {
    if (text.indexOf(UnicodeString(keyword), from) >= 0) return true;
  }
  return false;
}

bool isSentenceBoundary(char16_t c) {
  return c == u'。' || c == u'！' || c == u'？' || c == u'!' || c == u'?' || c == u'\n';
}
bool isPhraseBoundary(char16_t c) { return isSentenceBoundary(c) || c == u'、' || c == u','; }
bool isClauseFiller(char16_t c) { return c == u'、' || c == u',' || c == u' ' || c == u'\u3000'; }

// The offset just after the last boundary character: 3 for "晴れ。10時", 0 when there is none, and the
// full length when the text ends in one.
int32_t startAfterLast(const UnicodeString& text, bool (*boundary)(char16_t)) {
  for (int32_t i = text.length(); i > 0; --i) {
    if (boundary(text.charAt(i - 1))) return i;
  }
  return 0;
}

// Commas end a phrase but not a clause: in "明日、10時" the phrase starts at 3 and the clause at 0.
int32_t phraseStart(const UnicodeString& text) { return startAfterLast(text, isPhraseBoundary); }
int32_t clauseStart(const UnicodeString& text) { return startAfterLast(text, isSentenceBoundary); }

UnicodeString trimmedSpacesAndTabs(const UnicodeString& text) {
  int32_t begin = 0;
  int32_t end = text.length();
  while (begin < end && (text.charAt(begin) == u' ' || text.charAt(begin) == u'\t')) ++begin;
  while (end > begin && (text.charAt(end - 1) == u' ' || text.charAt(end - 1) == u'\t')) --end;
  return UnicodeString(text, begin, end - begin);
}

bool isParticle(const UnicodeString& s) {
  const auto v = text::view(s);
  return std::find(SelfCorrection::particles.begin(), SelfCorrection::particles.end(), v) !=
         SelfCorrection::particles.end();
}

struct ParticleBoundary {
  int32_t end;  // UTF-16 offset just after the particle
  UnicodeString particle;
};

std::vector<ParticleBoundary> particleBoundaries(const UnicodeString& text,
                                                 const text::JapaneseTokenizer& tokenizer) {
  std::vector<ParticleBoundary> out;
  for (const auto& token : tokenizer.tokenize(text::view(text))) {
    UnicodeString word(text, static_cast<int32_t>(token.begin),
                       static_cast<int32_t>(token.end - token.begin));
    // The whole token must be a particle, so a "に" inside a longer word does not count.
    if (isParticle(word)) out.push_back({static_cast<int32_t>(token.end), std::move(word)});
  }
  return out;
}

// Where the wrong words begin in `before`: after the last particle of its last phrase that leaves at
// least two characters, stepping back over a "の" when the correction itself starts with "の".
int32_t replacementStart(const UnicodeString& before, const UnicodeString& after,
                         const text::JapaneseTokenizer& tokenizer) {
  // In "会議は10時" the "は" ends at 3 and the last character starts at 5, so the cut is 3 and "会議は"
  // stays.
  const int32_t s = phraseStart(before);
  const UnicodeString phrase(before, s);
  // The text before the cue ends on a boundary, so nothing is cut.
  if (phrase.isEmpty()) return s;
  const int32_t lastCharacter = text::previousGraphemeStart(before, before.length());
  std::vector<int32_t> kept;
  for (const auto& boundary : particleBoundaries(phrase, tokenizer)) {
    // Strictly less, so a particle followed by nothing or by a single character is passed over.
    if (s + boundary.end < lastCharacter) kept.push_back(s + boundary.end);
  }
  if (kept.empty()) return s;
  const int32_t p = kept.back();
  const int32_t particleEnd = text::previousGraphemeStart(before, p);
  if (UnicodeString(before, particleEnd, p - particleEnd) != UnicodeString(u"の")) return p;
  const auto afterParticles = particleBoundaries(after, tokenizer);
  // What counts is the first particle in `after`. With "明日は田中の資料" corrected to "佐藤の資料です", the cut
  // moves from 6 back to 3, giving "明日は佐藤の資料です"; otherwise "田中の" would stay as well.
  if (!afterParticles.empty() && afterParticles.front().particle == UnicodeString(u"の")) {
    return kept.size() >= 2 ? kept[kept.size() - 2] : s;
  }
  return p;
}

// True for an empty clause too, as when the cue opens a sentence.
bool onlyClauseFillers(const UnicodeString& clause) {
  for (int32_t i = 0; i < clause.length(); ++i) {
    if (!isClauseFiller(clause.charAt(i))) return false;
  }
  return true;
}

// The last `count` characters of the text, or nothing when it is shorter.
std::optional<UnicodeString> lastCharacters(const UnicodeString& text, int count) {
  int32_t at = text.length();
  for (int i = 0; i < count; ++i) {
    if (at == 0) return std::nullopt;
    at = text::previousGraphemeStart(text, at);
  }
  return UnicodeString(text, at);
}

bool endsWithNonParticleHiragana(const UnicodeString& phrase) {
  if (phrase.isEmpty()) return false;
  if (!text::isHiragana(static_cast<char32_t>(phrase.char32At(phrase.moveIndex32(phrase.length(), -1)))))
    return false;
  // The particles are one or two characters long, so these two tails cover the list: "晴れ" passes,
  // "10時から" does not.
  for (int count : {1, 2}) {
    const auto tail = lastCharacters(phrase, count);
    if (tail && isParticle(*tail)) return false;
  }
  return true;
}

}  // namespace

const std::array<std::u16string_view, 5> SelfCorrection::correctionWords = {u"違う", u"違った", u"訂正",
                                                                            u"訂正します", u"間違えた"};

const std::array<std::u16string_view, 12> SelfCorrection::particles = {
    u"は", u"が", u"を", u"に", u"で", u"と", u"の", u"へ", u"も", u"から", u"まで", u"より"};

std::string SelfCorrection::apply(std::string_view source, const text::JapaneseTokenizer& tokenizer) {
  UnicodeString text = text::toUnicodeString(source);
  int32_t searchFrom = 0;
  std::size_t examined = 0;
  while (mayHoldCue(text, searchFrom)) {
    UErrorCode status = U_ZERO_ERROR;
    // The matchers are bound to the text as it is now, so each round makes new ones.
    auto cue = cuePattern().matcher(text);
    auto word = correctionWordPattern().matcher(text);
    const bool cueFound = cue->find(searchFrom, status) && U_SUCCESS(status);
    const bool wordFound = word->find(searchFrom, status) && U_SUCCESS(status);
    if (!cueFound && !wordFound) break;
    // The match that starts first is handled first, whichever pattern found it.
    const bool isCue = cueFound && (!wordFound || cue->start(status) <= word->start(status));
    const icu::RegexMatcher& match = isCue ? *cue : *word;
    const int32_t matchStart = match.start(status);
    const int32_t matchEnd = match.end(status);
    // Copies are taken before `text` is assigned again below, since the cut joins pieces of both.
    const UnicodeString before(text, 0, matchStart);
    const UnicodeString after(text, matchEnd);
    // Matches that are merely stepped over count towards the limit too.
    ++examined;

    const UnicodeString clause(before, clauseStart(before));
    const UnicodeString phrase = trimmedSpacesAndTabs(UnicodeString(before, phraseStart(before)));
    if (onlyClauseFillers(clause)) {
      searchFrom = matchEnd;  // nothing to correct in this sentence
    } else if (trimmedSpacesAndTabs(after).isEmpty()) {
      return text::toUtf8(before);  // a cue at the very end only drops itself
    } else if (std::find(correctionWords.begin(), correctionWords.end(), text::view(phrase)) !=
               correctionWords.end()) {
      // In "違う、いや違う、11時" the phrase before the match is itself a correction word and not something
      // to replace, so the text stays.
      searchFrom = matchEnd;
    } else {
      // A bare correction word after a phrase ending in a verb or adjective ("晴れ、訂正、雨") replaces
      // the whole phrase; otherwise only what follows its last particle goes.
      const int32_t cut = !isCue && endsWithNonParticleHiragana(phrase)
                              ? phraseStart(before)
                              : replacementStart(before, after, tokenizer);
      text = UnicodeString(before, 0, cut) + after;
      // In "10時、いや違う、11時、いや違う、12時" the first cut leaves "11時、いや違う、12時", and searching from the cut
      // finds the second cue. Each cut removes at least the cue, so the text keeps shrinking.
      searchFrom = cut;
    }
    if (examined >= maximumCues) break;
  }
  return text::toUtf8(text);
}

}  // namespace koravo
