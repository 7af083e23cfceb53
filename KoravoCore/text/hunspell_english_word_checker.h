// The English spell check over Hunspell with the en_US dictionary of the hunspell-en-us package.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "KoravoCore/text/english_word_checker.h"

class Hunspell;

namespace koravo::text {

class HunspellEnglishWordChecker final : public EnglishWordChecker {
 public:
  static constexpr std::string_view defaultAffixPath = "/usr/share/hunspell/en_US.aff";
  static constexpr std::string_view defaultDictionaryPath = "/usr/share/hunspell/en_US.dic";

  // Loads the dictionary at once (a few tens of milliseconds); see isLoaded() for the outcome.
  explicit HunspellEnglishWordChecker(std::string affixPath = std::string(defaultAffixPath),
                                      std::string dictionaryPath = std::string(defaultDictionaryPath));
  ~HunspellEnglishWordChecker() override;

  // The process-wide checker over the default dictionary, loaded on first use.
  static const HunspellEnglishWordChecker& shared();

  bool isLoaded() const { return hunspell_ != nullptr; }

  // Without a dictionary every text passes: calling every word misspelled would let the sound-alike
  // rules rewrite ordinary English words into dictionary terms.
  bool hasNoMisspelling(std::string_view text) const override;

 private:
  mutable std::mutex mutex_;  // Hunspell keeps per-call state, so one caller at a time
  std::unique_ptr<Hunspell> hunspell_;
};

}  // namespace koravo::text
