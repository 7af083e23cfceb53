// What the selection editor does with a language model's answer before it may replace the selection:
// the clean-up of every answer, the text measures the checks share, the rebuilding of a Japanese list
// from the selected text's own words, and the acceptance checks with their reasons. Pure.
#pragma once

#include "KoravoCore/formatting/speech_language.h"
#include "KoravoCore/insertion/selection_editor_intent.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::SelectionEditor {

inline constexpr std::string_view kEmptyAnswer = "答えが空だった";
inline constexpr std::string_view kNumbersChanged = "数字が変わった";
inline constexpr std::string_view kNotJapanese = "日本語になっていない";
inline constexpr std::string_view kNotEnglish = "英語になっていない";
inline constexpr std::string_view kUntranslated = "訳し落とし";
inline constexpr std::string_view kLanguageChanged = "言語が変わった";
inline constexpr std::string_view kTooLong = "長すぎる";
inline constexpr std::string_view kNotShorter = "短くなっていない";
inline constexpr std::string_view kContentMissing = "内容が欠けた";
inline constexpr std::string_view kQuestionLost = "質問が質問でなくなった";
inline constexpr std::string_view kDrifted = "元の文から離れすぎ";
inline constexpr std::string_view kCouldNotWrite = "書けなかった";
inline constexpr std::string_view kNotAReply = "返信になっていない";

std::string cleanOutput(std::string_view answer);
// Share of kana and kanji among the letters (Unicode scalars), 0 without letters.
double japaneseShare(std::string_view text);
// Digit runs, list numbering left out and full-width digits made half width.
std::set<std::string> numbers(std::string_view text);
bool isQuestion(std::string_view text);
std::set<std::string> bigrams(std::string_view text);
// How much of a's character pairs are found in b (not symmetric); 1 when a has none.
double overlap(std::string_view a, std::string_view b);
std::vector<std::string> listItems(std::string_view text);
// A lead line and a "・" list, when `items` are listed in that order in one stretch of `source`.
std::optional<std::string> rebuildList(std::string_view source, const std::vector<std::string>& items);

// Why the answer may not replace the selection, or none.
std::optional<std::string> outputProblem(std::string_view answer, Intent intent, std::string_view source,
                                         std::string_view instruction, SpeechLanguage language);
std::optional<std::string> composeProblem(std::string_view answer, std::string_view source,
                                          std::string_view instruction);

}  // namespace koravo::SelectionEditor
