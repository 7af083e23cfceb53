/*
 * Picks the tokenizer at run time: MeCab first, then ICU word breaks when MeCab's open() returns
 * null. Both ways out give an object, so the result needs no null check.
 */
#include "KoravoCore/text/japanese_tokenizer.h"

#include <memory>

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/text/icu_japanese_tokenizer.h"
#include "KoravoCore/text/mecab_japanese_tokenizer.h"

namespace koravo::text {

std::unique_ptr<JapaneseTokenizer> openJapaneseTokenizer(const std::string& ipadicDirectory) {
  if (auto mecab = MecabJapaneseTokenizer::open(ipadicDirectory)) return mecab;
  debugLog("[Tokenizer] MeCab dictionary not found at " + ipadicDirectory +
           "; using ICU word breaks, readings only for kana words");
  return std::make_unique<IcuJapaneseTokenizer>();
}

const JapaneseTokenizer& japaneseTokenizer() {
  // Opened once per process, so a missing dictionary is logged once.
  static const std::unique_ptr<JapaneseTokenizer> shared =
      openJapaneseTokenizer(MecabJapaneseTokenizer::kIpadicDirectory);
  // The reference stays valid until static destruction, so callers may keep it while the program
  // runs.
  return *shared;
}

}  // namespace koravo::text
