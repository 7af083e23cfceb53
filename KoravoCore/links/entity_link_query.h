// Spoken requests that name one conversation or repository together with its service ("Slackで田中",
// "田中さんのSlackのDM", "foo on GitHub"), and which saved-link addresses are such targets.
#pragma once

#include "KoravoCore/links/web_address.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

// The web hosts of the two services, compared after lower-casing.
struct EntityLinkHosts {
  std::string slackClient = "app.slack.com";
  std::string github = "github.com";
};

struct EntityLinkQuery {
  // Tried in this order wherever several kinds are tried.
  enum class Kind { slackDM, githubRepository };

  using Hosts = EntityLinkHosts;

  Kind kind = Kind::slackDM;
  std::string entity;  // the person or repository name, cleaned; never empty
  bool operator==(const EntityLinkQuery&) const = default;

  static std::string_view rawValue(Kind kind);

  static std::optional<EntityLinkQuery> parse(std::string_view request);
  static std::optional<Kind> kindOfURL(const WebAddress& url, const Hosts& hosts = {});
  // The entity part of a saved link's name or alias for this kind.
  static std::string entityName(std::string_view text, Kind kind);
  // The text without the kind's trailing decorations (direct-message words, honorifics, a possessive).
  static std::string cleanEntity(std::string_view text, Kind kind);
};

}  // namespace koravo
