// Writes a replacement over a selection only while the field still shows exactly the selection that
// was captured at the key press, then reads the field back until the expected text is seen.
#pragma once

#include "KoravoCore/insertion/selection_edit.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"

#include <QCoroTask>

#include <functional>
#include <string>

namespace koravo {

class VerifiedSelectionEdit {
 public:
  static constexpr Duration kReadbackLimit = std::chrono::seconds(2);

  // A pause between read-backs; false when it was cancelled.
  using Pause = std::function<QCoro::Task<bool>()>;

  // Any sign that the field moved on before the write ends the edit as `changed` without writing.
  static QCoro::Task<SelectionEditResult> apply(std::string replacement, SelectionEditSnapshot snapshot,
                                                SelectionEditPort& port, int pollCount, bool allowInsertion,
                                                Pause pause, const Clock& clock, CancellationToken token);
};

}  // namespace koravo
