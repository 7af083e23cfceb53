/*
 * Finds who a Japanese message request is for by cutting it up: group words, fillers and particles
 * become bars, and the pieces between the bars are candidate names. Pieces that are question
 * words, contain digits or read as dates are dropped, and the rest are confirmed by a group word,
 * the directory or an honorific. The result can be shown as a label, where no names means the
 * latest conversation.
 */
#include "KoravoCore/agent/agent_target.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"

#include <string_view>
#include <unordered_set>

namespace koravo {
namespace {

using text::FixedPattern;

// Holds views of string literals, which last for the whole program. A piece is dropped only when
// it equals an entry, not when it contains one.
const std::unordered_set<std::u16string_view>& stopWords() {
  static const std::unordered_set<std::u16string_view> kWords = {
      u"最初", u"最後", u"何", u"なに", u"いつ", u"どれ", u"どこ", u"誰", u"だれ", u"どんな", u"どう", u"今日",
      u"明日", u"昨日", u"お礼", u"お詫び", u"案内", u"件", u"こと", u"もの", u"ため", u"全部", u"全員", u"内容",
      u"来てるか", u"来てる", u"きてる", u"ある", u"あるか", u"どうなってる", u"確認", u"チェック", u"様子", u"状況",
  };
  return kWords;
}

bool isCandidate(const icu::UnicodeString& piece, AgentInstant now, const icu::Calendar& calendar) {
  static const FixedPattern kBareHonorific(u"^(さん|くん|ちゃん|様)$");
  static const FixedPattern kDigit(u"[0-9０-９]");
  const std::size_t length = text::characterCount(piece);
  if (length < 1 || length > 20) return false;
  if (kBareHonorific.found(piece) || stopWords().contains(text::view(piece))) return false;
  if (kDigit.found(piece)) return false;
  return !JapaneseDate::parse(text::toUtf8(piece), now, calendar).has_value();
}

}  // namespace

const AgentTarget AgentTarget::latest{};

AgentTarget AgentTarget::extract(std::string_view request, const PeopleDirectory& people, AgentInstant now,
                                 const icu::Calendar& calendar) {
  static const FixedPattern kGroupWords(u"(グループ|グル)");
  static const FixedPattern kFillers(
      u"(?:LINE|メッセージ|トーク|履歴|やりとり|やり取り|会話|連絡|返信|返事|最新|最近|新しい|新着|直近|最後|さっき|今|"
      u"何か|なにか|何が|なにが|みんな|全員|たち|達|宛て|宛|への|から|との|とか|もう一回|もう一度|って|の|に|へ|で|と|"
      u"や|を|が|は|、|。|,|\\s)+");

  const icu::UnicodeString text = text::toUnicodeString(request);
  const bool groupWord = text.indexOf(u"グループ") >= 0;
  // Group words go first, then each run of fillers becomes one bar. 開発チームのグループに turns into
  // 開発チーム|||, whose only non-empty piece is 開発チーム.
  const icu::UnicodeString cut = kFillers.replaceAll(kGroupWords.replaceAll(text, u"|"), u"|");

  std::vector<std::string> candidates;
  int32_t start = 0;
  // Without a further bar the piece runs to the end of the text; start then passes the length and
  // ends the loop.
  while (start <= cut.length()) {
    int32_t bar = cut.indexOf(u'|', start);
    if (bar < 0) bar = cut.length();
    if (bar > start) {
      const icu::UnicodeString piece = text::trimmedSpacesAndTabs(icu::UnicodeString(cut, start, bar - start));
      if (isCandidate(piece, now, calendar)) candidates.push_back(text::toUtf8(piece));
    }
    start = bar + 1;
  }

  AgentTarget target;
  for (const auto& candidate : candidates) {
    // Once the request says グループ, a piece longer than one character is taken as a name without
    // asking the directory, since group names need not be people.
    const bool groupName = groupWord && text::characterCount(text::toUnicodeString(candidate)) > 1;
    if (groupName || isPersonName(candidate, people)) {
      target.names.push_back(candidate);
    }
  }
  // A single unconfirmed piece is still taken as the name. With several, none stands out, so names
  // stays empty and the target is the latest conversation.
  if (target.names.empty() && candidates.size() == 1) target.names.push_back(candidates.front());
  target.group = groupWord || target.names.size() >= 2;
  return target;
}

bool AgentTarget::isPersonName(std::string_view text, const PeopleDirectory& people) {
  static const FixedPattern kHonorific(u"(さん|くん|君|ちゃん|様|先輩|先生|社長|部長|課長)$");
  return people.person(text).has_value() || text::found(kHonorific, text);
}

std::string AgentTarget::label() const {
  if (names.empty()) return localized("直前のトーク");
  const std::string separator = localized("と");
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += separator;
    joined += name;
  }
  if (!group) return joined;
  std::string out = localized("%@のグループ");
  // Only the first placeholder is filled; a translation without one is returned as it stands.
  if (const auto at = out.find("%@"); at != std::string::npos) out.replace(at, 2, joined);
  return out;
}

}  // namespace koravo
