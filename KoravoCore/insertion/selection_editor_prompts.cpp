/*
 * Puts together the text sent to a language model for each kind of edit. choosePath picks the
 * route from the intent, the dictation language and the script of the selection; the other
 * functions then join fixed wording with the spoken instruction and the vocabulary terms that
 * occur in the selection. Compose requests come in two halves, instructions and a prompt that
 * carries the selection and the question. The pieces are plainly concatenated, so line breaks and
 * closing labels inside the constants matter.
 */
#include "KoravoCore/insertion/selection_editor_prompts.h"

#include "KoravoCore/formatting/english_edit_rules.h"
#include "KoravoCore/insertion/selection_editor_checks.h"
#include "KoravoCore/text/pattern_text.h"
#include "KoravoCore/text/transliteration.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo::SelectionEditor {
namespace {

using text::FixedPattern;

// The spoken words are added only where they can carry detail the fixed sentence lacks, such as
// 一文に for shorten. Typo fixes, general edits and compose share the last sentence, which depends on
// them entirely.
std::string japaneseTask(Intent intent, std::string_view instruction) {
  switch (intent) {
    case Intent::toEnglish:
      return "本文のすべての文を、省略せずに自然な英語に翻訳してください。挨拶や結びの言葉も訳してください。数字・日付・固有名詞は正確に保ってください。";
    case Intent::toJapanese: return "本文を自然な日本語に翻訳してください。数字・日付・固有名詞は正確に保ってください。";
    case Intent::shorten:
      return "本文を短く簡潔にしてください。意味・数字・日付・固有名詞は保ち、日本語のまま書いてください。指示: " +
             std::string(instruction);
    case Intent::polite: return "本文を丁寧なビジネス敬語に書き直してください。意味・数字・日付は変えず、日本語のまま書いてください。";
    case Intent::casual:
      return "本文を親しい相手への、くだけた日本語に書き直してください。意味・数字・日付は変えず、日本語のまま書いてください。";
    case Intent::bullets:
      return "本文のうち、列挙・手順・要点のように箇条書きにできる部分を「・」で始まる箇条書きにしてください。前置きや結びの文は文のまま残してください。内容を足したり削ったりせず、日本語のまま書いてください。指示: " +
             std::string(instruction);
    case Intent::fixTypos:
    case Intent::general:
    case Intent::compose: break;
  }
  return "次の指示どおりに本文を書き換えてください。指示に無い部分はそのまま残してください。指示: " + std::string(instruction);
}

// A mark counts only before white space or the end, so the point in 3.5 isn't a sentence end, and
// "Hi. Bye." gives 2.
std::size_t sentenceEnds(std::string_view selection) {
  static const FixedPattern end(uR"([.!?](?:\s|$))");
  return text::allMatches(end, text::toUnicodeString(selection)).size();
}

// Leaves the spoken instruction out, since generalInstructions adds it at the end; the fallback
// sentence makes sense only together with it.
std::string englishTask(Intent intent, std::string_view selection) {
  switch (intent) {
    case Intent::shorten: return "Make the text shorter and more concise. Keep the meaning, numbers, dates, and names.";
    case Intent::polite:
      return "Rewrite the text in a polite, formal tone. Keep the meaning, numbers, and dates. A request or question "
             "stays a polite request or question (do not turn it into a statement). Do not add a greeting, a sign-off, "
             "or any information that is not in the text.";
    case Intent::casual: return "Rewrite the text in a casual, friendly tone. Keep the meaning, numbers, and dates.";
    case Intent::bullets:
      // With two or more sentences each can become a bullet. With fewer there is nothing to split
      // by sentence, so only list-like parts are turned into bullets.
      if (sentenceEnds(selection) >= 2) {
        return "Rewrite the text as a bulleted list. Start every bullet with \"- \". Split the text into its separate "
               "points: each sentence, request, or listed item becomes one bullet, in the original order and wording. "
               "If an introductory sentence precedes a list, keep it as a plain sentence. Do not add, remove, or reword "
               "content. Output only the list.";
      }
      return "Turn the parts of the text that are lists, steps, or key points into bullets starting with \"- \". Keep the "
             "opening and closing sentences as sentences. Do not add or remove content.";
    case Intent::compose:
      return "Use the text as material and write what the user asks for. Output only the written text, with no "
             "explanation or quotes. Keep names, numbers, dates, and facts unchanged. Leave unknown names blank as [Name].";
    case Intent::fixTypos:
    case Intent::toEnglish:
    case Intent::toJapanese:
    case Intent::general: break;
  }
  return "Edit the text as instructed. Leave everything else unchanged.";
}

}  // namespace

PathChoice choosePath(Intent intent, std::string_view selection, std::string_view instruction,
                      SpeechLanguage language) {
  // A tenth of the letters is enough to count as Japanese. A selection without letters, such as
  // 12:30, has share 0 and takes the English routes under English dictation.
  const bool japaneseText = japaneseShare(selection) >= 0.1;
  if (language == SpeechLanguage::english && !japaneseText) {
    if (intent == Intent::compose) return {RewritePath::englishCompose, std::string(instruction), true};
    if (intent == Intent::fixTypos) return {RewritePath::englishTypoFix, std::string(instruction), true};
    return {RewritePath::general, std::string(instruction), true};
  }
  // Reached by any Japanese dictation, even over English text, and by English dictation over
  // Japanese text.
  if (intent == Intent::fixTypos) return {RewritePath::japaneseTypoFix, std::string(instruction), false};
  if (intent == Intent::compose) {
    std::string given(instruction);
    if (language == SpeechLanguage::english) {
      const auto command = EnglishEditCommand::parse(instruction);
      // The Japanese compose route gets a Japanese phrase in place of the English command.
      // Comparing the optional directly is fine when nothing was parsed: it then equals neither
      // value.
      if (command == EnglishEditCommand::explain) given = "この意味を教えて";
      if (command == EnglishEditCommand::email) given = "メールにして";
    }
    return {RewritePath::japaneseCompose, given, false};
  }
  return {RewritePath::general, std::string(instruction), false};
}

// Case is ignored when looking for a term, but the term's own spelling is listed: "nato" in the
// source brings in the term "NATO". The result starts with a line break, or is empty if no term
// occurs, so callers can append it as it is.
std::string englishTermsLine(const std::vector<VocabularyTerm>& terms, std::string_view source) {
  const icu::UnicodeString folded = text::lowerCased(text::toUnicodeString(source));
  std::string kept;
  for (const VocabularyTerm& term : terms) {
    if (term.surface.empty() || folded.indexOf(text::lowerCased(text::toUnicodeString(term.surface))) < 0) continue;
    if (!kept.empty()) kept += ", ";
    kept += term.surface;
  }
  return kept.empty() ? std::string() : "\nKeep these terms spelled exactly as written: " + kept;
}

// Unlike the English line, this looks for the exact spelling, case included. With withSpelling,
// the first alias in Latin letters is added, as in 東京 = Tokyo, which tells a translation into
// English how to write the name.
std::string japaneseTermsLine(const std::vector<VocabularyTerm>& terms, std::string_view source, bool withSpelling) {
  static const FixedPattern latinAlias(u"^[A-Za-z][A-Za-z .'-]*$");
  std::string labels;
  for (const VocabularyTerm& term : terms) {
    if (term.surface.empty() || source.find(term.surface) == std::string_view::npos) continue;
    std::string label = term.surface;
    if (withSpelling) {
      for (const std::string& alias : term.aliases) {
        if (text::found(latinAlias, alias)) {
          label += " = " + alias;
          break;
        }
      }
    }
    if (!labels.empty()) labels += "、";
    labels += label;
  }
  return labels.empty() ? std::string() : "\n次の語は表記を変えないでください: " + labels;
}

std::string generalInstructions(Intent intent, std::string_view selection, std::string_view instruction,
                                const std::vector<VocabularyTerm>& terms, SpeechLanguage language) {
  // Translation into Japanese must take this branch even for purely English text, because
  // kEnglishDocument orders the model to keep English and not translate.
  if (intent == Intent::toJapanese || japaneseShare(selection) >= 0.1) {
    return std::string(kJapaneseDocument) + "\n" + japaneseTask(intent, instruction) +
           japaneseTermsLine(terms, selection, intent == Intent::toEnglish);
  }
  const bool english = language == SpeechLanguage::english;
  // The label opened by kEnglishSpoken is closed here with the dictation language, giving "(in
  // English): " before the spoken words. Under Japanese dictation the terms line is left out.
  return std::string(kEnglishDocument) + "\n" + englishTask(intent, selection) +
         (english ? englishTermsLine(terms, selection) : std::string()) + std::string(kEnglishSpoken) +
         (english ? "English" : "Japanese") + "): " + std::string(instruction);
}

// Asks for the items alone, in the source's own spelling, which is the form listItems can read and
// rebuildList needs, as it looks for each item verbatim.
std::string bulletsSecondPassInstructions() {
  return std::string(kJapaneseDocument) +
         "\n本文の中で並んでいる項目を、本文の表記のまま 1 行に 1 つずつ「・」を付けて書き出してください。項目以外は書かないでください。";
}

std::string englishTypoFixInstructions(const std::vector<VocabularyTerm>& terms, std::string_view selection) {
  return std::string(kEnglishDocument) +
         "\nFix every misspelled word in the text. Output the full text with only the misspelled words corrected. Do "
         "not change the wording, capitalization, or punctuation. Do not add or remove sentences." +
         englishTermsLine(terms, selection);
}

// Takes no terms, unlike the English version, so vocabulary spellings aren't protected by this
// text.
std::string japaneseTypoFixInstructions() {
  return std::string(kJapaneseDocument) +
         "\n本文の誤字・脱字・変換ミスを直した全文だけを出力してください。言い回しや内容は変えないでください。";
}

// Starts from kAssist rather than kJapaneseDocument, which forbids the answers and explanations a
// request asks for.
std::string requestInstructions(const std::vector<VocabularyTerm>& terms, std::string_view selection) {
  return std::string(kAssist) + std::string(kFacts) + japaneseTermsLine(terms, selection, false);
}

std::string requestPrompt(std::string_view selection, std::string_view question) {
  return "文章:\n" + std::string(selection) + "\n\n依頼: " + std::string(question);
}

// kReply ends in an open 指示: label, so the spoken instruction has to follow it directly; the line
// break then keeps kFacts from reading as part of it. postInstructions is built the same way.
std::string replyInstructions(std::string_view instruction, const std::vector<VocabularyTerm>& terms,
                              std::string_view selection) {
  return std::string(kReply) + std::string(instruction) + "\n" + std::string(kFacts) +
         japaneseTermsLine(terms, selection, false);
}

std::string postInstructions(std::string_view instruction, const std::vector<VocabularyTerm>& terms,
                             std::string_view selection) {
  return std::string(kPost) + std::string(instruction) + "\n" + std::string(kFacts) +
         japaneseTermsLine(terms, selection, false);
}

// Supplies the full stop itself, so the instruction should come without closing punctuation; 教えて。
// would end up with two. The same goes for freeQuestion.
std::string explainQuestion(std::string_view instruction) {
  return std::string(instruction) + "。日本語で簡潔に答えてください。文章は書き写さず、答えだけを書いてください。";
}

// The chosen noun appears twice, in the request and in the limit on the output, and both must
// agree: 件名 for a mail subject, タイトル otherwise.
std::string titleQuestion(bool subject) {
  return std::string("この文章の") + (subject ? "メールの件名" : "タイトル") + "を1つ考えてください。" +
         (subject ? "件名" : "タイトル") + "だけを書いてください。";
}

std::string expandQuestion(std::string_view instruction) { return std::string(kExpand) + std::string(instruction); }

std::string freeQuestion(std::string_view instruction) {
  return std::string(instruction) + "。日本語で書いてください。宛名や署名は、依頼に無ければ付けないでください。";
}

// As with expandQuestion, the constant ends in an instruction label, so nothing may come between
// it and the spoken words.
std::string openingQuestion(std::string_view instruction) { return std::string(kOpening) + std::string(instruction); }
std::string closingQuestion(std::string_view instruction) { return std::string(kClosing) + std::string(instruction); }

// Works without the spoken instruction: the wording is fixed, and only the terms line depends on
// the selection.
std::string politeJapaneseInstructions(const std::vector<VocabularyTerm>& terms, std::string_view selection) {
  return std::string(kJapaneseDocument) + std::string(kPoliteJapanese) + japaneseTermsLine(terms, selection, false);
}

std::string politeEnglishInstructions(const std::vector<VocabularyTerm>& terms, std::string_view selection) {
  return std::string(kEnglishDocument) + std::string(kPoliteEnglish) + englishTermsLine(terms, selection);
}

// Leaves out kEnglishDocument, whose ban on replying and explaining would contradict the task.
std::string explainEnglishInstructions(const std::vector<VocabularyTerm>& terms, std::string_view selection) {
  return std::string(kExplainEnglish) + englishTermsLine(terms, selection);
}

// Labels the two parts so the model can tell the quoted text from the question about it; the
// English counterpart of requestPrompt.
std::string explainEnglishPrompt(std::string_view selection, std::string_view question) {
  return "Text:\n" + std::string(selection) + "\n\nQuestion: " + std::string(question);
}

}  // namespace koravo::SelectionEditor
