/*
 * Carries what the user types about saved links to the store and back. The draft is a text copy of
 * the selected link, and comparing it with Draft::of of a stored link is how the code tells typed
 * changes from none: for saving, for the editing mark and for following a changed list. Adding and
 * saving pass similar gates in turn: a usable address, the link rules, no clash with another link,
 * and the store's write. A refusal by the rules or the store sets message_ and keeps the typed
 * text.
 */
#include "app/settings/links_tab_model.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/launch/voice_launch.h"
#include "KoravoCore/links/saved_link_url.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/split_aliases.h"
#include "KoravoCore/text/utf8.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace koravo {
namespace {

// The result points into `links`, so it holds only while that list is unchanged. Null for no id
// and for an id not in the list.
const LinkStore::Link* findLink(const std::vector<LinkStore::Link>& links, std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  const auto found = std::find_if(links.begin(), links.end(), [&](const LinkStore::Link& l) { return l.id == *id; });
  return found == links.end() ? nullptr : &*found;
}

}  // namespace

// saveEdit undoes this: it splits the alias text again and turns an empty profile back into none.
LinksTabModel::Draft LinksTabModel::Draft::of(const LinkStore::Link& link) {
  return {link.name, text::joined(link.aliases, localized("、")), link.url.absoluteString(), link.profile.value_or("")};
}

LinksTabModel::LinksTabModel(LinkStore& store, Opener open) : store_(store), open_(std::move(open)) {}

const LinkStore::Link* LinksTabModel::selectedLink() const { return findLink(store_.links(), selection_); }

// The draft is loaded after the reload so that it shows the fresh values; text typed earlier and
// not saved is replaced.
void LinksTabModel::appear() {
  if (!store_.transactionActive()) store_.reload();
  const auto* link = selectedLink();
  draft_ = link ? Draft::of(*link) : Draft{};
  takeSetAsideNotice();
}

// Unsaved text is not stored. The selection stays, and the next appear loads its draft anew.
void LinksTabModel::disappear() {
  store_.setEditingID(std::nullopt);
  setAsideNotice_.reset();
}

// When the store has nothing to report, a notice already held stays until disappear.
void LinksTabModel::takeSetAsideNotice() {
  if (const auto aside = store_.takeSetAsideNotice()) {
    setAsideNotice_ = ReasonLocalizer::fill(
        localized("リンクのデータベースを読めなかったため、元のファイルを「%@」に移して新しく始めました。"),
        {aside->string()});
  }
}

void LinksTabModel::setSelection(std::optional<std::int64_t> id) {
  // Selecting the same link again must not throw away its unsaved text or the message.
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
  // Typing the original text back takes the mark away again, as does having no link selected.
  store_.setEditingID(link && Draft::of(*link) != draft_ ? std::optional<std::int64_t>(link->id) : std::nullopt);
}

// The draft is compared with the link's old values, since the new ones would make an untouched
// draft look edited. If a link goes from "Docs" to "Manual", a draft still saying "Docs" becomes
// "Manual", while one saying "Docs 2" is kept. When the link was not in the old list the draft is
// left alone.
void LinksTabModel::linksChanged(const std::vector<LinkStore::Link>& previous) {
  takeSetAsideNotice();
  const auto* before = findLink(previous, selection_);
  if (before == nullptr || draft_ != Draft::of(*before)) return;
  const auto* now = selectedLink();
  draft_ = now ? Draft::of(*now) : Draft{};
}

// Looser than add, which also checks the rules and clashes and can still refuse with a message.
bool LinksTabModel::canAdd() const {
  return !text::trimmedSpacesAndTabs(newName).empty() && SavedLinkURL::normalize(newURL).has_value();
}

// False for an unchanged draft. The link rules and clashes are left to saveEdit, so true does not
// promise that the save succeeds.
bool LinksTabModel::canSaveEdit() const {
  const auto* link = selectedLink();
  if (link == nullptr || draft_ == Draft::of(*link)) return false;
  return SavedLinkURL::normalize(draft_.url).has_value() && !text::trimmedSpacesAndTabs(draft_.name).empty();
}

std::string LinksTabModel::duplicateMessage(const std::string& name) const {
  return ReasonLocalizer::fill(localized("「%@」という名前のリンクがすでにあります"), {name});
}

std::string LinksTabModel::writeFailureMessage() const {
  if (store_.lastFailure() == LinkStore::TransactionFailure::Kind::unwritable) {
    debugLog("[Links] リンクを保存できなかった: フォルダ「" + store_.location().parent_path().string() +
             "」に書き込めない（ディスクの空きか権限）");
  } else {
    debugLog("[Links] リンクを保存できなかった: データベースを使えない（ほかの接続のロックなど）: " +
             store_.location().string());
  }
  return localized("リンクを保存できませんでした");
}

std::string LinksTabModel::refusalText(LinkRules::Refusal refusal, const std::string& name) {
  switch (refusal) {
    case LinkRules::Refusal::url:
      return localized("URLは http か https のアドレスで、保存される形（日本語や記号は%で符号化）で8,192文字以内にしてください");
    case LinkRules::Refusal::word:
      return localized("名前と別名は1〜200文字・1,000バイト以内で、制御文字は使えません");
    case LinkRules::Refusal::nameWithoutLetters:
      return localized("名前には文字か数字を入れてください");
    case LinkRules::Refusal::tooManyAliases:
      return localized("別名は30個までです");
    case LinkRules::Refusal::aliasPunctuation:
      return localized("記号だけの別名は使えません");
    case LinkRules::Refusal::nameExists:
      return ReasonLocalizer::fill(localized("「%@」という名前のリンクがすでにあります"), {name});
    case LinkRules::Refusal::takenByAnother:
      return localized("名前か別名が、ほかのリンクの名前か別名と重なっています");
    case LinkRules::Refusal::full:
      return localized("リンクは10,000件まで登録できます");
  }
  // Reached only by a value that has no case above.
  return {};
}

void LinksTabModel::add() {
  const std::string name = text::trimmedSpacesAndTabs(newName);
  // A blank name or unusable address ends the call without a message, matching what canAdd tests.
  if (name.empty()) return;
  if (!SavedLinkURL::normalize(newURL)) return;
  auto checked = LinkRules::check(newName, {}, newURL, std::nullopt);
  if (const auto* refusal = std::get_if<LinkRules::Refusal>(&checked)) {
    message_ = refusalText(*refusal, name);
    return;
  }
  const auto& fields = std::get<LinkRules::Fields>(checked);
  const LinkRules::ListCatalog catalog(store_.links());
  // Letter case and width aside; also a link that is exactly what was typed, which the tab can only
  // point out.
  if (const auto* same = catalog.firstWithNameKey(fields.nameKey)) {
    // Quotes the stored spelling rather than the typed one: typing "docs" when "Docs" is stored
    // names "Docs".
    message_ = duplicateMessage(same->name);
    return;
  }
  // A row that cannot be read is not listed, yet saving its name would overwrite it.
  if (store_.idOfName(fields.name)) {
    message_ = duplicateMessage(fields.name);
    return;
  }
  // Room is checked before clashes, so a full list is what the user hears about first.
  std::optional<LinkRules::Refusal> refusal = LinkRules::room(catalog);
  if (!refusal) refusal = LinkRules::clash(fields, catalog, std::nullopt);
  if (refusal) {
    message_ = refusalText(*refusal, fields.name);
    return;
  }
  if (!store_.save(fields.name, fields.url, std::nullopt)) {
    message_ = writeFailureMessage();
    return;
  }
  const auto& stored = store_.links();
  // The save reports only success or failure here, so the new link's id is found by its name as
  // checked, which may differ from the typed text.
  const auto found =
      std::find_if(stored.begin(), stored.end(), [&](const LinkStore::Link& l) { return l.name == fields.name; });
  // Loads the new link's draft, which drops unsaved edits of the link selected before.
  setSelection(found == stored.end() ? std::nullopt : std::optional<std::int64_t>(found->id));
  newName.clear();
  newURL.clear();
  // Needed besides setSelection, which returns early and keeps the message when the selection does
  // not change.
  message_.reset();
}

void LinksTabModel::saveEdit() {
  const auto* link = selectedLink();
  if (link == nullptr) return;
  if (!SavedLinkURL::normalize(draft_.url)) return;
  std::vector<std::string> aliases;
  // The count is not limited here, so that the rules see surplus aliases and can refuse them
  // instead of their being cut off silently. Pieces that are blank after trimming are dropped.
  for (const auto piece : splitAliases(draft_.aliases, std::numeric_limits<std::size_t>::max(), true)) {
    auto alias = text::trimmedSpacesAndTabs(piece);
    if (!alias.empty()) aliases.push_back(std::move(alias));
  }
  const std::string name = text::trimmedSpacesAndTabs(draft_.name);
  const std::optional<std::string> profile =
      draft_.profile.empty() ? std::nullopt : std::optional<std::string>(draft_.profile);
  auto checked = LinkRules::check(draft_.name, aliases, draft_.url, profile, &link->url);
  if (const auto* refusal = std::get_if<LinkRules::Refusal>(&checked)) {
    message_ = refusalText(*refusal, name);
    return;
  }
  const auto& fields = std::get<LinkRules::Fields>(checked);
  // Passes the link's own id, where add passes none, so that a link keeping its name does not
  // clash with itself.
  if (const auto refusal = LinkRules::clash(fields, LinkRules::ListCatalog(store_.links()), link->id)) {
    message_ = refusalText(*refusal, fields.name);
    return;
  }
  if (!store_.update(link->id, fields.name, fields.aliases, fields.url, fields.profile)) {
    // The name may be held by a row that cannot be read; a lock hides that row too.
    const auto holder = store_.lastFailure() == LinkStore::TransactionFailure::Kind::unwritable
                            ? std::nullopt
                            : store_.idOfName(fields.name);
    // A name held by this same link is no duplicate, so the failure is then reported as one of
    // writing.
    message_ = holder && *holder != link->id ? duplicateMessage(fields.name) : writeFailureMessage();
    return;
  }
  store_.setEditingID(std::nullopt);
  // Looked up again because the update may have changed the list. The draft takes the stored
  // values, which can differ from the typed ones, and so counts as unedited.
  const auto* reloaded = selectedLink();
  draft_ = reloaded ? Draft::of(*reloaded) : Draft{};
  message_.reset();
}

void LinksTabModel::open(const LinkStore::Link& link) {
  // Copied before the opener runs, so that recording the use does not depend on `link` still being
  // valid afterwards.
  const std::int64_t id = link.id;
  try {
    if (open_) open_(link.url.absoluteString());
  } catch (const VoiceLaunchController::LaunchFailure& failure) {
    // This failure's text is already meant for the user and is shown as it is; other exceptions go
    // through unexpectedErrorText.
    message_ = failure.what();
    return;
  } catch (const std::exception& failure) {
    message_ = unexpectedErrorText(failure, "[Links] リンクを開けなかった");
    return;
  }
  // Reached only when the opener did not throw: a failed open must not raise the use count, which
  // also decides the link's place in the list.
  store_.recordUse(id);
}

bool LinksTabModel::deleteLink(std::int64_t id) {
  if (store_.remove(id)) return true;
  message_ = writeFailureMessage();
  return false;
}

void LinksTabModel::deleteRows(const std::vector<std::size_t>& positions) {
  // Ids are collected before anything is deleted, because each removal shifts the positions after
  // it. Deleting positions 0 and 1 of A, B, C one by one by position would take A and C.
  std::vector<std::int64_t> ids;
  const auto& links = store_.links();
  for (const auto position : positions) {
    if (position < links.size()) ids.push_back(links[position].id);
  }
  bool refused = false;
  // remove stands on the left so that it runs for each id; the other way round, the first refusal
  // would skip the remaining deletes.
  for (const auto id : ids) refused = !store_.remove(id) || refused;
  if (refused) message_ = writeFailureMessage();
}

std::string LinksTabModel::rowDetail(const LinkStore::Link& link) {
  // Only parts that exist are added, so a link with a profile and no aliases shows two parts and
  // one separator.
  std::vector<std::string> parts;
  parts.push_back(link.url.host().value_or(link.url.absoluteString()));
  if (link.profile) parts.push_back(*link.profile);
  if (!link.aliases.empty()) parts.push_back(localized("別名: ") + text::joined(link.aliases, localized("、")));
  return text::joined(parts, "  ·  ");
}

}  // namespace koravo
