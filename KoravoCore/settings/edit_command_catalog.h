// The instructions that editing a selection by voice understands, as the edit-mode tab lists them:
// three groups by how they are carried out. Only a description; recognition lives elsewhere.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <string>
#include <vector>

namespace koravo {

struct EditCommandEntry {
  std::string instruction;  // as said; phrasings joined by "／"
  std::string explanation;  // localized when the catalogue is built
  bool operator==(const EditCommandEntry&) const = default;
};

struct EditCommandCatalog {
  std::vector<EditCommandEntry> ruleCommands;     // finished at once by rules
  std::vector<EditCommandEntry> modelCommands;    // rewritten by the language model
  std::vector<EditCommandEntry> composeCommands;  // add to the text or compose a new form

  static EditCommandCatalog build(DisplayLanguage language);
};

}  // namespace koravo
