// A JapaneseTokenizer that hands back tokens chosen by the test, for rules that depend on exact
// segmentation or transcriptions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KoravoCore/text/japanese_tokenizer.h"
#include "KoravoCore/text/romaji.h"

namespace koravo::text {

class FakeJapaneseTokenizer final : public JapaneseTokenizer {
 public:
  struct Piece {
    std::u16string text;
    std::optional<std::string> transcription;
  };

  // The text is the pieces concatenated, with `gap` between them; each piece is one token.
  explicit FakeJapaneseTokenizer(std::vector<Piece> pieces, std::u16string gap = u"") : gap_(std::move(gap)) {
    std::size_t at = 0;
    for (auto& p : pieces) {
      if (!text_.empty()) {
        text_ += gap_;
        at += gap_.size();
      }
      tokens_.push_back(JapaneseToken{at, at + p.text.size(), p.transcription, std::nullopt});
      text_ += p.text;
      at += p.text.size();
    }
  }

  const std::u16string& text() const { return text_; }

  std::vector<JapaneseToken> tokenize(std::u16string_view) const override { return tokens_; }

 private:
  std::u16string gap_;
  std::u16string text_;
  std::vector<JapaneseToken> tokens_;
};

}  // namespace koravo::text

namespace koravo::text {

// Splits any text by longest match against a fixed word list (each with the transcription the test
// wants), one character per token elsewhere, skipping white space; lone kana read through the real table.
class SegmentingFakeTokenizer final : public JapaneseTokenizer {
 public:
  struct Word {
    std::u16string text;
    std::optional<std::string> transcription;
  };

  explicit SegmentingFakeTokenizer(std::vector<Word> words) : words_(std::move(words)) {}

  std::vector<JapaneseToken> tokenize(std::u16string_view text) const override {
    std::vector<JapaneseToken> out;
    std::size_t i = 0;
    while (i < text.size()) {
      const char16_t c = text[i];
      if (c == u' ' || c == u'\u3000' || c == u'\n' || c == u'\t') {
        ++i;
        continue;
      }
      const Word* best = nullptr;
      for (const auto& w : words_) {
        if (!w.text.empty() && text.substr(i, w.text.size()) == w.text &&
            (!best || w.text.size() > best->text.size())) {
          best = &w;
        }
      }
      if (best) {
        out.push_back({i, i + best->text.size(), best->transcription, std::nullopt});
        i += best->text.size();
        continue;
      }
      const std::size_t units = (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
      const std::u16string_view one = text.substr(i, units);
      out.push_back(
          {i, i + units, isAllKana(one) ? std::optional<std::string>(kanaToLatin(one)) : std::nullopt, std::nullopt});
      i += units;
    }
    return out;
  }

 private:
  std::vector<Word> words_;
};

}  // namespace koravo::text
