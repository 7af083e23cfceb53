/*
 * Turns what the user types, selects, deletes and imports in the dictionary tab into edits of the
 * settings' dictionary. Entries are read straight from the settings, and each change to them
 * leaves through store. The selection drives the alias draft: when it changes, the draft is first
 * committed to the entry it was opened for, then filled from the new one. Adding a term and
 * committing aliases share one message, while an import reports through a result of its own.
 */
#include "app/settings/dictionary_tab_model.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/split_aliases.h"
#include "KoravoCore/text/utf8.h"
#include "app/shell/tandel_settings.h"

#include <algorithm>
#include <limits>
#include <set>

namespace koravo {

DictionaryTabModel::DictionaryTabModel(TandelSettings& settings, TermImporter importer)
    : settings_(settings), importer_(std::move(importer)) {}

const std::vector<DictionaryEntry>& DictionaryTabModel::entries() const { return settings_.dictionary(); }

// The result also fills the alias draft, which commitAliases splits into pieces again.
std::string DictionaryTabModel::joinedAliases(const std::vector<std::string>& aliases) {
  const std::string separator = localized("、");
  std::string joined;
  for (std::size_t i = 0; i < aliases.size(); ++i) joined += (i == 0 ? "" : separator) + aliases[i];
  return joined;
}

void DictionaryTabModel::store(DictionaryEdit edit) { settings_.editDictionary(std::move(edit)); }

std::optional<std::string> DictionaryTabModel::message() const {
  std::vector<std::string> lines;
  if (message_) lines.push_back(*message_);
  const auto& takenBack = settings_.dictionaryTermsTakenBack();
  if (!takenBack.empty()) {
    lines.push_back(ReasonLocalizer::fill(localized("保存できなかった変更とともに取り消しました: %@"),
                                          {text::joined(takenBack, localized("、"))}));
  }
  if (lines.empty()) return std::nullopt;
  return text::joined(lines, "\n");
}

// Keeps a copy of what was on screen; disappear passes just this copy on to be forgotten, so a
// term taken back since then is not among them.
void DictionaryTabModel::messageShown() { takenBackShown_ = settings_.dictionaryTermsTakenBack(); }

bool DictionaryTabModel::canAdd() const { return !text::trimmedSpacesAndTabs(newTerm).empty(); }

std::string DictionaryTabModel::refusalText(DictionaryRules::Refusal refusal) {
  switch (refusal) {
    case DictionaryRules::Refusal::word:
    case DictionaryRules::Refusal::tooLong:
      return localized("用語と別名は1,000バイトまでです");
    case DictionaryRules::Refusal::untypable:
      return localized("用語と別名には、改行とタブのほかの制御文字は使えません");
    case DictionaryRules::Refusal::tooManyAliases:
    case DictionaryRules::Refusal::exists:
    case DictionaryRules::Refusal::full:
      break;  // MCP's alone
  }
  return {};
}

void DictionaryTabModel::addTerm() {
  auto term = text::trimmedSpacesAndTabs(newTerm);
  if (term.empty()) return;
  const auto& list = entries();
  const bool stored = std::any_of(list.begin(), list.end(), [&](const DictionaryEntry& e) { return e.term == term; });
  // A term already stored, compared exactly, counts as done: no edit is made, yet the field is
  // cleared. A refused term returns early and stays in the field to be corrected.
  if (!stored) {
    if (const auto refusal = DictionaryRules::checkTyped(term)) {
      message_ = refusalText(*refusal);
      return;
    }
    store(DictionaryEdit::append({{Uuid::random(), std::move(term), {}}}, DictionaryEdit::Source::window));
  }
  message_.reset();
  newTerm.clear();
}

void DictionaryTabModel::deleteEntries(const std::vector<std::size_t>& positions) {
  // The set drops repeated positions. With 3 entries, positions 4, 1 and 1 become 1 and 4, and
  // only 1 passes the range check below. The edit then names entries by id, not by position.
  const std::set<std::size_t> doomed(positions.begin(), positions.end());
  std::vector<Uuid> ids;
  const auto& list = entries();
  for (const auto position : doomed) {
    if (position < list.size()) ids.push_back(list[position].id);
  }
  store(DictionaryEdit::remove(std::move(ids)));
}

void DictionaryTabModel::commitAliases(std::size_t position) {
  const auto& list = entries();
  if (position >= list.size()) return;
  std::vector<std::string> pieces;
  for (const auto piece : splitAliases(aliasDraft, std::numeric_limits<std::size_t>::max(), true)) {
    auto alias = text::trimmedSpacesAndTabs(piece);
    // Pieces holding only spaces and tabs drop out, so no empty alias is stored from here.
    if (!alias.empty()) pieces.push_back(std::move(alias));
  }
  if (const auto refusal = DictionaryRules::checkTypedAliases(pieces)) {
    message_ = refusalText(*refusal);
    return;
  }
  message_.reset();
  // Commits run on selection changes and on leaving the tab, so without this check merely looking
  // at an entry would send an edit.
  if (pieces == list[position].aliases) return;
  // The edit carries a whole entry, so a copy keeps the id and term and only its aliases are
  // replaced.
  auto entry = list[position];
  entry.aliases = std::move(pieces);
  store(DictionaryEdit::update(std::move(entry), DictionaryEdit::Source::window));
}

std::optional<std::size_t> DictionaryTabModel::selectedIndex() const {
  if (selection_.size() != 1) return std::nullopt;
  const auto& list = entries();
  const auto found = std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& e) { return e.id == selection_[0]; });
  if (found == list.end()) return std::nullopt;
  return static_cast<std::size_t>(found - list.begin());
}

std::optional<std::size_t> DictionaryTabModel::selectedIndex(std::optional<std::size_t> row) const {
  const auto& list = entries();
  // The given row is only a hint: when it holds the selected id the search through the list is
  // saved, and when it is out of date the full search decides.
  if (selection_.size() == 1 && row && *row < list.size() && list[*row].id == selection_[0]) return row;
  return selectedIndex();
}

void DictionaryTabModel::setSelection(std::vector<Uuid> selection) {
  // Compared as sets, so order and repeats do not matter. Without the early return, a view
  // reporting the same selection again would commit and refill the draft while the user is still
  // typing.
  if (std::set<Uuid>(selection.begin(), selection.end()) == std::set<Uuid>(selection_.begin(), selection_.end())) {
    return;
  }
  selection_ = std::move(selection);
  selectionChanged();
}

void DictionaryTabModel::selectionChanged() {
  if (editingID_) {
    const auto& list = entries();
    // Looked up by id because rows may have moved since editing began; if the entry is gone, its
    // draft is not committed.
    const auto found = std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& e) { return e.id == *editingID_; });
    if (found != list.end()) commitAliases(static_cast<std::size_t>(found - list.begin()));
  }
  // Looked up only after the commit, which may have changed the list. With no entry or several
  // selected there is no index, so the editing id and the draft are both cleared.
  const auto index = selectedIndex();
  editingID_ = index ? std::optional<Uuid>(entries()[*index].id) : std::nullopt;
  settings_.setDictionaryEditingID(editingID_);
  aliasDraft = index ? joinedAliases(entries()[*index].aliases) : std::string();
}

void DictionaryTabModel::disappear() {
  if (const auto index = selectedIndex()) commitAliases(*index);
  settings_.setDictionaryEditingID(std::nullopt);
  // Told once the tab has shown it and the user has left the tab, not by the next change.
  if (!takenBackShown_.empty()) settings_.forgetDictionaryTermsTakenBack(takenBackShown_);
  takenBackShown_.clear();
}

void DictionaryTabModel::importFromAquaVoice() {
  // With no importer set, the result is the same as finding no terms.
  const auto terms = importer_ ? importer_() : std::vector<std::string>{};
  if (terms.empty()) {
    importResult_ = localized("Aqua Voice の用語が見つかりませんでした");
    return;
  }
  // The rules compare the terms with the present entries and return those to add, along with a
  // count for each ground of refusal.
  const auto outcome = DictionaryRules::importTerms(entries(), terms);
  std::vector<DictionaryEntry> added;
  for (const auto& term : outcome.added) added.push_back({Uuid::random(), term, {}});
  // Stored even when nothing was kept.
  store(DictionaryEdit::append(std::move(added), DictionaryEdit::Source::window));

  std::vector<std::string> lines;
  const auto count = [](std::string_view text, std::size_t n) {
    return ReasonLocalizer::fill(localized(text), {std::to_string(n)});
  };
  if (!outcome.added.empty()) lines.push_back(count("%lld 件を追加しました", outcome.added.size()));
  if (outcome.tooLong > 0) lines.push_back(count("%lld 件は長すぎるため追加しませんでした（1,000バイトまで）", outcome.tooLong));
  if (outcome.untypable > 0) lines.push_back(count("%lld 件は入力できない制御文字を含むため追加しませんでした", outcome.untypable));
  if (outcome.tooMany > 0) lines.push_back(count("%lld 件は辞書が10,000語に達したため追加しませんでした", outcome.tooMany));
  // Each count above zero gives its own line, so 3 added and 2 too long make two lines. No lines
  // at all means nothing was added and nothing was refused.
  importResult_ = lines.empty() ? localized("すべて登録済みでした") : text::joined(lines, "\n");
}

}  // namespace koravo
