#include "app/insertion/screen_context_reader.h"

#include "platform/fake/fake_accessibility_reader.h"
#include "tests/support/repeated_text.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Context = ScreenContextReader::Context;
using Selection = ScreenContextReader::Selection;
using test::repeated;

FocusedTextField fieldWith(std::optional<std::string> text, std::optional<std::string> selected = std::nullopt) {
  FocusedTextField f;
  f.text = std::move(text);
  f.selectedText = std::move(selected);
  return f;
}


TEST(ScreenContextReaderContext, KeepsTheLast400CharactersOfAReadableField) {
  FakeAccessibilityReader ax;
  // 600 leading characters, then 400 of which one is an emoji with a skin tone (one character).
  const std::string tail = repeated("あ", 398) + "👍🏽" + "z";
  ax.field = fieldWith(repeated("x", 600) + tail);
  ScreenContextReader reader(ax);
  EXPECT_EQ(reader.currentContext(), (Context{"Editor", tail}));

  ax.field = fieldWith("  short text\n");
  EXPECT_EQ(reader.currentContext(), (Context{"Editor", "  short text\n"})) << "the text is not trimmed";
}

TEST(ScreenContextReaderContext, GivesTheApplicationAloneWhenTheFieldCannotBeRead) {
  struct Case {
    const char* name;
    bool trusted;
    std::optional<FocusedTextField> field;
  } cases[] = {
      {"not trusted", false, fieldWith("text")},
      {"no focused element", true, std::nullopt},
      {"element without text", true, fieldWith(std::nullopt)},
      {"only spaces and line breaks", true, fieldWith(" \n\t\u3000 ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAccessibilityReader ax;
    ax.trusted = c.trusted;
    ax.field = c.field;
    EXPECT_EQ(ScreenContextReader(ax).currentContext(), (Context{"Editor", std::nullopt}));
  }

  FakeAccessibilityReader noFront;
  noFront.front.reset();
  noFront.field = fieldWith("text");
  EXPECT_EQ(ScreenContextReader(noFront).currentContext(), Context{});
}

TEST(ScreenContextReaderSelection, ClassifiesTheSelectedText) {
  struct Case {
    const char* name;
    std::optional<std::string> selected;
    Selection expected;
  } cases[] = {
      {"a word with spaces kept", " word ", Selection::selected(" word ")},
      {"two spaces", "  ", Selection::none()},
      {"caret only", "", Selection::none()},
      {"line breaks only", "\n\r\n", Selection::none()},
      {"no selection attribute", std::nullopt, Selection::unknown()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAccessibilityReader ax;
    ax.field = fieldWith("text", c.selected);
    EXPECT_EQ(ScreenContextReader(ax).currentSelection(), c.expected);
  }
}

TEST(ScreenContextReaderSelection, IsUnknownWithoutTrustOrFrontApplication) {
  FakeAccessibilityReader untrusted;
  untrusted.trusted = false;
  untrusted.field = fieldWith("text", "text");
  EXPECT_EQ(ScreenContextReader(untrusted).currentSelection(), Selection::unknown());
  EXPECT_EQ(untrusted.fieldReads, 0);

  FakeAccessibilityReader noFront;
  noFront.front.reset();
  EXPECT_EQ(ScreenContextReader(noFront).currentSelection(), Selection::unknown());
}

TEST(ScreenContextReaderSelection, AsksForAccessibilityOnceWhenNothingIsFocused) {
  FakeAccessibilityReader ax;
  ax.fieldAfterRequest = fieldWith("hello", "hello");
  EXPECT_EQ(ScreenContextReader(ax).currentSelection(), Selection::selected("hello"));
  EXPECT_EQ(ax.accessibilityRequests, 1);
  EXPECT_EQ(ax.fieldReads, 2);

  FakeAccessibilityReader never;
  EXPECT_EQ(ScreenContextReader(never).currentSelection(), Selection::unknown());
  EXPECT_EQ(never.accessibilityRequests, 1);
  EXPECT_EQ(never.fieldReads, 2);
}

}  // namespace
}  // namespace koravo
