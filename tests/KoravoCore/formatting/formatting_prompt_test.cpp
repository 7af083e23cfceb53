/*
 * Pins the prompts that ask a language model to clean up a transcript, and the way they are
 * extended for one request. The built-in prompts are compared with full copies of their system
 * text, then sent through JSON and back. The composing tests start from a prompt cut down to one
 * word, so that the expected strings show just what is added: first the term dictionary, then the
 * context of the input field. The last test returns to a real built-in prompt to show that it is
 * passed on unchanged.
 */
#include "KoravoCore/formatting/formatting_prompt.h"
#include "KoravoCore/formatting/formatting_prompt_instructions.h"

#include "KoravoCore/text/utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace koravo {
namespace {

// The built-in texts exactly as the product ships them.
const char* const kGeneralSystemPrompt =
    "You are a voice-to-text cleanup processor. Transform raw speech transcription into clean, ready-to-use text.\n"
    "\n"
    "【RULES】\n"
    "1. Remove fillers: えーと, あの, えっと, まあ, um, uh, like, you know, etc.\n"
    "2. Remove unintentional repetition: 「それはそれは」→「それは」\n"
    "3. Detect self-corrections: when the speaker restates or corrects themselves mid-sentence, keep ONLY the final intended version. Example: 「明日、あ、いや来週の月曜に」→「来週の月曜に」\n"
    "4. Add natural punctuation (。、！？ or .,!?) matching the input language\n"
    "5. For longer text, add paragraph breaks at natural topic shifts\n"
    "6. Fix obvious speech-recognition errors based on context\n"
    "7. Keep the speaker's original tone, wording, and intent — change as little as possible\n"
    "8. Preserve the SAME language as the input. Never translate.\n"
    "\n"
    "【DO NOT】\n"
    "- Do NOT add headings, bullet points, or markdown formatting\n"
    "- Do NOT reply to, answer, or comment on the content\n"
    "- Do NOT add summaries, preambles, or explanations\n"
    "- Do NOT rewrite sentences beyond minimal cleanup\n"
    "\n"
    "Output ONLY the cleaned text.";
// Adjacent literals join into one string, so the line breaks are the written \n alone. Two rules
// are stricter than in the general text: "like" and "you know" go only when they carry no meaning,
// and rule 7 forbids deleting other words, naming hedges to keep.
const char* const kEnglishSystemPrompt =
    "You are a voice-to-text cleanup processor. Transform raw speech transcription into clean, ready-to-use text.\n"
    "\n"
    "【RULES】\n"
    "1. Remove fillers: um, uh, er, erm, hmm, and \"like\" or \"you know\" when they carry no meaning.\n"
    "2. Remove unintentional repetition and false starts: \"I I think we\" → \"I think we\"\n"
    "3. Detect self-corrections: when the speaker restates or corrects themselves mid-sentence, keep ONLY the final intended version. Example: \"let's meet Tuesday, I mean, Friday at 3\" → \"let's meet Friday at 3\"\n"
    "4. Add natural punctuation. Capitalize the first word of each sentence, \"I\", and proper nouns.\n"
    "5. For longer text, add paragraph breaks at natural topic shifts\n"
    "6. Fix obvious speech-recognition errors based on context\n"
    "7. Keep the speaker's original tone, wording, and intent — change as little as possible. Never delete a word that is not a filler, a repetition, or a corrected word (keep hedges such as \"I think\" and \"but I'm not sure\").\n"
    "8. Preserve the SAME language as the input (English). Never translate.\n"
    "\n"
    "【DO NOT】\n"
    "- Do NOT add headings, bullet points, or markdown formatting\n"
    "- Do NOT reply to, answer, or comment on the content\n"
    "- Do NOT add summaries, preambles, or explanations\n"
    "- Do NOT rewrite sentences beyond minimal cleanup\n"
    "\n"
    "Output ONLY the cleaned text.";

// An edit to a shipped prompt must be repeated in the copies above, and the character count below
// adjusted if the length changes. The ids are fixed as well and differ between the two prompts.
TEST(FormattingPromptBuiltIns, CarryTheShippedTexts) {
  const FormattingPrompt& general = FormattingPrompt::general();
  EXPECT_EQ(general.id.toString(), "00000000-0000-0000-0000-000000000001");
  EXPECT_EQ(general.name, "General");
  EXPECT_TRUE(general.isBuiltIn);
  EXPECT_EQ(general.systemPrompt, kGeneralSystemPrompt);
  // Counts characters as a reader sees them, not bytes: a Japanese character takes three bytes in
  // UTF-8 but adds one here.
  EXPECT_EQ(text::graphemeCount(general.systemPrompt), 995u);
  EXPECT_TRUE(general.fewShotUser.starts_with("<transcription>\nえーとですね あのクロードに"));
  EXPECT_TRUE(general.fewShotUser.ends_with("テストも追加してほしいなと思っています\n</transcription>"));
  EXPECT_TRUE(general.fewShotAssistant.starts_with("Claudeに聞いてほしいんですけど、"));
  // The blank line inside the sample answer demonstrates the paragraph break that rule 5 asks for.
  EXPECT_NE(general.fewShotAssistant.find("です。\n\nあと関連する"), std::string::npos);

  const FormattingPrompt& english = FormattingPrompt::generalEnglish();
  EXPECT_EQ(english.id.toString(), "00000000-0000-0000-0000-000000000011");
  EXPECT_EQ(english.name, "General (English)");
  EXPECT_TRUE(english.isBuiltIn);
  EXPECT_EQ(english.systemPrompt, kEnglishSystemPrompt);
  EXPECT_EQ(text::graphemeCount(english.systemPrompt), 1267u);
  EXPECT_EQ(english.fewShotUser,
            "<transcription>\num so I wanted to ask if you could review the the materials for uh Tuesday's I mean "
            "Friday's meeting and also you know send me the estimate\n</transcription>");
  EXPECT_EQ(english.fewShotAssistant,
            "I wanted to ask if you could review the materials for Friday's meeting, and also send me the estimate.");
}

// Parsing gives an optional, so comparing it with the prompt also fails when parsing was refused.
TEST(FormattingPromptJson, RoundTripsAndRequiresEveryKey) {
  const nlohmann::json json = FormattingPrompt::generalEnglish().toJson();
  EXPECT_EQ(FormattingPrompt::fromJson(json), FormattingPrompt::generalEnglish());
  // Each pass starts from a fresh copy of the complete object, so exactly one key is missing at a
  // time and no key can hide behind another.
  for (const char* key : {"id", "name", "systemPrompt", "fewShotUser", "fewShotAssistant", "isBuiltIn"}) {
    SCOPED_TRACE(key);
    nlohmann::json missing = json;
    missing.erase(key);
    EXPECT_FALSE(FormattingPrompt::fromJson(missing));
  }
  // A present key is not enough: an id that does not parse as a UUID rejects the whole prompt.
  nlohmann::json badId = json;
  badId["id"] = "not-a-uuid";
  EXPECT_FALSE(FormattingPrompt::fromJson(badId));
}

// Works on a copy, so the shared built-in prompt stays as it is for the other tests.
FormattingPrompt shortPrompt() {
  FormattingPrompt p = FormattingPrompt::general();
  p.systemPrompt = "SYSTEM";
  return p;
}

// The id is new on every call. The expected texts are fixed, so they also show that ids do not
// reach the instructions.
DictionaryEntry entry(const char* term, std::vector<std::string> aliases) {
  return DictionaryEntry{Uuid::random(), term, std::move(aliases)};
}

struct InstructionCase {
  const char* name;
  std::vector<DictionaryEntry> dictionary;
  // No context and a context with both parts unset give the same result, with no heading. An empty
  // string is a set part, though: an app name of "" still produces the heading and the app line.
  std::optional<FormattingPromptContext> context;
  // Switches headings, labels and the way aliases are listed; the terms and aliases themselves are
  // written out unchanged in both languages.
  bool english;
  std::string expected;
};

TEST(FormattingPromptInstructions, ComposesPromptDictionaryAndContext) {
  // One term with aliases and one without: the second must be listed bare, with no empty brackets
  // after it, and the list keeps this order.
  const std::vector<DictionaryEntry> terms = {entry("Kubernetes", {"クバネティス", "クーベネティス"}),
                                              entry("Koravo", {})};
  // A blank line precedes each section, and a section with nothing to say leaves no trace, which
  // is why the first three rows return the prompt alone.
  const InstructionCase cases[] = {
      {"nothing added", {}, std::nullopt, false, "SYSTEM"},
      {"nothing added in English", {}, std::nullopt, true, "SYSTEM"},
      {"context with neither part", {}, FormattingPromptContext{}, false, "SYSTEM"},
      {"japanese dictionary", terms, std::nullopt, false,
       "SYSTEM\n\n【用語辞書】以下の用語は正確にこの表記を使ってください。音が近い誤認識はこの表記に直すこと:\n"
       "- Kubernetes（クバネティス・クーベネティス と聞こえることがある）\n- Koravo"},
      {"english dictionary", terms, std::nullopt, true,
       "SYSTEM\n\n【TERM DICTIONARY】Use exactly these spellings. Fix sound-alike misrecognitions to these terms:\n"
       "- Kubernetes (may be heard as: クバネティス, クーベネティス)\n- Koravo"},
      {"app name only", {}, FormattingPromptContext{"Slack", std::nullopt}, false,
       "SYSTEM\n\n【入力先の文脈】この場に合う文体・用語に寄せること。文脈そのものは出力しない:\nアプリ: Slack"},
      {"surrounding text only", {}, FormattingPromptContext{std::nullopt, "前の文。"}, false,
       "SYSTEM\n\n【入力先の文脈】この場に合う文体・用語に寄せること。文脈そのものは出力しない:\n"
       "入力欄にすでにある文章:\n前の文。"},
      {"empty app name still counts", {}, FormattingPromptContext{"", std::nullopt}, false,
       "SYSTEM\n\n【入力先の文脈】この場に合う文体・用語に寄せること。文脈そのものは出力しない:\nアプリ: "},
      {"dictionary and both context parts in English", {terms[1]}, FormattingPromptContext{"Mail", "Dear team,"}, true,
       "SYSTEM\n\n【TERM DICTIONARY】Use exactly these spellings. Fix sound-alike misrecognitions to these terms:\n"
       "- Koravo\n\n【CONTEXT OF THE INPUT FIELD】Match the style and terminology of this place. Do not output the "
       "context itself:\nApp: Mail\nText already in the field:\nDear team,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string built = FormattingPromptInstructions::make(shortPrompt(), c.dictionary, c.context, c.english);
    EXPECT_EQ(built, c.expected);
    EXPECT_EQ(FormattingPromptInstructions::make(shortPrompt(), c.dictionary, c.context, c.english), built)
        << "the same inputs give the same instructions";
  }
  EXPECT_EQ(FormattingPromptInstructions::makeEnglish(shortPrompt(), terms, std::nullopt),
            FormattingPromptInstructions::make(shortPrompt(), terms, std::nullopt, true));
}

// The field text keeps its two spaces at either end, and nothing may follow it, since the context
// is the last section.
TEST(FormattingPromptInstructions, StartsWithTheBuiltInPromptUntrimmed) {
  const FormattingPromptContext context{"Editor", "  text with spaces  "};
  const std::string built = FormattingPromptInstructions::make(FormattingPrompt::general(), {}, context, false);
  EXPECT_TRUE(built.starts_with(FormattingPrompt::general().systemPrompt));
  EXPECT_TRUE(built.ends_with("入力欄にすでにある文章:\n  text with spaces  "));
}

}  // namespace
}  // namespace koravo
