/*
 * Turns the focused field of the front application into formatting context or into a selection
 * that an edit can rely on. Both readers work from one FocusedTextField, but only
 * currentSelection() puts it through isConsistent(), because an edit depends on exact offsets.
 */
#include "app/insertion/screen_context_reader.h"

#include "KoravoCore/text/utf8.h"

namespace koravo {
namespace {

// Cuts at a grapheme boundary: with 450 graphemes and a count of 400, the prefix of 50 is skipped.
std::string lastCharacters(const std::string& text, std::size_t count) {
  const std::size_t total = text::graphemeCount(text);
  if (total <= count) return text;
  return text.substr(text::graphemePrefix(text, total - count).size());
}

}  // namespace

ScreenContextReader::Context ScreenContextReader::currentContext() {
  Context context;
  const auto app = accessibility_.frontApplication();
  if (!app) return context;
  // Filled in before the trust check, so the name is available even without accessibility.
  if (!app->name.empty()) context.appName = app->name;
  if (!accessibility_.isTrusted()) return context;
  const auto field = accessibility_.focusedField(*app);
  if (!field || !field->text || text::trimmed(*field->text).empty()) return context;
  context.surroundingText = lastCharacters(*field->text, kSurroundingCharacters);
  return context;
}

ScreenContextReader::Selection ScreenContextReader::currentSelection() {
  if (!accessibility_.isTrusted()) return Selection::unknown();
  const auto app = accessibility_.frontApplication();
  if (!app) return Selection::unknown();
  auto field = accessibility_.focusedField(*app);
  if (!field) {
    // Asks the application for accessibility, then tries once more without waiting.
    accessibility_.requestAccessibility(*app);
    field = accessibility_.focusedField(*app);
  }
  if (!field || !field->selectedText) return Selection::unknown();
  if (!isConsistent(*field)) return Selection::untrustedField();
  if (text::trimmed(*field->selectedText).empty()) return Selection::none();
  return Selection::selected(*field->selectedText);
}

bool ScreenContextReader::isConsistent(const FocusedTextField& field) {
  if (!field.selectedText) return true;
  // A field that hands out text but no caret is not where the focus is, whatever its state says.
  if (!field.caret || !field.selection || !field.text) return false;
  const std::u16string value = text::toUtf16(*field.text);
  const Utf16Range range = *field.selection;
  // Subtracts instead of adding, so a huge length cannot wrap round: size 5, location 3 leaves
  // room for 2.
  if (range.location > value.size() || range.length > value.size() - range.location) return false;
  // Offsets count UTF-16 units, hence the conversion: in "a😀b" the emoji is location 1, length 2.
  if (text::fromUtf16(value.substr(range.location, range.length)) != *field.selectedText) return false;
  // The caret sits at one end of the selection.
  return *field.caret == range.location || *field.caret == range.location + range.length;
}

}  // namespace koravo
