// Reads what the user is typing into at the key press: the front application's name with the text
// around the caret (for formatting), and the selected text (for edit instructions).
#pragma once

#include "KoravoCore/formatting/formatting_prompt_context.h"
#include "platform/ports/accessibility_reader.h"

#include <string>

namespace koravo {

class ScreenContextReader {
 public:
  using Context = FormattingPromptContext;

  struct Selection {
    enum class Kind {
      text,     // a selection that is not blank, kept exactly as reported
      none,     // an empty or blank selection
      unknown,  // not trusted, no front application, no focused element or no selection attribute
      // A focused field whose caret or selection cannot be trusted: no caret, or a caret, range and
      // selected text that contradict each other (a browser switched onto the bus while it ran).
      untrusted,
    };
    Kind kind = Kind::unknown;
    std::string text;

    static Selection selected(std::string t) { return {Kind::text, std::move(t)}; }
    static Selection none() { return {Kind::none, {}}; }
    static Selection unknown() { return {}; }
    static Selection untrustedField() { return {Kind::untrusted, {}}; }
    // Whether an edit cannot know what is selected.
    bool unreadable() const { return kind == Kind::unknown || kind == Kind::untrusted; }
    bool operator==(const Selection&) const = default;
  };

  static constexpr std::size_t kSurroundingCharacters = 400;

  explicit ScreenContextReader(AccessibilityReader& accessibility) : accessibility_(accessibility) {}

  // Never absent; both fields absent when there is no front application.
  Context currentContext();
  Selection currentSelection();
  // Whether the field's caret, range and selected text agree with each other and with its text.
  static bool isConsistent(const FocusedTextField& field);

 private:
  AccessibilityReader& accessibility_;
};

}  // namespace koravo
