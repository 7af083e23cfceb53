#include "app/settings/dictionary_tab_model.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/mcp/dictionary_commands.h"
#include "KoravoCore/mcp/mcp_text.h"
#include "KoravoCore/settings/split_aliases.h"
#include "KoravoCore/text/utf8.h"
#include "app/shell/tandel_settings.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_set>

namespace koravo {

DictionaryTabModel::DictionaryTabModel(TandelSettings& settings, TermImporter importer)
    : settings_(settings), importer_(std::move(importer)) {}

const std::vector<DictionaryEntry>& DictionaryTabModel::entries() const { return settings_.dictionary(); }

std::string DictionaryTabModel::joinedAliases(const std::vector<std::string>& aliases) {
  const std::string separator = localized("、");
  std::string joined;
  for (std::size_t i = 0; i < aliases.size(); ++i) joined += (i == 0 ? "" : separator) + aliases[i];
  return joined;
}

void DictionaryTabModel::store(std::vector<DictionaryEntry> entries) { settings_.setDictionary(entries); }

bool DictionaryTabModel::canAdd() const { return !text::trimmedSpacesAndTabs(newTerm).empty(); }

void DictionaryTabModel::addTerm() {
  const std::string term = text::trimmedSpacesAndTabs(newTerm);
  if (term.empty()) return;
  auto list = entries();
  const bool known = std::any_of(list.begin(), list.end(), [&](const DictionaryEntry& e) { return e.term == term; });
  if (!known) {
    list.push_back({Uuid::random(), term, {}});
    store(std::move(list));
  }
  newTerm.clear();
}

void DictionaryTabModel::deleteEntries(const std::vector<std::size_t>& positions) {
  const std::set<std::size_t> doomed(positions.begin(), positions.end());
  std::vector<DictionaryEntry> kept;
  const auto& list = entries();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (doomed.count(i) == 0) kept.push_back(list[i]);
  }
  store(std::move(kept));
}

void DictionaryTabModel::commitAliases(std::size_t position) {
  auto list = entries();
  if (position >= list.size()) return;
  std::vector<std::string> aliases;
  for (const auto piece : splitAliases(aliasDraft, std::numeric_limits<std::size_t>::max(), true)) {
    auto alias = text::trimmedSpacesAndTabs(piece);
    if (!alias.empty()) aliases.push_back(std::move(alias));
  }
  if (aliases == list[position].aliases) return;
  list[position].aliases = std::move(aliases);
  store(std::move(list));
}

std::optional<std::size_t> DictionaryTabModel::selectedIndex() const {
  if (selection_.size() != 1) return std::nullopt;
  const auto& list = entries();
  const auto found = std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& e) { return e.id == selection_[0]; });
  if (found == list.end()) return std::nullopt;
  return static_cast<std::size_t>(found - list.begin());
}

void DictionaryTabModel::setSelection(std::vector<Uuid> selection) {
  if (std::set<Uuid>(selection.begin(), selection.end()) == std::set<Uuid>(selection_.begin(), selection_.end())) {
    return;
  }
  selection_ = std::move(selection);
  selectionChanged();
}

void DictionaryTabModel::selectionChanged() {
  if (editingID_) {
    const auto& list = entries();
    const auto found = std::find_if(list.begin(), list.end(), [&](const DictionaryEntry& e) { return e.id == *editingID_; });
    if (found != list.end()) commitAliases(static_cast<std::size_t>(found - list.begin()));
  }
  const auto index = selectedIndex();
  editingID_ = index ? std::optional<Uuid>(entries()[*index].id) : std::nullopt;
  settings_.setDictionaryEditingID(editingID_);
  aliasDraft = index ? joinedAliases(entries()[*index].aliases) : std::string();
}

void DictionaryTabModel::disappear() {
  if (const auto index = selectedIndex()) commitAliases(*index);
  settings_.setDictionaryEditingID(std::nullopt);
}

void DictionaryTabModel::importFromAquaVoice() {
  const auto terms = importer_ ? importer_() : std::vector<std::string>{};
  if (terms.empty()) {
    importResult_ = localized("Aqua Voice の用語が見つかりませんでした");
    return;
  }
  auto list = entries();
  std::unordered_set<std::string> stored;
  for (const auto& entry : list) stored.insert(entry.term);
  std::size_t added = 0;
  std::size_t leftOut = 0;
  // The dictionary's own limits hold here too: the same length and count as every other way in.
  for (const auto& term : terms) {
    if (stored.count(term) != 0) continue;
    if (!mcp::withinWordLength(term) || list.size() >= DictionaryCommands::kMaxEntries) {
      ++leftOut;
      continue;
    }
    list.push_back({Uuid::random(), term, {}});
    ++added;
  }
  if (added > 0) store(std::move(list));
  if (added > 0 && leftOut > 0) {
    importResult_ = ReasonLocalizer::fill(localized("%lld 件を追加しました（%lld 件は辞書の上限を超えるため追加しませんでした）"),
                                          {std::to_string(added), std::to_string(leftOut)});
  } else if (added > 0) {
    importResult_ = ReasonLocalizer::fill(localized("%lld 件を追加しました"), {std::to_string(added)});
  } else if (leftOut > 0) {
    importResult_ = ReasonLocalizer::fill(localized("%lld 件は辞書の上限を超えるため追加しませんでした"), {std::to_string(leftOut)});
  } else {
    importResult_ = localized("すべて登録済みでした");
  }
}

}  // namespace koravo
