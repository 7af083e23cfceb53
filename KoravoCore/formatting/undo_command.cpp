/*
 * Strips separators from the transcript and tests what is left against patterns anchored at both
 * ends, so a command phrase inside a longer sentence is not taken for a command.
 */
#include "KoravoCore/formatting/undo_command.h"

#include "KoravoCore/text/fixed_pattern.h"
#include "KoravoCore/text/unicode_string_support.h"

namespace koravo {

std::optional<UndoCommand> matchUndoCommand(std::string_view text) {
  using text::FixedPattern;
  static const FixedPattern separators(uR"([\s、。,.!?！？])");
  static const FixedPattern unformatted(
      uR"(^(整形前に戻して|整形前にして|整形しないで|整形を戻して|整形を取り消して)(ください|お願いします)?$)");
  static const FixedPattern undoVerb(
      uR"(^(やっぱり|やっぱ)?(今の|いまの|さっきの|直前の)?(を)?(取り消して|とりけして|取り消し|元に戻して|もとにもどして|元にもどして|もとに戻して|アンドゥ)(ください|お願いします)?$)");
  // The phrase the guide and the settings name for English dictation; without it "Undo that." would be typed.
  static const FixedPattern englishUndo(uR"((?i)^undothat$)");
  // These verbs count only after a reference word: "今の消して" matches, while a bare "消して" stays
  // ordinary text. The undoVerb phrases need no such word.
  static const FixedPattern undoReference(
      uR"(^(やっぱり|やっぱ)?(今の|いまの|さっきの|直前の)を?(戻して|もどして|消して|けして)(ください|お願いします)?$)");

  const icu::UnicodeString normalized = separators.replaceAll(text::toUnicodeString(text), u"");
  if (unformatted.found(normalized)) return UndoCommand::unformatted;
  if (undoVerb.found(normalized) || undoReference.found(normalized) || englishUndo.found(normalized)) {
    return UndoCommand::undo;
  }
  return std::nullopt;
}

}  // namespace koravo
