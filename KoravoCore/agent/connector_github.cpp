/*
 * Turns JSON text into repository names, pull request and run rows, pull request details and merge
 * settings. Each reader parses without exceptions, checks the outer shape, and then pulls members
 * through small helpers that give an empty, zero or false value when a member is missing or has
 * another type. A wrong outer shape therefore gives none, while a missing member leaves a gap in
 * the record. Separate functions check the form of a repository name and match a spoken scope
 * against a list of names. Nothing is kept between calls.
 */
#include "KoravoCore/agent/connector_github.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace koravo::GitHubOutput {

namespace {

using Json = nlohmann::json;

// With exceptions turned off, nlohmann::json reports bad input as a discarded value, which becomes
// none here.
std::optional<Json> parse(std::string_view output) {
  Json json = Json::parse(output, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

// Missing or null members read as empty: the tool leaves out what a pull request does not have.
std::string text(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Unlike text, this treats an empty string as absent, so callers can tell "no value" from a value.
std::optional<std::string> optionalText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// A fraction or a number written as a string is not an integer to the library and reads as 0, just
// as a missing member does.
std::int64_t integer(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool flag(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string nested(const Json& object, const char* key, const char* inner) {
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? text(*it, inner) : std::string();
}

std::string lower(std::string s) {
  // The cast matters for UTF-8 bytes above 127: where char is signed they would reach tolower as
  // negative values, which is undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Being a draft replaces only the open state: "OPEN" with the draft flag gives "draft", while a
// closed draft stays "closed".
std::string rowState(const std::string& state, bool isDraft) {
  const std::string s = lower(state);
  if (isDraft && s == "open") return "draft";
  return s;
}

std::optional<std::string> checksSummary(const std::vector<CheckResult>& checks) {
  if (checks.empty()) return std::nullopt;
  const auto any = [&](CheckOutcome o) {
    return std::any_of(checks.begin(), checks.end(), [o](const CheckResult& c) { return c.outcome == o; });
  };
  // The order sets the precedence: one failed check outweighs others still pending, and an unknown
  // outcome withholds the summary rather than letting it read "passed".
  if (any(CheckOutcome::Failed)) return "failed";
  if (any(CheckOutcome::Pending)) return "running";
  if (any(CheckOutcome::Unknown)) return std::nullopt;
  return "passed";
}

// Reads exactly n characters at pos, and fails when the text ends before them.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  const auto r = std::from_chars(s.data() + pos, s.data() + pos + n, out);
  // from_chars stops at the first character it cannot use, so the end pointer must be compared
  // too; otherwise "3x" would read as 3.
  return r.ec == std::errc() && r.ptr == s.data() + pos + n;
}

}  // namespace

std::optional<AgentInstant> parseTimestamp(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The length test comes first because the index reads after it depend on it. Twenty characters
  // is the shortest form, "2024-05-01T09:30:00Z", so index 19 also exists for the fraction test
  // below.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
      s[16] != ':' || !digits(s, 0, 4, year) || !digits(s, 5, 2, month) || !digits(s, 8, 2, day) ||
      !digits(s, 11, 2, hour) || !digits(s, 14, 2, minute) || !digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  int millis = 0;
  if (s[pos] == '.') {
    // Each digit is worth a tenth of the one before: ".25" gives 200 + 50 = 250 ms. From the
    // fourth digit on the scale is 0, so finer fractions are cut off, not rounded.
    int scale = 100;
    ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      millis += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    // A point with no digit after it is refused.
    if (pos == start) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    // The length is tested before the colon is read, since the text may end right after the
    // offset's hours.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om)) {
      return std::nullopt;
    }
    // "+09:30" gives 570 and "-09:30" gives -570. The six characters skipped are the sign, two
    // digits, the colon and two digits.
    offsetMinutes = (s[pos] == '-' ? -1 : 1) * (oh * 60 + om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Text left over after the zone makes the whole timestamp invalid.
  if (pos != s.size()) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // The date test refuses days such as February 30. Second 60 is let through for leap seconds and
  // runs into the next minute, so 23:59:60 becomes 00:00:00 of the next day.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  using namespace std::chrono;
  // Local time is ahead of UTC by the offset, so the offset is subtracted: 09:30 at +09:00 is
  // 00:30 UTC.
  return AgentInstant(sys_days(date).time_since_epoch() + hours(hour) + minutes(minute) + seconds(second) +
                      milliseconds(millis) - minutes(offsetMinutes));
}

std::optional<std::vector<std::string>> repositoryNames(std::string_view output) {
  const auto json = parse(output);
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& item : *json) {
    // An element that is not an object rejects the whole list, whereas an object without a name is
    // merely left out.
    if (!item.is_object()) return std::nullopt;
    const std::string name = text(item, "nameWithOwner");
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::optional<std::vector<AgentBlock::PRRow>> pullRequestRows(std::string_view output) {
  const auto json = parse(output);
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<AgentBlock::PRRow> rows;
  for (const auto& item : *json) {
    if (!item.is_object()) return std::nullopt;
    AgentBlock::PRRow row;
    row.repo = nested(item, "repository", "nameWithOwner");
    row.number = integer(item, "number");
    row.id = text(item, "id");
    // Without an id the row is identified by repository and number, in the form "owner/name#12".
    if (row.id.empty()) row.id = row.repo + "#" + std::to_string(row.number);
    row.title = text(item, "title");
    row.author = nested(item, "author", "login");
    row.updated = parseTimestamp(text(item, "updatedAt"));
    row.state = rowState(text(item, "state"), flag(item, "isDraft"));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::vector<AgentBlock::RunRow>> runRows(std::string_view output, std::string_view repo) {
  const auto json = parse(output);
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<AgentBlock::RunRow> rows;
  for (const auto& item : *json) {
    if (!item.is_object()) return std::nullopt;
    AgentBlock::RunRow row;
    row.id = std::to_string(integer(item, "databaseId"));
    row.repo = std::string(repo);
    row.title = text(item, "displayTitle");
    row.workflow = text(item, "workflowName");
    row.branch = text(item, "headBranch");
    const std::string conclusion = text(item, "conclusion");
    // An empty or missing conclusion falls back to the status, so a run that has not finished
    // still shows a state.
    row.state = conclusion.empty() ? text(item, "status") : conclusion;
    row.created = parseTimestamp(text(item, "createdAt"));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<PullRequestState> pullRequestState(std::string_view output, std::string_view repo) {
  const auto json = parse(output);
  // The number is required as a sign that this is a pull request; the other members could all be
  // missing and still produce a record.
  if (!json || !json->is_object() || !json->contains("number")) return std::nullopt;
  const Json& pr = *json;
  std::vector<CheckResult> checks;
  // A missing or null rollup leaves the list empty, and checksSummary then gives none instead of
  // "passed".
  if (const auto it = pr.find("statusCheckRollup"); it != pr.end() && it->is_array()) {
    for (const auto& check : *it) {
      if (!check.is_object()) continue;
      // A check run has a name, status and conclusion; a commit status a context and a state.
      const bool isStatus = check.contains("context") || check.contains("state");
      CheckResult result;
      result.name = isStatus ? text(check, "context") : text(check, "name");
      result.outcome = isStatus ? checkOutcome(std::nullopt, std::nullopt, text(check, "state"))
                                : checkOutcome(optionalText(check, "status"), optionalText(check, "conclusion"),
                                               std::nullopt);
      checks.push_back(std::move(result));
    }
  }
  PullRequestState out;
  AgentBlock::PRDetail& d = out.detail;
  d.repo = std::string(repo);
  d.number = integer(pr, "number");
  d.id = text(pr, "id");
  if (d.id.empty()) d.id = d.repo + "#" + std::to_string(d.number);
  d.title = text(pr, "title");
  d.author = nested(pr, "author", "login");
  d.state = rowState(text(pr, "state"), flag(pr, "isDraft"));
  // The summary and the failed names must be taken before the list is moved into the snapshot
  // below.
  d.checks = checksSummary(checks);
  for (const auto& c : checks) {
    if (c.outcome == CheckOutcome::Failed) d.checkNotes.push_back(c.name);
  }
  d.branch = text(pr, "headRefName");
  d.additions = integer(pr, "additions");
  d.deletions = integer(pr, "deletions");
  d.files = integer(pr, "changedFiles");
  d.review = optionalText(pr, "reviewDecision");
  d.body = AttributedString(text(pr, "body"));
  // The snapshot gets the state as printed and the draft flag separately, not the combined
  // lower-case state shown in the detail.
  out.snapshot = MergeSnapshot::make(text(pr, "state"), flag(pr, "isDraft"), text(pr, "mergeable"),
                                     text(pr, "mergeStateStatus"), text(pr, "reviewDecision"), std::move(checks),
                                     text(pr, "headRefOid"));
  return out;
}

std::optional<std::optional<MergeMethod>> allowedMergeMethod(std::string_view output) {
  const auto json = parse(output);
  if (!json || !json->is_object()) return std::nullopt;
  // A missing flag counts as a method that is not allowed.
  return MergeMethods::preferred(flag(*json, "squashMergeAllowed"), flag(*json, "mergeCommitAllowed"),
                                 flag(*json, "rebaseMergeAllowed"));
}

bool isRepositoryName(std::string_view name) {
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  // "." and ".." would step out of the repository in the API paths the tool builds from the name.
  const auto part = [](std::string_view p) {
    return !p.empty() && p.front() != '-' && p != "." && p != ".." && std::all_of(p.begin(), p.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
  };
  // The split is at the first slash, and a slash is not an accepted character, so "a/b/c" fails on
  // its second part.
  return part(name.substr(0, slash)) && part(name.substr(slash + 1));
}

std::optional<std::string> resolveRepository(std::string_view scope, const std::vector<std::string>& names) {
  const std::string wanted = lower(std::string(scope));
  // An empty scope is contained in every name, so it would pick the sole entry of a one-name list.
  if (wanted.empty()) return std::nullopt;
  for (const auto& name : names) {
    if (lower(name) == wanted) return name;
  }
  std::optional<std::string> found;
  for (const auto& name : names) {
    const auto slash = name.find('/');
    if (slash != std::string::npos && lower(name.substr(slash + 1)) == wanted) {
      // A second match makes the scope ambiguous: "app" with "a/app" and "b/app" gives none. The
      // same name listed twice has the same effect here and in the last pass.
      if (found) return std::nullopt;
      found = name;
    }
  }
  // A name-part match ends the search, so "app" finds "a/app" even when "b/app-tools" also
  // contains it. It also means the last pass starts with nothing found.
  if (found) return found;
  for (const auto& name : names) {
    if (lower(name).find(wanted) != std::string::npos) {
      if (found) return std::nullopt;
      found = name;
    }
  }
  return found;
}

}  // namespace koravo::GitHubOutput
