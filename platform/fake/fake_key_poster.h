// A key poster that records each stroke and answers with the result the test chose.
#pragma once

#include "platform/ports/key_poster.h"

#include <utility>
#include <vector>

namespace koravo::fake {

// Answers every call with the same `result`, so one assignment makes all of them fail alike.
// Strokes and masks are recorded only while it is `posted`, so a refused one leaves no trace.
class FakeKeyPoster final : public KeyPoster {
 public:
  struct Stroke {
    KeyCode keyCode;
    std::uint64_t flags;
    friend bool operator==(const Stroke&, const Stroke&) = default;
  };

  KeyPostResult result = KeyPostResult::posted;
  std::vector<Stroke> posted;
  int masks = 0;
  std::vector<KeyCode> maskedKeys;

  KeyPostResult postKeyStroke(KeyCode keyCode, std::uint64_t flags) override {
    if (result == KeyPostResult::posted) posted.push_back({keyCode, flags});
    return result;
  }
  KeyPostResult postMaskKey() override {
    if (result == KeyPostResult::posted) ++masks;
    return result;
  }
  // Kept even when `result` is a failure; each call replaces the earlier list instead of adding to
  // it.
  KeyPostResult maskPressesOf(std::vector<KeyCode> keys) override {
    maskedKeys = std::move(keys);
    return result;
  }
};

}  // namespace koravo::fake
