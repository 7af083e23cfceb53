/*
 * Compares code-host queries field by field, with the scope taken under canonical equivalence, so
 * composed and decomposed spellings of one name are equal.
 */
#include "KoravoCore/agent/github_query.h"

#include "KoravoCore/agent/field_equality.h"

#include <tuple>

namespace koravo {

bool operator==(const GitHubQuery::PullRequests& a, const GitHubQuery::PullRequests& b) {
  return FieldEquality::sameFields(
      a, b, [](const GitHubQuery::PullRequests& q) { return std::tie(q.scope, q.mine, q.review, q.all); });
}

bool operator==(const GitHubQuery::Runs& a, const GitHubQuery::Runs& b) {
  return FieldEquality::same(a.scope, b.scope);
}

}  // namespace koravo
