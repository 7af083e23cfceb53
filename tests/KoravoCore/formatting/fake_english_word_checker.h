// Test double of the English spell check: every text passes except those holding a listed misspelling;
// it records what it was asked.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KoravoCore/text/english_word_checker.h"

namespace koravo::test {

class FakeEnglishWordChecker final : public text::EnglishWordChecker {
 public:
  explicit FakeEnglishWordChecker(std::set<std::string> misspellings) : misspellings_(std::move(misspellings)) {}

  bool hasNoMisspelling(std::string_view text) const override {
    std::lock_guard guard(mutex_);
    asked_.emplace_back(text);
    return !misspellings_.contains(std::string(text));
  }

  std::vector<std::string> asked() const {
    std::lock_guard guard(mutex_);
    return asked_;
  }

 private:
  std::set<std::string> misspellings_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> asked_;
};

}  // namespace koravo::test
