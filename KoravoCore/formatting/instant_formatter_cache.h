// The instant formatter's memo of one prepared dictionary: the dictionaries tokenise every term, so one
// built for the last vocabulary seen is reused until the vocabulary changes.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "KoravoCore/formatting/vocabulary_term.h"

namespace koravo {

template <class Dictionary>
class InstantFormatterCache {
 public:
  // Several caches may share one lock, so that no two dictionaries are built at once.
  explicit InstantFormatterCache(std::mutex& lock) : lock_(lock) {}

  // The dictionary for `vocabulary`, built while the lock is held, so a second caller with the same new
  // vocabulary waits and reuses it. The result stays valid after another vocabulary replaces it here.
  std::shared_ptr<const Dictionary> dictionaryFor(const std::vector<VocabularyTerm>& vocabulary) {
    std::lock_guard guard(lock_);
    if (!dictionary_ || *vocabulary_ != vocabulary) {
      dictionary_ = std::make_shared<const Dictionary>(vocabulary);
      vocabulary_ = vocabulary;
    }
    return dictionary_;
  }

 private:
  std::mutex& lock_;
  std::optional<std::vector<VocabularyTerm>> vocabulary_;
  std::shared_ptr<const Dictionary> dictionary_;
};

}  // namespace koravo
