/*
 * Supplies the two fixed prompts and converts prompts to and from JSON. The fixed ones are built
 * by one helper on first use and handed out by reference afterwards. Writing and reading use the
 * same six keys, so a prompt that is written out can be read back equal. Reading is all or
 * nothing: one missing, mistyped or unparsable value gives no prompt instead of a partly filled
 * one.
 */
#include "KoravoCore/formatting/formatting_prompt.h"

#include <nlohmann/json.hpp>

namespace koravo {
namespace {

// The id is dereferenced without a check, so it must be a literal that parses as a UUID. The texts
// must not be null, since each becomes a string, and the flag is set to true for whatever is built
// here.
FormattingPrompt builtIn(const char* id, const char* name, const char* systemPrompt, const char* fewShotUser,
                         const char* fewShotAssistant) {
  return FormattingPrompt{*Uuid::fromString(id), name, systemPrompt, fewShotUser, fewShotAssistant, true};
}

}  // namespace

// The prompt is built on the first call and lives until the program exits, so callers may hold the
// reference. The example shows several rules at once: "関数を関数を" shrinks to "関数を", the abandoned
// "リファクタ" gives way to "リファクタリング", and the request about tests starts a new paragraph. The input
// carries the transcription tags and the answer has none, in line with the closing demand for the
// text alone.
const FormattingPrompt& FormattingPrompt::general() {
  static const FormattingPrompt prompt = builtIn(
      "00000000-0000-0000-0000-000000000001", "General",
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
      "Output ONLY the cleaned text.",
      "<transcription>\n"
      "えーとですね あのクロードに聞いてほしいんですけど このコードを あーなんだっけ リファクタ あ リファクタリングしてもらえますか えっと具体的にはあの関数を関数を分割してほしいです あと関連するんですけど テストも追加してほしいなと思っています\n"
      "</transcription>",
      "Claudeに聞いてほしいんですけど、このコードをリファクタリングしてもらえますか。具体的には関数を分割してほしいです。\n"
      "\n"
      "あと関連するんですけど、テストも追加してほしいなと思っています。");
  return prompt;
}

const FormattingPrompt& FormattingPrompt::generalEnglish() {
  static const FormattingPrompt prompt = builtIn(
      "00000000-0000-0000-0000-000000000011", "General (English)",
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
      "Output ONLY the cleaned text.",
      "<transcription>\n"
      "um so I wanted to ask if you could review the the materials for uh Tuesday's I mean Friday's meeting and also you know send me the estimate\n"
      "</transcription>",
      "I wanted to ask if you could review the materials for Friday's meeting, and also send me the estimate.");
  return prompt;
}

// A key renamed here must be renamed in `fromJson` too, or prompts written out are refused when
// read.
nlohmann::json FormattingPrompt::toJson() const {
  return nlohmann::json{{"id", id.toString()},
                        {"name", name},
                        {"systemPrompt", systemPrompt},
                        {"fewShotUser", fewShotUser},
                        {"fewShotAssistant", fewShotAssistant},
                        {"isBuiltIn", isBuiltIn}};
}

std::optional<FormattingPrompt> FormattingPrompt::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  // The type is tested before the conversion because `get` throws on a value that is not a string.
  // An empty string is accepted.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto id = text("id");
  const auto name = text("name");
  const auto systemPrompt = text("systemPrompt");
  const auto fewShotUser = text("fewShotUser");
  const auto fewShotAssistant = text("fewShotAssistant");
  const auto builtIn = json.find("isBuiltIn");
  // The flag has no fallback here, although the struct defaults it to false. The test against
  // `end()` must come before the iterator is used.
  if (!id || !name || !systemPrompt || !fewShotUser || !fewShotAssistant || builtIn == json.end() ||
      !builtIn->is_boolean()) {
    return std::nullopt;
  }
  // An id that is a string may still not be a UUID, and then the whole prompt is refused.
  const auto uuid = Uuid::fromString(*id);
  if (!uuid) return std::nullopt;
  return FormattingPrompt{*uuid, *name, *systemPrompt, *fewShotUser, *fewShotAssistant, builtIn->get<bool>()};
}

}  // namespace koravo
