/*
 * Decides how much of a model's answer may replace the user's English text. The filter cuts both
 * texts into tokens, diffs them and judges each run of changes between shared tokens: accepted
 * runs come from the answer, refused ones fall back to the original. That judgement goes from the
 * run as a whole down to pairs of words, compared by spelling distance and then by sound. The
 * rewrite check instead tests a complete answer in three steps and returns the reason of the first
 * one that fails.
 */
#include "KoravoCore/formatting/english_typo_filter.h"

#include "KoravoCore/formatting/english_sound.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/sequence_difference.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace koravo {
namespace {

using text::FixedPattern;

// The first character is enough, since the token pattern does not mix letters or digits with
// spaces or punctuation, apart from the apostrophe inside a word.
bool isWordToken(std::string_view token) {
  const std::u32string cps = text::toCodePoints(token);
  return !cps.empty() && (u_isalpha(static_cast<UChar32>(cps[0])) || u_isdigit(static_cast<UChar32>(cps[0])));
}

bool isWhiteSpaceToken(std::string_view token) {
  const std::u32string cps = text::toCodePoints(token);
  return !cps.empty() && std::all_of(cps.begin(), cps.end(), [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); });
}



}  // namespace

// For valid UTF-8 the three alternatives cover every character, so joining the tokens gives back
// the whole text; `apply` relies on this to keep unchanged parts exact. "it's" is one token, while
// "dogs'" gives "dogs" and "'".
std::vector<std::string> EnglishTypoFilter::tokens(std::string_view source) {
  static const FixedPattern token(uR"([\p{L}\p{N}]+(?:['’][\p{L}]+)?|\s+|[^\p{L}\p{N}\s])");
  std::vector<std::string> out;
  for (const icu::UnicodeString& t : text::allMatches(token, text::toUnicodeString(source))) out.push_back(text::toUtf8(t));
  return out;
}

std::size_t EnglishTypoFilter::editDistance(std::string_view a8, std::string_view b8) {
  const std::u32string a = text::toCodePoints(a8);
  const std::u32string b = text::toCodePoints(b8);
  if (a.empty()) return b.size();
  if (b.empty()) return a.size();
  const std::size_t cols = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * cols);
  // Cell (i, j) holds the cost of turning the first i code points of `a` into the first j of `b`,
  // so row 0 and column 0 are plain insertions and deletions.
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * cols + j]; };
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      // A swap reaches back two rows and two columns, hence the guard on i and j. For "teh" and
      // "the", cell (3, 3) takes cell (1, 1), which is 0, plus 1; without this step the result
      // would be 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  }
  return at(a.size(), b.size());
}

bool EnglishTypoFilter::similarWord(std::string_view a, std::string_view b) {
  const std::string ca = EnglishSound::compact(a);
  const std::string cb = EnglishSound::compact(b);
  if (ca == cb) return true;
  const auto onlyLetters = [](const std::string& s) {
    const std::u32string cps = text::toCodePoints(s);
    return std::all_of(cps.begin(), cps.end(), [](char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; });
  };
  // A compact form that holds a digit or another non-letter had to match exactly above, so one
  // number does not pass as a misspelling of another.
  if (!onlyLetters(ca) || !onlyLetters(cb)) return false;
  const std::size_t n = std::max(text::toCodePoints(ca).size(), text::toCodePoints(cb).size());
  // The longer word sets the tolerance: 1 edit up to 3 letters, 2 for 4 or 5, then a third rounded
  // down, so 8 letters allow 2 and 9 allow 3.
  const std::size_t allowed = n < 4 ? 1 : n <= 5 ? 2 : n / 3;
  if (editDistance(ca, cb) <= allowed) return true;
  const std::u32string fa = text::toCodePoints(ca);
  const std::u32string fb = text::toCodePoints(cb);
  // Words too far apart in spelling still match when they share the first letter and the sound
  // skeleton. The empty checks must precede the reads of the first character.
  return !fa.empty() && !fb.empty() && fa[0] == fb[0] &&
         EnglishSound::skeleton(EnglishSound::fold(ca)) == EnglishSound::skeleton(EnglishSound::fold(cb));
}

bool EnglishTypoFilter::looksLikeTypoFix(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& inserted) {
  std::vector<std::string> r;
  std::vector<std::string> i;
  std::vector<std::string> otherR;
  std::vector<std::string> otherI;
  for (const std::string& t : removed) (isWordToken(t) ? r : otherR).push_back(t);
  for (const std::string& t : inserted) (isWordToken(t) ? i : otherI).push_back(t);
  // Both sides need a word, so a change of punctuation alone, an added word or a dropped word is
  // refused.
  if (r.empty() || i.empty()) return false;
  // Different word counts mean a split or a join, such as "to day" becoming "today". Only white
  // space may accompany the words, or nothing at all, and each side is then glued together and
  // compared as one word.
  if (r.size() != i.size()) {
    const auto white = [](const std::vector<std::string>& v) { return std::all_of(v.begin(), v.end(), isWhiteSpaceToken); };
    if (!white(otherR) || !white(otherI)) return false;
    if (EnglishSound::compact(text::joined(r, "")) == EnglishSound::compact(text::joined(i, ""))) return true;
    return similarWord(text::joined(r, ""), text::joined(i, ""));
  }
  // With equal counts the other tokens must be identical and in the same order. Words are paired
  // by position, and one dissimilar pair refuses the whole run.
  if (otherR != otherI) return false;
  for (std::size_t k = 0; k < r.size(); ++k) {
    if (!similarWord(r[k], i[k])) return false;
  }
  return true;
}

std::string EnglishTypoFilter::apply(std::string_view before, std::string_view corrected) {
  const std::vector<std::string> a = tokens(before);
  const std::vector<std::string> b = tokens(corrected);
  const text::SequenceDifference diff = text::sequenceDifference(a, b);
  std::string out;
  std::vector<std::string> removedRun;
  std::vector<std::string> insertedRun;
  const auto settle = [&] {
    if (removedRun.empty() && insertedRun.empty()) return;
    out += looksLikeTypoFix(removedRun, insertedRun) ? text::joined(insertedRun, "") : text::joined(removedRun, "");
    removedRun.clear();
    insertedRun.clear();
  };
  std::size_t i = 0;
  std::size_t o = 0;
  // Gathers removed tokens, then inserted ones, until both lists stand at a shared token. For "teh
  // cat" against "the cat", "teh" and "the" form one run, which is settled at the space before the
  // space is copied.
  while (i < a.size()) {
    if (diff.removed[i]) {
      removedRun.push_back(a[i++]);
      continue;
    }
    if (o < b.size() && diff.inserted[o]) {
      insertedRun.push_back(b[o++]);
      continue;
    }
    settle();
    out += a[i++];
    ++o;
  }
  while (o < b.size()) insertedRun.push_back(b[o++]);
  // A change at the very end has no shared token after it that would settle it.
  settle();
  return out;
}

// Expects lower-case text, because the stop words are compared as written; `problem` lowers both
// texts first. An apostrophe ends a word, so "don't" falls into "don" and "t", both too short to
// count.
std::set<std::string> EnglishRewriteCheck::contentWords(std::string_view source) {
  static const std::set<std::string, std::less<>> kStopWords = {
      "that", "this", "with", "from", "have", "will", "would", "could", "should", "there", "their",
      "they", "them", "then", "than", "what", "when", "where", "which", "your", "yours", "about",
      "just", "also", "very", "much", "some", "been", "were", "into", "please", "kindly", "thanks",
      "thank", "hello", "regards", "dear", "need", "want", "like", "make", "send", "sure"};
  std::set<std::string> out;
  std::u32string piece;
  const auto flush = [&] {
    if (piece.size() >= 4) {
      const std::string word = text::fromCodePoints(piece);
      // The stop-word test needs the whole word, so it comes before the cut. "meeting" and
      // "meetings" then share the stem "meeti" and count once.
      if (!kStopWords.contains(word)) out.insert(text::fromCodePoints(piece.substr(0, 5)));
    }
    piece.clear();
  };
  for (char32_t c : text::toCodePoints(source)) {
    if (u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c))) {
      piece.push_back(c);
    } else {
      flush();
    }
  }
  flush();
  return out;
}

std::optional<std::string> EnglishRewriteCheck::problem(std::string_view original, std::string_view output) {
  static constexpr std::array<std::string_view, 5> kAttachmentWords = {"attached", "attachment", "attachments",
                                                                       "enclosed", "enclosure"};
  static const FixedPattern politeness(
      uR"(\b(please|kindly|could you|would you|can you|i would appreciate|i would be grateful|grateful if|if you could|request that)\b)");
  const std::string before = text::lowerCasedUtf8(original);
  const std::string after = text::lowerCasedUtf8(output);
  for (std::string_view word : kAttachmentWords) {
    // Each form counts by itself: an output with "attached" is refused even if the original said
    // "attachment".
    if (after.find(word) != std::string::npos && before.find(word) == std::string::npos) {
      return std::string(kAddedContent);
    }
  }
  const std::set<std::string> w = contentWords(before);
  // With fewer than three stems a single changed word would weigh too much. From three up, 60
  // percent must survive: 2 of 3 or 3 of 5 passes, 1 of 3 does not. Stems that are new in the
  // output play no part.
  if (w.size() >= 3) {
    const std::set<std::string> v = contentWords(after);
    const auto shared = static_cast<double>(std::count_if(w.begin(), w.end(), [&](const std::string& s) { return v.contains(s); }));
    if (shared / static_cast<double>(w.size()) < 0.6) return std::string(kDrifted);
  }
  // A question may become a polite request: "Could you send it?" can turn into "Please send it."
  // The lower-case pattern is why the lower-cased output is searched.
  if (original.find('?') != std::string_view::npos && output.find('?') == std::string_view::npos &&
      !text::found(politeness, after)) {
    return std::string(kQuestionLost);
  }
  return std::nullopt;
}

}  // namespace koravo
