#include "app/settings/dictionary_tab_model.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/split_aliases.h"
#include "KoravoCore/text/utf8.h"
#include "app/shell/tandel_settings.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>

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

std::string DictionaryTabModel::refusalText(DictionaryRules::Refusal refusal, const std::string& stored) {
  switch (refusal) {
    case DictionaryRules::Refusal::word:
      return localized("用語と別名は1〜200文字・1,000バイト以内で、制御文字は使えません");
    case DictionaryRules::Refusal::tooManyAliases:
      return localized("別名は30個までです");
    case DictionaryRules::Refusal::exists:
      return ReasonLocalizer::fill(localized("「%@」はすでに辞書にあります"), {stored});
    case DictionaryRules::Refusal::full:
      return localized("辞書に登録できるのは10,000語までです");
  }
  return {};
}

void DictionaryTabModel::addTerm() {
  if (text::trimmedSpacesAndTabs(newTerm).empty()) return;
  auto checked = DictionaryRules::checkTerm(newTerm);
  if (const auto* refusal = std::get_if<DictionaryRules::Refusal>(&checked)) {
    message_ = refusalText(*refusal, {});
    return;
  }
  auto list = entries();
  const DictionaryRules::Words words{std::move(std::get<std::string>(checked)), {}};
  const auto match = DictionaryRules::firstMatch(list, words.term);
  const auto addition = DictionaryRules::add(words, list.size(), match ? &list[*match] : nullptr, true);
  if (addition.refusal) {
    message_ = refusalText(*addition.refusal, match ? list[*match].term : std::string());
    return;
  }
  if (addition.appends()) {
    list.push_back({Uuid::random(), words.term, {}});
    store(std::move(list));
  }
  message_.reset();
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
  std::vector<std::string> pieces;
  for (const auto piece : splitAliases(aliasDraft, std::numeric_limits<std::size_t>::max(), true)) {
    auto alias = text::trimmedSpacesAndTabs(piece);
    if (!alias.empty()) pieces.push_back(std::move(alias));
  }
  auto checked = DictionaryRules::checkAliases(pieces);
  if (const auto* refusal = std::get_if<DictionaryRules::Refusal>(&checked)) {
    message_ = refusalText(*refusal, {});
    return;
  }
  message_.reset();
  auto& aliases = std::get<std::vector<std::string>>(checked);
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
  // The first entry of each word, kept up to date as terms are added.
  std::unordered_map<std::string, std::size_t> firstByKey;
  for (std::size_t i = 0; i < list.size(); ++i) firstByKey.emplace(DictionaryRules::termKey(list[i].term), i);
  std::size_t added = 0;
  std::size_t leftOut = 0;
  // The same rules as every other way in: a term the tab or an MCP client could not add is left out.
  for (const auto& term : terms) {
    auto checked = DictionaryRules::checkTerm(term);
    if (std::holds_alternative<DictionaryRules::Refusal>(checked)) {
      ++leftOut;
      continue;
    }
    const DictionaryRules::Words words{std::move(std::get<std::string>(checked)), {}};
    const std::string key = DictionaryRules::termKey(words.term);
    const auto match = firstByKey.find(key);
    const auto addition = DictionaryRules::add(words, list.size(), match == firstByKey.end() ? nullptr : &list[match->second], true);
    if (addition.refusal) {
      ++leftOut;
      continue;
    }
    if (addition.existing) continue;
    firstByKey.emplace(key, list.size());
    list.push_back({Uuid::random(), words.term, {}});
    ++added;
  }
  if (added > 0) store(std::move(list));
  if (added > 0 && leftOut > 0) {
    importResult_ = ReasonLocalizer::fill(localized("%lld 件を追加しました（%lld 件は辞書の条件に合わないため追加しませんでした）"),
                                          {std::to_string(added), std::to_string(leftOut)});
  } else if (added > 0) {
    importResult_ = ReasonLocalizer::fill(localized("%lld 件を追加しました"), {std::to_string(added)});
  } else if (leftOut > 0) {
    importResult_ = ReasonLocalizer::fill(localized("%lld 件は辞書の条件に合わないため追加しませんでした"), {std::to_string(leftOut)});
  } else {
    importResult_ = localized("すべて登録済みでした");
  }
}

}  // namespace koravo
