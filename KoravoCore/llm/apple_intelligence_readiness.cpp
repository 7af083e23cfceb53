/*
 * Keeps one fixed table holding a raw value, a Japanese title and a Japanese explanation for each
 * readiness state, and answers questions about a state's texts by looking up its row. Title and
 * explanation are localized each time they are asked for, so the table itself does not depend on
 * the language. Reading a raw value back searches the same rows, which keeps both directions in
 * step. A separate mapping turns what the system model reports into one of these states.
 */
#include "KoravoCore/llm/apple_intelligence_readiness.h"

namespace koravo {
namespace {

struct Texts {
  std::string_view raw;
  std::string_view title;
  std::string_view detail;
};

// The enum value is the index, so the rows must stay in the order in which the states are
// declared: disabled is 1 and picks the second row. A new state without a row of its own would
// read past the end of the table.
const Texts& textsOf(AppleIntelligenceReadiness readiness) {
  static const Texts kTexts[] = {
      {"available", "オンデバイスAIを使用できます", "文章の整形・翻訳・書き換えを、このパソコンで行えます。"},
      {"disabled", "オンデバイスAIがオフです",
       "システム設定でオンデバイスAIを有効にしてください。音声入力とAIを使わない編集はそのまま使えます。"},
      {"preparing", "オンデバイスAIを準備しています",
       "モデルのダウンロードなど、デスクトップ側の準備がまだ完了していません。システム設定で状態を確認してください。音声入力は使えます。"},
      {"unsupported", "この環境ではオンデバイスAIを利用できません",
       "このデスクトップでAI編集を使うには、「AI」で自分のAPIキーを設定してください。音声入力は使えます。"},
      {"unknown", "オンデバイスAIの状態を確認できません",
       "状態を再確認するか、システム設定を確認してください。音声入力は使えます。"},
  };
  return kTexts[static_cast<int>(readiness)];
}

}  // namespace

std::string_view rawValue(AppleIntelligenceReadiness readiness) { return textsOf(readiness).raw; }

// A new state must also be listed in kAllAppleIntelligenceReadinesses, or its raw value is not
// found here.
std::optional<AppleIntelligenceReadiness> appleIntelligenceReadinessFromRawValue(std::string_view raw) {
  for (auto readiness : kAllAppleIntelligenceReadinesses) {
    if (rawValue(readiness) == raw) return readiness;
  }
  return std::nullopt;
}

bool isAvailable(AppleIntelligenceReadiness readiness) { return readiness == AppleIntelligenceReadiness::available; }

std::string title(AppleIntelligenceReadiness readiness, DisplayLanguage language) {
  return localized(textsOf(readiness).title, language);
}

std::string detail(AppleIntelligenceReadiness readiness, DisplayLanguage language) {
  return localized(textsOf(readiness).detail, language);
}

std::string failureReason(AppleIntelligenceReadiness readiness, DisplayLanguage language) {
  return title(readiness, language) + "\n" + detail(readiness, language);
}

AppleIntelligenceReadiness readinessFor(SystemModelAvailability availability) {
  switch (availability) {
    case SystemModelAvailability::available: return AppleIntelligenceReadiness::available;
    case SystemModelAvailability::appleIntelligenceNotEnabled: return AppleIntelligenceReadiness::disabled;
    case SystemModelAvailability::modelNotReady: return AppleIntelligenceReadiness::preparing;
    case SystemModelAvailability::deviceNotEligible: return AppleIntelligenceReadiness::unsupported;
    case SystemModelAvailability::otherReason: return AppleIntelligenceReadiness::unknown;
  }
  // Reached only for a value that is none of the enumerators, such as one cast from an integer.
  return AppleIntelligenceReadiness::unknown;
}

}  // namespace koravo
