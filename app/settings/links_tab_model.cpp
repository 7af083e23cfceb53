#include "app/settings/links_tab_model.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/links/saved_link_url.h"
#include "KoravoCore/settings/split_aliases.h"
#include "KoravoCore/text/utf8.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace koravo {
namespace {

const LinkStore::Link* findLink(const std::vector<LinkStore::Link>& links, std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  const auto found = std::find_if(links.begin(), links.end(), [&](const LinkStore::Link& l) { return l.id == *id; });
  return found == links.end() ? nullptr : &*found;
}

}  // namespace

LinksTabModel::Draft LinksTabModel::Draft::of(const LinkStore::Link& link) {
  return {link.name, text::joined(link.aliases, localized("、")), link.url.absoluteString(), link.profile.value_or("")};
}

LinksTabModel::LinksTabModel(LinkStore& store, Opener open) : store_(store), open_(std::move(open)) {}

const LinkStore::Link* LinksTabModel::selectedLink() const { return findLink(store_.links(), selection_); }

void LinksTabModel::appear() {
  if (!store_.transactionActive()) store_.reload();
  const auto* link = selectedLink();
  draft_ = link ? Draft::of(*link) : Draft{};
  takeSetAsideNotice();
}

void LinksTabModel::disappear() {
  store_.setEditingID(std::nullopt);
  setAsideNotice_.reset();
}

void LinksTabModel::takeSetAsideNotice() {
  if (const auto aside = store_.takeSetAsideNotice()) {
    setAsideNotice_ = ReasonLocalizer::fill(
        localized("リンクのデータベースを読めなかったため、元のファイルを「%@」に移して新しく始めました。"),
        {aside->string()});
  }
}

void LinksTabModel::setSelection(std::optional<std::int64_t> id) {
  if (id == selection_) return;
  selection_ = id;
  store_.setEditingID(std::nullopt);
  const auto* link = selectedLink();
  draft_ = link ? Draft::of(*link) : Draft{};
  message_.reset();
}

void LinksTabModel::editDraft(Draft draft) {
  draft_ = std::move(draft);
  const auto* link = selectedLink();
  store_.setEditingID(link && Draft::of(*link) != draft_ ? std::optional<std::int64_t>(link->id) : std::nullopt);
}

void LinksTabModel::linksChanged(const std::vector<LinkStore::Link>& previous) {
  takeSetAsideNotice();
  const auto* before = findLink(previous, selection_);
  if (before == nullptr || draft_ != Draft::of(*before)) return;
  const auto* now = selectedLink();
  draft_ = now ? Draft::of(*now) : Draft{};
}

bool LinksTabModel::canAdd() const {
  return !text::trimmedSpacesAndTabs(newName).empty() && SavedLinkURL::normalize(newURL).has_value();
}

bool LinksTabModel::canSaveEdit() const {
  const auto* link = selectedLink();
  if (link == nullptr || draft_ == Draft::of(*link)) return false;
  return SavedLinkURL::normalize(draft_.url).has_value() && !text::trimmedSpacesAndTabs(draft_.name).empty();
}

std::string LinksTabModel::duplicateMessage(const std::string& name) const {
  return ReasonLocalizer::fill(localized("「%@」という名前のリンクがすでにあります"), {name});
}

void LinksTabModel::add() {
  const std::string name = text::trimmedSpacesAndTabs(newName);
  if (name.empty()) return;
  const auto url = SavedLinkURL::normalize(newURL);
  if (!url) return;
  const auto& links = store_.links();
  if (std::any_of(links.begin(), links.end(), [&](const LinkStore::Link& l) { return l.name == name; })) {
    message_ = duplicateMessage(name);
    return;
  }
  if (!store_.save(name, *url, std::nullopt)) {
    message_ = localized("リンクを保存できませんでした");
    return;
  }
  const auto& stored = store_.links();
  const auto found = std::find_if(stored.begin(), stored.end(), [&](const LinkStore::Link& l) { return l.name == name; });
  setSelection(found == stored.end() ? std::nullopt : std::optional<std::int64_t>(found->id));
  newName.clear();
  newURL.clear();
  message_.reset();
}

void LinksTabModel::saveEdit() {
  const auto* link = selectedLink();
  if (link == nullptr) return;
  const auto url = SavedLinkURL::normalize(draft_.url);
  if (!url) return;
  std::vector<std::string> aliases;
  for (const auto piece : splitAliases(draft_.aliases, std::numeric_limits<std::size_t>::max(), true)) {
    auto alias = text::trimmedSpacesAndTabs(piece);
    if (!alias.empty()) aliases.push_back(std::move(alias));
  }
  const std::string name = text::trimmedSpacesAndTabs(draft_.name);
  const std::optional<std::string> profile =
      draft_.profile.empty() ? std::nullopt : std::optional<std::string>(draft_.profile);
  if (!store_.update(link->id, name, aliases, *url, profile)) {
    message_ = duplicateMessage(name);
    return;
  }
  store_.setEditingID(std::nullopt);
  const auto* reloaded = selectedLink();
  draft_ = reloaded ? Draft::of(*reloaded) : Draft{};
  message_.reset();
}

void LinksTabModel::open(const LinkStore::Link& link) {
  const std::int64_t id = link.id;
  try {
    if (open_) open_(link.url.absoluteString());
  } catch (const std::exception& failure) {
    message_ = failure.what();
    return;
  }
  store_.recordUse(id);
}

void LinksTabModel::deleteLink(std::int64_t id) { store_.remove(id); }

void LinksTabModel::deleteRows(const std::vector<std::size_t>& positions) {
  std::vector<std::int64_t> ids;
  const auto& links = store_.links();
  for (const auto position : positions) {
    if (position < links.size()) ids.push_back(links[position].id);
  }
  for (const auto id : ids) store_.remove(id);
}

std::string LinksTabModel::rowDetail(const LinkStore::Link& link) {
  std::vector<std::string> parts;
  parts.push_back(link.url.host().value_or(link.url.absoluteString()));
  if (link.profile) parts.push_back(*link.profile);
  if (!link.aliases.empty()) parts.push_back(localized("別名: ") + text::joined(link.aliases, localized("、")));
  return text::joined(parts, "  ·  ");
}

}  // namespace koravo
