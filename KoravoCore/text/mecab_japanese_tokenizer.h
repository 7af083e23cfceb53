// JapaneseTokenizer over MeCab with the IPADIC dictionary: morphemes and their katakana readings.
#pragma once

#include <memory>
#include <string>

#include "KoravoCore/text/japanese_tokenizer.h"

namespace MeCab {
class Model;
class Tagger;
}  // namespace MeCab

namespace koravo::text {

class MecabJapaneseTokenizer final : public JapaneseTokenizer {
 public:
  // The Debian location of mecab-ipadic-utf8. Named explicitly: the system default may be juman.
  static constexpr const char* kIpadicDirectory = "/var/lib/mecab/dic/ipadic-utf8";

  // Nothing when the dictionary folder cannot be loaded.
  static std::unique_ptr<MecabJapaneseTokenizer> open(const std::string& dictionaryDirectory);

  ~MecabJapaneseTokenizer() override;
  std::vector<JapaneseToken> tokenize(std::u16string_view text) const override;

 private:
  MecabJapaneseTokenizer(MeCab::Model* model, MeCab::Tagger* tagger);

  std::unique_ptr<MeCab::Model> model_;
  std::unique_ptr<MeCab::Tagger> tagger_;
};

}  // namespace koravo::text
