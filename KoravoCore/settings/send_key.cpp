/*
 * Converts send keys to and from their stored text; parsing compares against rawValue for each
 * listed key, so both directions share one spelling.
 */
#include "KoravoCore/settings/send_key.h"

namespace koravo {

std::string_view rawValue(SendKey key) {
  switch (key) {
    case SendKey::commandReturn:
      return "commandReturn";
    case SendKey::return_:
      return "return";
  }
  return "commandReturn";
}

std::optional<SendKey> sendKeyFromRawValue(std::string_view raw) {
  for (auto key : kAllSendKeys) {
    if (rawValue(key) == raw) return key;
  }
  return std::nullopt;
}

}  // namespace koravo
