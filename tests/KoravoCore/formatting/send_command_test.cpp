#include "KoravoCore/formatting/send_command.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(SendCommand, StripsATrailingSendPhraseAfterASeparator) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"了解です、送信して", "了解です。"},
      {"了解です。送信してください。", "了解です。"},
      {"これでいいです このまま送って", "これでいいです。"},
      {"本当に？ 送信して", "本当に？"},
      {"行きます！、それを送信して！", "行きます！"},
      {"OK?、送信して", "OK?。"},  // only full-width marks end a sentence here
      {"了解、そのまま送信してください\n", "了解。"},
      {"了解このまま送って", "了解。"},  // このまま needs no separator
      // Not a send command.
      {"メールを送信して", std::nullopt},
      {"本当に？送信して", std::nullopt},
      {"このまま送って", std::nullopt},
      {"、送信して", std::nullopt},
      {"送信してから帰ります", std::nullopt},
      {"了解、送信して。それから", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, stripped] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SendCommand::strip(text), stripped);
  }
}

}  // namespace
}  // namespace koravo
