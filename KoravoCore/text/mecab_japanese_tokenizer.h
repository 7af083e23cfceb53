// JapaneseTokenizer over MeCab with the IPADIC dictionary: morphemes and their katakana readings.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KoravoCore/text/japanese_tokenizer.h"

namespace MeCab {
class Model;
class Tagger;
class Lattice;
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
  std::string identity() const override { return identity_; }

 private:
  MecabJapaneseTokenizer(MeCab::Model* model, MeCab::Tagger* tagger, std::string identity);

  std::unique_ptr<MeCab::Lattice> takeLattice() const;
  void returnLattice(std::unique_ptr<MeCab::Lattice> lattice) const;

  std::unique_ptr<MeCab::Model> model_;
  std::unique_ptr<MeCab::Tagger> tagger_;
  std::string identity_;
  // Lattices are large and costly to allocate; each call borrows one, so threads never share one.
  mutable std::mutex latticesMutex_;
  mutable std::vector<std::unique_ptr<MeCab::Lattice>> idleLattices_;
};

}  // namespace koravo::text
