// Recognises a voiced request to take back the last insertion (取り消して, 元に戻して …) or to put it
// back without formatting (整形前に戻して …).
#pragma once

#include <optional>
#include <string_view>

namespace koravo {

enum class UndoCommand { undo, unformatted };

// Takes a cleaned transcript; nothing when the whole text is not one of the phrases (optionally
// followed by "ください" or "お願いします"), or "undo that" in any case. White space and punctuation anywhere are
// ignored.
std::optional<UndoCommand> matchUndoCommand(std::string_view text);

}  // namespace koravo
