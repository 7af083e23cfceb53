// What the dictionary tab does to the user dictionary, apart from drawing it: adding and deleting terms,
// editing the aliases of the one selected term, the import from Aqua Voice, and publishing the entry
// being edited so the MCP update tool leaves it alone. Main thread.
#pragma once

#include "KoravoCore/formatting/dictionary_entry.h"
#include "KoravoCore/settings/dictionary_edit.h"
#include "KoravoCore/settings/dictionary_rules.h"
#include "KoravoCore/support/uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class TandelSettings;

class DictionaryTabModel {
 public:
  // The import's terms (already trimmed, empty ones dropped; empty on any failure).
  using TermImporter = std::function<std::vector<std::string>()>;

  DictionaryTabModel(TandelSettings& settings, TermImporter importer);

  const std::vector<DictionaryEntry>& entries() const;

  // View state, as the view binds it.
  std::string newTerm;
  std::string aliasDraft;
  const std::vector<Uuid>& selection() const { return selection_; }
  const std::optional<std::string>& importResult() const { return importResult_; }
  // Why the last add or alias change was refused, cleared by the next one that is not; and which changes
  // made here were taken back with a change that could not be saved, until the tab has shown that and gone
  // away. A line each. (That changes are not on disk yet the window says, for every tab.)
  std::optional<std::string> message() const;
  // The view has shown the message to the user.
  void messageShown();
  const std::optional<Uuid>& editingID() const { return editingID_; }

  // "追加" is enabled.
  bool canAdd() const;
  // Appends the trimmed term unless exactly that spelling is stored; clears the field unless it was blank
  // or the term is over 1,000 bytes or holds a character that cannot be typed.
  void addTerm();
  void deleteEntries(const std::vector<std::size_t>& positions);
  // Stores the draft's trimmed pieces as the aliases of the entry at `position` when they differ and
  // none is over 1,000 bytes or holds a character that cannot be typed.
  void commitAliases(std::size_t position);
  // The position of the one selected entry; none for no or several selected.
  std::optional<std::size_t> selectedIndex() const;
  // The same, looked for first at `row`, where a view that follows the list has the selected entry: a
  // redraw after each change then does not search the list.
  std::optional<std::size_t> selectedIndex(std::optional<std::size_t> row) const;
  // Replaces the selection; a change commits the previous draft and loads the new entry's aliases.
  void setSelection(std::vector<Uuid> selection);
  // The tab goes away: the draft of the selected entry is saved and nothing stays marked as edited.
  void disappear();
  void importFromAquaVoice();

  // An entry's aliases as the list and the alias field show them.
  static std::string joinedAliases(const std::vector<std::string>& aliases);
  // What the tab says when a term or aliases are refused.
  static std::string refusalText(DictionaryRules::Refusal refusal);

 private:
  void selectionChanged();
  void store(DictionaryEdit edit);

  TandelSettings& settings_;
  TermImporter importer_;
  std::vector<Uuid> selection_;
  std::optional<std::string> importResult_;
  std::optional<std::string> message_;
  std::optional<Uuid> editingID_;
  std::vector<std::string> takenBackShown_;
};

}  // namespace koravo
