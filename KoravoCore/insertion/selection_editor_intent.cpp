/*
 * Sorts spoken instructions by matching them against word patterns. isInstruction tells an edit
 * instruction from ordinary dictation, refusalReason picks out requests that aren't edits, and the
 * two intent functions choose the kind of edit. The English side leans on EnglishEditCommand,
 * while the Japanese side uses its own ordered table, which isInstruction consults as well.
 * Patterns are built on first use and then shared by later calls.
 */
#include "KoravoCore/insertion/selection_editor_intent.h"

#include "KoravoCore/formatting/english_edit_rules.h"
#include "KoravoCore/insertion/selection_edit_rules.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <array>

namespace koravo::SelectionEditor {
namespace {

using text::FixedPattern;

std::size_t wordCount(std::string_view s) {
  static const FixedPattern word(uR"(\S+)");
  return text::allMatches(word, text::toUnicodeString(s)).size();
}

struct IntentPattern {
  FixedPattern pattern;
  Intent intent;
};

}  // namespace

std::string_view intentName(Intent intent) {
  switch (intent) {
    case Intent::fixTypos: return "fixTypos";
    case Intent::toEnglish: return "toEnglish";
    case Intent::toJapanese: return "toJapanese";
    case Intent::shorten: return "shorten";
    case Intent::polite: return "polite";
    case Intent::casual: return "casual";
    case Intent::bullets: return "bullets";
    case Intent::general: return "general";
    case Intent::compose: return "compose";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // when a new case is left out.
  return "general";
}

bool isInstruction(std::string_view utterance, SpeechLanguage language) {
  if (language == SpeechLanguage::english) {
    const std::size_t words = wordCount(utterance);
    if (words < 1 || words > 8) return false;
    // The edit rules are tried on a dummy text: only whether a rule applies matters, not its
    // result. The Japanese branch does the same with あ.
    return EnglishEditRules::apply(utterance, "a").has_value() || EnglishEditCommand::parse(utterance).has_value();
  }
  static const FixedPattern punctuation(u"[。、！!？?]");
  static const FixedPattern editEnding(u"(して|にして|直して|変えて|訳して|まとめて|ください|に|で)$");
  static constexpr std::size_t kLongestInstruction = 20;
  // Punctuation is removed throughout, so it neither hides the ending from editEnding nor counts
  // towards the 20 characters.
  const std::string rest = text::replacedAll(punctuation, text::trimmed(utterance));
  if (rest.empty() || text::graphemeCount(rest) > kLongestInstruction) return false;
  if (SelectionEditRules::apply(rest, "あ")) return true;
  // A topic word alone isn't enough: メールが届いた matches a compose word but has no instruction ending,
  // so it fails here, while 短くして passes.
  return japaneseIntent(rest) != Intent::general && text::found(editEnding, rest);
}

std::optional<std::string> refusalReason(std::string_view instruction, SpeechLanguage language) {
  if (language == SpeechLanguage::english) {
    static const FixedPattern action(
        uR"(^(send|email|e mail|text|dm|message|search|google|look up|open|launch|call|phone|remind|schedule|book|buy|order|play|run|install|download|forward|reply)\b)");
    static const FixedPattern outsideTopic(uR"(\b(weather|news|stock price|exchange rate|traffic)\b)");
    // Known commands are let through before the word lists are tried, so a command that contains a
    // listed word isn't refused. The action words count only at the start, the outside topics
    // anywhere.
    if (EnglishEditCommand::parse(instruction)) return std::nullopt;
    const std::string normalized = EnglishEditCommand::normalize(instruction);
    if (text::found(action, normalized) || text::found(outsideTopic, normalized)) return std::string(kNotAnEdit);
    return std::nullopt;
  }
  static const FixedPattern actionWords(u"(送信|送っ|送る|メールし|予約し|電話し|開い|開く|検索|調べ|ググ|ネットで|ウェブで|起動|実行)");
  static const FixedPattern editWords(u"(書き|直し|変え|足し|加え|入れ|にし|まとめ|訳し|削っ|消し)");
  static const FixedPattern questionWords(u"(教えて|説明して|説明を)");
  static const FixedPattern aboutTheText(u"(この|その|これ|それ|ここ|文章|本文|英語|英文|単語|言葉|意味|要点|内容|選択|中身)");
  // An edit verb outweighs an action word: 検索という語を消して is kept because of 消し.
  if (text::found(actionWords, instruction) && !text::found(editWords, instruction)) return std::string(kNotAnEdit);
  if (!text::found(questionWords, instruction)) return std::nullopt;
  // A question is refused unless it points at the text: 天気を教えて is refused, この意味を教えて isn't.
  if (text::found(aboutTheText, instruction)) return std::nullopt;
  return std::string(kNotAnEdit);
}

// Email and explain both become compose, so code that must tell them apart has to parse the
// instruction again, as choosePath does.
Intent englishIntent(std::string_view instruction) {
  const std::optional<EnglishEditCommand> command = EnglishEditCommand::parse(instruction);
  if (!command) return Intent::general;
  switch (*command) {
    case EnglishEditCommand::fixTypos: return Intent::fixTypos;
    case EnglishEditCommand::toEnglish: return Intent::toEnglish;
    case EnglishEditCommand::toJapanese: return Intent::toJapanese;
    case EnglishEditCommand::shorten: return Intent::shorten;
    case EnglishEditCommand::polite: return Intent::polite;
    case EnglishEditCommand::casual: return Intent::casual;
    case EnglishEditCommand::bullets: return Intent::bullets;
    case EnglishEditCommand::email:
    case EnglishEditCommand::explain: return Intent::compose;
  }
  return Intent::general;
}

Intent japaneseIntent(std::string_view instruction) {
  // The first matching row wins, so the order is part of the behaviour. 英語の誤字を直して is a typo fix,
  // not a translation; この英語の意味を教えて is compose; 丁寧なメールにして is compose before polite; 箇条書きにまとめて is
  // bullets before shorten. Moving a row changes such mixed instructions.
  static const std::array<IntentPattern, 9> kIntents = {{
      {FixedPattern(u"誤字|誤変換|脱字|スペル|typo|タイポ|打ち間違い|変換ミス"), Intent::fixTypos},
      {FixedPattern(u"意味|教えて|説明"), Intent::compose},
      {FixedPattern(u"英語|英訳|English|英文"), Intent::toEnglish},
      {FixedPattern(u"日本語|和訳"), Intent::toJapanese},
      {FixedPattern(u"メール|手紙|文面|拝啓|敬具|挨拶|あいさつ|枕|時候|冒頭|書き出し|頭に|最初に|結び|締め|最後に|末尾|終わりに|署名|ポスト|Slack|スラック|返信|返事|タイトル|見出し|件名|膨らま|ふくらま|詳しく|肉付け|長く|教えて|説明|考えて|案を|例文|書いて|文章にして|文面にして|投稿|ツイート|告知|お知らせ|案内文"),
       Intent::compose},
      {FixedPattern(u"箇条書き|リストに|リスト化"), Intent::bullets},
      {FixedPattern(u"丁寧|敬語|フォーマル|ビジネス"), Intent::polite},
      {FixedPattern(u"カジュアル|くだけ|フランク|砕け|タメ口"), Intent::casual},
      {FixedPattern(u"短く|簡潔|要約|まとめ|縮め|一文に|1文に"), Intent::shorten},
  }};
  const icu::UnicodeString text = text::toUnicodeString(instruction);
  for (const IntentPattern& entry : kIntents) {
    if (entry.pattern.found(text)) return entry.intent;
  }
  return Intent::general;
}

}  // namespace koravo::SelectionEditor
