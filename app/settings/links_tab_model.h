// What the links tab does with the saved links, apart from drawing them: the add row, the edit draft of
// the selected link, opening and deleting, and marking the link being edited so the MCP link tools
// leave it alone. Main thread, like the link store.
#pragma once

#include "KoravoCore/links/link_rules.h"
#include "KoravoCore/links/link_store.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class LinksTabModel {
 public:
  // The edit buffer of the selected link.
  struct Draft {
    std::string name;
    std::string aliases;
    std::string url;
    std::string profile;
    bool operator==(const Draft&) const = default;
    static Draft of(const LinkStore::Link& link);
  };
  // Opens the address in the browser; throws an exception whose what() is the user-facing reason.
  using Opener = std::function<void(const std::string& url)>;

  LinksTabModel(LinkStore& store, Opener open);

  LinkStore& store() const { return store_; }
  const std::optional<std::int64_t>& selection() const { return selection_; }
  const Draft& draft() const { return draft_; }
  const std::optional<std::string>& message() const { return message_; }
  // Tells where an unreadable link database was moved, from when the tab first appears after the move
  // until it goes.
  const std::optional<std::string>& setAsideNotice() const { return setAsideNotice_; }
  std::string newName;
  std::string newURL;

  // The stored link whose id is the selection; none when nothing is selected or it is gone.
  const LinkStore::Link* selectedLink() const;

  // The tab comes on screen: reload unless a transaction runs, then load the selected link's draft.
  void appear();
  void disappear();
  // Drops unsaved edits of the previous link and the message.
  void setSelection(std::optional<std::int64_t> id);
  // Takes what was typed and marks the link as being edited while the draft differs from it.
  void editDraft(Draft draft);
  // After the store's list changed: an untouched draft follows the link's new values.
  void linksChanged(const std::vector<LinkStore::Link>& previous);

  bool canAdd() const;
  bool canSaveEdit() const;
  void add();
  void saveEdit();
  void open(const LinkStore::Link& link);
  // False, with the message set, when the store refused the delete.
  bool deleteLink(std::int64_t id);
  void deleteRows(const std::vector<std::size_t>& positions);

  // What the tab says when the links' rules refuse a change to a link named `name`.
  static std::string refusalText(LinkRules::Refusal refusal, const std::string& name);

  // The second line of a row: host (or the whole address), profile, aliases, joined by "  ·  ".
  static std::string rowDetail(const LinkStore::Link& link);

 private:
  std::string duplicateMessage(const std::string& name) const;
  // The store's last write failed: the tab says so plainly, and the debug log says where and why.
  std::string writeFailureMessage() const;
  void takeSetAsideNotice();

  LinkStore& store_;
  Opener open_;
  std::optional<std::int64_t> selection_;
  Draft draft_;
  std::optional<std::string> message_;
  std::optional<std::string> setAsideNotice_;
};

}  // namespace koravo
