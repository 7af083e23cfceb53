// JapaneseTokenizer over ICU word breaks, for when MeCab's dictionary is missing: readings only for
// words written wholly in kana.
#pragma once

#include "KoravoCore/text/japanese_tokenizer.h"

namespace koravo::text {

class IcuJapaneseTokenizer final : public JapaneseTokenizer {
 public:
  std::vector<JapaneseToken> tokenize(std::u16string_view text) const override;
  std::string identity() const override;
};

}  // namespace koravo::text
