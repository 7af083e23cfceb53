#include "KoravoCore/text/japanese_tokenizer.h"

#include <iostream>
#include <memory>

#include "KoravoCore/text/icu_japanese_tokenizer.h"
#include "KoravoCore/text/mecab_japanese_tokenizer.h"

namespace koravo::text {

const JapaneseTokenizer& japaneseTokenizer() {
  static const std::unique_ptr<JapaneseTokenizer> shared = []() -> std::unique_ptr<JapaneseTokenizer> {
    if (auto mecab = MecabJapaneseTokenizer::open(MecabJapaneseTokenizer::kIpadicDirectory)) return mecab;
    std::cerr << "[Tokenizer] MeCab dictionary not found at " << MecabJapaneseTokenizer::kIpadicDirectory
              << "; using ICU word breaks, readings only for kana words\n";
    return std::make_unique<IcuJapaneseTokenizer>();
  }();
  return *shared;
}

}  // namespace koravo::text
