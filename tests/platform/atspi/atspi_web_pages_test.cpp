#include "platform/linux/atspi/atspi_web_pages.h"

#include <gtest/gtest.h>

namespace koravo::atspi {
namespace {

TEST(AtspiWebPages, TheToolkitNamesTheEngineAndWhetherItsWritesAreTrusted) {
  struct Case {
    const char* toolkit;
    WebEngine engine;
    bool trusted;
    bool wakeWithSolidFrames;
  };
  const Case cases[] = {
      {"Chromium", WebEngine::chromium, false, true},
      {"chromium", WebEngine::chromium, false, true},
      {"Gecko", WebEngine::gecko, false, false},
      {"GTK", WebEngine::none, true, false},
      {"Qt", WebEngine::none, true, false},
      {"", WebEngine::none, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toolkit);
    EXPECT_EQ(webEngineOf(c.toolkit), c.engine);
    EXPECT_EQ(trustsEditableText(c.toolkit), c.trusted);
    EXPECT_EQ(needsWakeUp(c.engine, false), c.wakeWithSolidFrames);
    // Frames whose children resolve to nothing are woken whatever the toolkit says.
    EXPECT_TRUE(needsWakeUp(c.engine, true));
  }
}

}  // namespace
}  // namespace koravo::atspi
