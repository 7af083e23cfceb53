// The agent card's colours (white at several opacities on the dark panel, one amber accent), and its two
// language-dependent column widths, shared by every block view.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <QColor>

#include <string>

namespace koravo {

struct AgentCardPalette {
  static const QColor& text();       // white
  static const QColor& secondary();  // white at 0.62
  static const QColor& tertiary();   // white at 0.4
  static const QColor& fill();       // white at 0.1
  static const QColor& raised();     // white at 0.18
  static const QColor& stroke();     // white at 0.12
  static const QColor& accent();     // amber

  // The field-label column of the draft blocks, in the language this run shows.
  static double labelWidth();
  // The time column of agenda rows, in the language this run shows and the process's locale.
  static double timeWidth();

  static double labelWidthFor(DisplayLanguage language);
  // `locale` is an ICU locale id ("en_US", "en_GB", "ja_JP").
  static double timeWidthFor(DisplayLanguage language, const std::string& locale);
};

// Whether the locale writes hours with an am/pm marker (its preferred hour pattern holds one).
bool localeUsesDayPeriod(const std::string& locale);

}  // namespace koravo
