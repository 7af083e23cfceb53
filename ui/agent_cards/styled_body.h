// The body of an opened mail or pull request: styled text (emphasis, code, links kept, links tinted
// white) that wraps, is never compressed and can be selected. Links are shown, not followed.
#pragma once

#include "KoravoCore/agent/agent_block_attributed_string.h"

#include <QLabel>

namespace koravo {

class StyledBody : public QLabel {
  Q_OBJECT
 public:
  StyledBody(const AttributedString& body, double pointSize, QWidget* parent = nullptr);

  // The rich text shown for `body`: every character escaped, each run in its own markup.
  static QString html(const AttributedString& body);
};

}  // namespace koravo
