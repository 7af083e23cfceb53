/*
 * Checks how ScreenContextReader turns what accessibility reports about the focused field into two
 * answers: the text context kept for the front application, and a classification of the selection.
 * Small builders create fields whose text, range and caret agree, and the tests then break one
 * property at a time. The fake reader also counts field reads and accessibility requests, which
 * shows when the reader must not touch the field and when it asks a second time.
 */
#include "app/insertion/screen_context_reader.h"

#include "platform/fake/fake_accessibility_reader.h"
#include "KoravoCore/text/utf8.h"
#include "tests/support/repeated_text.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Context = ScreenContextReader::Context;
using Selection = ScreenContextReader::Selection;
using test::repeated;

// Sets neither a range nor a caret, so such a field suits the context tests and the case where
// nothing is known about the selection.
FocusedTextField fieldWith(std::optional<std::string> text, std::optional<std::string> selected = std::nullopt) {
  FocusedTextField f;
  f.text = std::move(text);
  f.selectedText = std::move(selected);
  return f;
}

// A field as a toolkit reports it: `text`, the UTF-16 range [location, location + length) selected,
// the caret at `caret`.
FocusedTextField reported(const std::string& text, std::size_t location, std::size_t length,
                          std::optional<std::size_t> caret) {
  // Offsets are UTF-16 units, so the cut is made on the converted text; cutting the UTF-8 bytes
  // would split characters. substr throws when the location lies past the end, so an invalid range
  // has to be set on the finished field instead.
  const std::u16string units = text::toUtf16(text);
  FocusedTextField f;
  f.text = text;
  f.selectedText = text::fromUtf16(units.substr(location, length));
  f.selection = Utf16Range{location, length};
  f.caret = caret;
  return f;
}

// The whole of `text` selected, the caret at its end.
FocusedTextField allSelected(const std::string& text) {
  // Counted in UTF-16 units, not bytes, so the caret matches the end of the range for non-ASCII
  // text as well.
  const std::size_t units = text::utf16Length(text);
  return reported(text, 0, units, units);
}


TEST(ScreenContextReaderContext, KeepsTheLast400CharactersOfAReadableField) {
  FakeAccessibilityReader ax;
  // 600 leading characters, then 400 of which one is an emoji with a skin tone (one character).
  const std::string tail = repeated("あ", 398) + "👍🏽" + "z";
  // The tail is 398 + 1 + 1 = 400 characters, so exactly the 600 leading ones are dropped. Counted
  // in UTF-16 units it would be 398 + 4 + 1 = 403, and a limit in units would cut into it.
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
  // The application name survives in each case, even without trust, and only the text is missing.
  // A text made up of white space, the wide space U+3000 included, counts as no text.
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
  // Without a front application the name is missing too, although the field itself has text.
  EXPECT_EQ(ScreenContextReader(noFront).currentContext(), Context{});
}

// White space around a word is kept, but a selection of nothing else counts as none. A field that
// reports no selection at all is unknown, which must stay distinct from none: the first says
// nothing about the user's selection, the second says there is none.
TEST(ScreenContextReaderSelection, ClassifiesTheSelectedText) {
  struct Case {
    const char* name;
    FocusedTextField field;
    Selection expected;
  } cases[] = {
      {"a word with spaces kept", allSelected(" word "), Selection::selected(" word ")},
      {"two spaces", allSelected("  "), Selection::none()},
      {"caret only", reported("text", 2, 0, 2), Selection::none()},
      {"line breaks only", allSelected("\n\r\n"), Selection::none()},
      {"no selection attribute", fieldWith("text"), Selection::unknown()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAccessibilityReader ax;
    ax.field = c.field;
    EXPECT_EQ(ScreenContextReader(ax).currentSelection(), c.expected);
  }
}

// A browser switched onto the bus while it ran hands out its field with no caret, or a caret and
// selection that do not fit together; an edit must not take that for "nothing selected".
TEST(ScreenContextReaderSelection, AFieldWhoseCaretAndSelectionContradictEachOtherIsUntrusted) {
  // there occupies units 6 to 10 of 18, so a consistent caret is at 6 or 11.
  const std::string words = "hello there kenobi";
  // This helper and the next replace one property of an otherwise consistent field, so a failing
  // case points to a single contradiction.
  auto withSelectedText = [](FocusedTextField f, std::optional<std::string> selected) {
    f.selectedText = std::move(selected);
    return f;
  };
  auto withRange = [](FocusedTextField f, std::optional<Utf16Range> range) {
    f.selection = range;
    return f;
  };
  // The caret at 8 lies within the selection, and {15, 5} would end at 20, past the 18 units. Both
  // ends are accepted because a selection can be made in either direction. In the emoji case the
  // four units and a space put there at 5 to 9, with the caret at 10.
  struct Case {
    const char* name;
    FocusedTextField field;
    Selection expected;
  } cases[] = {
      {"no caret and nothing selected", withRange(reported(words, 0, 0, std::nullopt), std::nullopt),
       Selection::untrustedField()},
      {"no caret with a word selected", reported(words, 6, 5, std::nullopt), Selection::untrustedField()},
      {"the caret inside the selection", reported(words, 6, 5, 8), Selection::untrustedField()},
      {"a caret away from an empty selection", reported(words, 6, 0, 11), Selection::untrustedField()},
      {"a range past the end of the text", withRange(reported(words, 6, 5, 11), Utf16Range{15, 5}),
       Selection::untrustedField()},
      {"selected text that is not the range's", withSelectedText(reported(words, 6, 5, 11), "kenob"),
       Selection::untrustedField()},
      {"selected text without a range", withRange(reported(words, 6, 5, 11), std::nullopt),
       Selection::untrustedField()},
      {"the caret at the selection's end", reported(words, 6, 5, 11), Selection::selected("there")},
      {"the caret at the selection's start", reported(words, 6, 5, 6), Selection::selected("there")},
      // UTF-16 units: the emoji with its skin tone is four of them.
      {"after an emoji", reported("👍🏽 there", 5, 5, 10), Selection::selected("there")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAccessibilityReader ax;
    ax.field = c.field;
    EXPECT_EQ(ScreenContextReader(ax).currentSelection(), c.expected);
  }
}

TEST(ScreenContextReaderSelection, IsUnknownWithoutTrustOrFrontApplication) {
  FakeAccessibilityReader untrusted;
  untrusted.trusted = false;
  untrusted.field = allSelected("text");
  EXPECT_EQ(ScreenContextReader(untrusted).currentSelection(), Selection::unknown());
  // Trust is checked before the field is read at all.
  EXPECT_EQ(untrusted.fieldReads, 0);

  FakeAccessibilityReader noFront;
  noFront.front.reset();
  EXPECT_EQ(ScreenContextReader(noFront).currentSelection(), Selection::unknown());
}

TEST(ScreenContextReaderSelection, AsksForAccessibilityOnceWhenNothingIsFocused) {
  FakeAccessibilityReader ax;
  // The first read finds nothing, the reader requests accessibility, and the second read gets this
  // field.
  ax.fieldAfterRequest = allSelected("hello");
  EXPECT_EQ(ScreenContextReader(ax).currentSelection(), Selection::selected("hello"));
  EXPECT_EQ(ax.accessibilityRequests, 1);
  EXPECT_EQ(ax.fieldReads, 2);

  FakeAccessibilityReader never;
  EXPECT_EQ(ScreenContextReader(never).currentSelection(), Selection::unknown());
  EXPECT_EQ(never.accessibilityRequests, 1);
  // Still two reads and one request when the field never appears: the reader gives up with unknown
  // instead of asking again.
  EXPECT_EQ(never.fieldReads, 2);
}

}  // namespace
}  // namespace koravo
