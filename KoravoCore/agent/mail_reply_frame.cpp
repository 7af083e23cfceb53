/*
 * Wraps a drafted reply body in the conventions of a Japanese or English mail, and reads from the
 * received mail what that needs. cleanJapaneseBody and cleanEnglishBody strip the fences, labels
 * and salutation lines a draft may carry, so they belong before japanese and english, which add
 * the frame. The Japanese frame follows the manner of the received mail, read through excerpt; the
 * English one depends on the sender's name and the body. Length limits count graphemes, not bytes.
 */
#include "KoravoCore/agent/mail_reply_frame.h"

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <map>

namespace koravo::MailReplyFrame {
namespace {

using icu::UnicodeString;

// Line breaks are left out, so trimming with this takes blanks off a line without eating its
// breaks.
bool isWhitespace(char32_t c) { return c != U'\n' && c != U'\r' && c != 0x2028 && c != 0x2029 && c != 0x0B && c != 0x0C && c != 0x85 && u_isUWhiteSpace(static_cast<UChar32>(c)); }

using text::trimmedBy;

std::string trimWs(std::string_view s) { return trimmedBy(s, isWhitespace); }

// The pattern anchored at the start of the text (lookingAt).
bool beginsWith(const text::FixedPattern& p, std::string_view s) {
  const UnicodeString u = text::toUnicodeString(s);
  const auto m = p.matcher(u);
  UErrorCode status = U_ZERO_ERROR;
  return m->lookingAt(status) && U_SUCCESS(status);
}
std::string removeFirst(const text::FixedPattern& p, std::string_view s) {
  const UnicodeString u = text::toUnicodeString(s);
  const auto m = p.matcher(u);
  UErrorCode status = U_ZERO_ERROR;
  const UnicodeString out = m->replaceFirst(UnicodeString(), status);
  return U_SUCCESS(status) ? text::toUtf8(out) : std::string(s);
}

// Splits at LF only and yields at least one line: an empty text gives one empty line, and a
// trailing break gives an empty last line.
std::vector<std::string> lines(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = s.find('\n', start);
    out.emplace_back(s.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) {
      return out;
    }
    start = lf + 1;
  }
}

// The ellipsis comes on top of the limit, so a cut text is one grapheme longer than it.
std::string truncated(const std::string& s, std::size_t limit) {
  if (text::graphemeCount(s) <= limit) {
    return s;
  }
  return text::graphemePrefix(s, limit) + "…";
}

// Runs of spaces give no empty pieces, and a text of spaces alone gives an empty list, which
// callers must expect before taking the first piece.
std::vector<std::string> split(std::string_view s, bool ideographic) {
  std::vector<std::string> out;
  std::u32string current;
  for (char32_t c : text::toCodePoints(s)) {
    if (c == U' ' || (ideographic && c == U'\u3000')) {
      if (!current.empty()) {
        out.push_back(text::fromCodePoints(current));
        current.clear();
      }
    } else {
      current += c;
    }
  }
  if (!current.empty()) {
    out.push_back(text::fromCodePoints(current));
  }
  return out;
}

const text::FixedPattern& parenthesised() {
  static const text::FixedPattern p(u"[（(][^）)]*[）)]");
  return p;
}
const text::FixedPattern& japaneseScript() {
  static const text::FixedPattern p(u"[\\p{Han}\\p{Hiragana}\\p{Katakana}]");
  return p;
}
const text::FixedPattern& englishClosing() {
  // Anchored at both ends, so 'Thanks,' is a closing and 'Thanks for the file' is not.
  static const text::FixedPattern p(
      u"^(?:best(?: regards| wishes)?|kind regards|warm regards|warmest regards|regards|sincerely|sincerely yours|"
      u"yours (?:sincerely|truly|faithfully)|cheers|thanks|thank you|many thanks|thanks again|take care|talk soon|"
      u"speak soon)[,.!]?$",
      UREGEX_CASE_INSENSITIVE);
  return p;
}

std::string quoteTrimmed(std::string_view s) {
  return trimmedBy(s, [](char32_t c) { return c == U'"' || c == U'\'' || c == U' ' || c == U'\t'; });
}

}  // namespace

std::vector<std::string> splitAtSpaces(std::string_view s) { return split(s, true); }
std::vector<std::string> splitAtSpace(std::string_view s) { return split(s, false); }

// A subject that already begins with 'Re:' is kept, so replies to replies do not stack prefixes.
std::string replySubject(const OptionalText& subject) {
  const std::string s = subject.value_or("");
  return s.rfind("Re:", 0) == 0 ? s : "Re: " + s;
}

// Counts the entries between top-level commas. '"Sales, East" <x>, y' counts as 2, since the comma
// in quotes does not split, and blank entries are skipped.
std::size_t addressCount(const OptionalText& list) {
  if (!list || list->empty()) {
    return 0;
  }
  std::size_t count = 0;
  bool inQuotes = false;
  bool inAngle = false;
  std::string entry;
  const auto finish = [&] {
    if (!trimWs(entry).empty()) {
      ++count;
    }
    entry.clear();
  };
  // Going byte by byte works in UTF-8 because the characters tested are ASCII, which never occur
  // inside a longer sequence.
  for (char c : *list) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && c == '<') {
      inAngle = true;
    } else if (!inQuotes && c == '>') {
      inAngle = false;
    } else if (c == ',' && !inQuotes && !inAngle) {
      finish();
      continue;
    }
    entry += c;
  }
  finish();
  return count;
}

OptionalText displayName(const OptionalText& from) {
  if (!from) {
    return std::nullopt;
  }
  // Without a '<' the whole text is taken, so a bare address arrives here too and the '@' test
  // turns it away.
  const std::string name = quoteTrimmed(from->substr(0, from->find('<')));
  if (name.empty() || name.find('@') != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

OptionalText address(const OptionalText& from) {
  static const text::FixedPattern angle(u"<(?<a>[^<>\\s]+@[^<>\\s]+)>");
  if (!from) {
    return std::nullopt;
  }
  const UnicodeString u = text::toUnicodeString(*from);
  const auto m = angle.matcher(u);
  UErrorCode status = U_ZERO_ERROR;
  if (m->find(status) && U_SUCCESS(status)) {
    return text::toUtf8(text::lowerCased(m->group(1, status)));
  }
  const std::string t = trimWs(*from);
  if (t.find('@') != std::string::npos && t.find(' ') == std::string::npos) {
    return text::lowerCasedUtf8(t);
  }
  return std::nullopt;
}

// Keeps what the sender wrote above the quotation: lines opening with '>' are dropped, and a quote
// header ends the reading altogether.
std::string excerpt(std::string_view mail, std::size_t limit) {
  static const text::FixedPattern quoteHeader(u"(?:に書きました|が書きました|wrote)[:：]?$|<[^<>]+@[^<>]+>[:：]$",
                                              UREGEX_CASE_INSENSITIVE);
  static const text::FixedPattern manyBreaks(u"\n{3,}");
  std::string s;
  s.reserve(mail.size());
  for (std::size_t i = 0; i < mail.size(); ++i) {
    // trimWs does not remove a CR, so without this a blank line ending in CRLF would not count as
    // empty.
    if (mail[i] == '\r' && i + 1 < mail.size() && mail[i + 1] == '\n') continue;
    s.push_back(mail[i]);
  }
  std::vector<std::string> kept;
  for (const std::string& line : lines(s)) {
    const std::string t = trimWs(line);
    if (t.rfind(">", 0) == 0) {
      continue;
    }
    if (text::found(quoteHeader, t)) {
      break;
    }
    kept.push_back(t);
  }
  // The lines were trimmed before joining, so lines of spaces count as empty and longer gaps
  // shrink to one blank line.
  const std::string text =
      text::trimmed(text::toUtf8(manyBreaks.replaceAll(text::toUnicodeString(text::joined(kept, "\n")), u"\n\n")));
  return truncated(text, limit);
}

std::string firstLine(std::string_view mail, std::size_t limit) {
  for (const std::string& line : lines(excerpt(mail, 1200))) {
    if (!line.empty()) {
      return truncated(line, limit);
    }
  }
  return {};
}

OptionalText japaneseAddressee(const OptionalText& name) {
  if (!name) {
    return std::nullopt;
  }
  std::string n = trimWs(*name);
  if (n.empty()) {
    return std::nullopt;
  }
  n = trimWs(text::replacedAll(parenthesised(), n));
  if (n.empty()) {
    return std::nullopt;
  }
  // Japanese names put the family name first, so only the first piece is kept: 「山田 太郎」 gives
  // 「山田様」. A name without Japanese script stays whole.
  if (text::found(japaneseScript(), n)) {
    const auto pieces = splitAtSpaces(n);
    if (!pieces.empty()) {
      n = pieces.front();
    }
  }
  return n + "様";
}

std::string japanese(std::string_view body, const OptionalText& senderName, std::string_view received) {
  static const text::FixedPattern kana(u"[\\p{Hiragana}\\p{Katakana}]");
  static const text::FixedPattern greeting(u"^(お世話になっております|お世話になります|いつもお世話に)");
  static const text::FixedPattern closing(
      u"(よろしくお願い(いた)?(します|申し上げます)|お願い申し上げます|以上(です|となります))[。!！]?$");
  const std::string b = text::trimmed(body);
  const std::string o = text::trimmed(excerpt(received, 1200));
  std::vector<std::string> blocks;
  // Kana are required because Han characters alone may be Chinese.
  if (text::found(kana, o)) {
    if (const auto addressee = japaneseAddressee(senderName)) {
      blocks.push_back(*addressee);
    }
  }
  const auto receivedLines = lines(o);
  // A greeting is returned only if one opens any of the first four lines, and it is not doubled
  // when the body brings its own.
  for (std::size_t i = 0; i < receivedLines.size() && i < 4; ++i) {
    if (beginsWith(greeting, trimWs(receivedLines[i]))) {
      if (!beginsWith(greeting, b)) {
        blocks.emplace_back("お世話になっております。");
      }
      break;
    }
  }
  blocks.push_back(b);
  const std::vector<std::string> chars = text::graphemes(o);
  std::string tail;
  // Takes the last 80 graphemes, or all when there are fewer; the size test also keeps the
  // unsigned subtraction from wrapping.
  for (std::size_t i = chars.size() > 80 ? chars.size() - 80 : 0; i < chars.size(); ++i) {
    tail += chars[i];
  }
  if (tail.find("よろしくお願い") != std::string::npos && !text::found(closing, b)) {
    blocks.emplace_back("よろしくお願いいたします。");
  }
  return text::joined(blocks, "\n\n");
}

std::string cleanJapaneseBody(std::string_view draft) {
  static const text::FixedPattern fence(u"```[a-z]*");
  static const text::FixedPattern label(u"^(?:本文|返信|返信文|メール本文|Body)[:：]\\s*", UREGEX_CASE_INSENSITIVE);
  static const text::FixedPattern addresseeLine(u"(様|さん|殿|御中)[、,]?$");
  // Trimmed again after the fences go, so that a label right after an opening fence is still found.
  std::string s = removeFirst(label, text::trimmed(text::replacedAll(fence, text::trimmed(draft))));
  std::vector<std::string> ls = lines(s);
  // A single line is never taken for an addressee, as that would empty the body; the length bound
  // spares a long sentence that happens to end in さん.
  if (ls.size() > 1) {
    const std::string first = trimWs(ls.front());
    if (text::graphemeCount(first) <= 20 && text::found(addresseeLine, first)) {
      ls.erase(ls.begin());
    }
  }
  return text::trimmed(text::joined(ls, "\n"));
}

std::string englishSalutation(const OptionalText& name) {
  // Matches whole words only: 'Support Desk' gets 'Hello,' while the 'co' in 'Cole' does not
  // count.
  static const text::FixedPattern robot(
      u"(?i)\\b(?:inc|llc|ltd|corp|co|team|support|noreply|no-reply|notifications?|admin|service|desk)\\b");
  static const std::map<std::string, std::string> titles = {{"ms", "Ms."},     {"mr", "Mr."},   {"mrs", "Mrs."},
                                                            {"dr", "Dr."},     {"prof", "Prof."}, {"miss", "Miss"},
                                                            {"mx", "Mx."}};
  const std::string hello = "Hello,";
  if (!name) {
    return hello;
  }
  std::string n = trimWs(*name);
  if (n.empty()) {
    return hello;
  }
  n = quoteTrimmed(text::replacedAll(parenthesised(), n));
  if (n.empty() || n.find('@') != std::string::npos || text::found(japaneseScript(), n) || text::found(robot, n)) {
    return hello;
  }
  // 'Doe, Jane' becomes 'Jane Doe', so that the first piece below is the given name.
  if (const std::size_t comma = n.find(','); comma != std::string::npos) {
    const std::string before = trimWs(n.substr(0, comma));
    const std::string after = trimWs(n.substr(comma + 1));
    if (!before.empty() && !after.empty()) {
      n = after + " " + before;
    }
  }
  const auto pieces = splitAtSpace(n);
  if (pieces.empty()) {
    return hello;
  }
  UnicodeString key = text::toUnicodeString(pieces.front());
  key.toLower(icu::Locale::getRoot());
  const std::string title = trimmedBy(text::toUtf8(key), [](char32_t c) { return c == U'.'; });
  // 'Dr. Jane Doe' gives 'Dear Dr. Doe,' and 'Jane Doe' gives 'Dear Jane,'.
  if (const auto it = titles.find(title); it != titles.end() && pieces.size() >= 2) {
    return "Dear " + it->second + " " + pieces.back() + ",";
  }
  return "Dear " + pieces.front() + ",";
}

std::string english(std::string_view body, const OptionalText& senderName) {
  const std::string b = text::trimmed(body);
  std::vector<std::string> blocks = {englishSalutation(senderName), b};
  std::vector<std::string> nonEmpty;
  for (const auto& line : lines(b)) {
    if (std::string t = trimWs(line); !t.empty()) {
      nonEmpty.push_back(std::move(t));
    }
  }
  // A body of one line such as 'Thanks' is content, not a closing. Only the last line is tested,
  // so a name under the closing hides it; cleanEnglishBody can cut such a tail.
  if (nonEmpty.size() < 2 || !text::found(englishClosing(), nonEmpty.back())) {
    blocks.emplace_back("Best regards,");
  }
  return text::joined(blocks, "\n\n");
}

std::string cleanEnglishBody(std::string_view draft) {
  static const text::FixedPattern fence(u"```[a-z]*");
  static const text::FixedPattern label(u"^(?:body|reply|email|e-mail|message|draft)\\s*:\\s*", UREGEX_CASE_INSENSITIVE);
  // The final comma or colon is required, so an opening sentence such as 'Hello again and thanks.'
  // stays.
  static const text::FixedPattern greeting(u"^(?:dear|hi|hello|hey|good (?:morning|afternoon|evening))\\b.*[,:]$",
                                           UREGEX_CASE_INSENSITIVE);
  // Trimmed again after the fences go, so that a label right after an opening fence is still found.
  std::vector<std::string> ls =
      lines(text::trimmed(removeFirst(label, text::trimmed(text::replacedAll(fence, text::trimmed(draft))))));
  if (ls.size() > 1) {
    const std::string first = trimWs(ls.front());
    if (text::graphemeCount(first) <= 40 && text::found(greeting, first)) {
      ls.erase(ls.begin());
    }
  }
  // Searches upwards for the lowest closing line and decides on that one alone, whether it is cut
  // or not.
  for (std::size_t i = ls.size(); i-- > 0;) {
    if (!text::found(englishClosing(), trimWs(ls[i]))) {
      continue;
    }
    // The closing may not be the first line and may have at most two lines after it, each of at
    // most 40 graphemes. In six lines a closing at index 4 is cut and leaves four; at index 2 four
    // lines would go, so it stays.
    bool shortTail = i > 0 && ls.size() - i <= 3;
    for (std::size_t j = i + 1; shortTail && j < ls.size(); ++j) {
      shortTail = text::graphemeCount(trimWs(ls[j])) <= 40;
    }
    if (shortTail) {
      ls.resize(i);
    }
    break;
  }
  return text::trimmed(text::joined(ls, "\n"));
}

std::string sentence(std::string_view input, bool english) {
  static const text::FixedPattern englishEnd(u"[.!?]$");
  static const text::FixedPattern japaneseEnd(u"[。.!！?？]$");
  std::string s = text::trimmed(input);
  if (english) {
    if (!s.empty()) {
      // Capitalises the first grapheme, so a letter goes together with its combining marks, and
      // its byte length tells where the rest begins.
      const std::vector<std::string> g = text::graphemes(s);
      UnicodeString first = text::toUnicodeString(g.front());
      first.toUpper(icu::Locale::getRoot());
      s = text::toUtf8(first) + s.substr(g.front().size());
    }
    // 'see you at 3' becomes 'See you at 3.', while a text ending in '!' or '?' keeps its mark.
    return text::found(englishEnd, s) ? s : s + ".";
  }
  return text::found(japaneseEnd, s) ? s : s + "。";
}

}  // namespace koravo::MailReplyFrame
