// Dates and times on the card, in the process's locale, calendar and time zone, by ICU skeleton
// ("MMMdEEEE" for a day header, "jm" for a short time, "j" for an hour label).
#pragma once

#include "KoravoCore/agent/japanese_date.h"

#include <QString>

namespace koravo {

QString formatCardDate(AgentInstant instant, const char16_t* skeleton);

// The short time of an instant: hour and minute, with an am/pm marker where the locale uses one.
inline QString shortTime(AgentInstant instant) { return formatCardDate(instant, u"jm"); }

}  // namespace koravo
