// A JapaneseTokenizer that hands back tokens chosen by the test, for rules that depend on exact
// segmentation or transcriptions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KoravoCore/text/japanese_tokenizer.h"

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
      tokens_.push_back(JapaneseToken{at, at + p.text.size(), p.transcription});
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
