// What a Japanese instruction asks to write from a selected text (ComposeKind), and the fixed frames
// of business writing the selection editor puts around what a model wrote (ComposeFrames): addressee
// lines, the mail greeting and closing, seasonal greetings, the letter frame, titles, and the English
// mail's greeting and sign-off. Stateless; the month is always given by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

struct ComposeKind {
  enum class Case : std::uint8_t { frame, reply, explain, title, letter, email, post, expand, free };

  Case kind = Case::free;
  // Only for `frame`: add an opening line, a closing line.
  bool opening = false;
  bool closing = false;

  constexpr ComposeKind(Case c) : kind(c) {}  // NOLINT(google-explicit-constructor): reads as the case
  static constexpr ComposeKind frame(bool opening, bool closing) {
    ComposeKind k(Case::frame);
    k.opening = opening;
    k.closing = closing;
    return k;
  }
  // The kind an instruction asks for; never fails.
  explicit ComposeKind(std::string_view instruction);

  friend bool operator==(const ComposeKind& a, const ComposeKind& b) {
    return a.kind == b.kind && (a.kind != Case::frame || (a.opening == b.opening && a.closing == b.closing));
  }
};

class ComposeFrames {
 public:
  ComposeFrames() = delete;

  struct Season {
    std::string_view formal;
    std::string_view plain;
  };
  struct Recipient {
    std::optional<std::string> name;
    std::string rest;
    friend bool operator==(const Recipient&, const Recipient&) = default;
  };

  static constexpr std::string_view kMailOpening = "お世話になっております。〇〇です。";
  static constexpr std::string_view kSeasonalEnding = "、いかがお過ごしでしょうか。";
  static constexpr std::string_view kMailClosing = "何卒よろしくお願いいたします。";
  static constexpr std::string_view kLetterOpeningWords = "拝啓　";
  static constexpr std::string_view kLetterGreeting = "、皆様におかれましてはますますご清祥のこととお慶び申し上げます。";
  static constexpr std::string_view kLetterClosingSentence = "今後ともどうぞよろしくお願い申し上げます。";
  static constexpr std::string_view kLetterClosingWord = "敬具";
  static constexpr std::string_view kPlaceholderName = "〇〇";
  static constexpr std::string_view kHonorific = "様";
  static constexpr std::string_view kSubjectPrefix = "件名：";
  static constexpr std::string_view kEnglishClosing = "Best regards,\n[Your name]";

  // Months outside 1…12 get December's phrases.
  static Season season(int month);
  static std::string seasonalGreeting(int month);
  static bool wantsSeasonal(std::string_view instruction);
  // The phrase the instruction asks to put first (`opening`) or last, ending in a sentence mark.
  static std::optional<std::string> literal(std::string_view instruction, bool opening);
  static Recipient recipient(std::string_view text);
  static std::string email(std::string_view body, const std::optional<std::string>& recipient, bool seasonal, int month);
  static std::string letter(std::string_view body, int month);
  static std::string framed(std::string_view text, const std::optional<std::string>& opening,
                            const std::optional<std::string>& closing);
  static std::string titled(std::string_view title, std::string_view body, bool subjectLine);
  // A generated piece without its label ("件名：", "Title:") and enclosing marks.
  static std::string cleanFragment(std::string_view fragment);
  static Recipient englishRecipient(std::string_view text);
  static std::string englishEmail(std::string_view body, const std::optional<std::string>& recipient);
};

}  // namespace koravo
