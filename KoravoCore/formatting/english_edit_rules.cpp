/*
 * Matches a spoken instruction against fixed patterns and either edits the selection on the spot
 * or names the kind of edit wanted. apply and parse first bring the instruction to one plain form
 * through normalize, so the patterns need to cover only lower-case words parted by single spaces.
 * apply tries its own patterns in turn and consults parse last, for the bulleted list alone. parse
 * returns the first kind that fits, so the order of its tests decides between overlapping
 * wordings.
 */
#include "KoravoCore/formatting/english_edit_rules.h"

#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace koravo {
namespace {

using text::FixedPattern;
using text::toUnicodeString;
using text::toUtf8;

// Each alternative carries its own leading space and the group may repeat or be absent, so a
// pattern puts it straight after the verb: "delete", "delete it" and "delete all this" all fit.
#define KORAVO_OBJ u"(?: (?:it|this|that|these|them|all|everything|the text|the selection|the selected text|selection))*"

bool has(const FixedPattern& pattern, const std::string& normalized) { return text::found(pattern, normalized); }

// Counts the starts of words, so a run of white space adds nothing: "a  b" is 2. Only ASCII white
// space parts words.
std::size_t wordCount(std::string_view s) {
  std::size_t count = 0;
  bool inWord = false;
  for (const char c : s) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (!space && !inWord) ++count;
    inWord = !space;
  }
  return count;
}

std::vector<std::string> nonEmptyTrimmedLines(std::string_view source) {
  std::vector<std::string> out;
  for (const icu::UnicodeString& line : text::splitLines(toUnicodeString(source))) {
    icu::UnicodeString t = text::trimmedSpacesAndTabs(line);
    if (!t.isEmpty()) out.push_back(toUtf8(t));
  }
  return out;
}

std::string joinedLines(std::string_view selection) {
  std::string out;
  for (const std::string& line : nonEmptyTrimmedLines(selection)) {
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

// A straight apostrophe between two ASCII letters stays, as in "don't"; at the edge of a word it
// goes. Taking the mark out of "a , b" leaves two spaces, which the second pattern makes one.
std::string withoutPunctuation(std::string_view selection) {
  static const FixedPattern punctuation(uR"([.,;:!?"“”‘’()、。，．！？]|(?<![A-Za-z])'|'(?![A-Za-z]))");
  static const FixedPattern doubleSpaces(u" {2,}");
  return toUtf8(doubleSpaces.replaceAll(punctuation.replaceAll(toUnicodeString(selection), u""), u" "));
}

// Compared with the lower-cased first word of a one-line selection: "Buy milk, eggs and bread"
// opens with "buy", so bullets takes it for a sentence and declines.
constexpr std::array<std::string_view, 31> kSentenceOpeners = {
    "i",    "we",   "you",   "he",   "she",  "they",     "it",   "please", "let's", "lets", "don't",
    "do",   "buy",  "get",   "bring", "pick", "call",    "send", "make",   "need",  "want", "remember",
    "take", "check", "email", "ask",  "tell", "go",      "finish", "write", "read"};

}  // namespace

// "Could you please make it all caps, thanks!" ends as "make it all caps": the marks turn into
// spaces, the first round takes "could you" and "thanks", the second "please".
std::string EnglishEditCommand::normalize(std::string_view instruction) {
  static const FixedPattern curlyApostrophes(u"[’‘]");
  static const FixedPattern notPlain(u"[^a-z0-9 \\-]");
  static const FixedPattern whiteSpace(u"\\s+");
  static const FixedPattern openers(
      uR"(^(please|hey|ok|okay|now|just|and|so|then|can you|could you|would you|will you|go ahead and|i want you to|i would like you to|i d like you to|i need you to|let s|let us)\s+)");
  static const FixedPattern closers(uR"(\s+(please|for me|thanks|thank you|now|right now)$)");
  icu::UnicodeString text = text::lowerCased(toUnicodeString(instruction));
  text = curlyApostrophes.replaceAll(text, u"'");
  // "let's" becomes "let s", the form in which the patterns here and in parse spell contractions.
  text.findAndReplace(u"'", u" ");
  text = notPlain.replaceAll(text, u" ");
  text.findAndReplace(u"-", u" ");
  text = whiteSpace.replaceAll(text, u" ");
  text = text::trimmedSpacesAndTabs(text);
  // Both patterns are anchored, so a round strips at most one opener and one closer; stacked ones
  // need further rounds. An opener needs text after it, so a lone "please" stays.
  for (int round = 0; round < 4; ++round) {
    text = openers.replaceAll(text, u"");
    text = closers.replaceAll(text, u"");
  }
  return toUtf8(text);
}

std::optional<EnglishEditCommand> EnglishEditCommand::parse(std::string_view instruction) {
  static const FixedPattern typoWords(uR"(\b(typos?|typo s|spelling|misspell\w*|mistakes|typing errors|proofread)\b)");
  static const FixedPattern typoVerbs(uR"(\b(fix|correct|check|clean|proofread|remove|repair)\b)");
  static const FixedPattern explainStart(
      uR"(^(explain|what does (this|it|that) mean|what is (this|it|that) mean|what s (this|it|that) mean|what do you mean)\b)");
  static const FixedPattern explainThis(uR"(\bexplain (this|it|that)\b)");
  static const FixedPattern japaneseWord(uR"(\b(japanese|nihongo)\b)");
  static const FixedPattern translation(uR"(\b(translate|translation|put|turn|convert|write|say|make|render|into|in|to)\b)");
  static const FixedPattern englishWord(uR"(\benglish\b)");
  static const FixedPattern mailWord(uR"(\b(email|emails|e mail|e mails|mail)\b)");
  static const FixedPattern mailAction(uR"(\b(reply|respond|send|forward|read|summari[sz]e|open|search|find|check)\b)");
  static const std::array<FixedPattern, 4> listPatterns = {
      FixedPattern(uR"(\b(bullet|bullets|bulleted|bulletize|bulletise)\b)"),
      FixedPattern(uR"(\b(a|into|as|in|to) (checklist|list)\b)"), FixedPattern(uR"(^(list|listify) (it|this|that)?$)"),
      FixedPattern(uR"(\blist (form|format)\b)")};
  static const FixedPattern numbered(uR"(\bnumbered\b)");
  static const FixedPattern politeWords(
      uR"(\b(polite|politer|more polite|formal|more formal|professional|courteous|respectful|business (tone|style|english|like))\b)");
  static const FixedPattern politeNegation(uR"(\b(less|not|informal)\b)");
  static const FixedPattern casualWords(uR"(\b(casual|friendly|informal|relaxed|conversational|less formal|laid back)\b)");
  static const FixedPattern shortenWords(
      uR"(\b(shorten|shorter|concise|brief|trim|condense|summari[sz]e|summary|tl dr|sum (it )?up|cut (it |this )?down)\b)");
  static const FixedPattern shortenNegation(uR"(\b(longer|expand|detail)\b)");

  const std::string n = normalize(instruction);
  if (n.empty()) return std::nullopt;
  // Ahead of the mail test, so "fix the typos in this email" is a typo fix. "proofread" is in both
  // patterns and is enough by itself.
  if (has(typoWords, n) && has(typoVerbs, n)) return fixTypos;
  if (has(explainStart, n) || has(explainThis, n)) return explain;
  if (has(japaneseWord, n) && has(translation, n)) return toJapanese;
  if (has(englishWord, n) && has(translation, n)) return toEnglish;
  // "reply to this email" is about handling mail, not about the shape of the text, so an action
  // word passes it on to the later tests.
  if (has(mailWord, n) && !has(mailAction, n)) return email;
  if (std::any_of(listPatterns.begin(), listPatterns.end(), [&](const FixedPattern& p) { return has(p, n); })) {
    // A numbered list ends the search with none, because bullets writes only "- " lines.
    if (has(numbered, n)) return std::nullopt;
    return bullets;
  }
  // "less formal" contains "formal"; the negation keeps it from counting as polite and the next
  // test takes it as casual.
  if (has(politeWords, n) && !has(politeNegation, n)) return polite;
  if (has(casualWords, n)) return casual;
  if (has(shortenWords, n) && !has(shortenNegation, n)) return shorten;
  return std::nullopt;
}

std::optional<std::string> EnglishEditRules::apply(std::string_view instruction, std::string_view selection) {
  // Anchored at both ends: "delete the second sentence" must not match, or the whole selection
  // would be lost.
  static const FixedPattern remove(u"^(delete|remove|erase|clear|scratch|get rid of|trash)" KORAVO_OBJ u"$");
  static const FixedPattern upper1(u"^(make|put|turn|convert|change|set)" KORAVO_OBJ
                                   u"(?: (?:in|into|to))?(?: all)? (?:upper ?case|capital letters|all caps|caps)$");
  static const FixedPattern upper2(u"^(all caps|upper ?case|capitali[sz]e (?:all|everything))$");
  static const FixedPattern lower1(u"^(make|put|turn|convert|change|set)" KORAVO_OBJ
                                   u"(?: (?:in|into|to))?(?: all)? (?:lower ?case|small letters|no caps)$");
  static const FixedPattern lower2(u"^(all lower ?case|lower ?case)$");
  static const FixedPattern punctuation1(u"^(remove|delete|strip|take out|get rid of|drop)" KORAVO_OBJ
                                         u"?(?: all)?(?: the)? punctuation(?: marks)?$");
  static const FixedPattern punctuation2(u"^(no punctuation|without punctuation)$");
  static const FixedPattern join1(u"^(put|make|turn|merge|join|combine|collapse|squash)" KORAVO_OBJ
                                  u"(?: (?:on|onto|into|in|to))?(?: an?)? (?:one|single|1) line$");
  static const FixedPattern join2(
      u"^(remove|delete|get rid of|take out)(?: all)?(?: the)? (?:line ?breaks|newlines|new lines|line returns)$");
  static const FixedPattern join3(u"^(join|merge|combine) (?:the |all )?lines$");

  const std::string n = EnglishEditCommand::normalize(instruction);
  if (n.empty()) return std::nullopt;
  if (has(remove, n)) return std::string();
  if (has(upper1, n) || has(upper2, n)) return toUtf8(text::upperCased(toUnicodeString(selection)));
  if (has(lower1, n) || has(lower2, n)) return toUtf8(text::lowerCased(toUnicodeString(selection)));
  if (has(punctuation1, n) || has(punctuation2, n)) return withoutPunctuation(selection);
  if (has(join1, n) || has(join2, n) || has(join3, n)) return joinedLines(selection);
  // parse gets the raw instruction because it normalizes by itself. Any other kind gives none, as
  // does a selection that bullets declines.
  if (EnglishEditCommand::parse(instruction) == EnglishEditCommand::bullets) return bullets(selection);
  return std::nullopt;
}

std::optional<std::string> EnglishEditRules::bullets(std::string_view source) {
  static const FixedPattern marker(uR"(^(?:[-–—*•]|\d+[.)])\s*)");
  static const FixedPattern finalMark(u"[.!?]$");
  static const FixedPattern sentenceMark(u"[.!?]");
  static const FixedPattern conjunction(uR"(^(?:and|or|&)\s+(?<rest>.+)$)");
  static const FixedPattern partSeparator(u"[,;]");
  static constexpr std::size_t kLongestLine = 12;
  static constexpr std::size_t kLongestPart = 3;
  static constexpr std::size_t kLongestBody = 18;

  const std::string trimmed = text::trimmed(source);
  if (trimmed.empty()) return std::nullopt;
  const std::vector<std::string> lines = nonEmptyTrimmedLines(trimmed);
  std::vector<std::string> items;
  // Two or more lines are taken as items as they stand, and one line over the word limit rejects
  // them all. A single line goes through the stricter test for a comma list.
  if (lines.size() >= 2) {
    for (const std::string& line : lines) {
      // The marker is anchored to the start, so "- 3. eggs" loses only its "- ", and bullets
      // already present are not doubled.
      std::string item = text::replacedAll(marker, line);
      if (wordCount(item) > kLongestLine) return std::nullopt;
      items.push_back(std::move(item));
    }
  } else {
    const std::string body = text::replacedAll(finalMark, trimmed);
    if (text::found(sentenceMark, body)) return std::nullopt;
    std::vector<std::string> parts;
    const icu::UnicodeString b = toUnicodeString(body);
    auto m = partSeparator.matcher(b);
    UErrorCode status = U_ZERO_ERROR;
    int32_t start = 0;
    const auto add = [&](int32_t from, int32_t to) {
      const icu::UnicodeString part = text::trimmedSpacesAndTabs(icu::UnicodeString(b, from, to - from));
      if (!part.isEmpty()) parts.push_back(toUtf8(part));
    };
    while (m->find()) {
      add(start, m->start(status));
      start = m->end(status);
    }
    add(start, b.length());
    if (!parts.empty()) {
      // "milk, eggs, and bread" leaves "and bread" as the last part, which is cut to "bread".
      if (const auto rest = text::firstMatch(conjunction, toUnicodeString(parts.back())); rest && rest->groups[1]) {
        parts.back() = toUtf8(*rest->groups[1]);
      } else if (parts.size() <= 2) {
        // "milk, eggs and bread" gives two parts, and the last is split into "eggs" and "bread".
        // With three or more parts the last stays whole, so "pens, paper, salt and pepper" keeps
        // "salt and pepper".
        if (const std::size_t at = parts.back().find(" and "); at != std::string::npos) {
          std::string before = parts.back().substr(0, at);
          std::string after = parts.back().substr(at + 5);
          parts.back() = std::move(before);
          parts.push_back(std::move(after));
        }
      }
    }
    if (parts.size() < 2) return std::nullopt;
    for (const std::string& part : parts) {
      if (wordCount(part) > kLongestPart) return std::nullopt;
    }
    // Short parts can still add up: seven parts of three words make 21, over the limit.
    if (wordCount(body) > kLongestBody) return std::nullopt;
    const std::string first = parts.front().substr(0, parts.front().find(' '));
    const std::string firstWord = toUtf8(text::lowerCased(toUnicodeString(first)));
    if (std::find(kSentenceOpeners.begin(), kSentenceOpeners.end(), firstWord) != kSentenceOpeners.end()) {
      return std::nullopt;
    }
    items = std::move(parts);
  }
  if (items.size() < 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += '\n';
    out += "- " + items[i];
  }
  return out;
}

}  // namespace koravo
