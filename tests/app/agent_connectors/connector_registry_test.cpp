#include "app/agent/connector_registry.h"

#include "KoravoCore/i18n/strings.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace koravo {
namespace {

class StubPeople final : public PeopleSource {
 public:
  StubPeople(std::string id, bool available) : available_(available), id_(std::move(id)) {}
  std::string id() const override { return id_; }
  std::string displayName() const override { return "name of " + id_; }
  bool isAvailable() const override { return available_; }
  void markStale() override {}
  QCoro::Task<PeopleDirectory> directory() override { co_return PeopleDirectory{}; }
  bool available_;

 private:
  std::string id_;
};

class StubCodeHost final : public CodeHost {
 public:
  StubCodeHost(std::string id, bool available) : id_(std::move(id)), available_(available) {}
  std::string id() const override { return id_; }
  std::string displayName() const override { return id_; }
  bool isAvailable() const override { return available_; }
  QCoro::Task<CodeHostResult<std::string>> login() override { co_return {}; }
  QCoro::Task<CodeHostResult<std::vector<std::string>>> repositoryNames() override { co_return {}; }
  QCoro::Task<CodeHostResult<std::vector<AgentBlock::PRRow>>> pullRequests(GitHubQuery::PullRequests) override {
    co_return {};
  }
  QCoro::Task<CodeHostResult<std::vector<AgentBlock::RunRow>>> runs(GitHubQuery::Runs) override { co_return {}; }
  QCoro::Task<CodeHostResult<PullRequestState>> pullRequest(std::string, std::int64_t) override { co_return {}; }
  QCoro::Task<CodeHostResult<std::optional<MergeMethod>>> mergeMethod(std::string) override { co_return {}; }
  QCoro::Task<CodeHostResult<bool>> merge(std::string, std::int64_t, MergeMethod, std::string) override {
    co_return {};
  }

 private:
  std::string id_;
  bool available_;
};

class ConnectorRegistryTest : public testing::Test {
 protected:
  std::shared_ptr<DefaultsStore> freshStore() {
    return DefaultsStore::forDomain("connectors.test" + std::to_string(++stores), dir.path() / "config");
  }
  test::TempDir dir;
  static inline int stores = 0;
};

TEST(ConnectorKindTest, rawValuesRoundTripExactlyAndTitlesFollowTheDisplayLanguage) {
  const std::pair<ConnectorKind, const char*> kinds[] = {
      {ConnectorKind::people, "people"}, {ConnectorKind::messaging, "messaging"},
      {ConnectorKind::calendar, "calendar"}, {ConnectorKind::mail, "mail"},
      {ConnectorKind::code, "code"}, {ConnectorKind::links, "links"}};
  for (const auto& [kind, raw] : kinds) {
    EXPECT_EQ(connectorKindRawValue(kind), raw);
    EXPECT_EQ(connectorKindFromRawValue(raw), kind);
    EXPECT_EQ(connectorChoiceKey(kind), std::string("connectors.") + raw);
  }
  for (const char* notAKind : {"Links", "LINKS", " links", "", "off", "contacts"}) {
    EXPECT_EQ(connectorKindFromRawValue(notAKind), std::nullopt) << notAKind;
  }
  const DisplayLanguage before = currentDisplayLanguage();
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  EXPECT_EQ(connectorKindTitle(ConnectorKind::people), "宛先");
  EXPECT_EQ(connectorKindTitle(ConnectorKind::links), "ページを開く");
  setCurrentDisplayLanguage(DisplayLanguage::English);
  EXPECT_EQ(connectorKindTitle(ConnectorKind::people), "Recipients");
  EXPECT_EQ(connectorKindTitle(ConnectorKind::code), "Code");
  EXPECT_EQ(connectorKindTitle(ConnectorKind::links), "Opening pages");
  setCurrentDisplayLanguage(before);
}

TEST(SelectedConnectorIndexTest, choosesStoredThenFirstAvailableThenZero) {
  const std::vector<ConnectorOption> downUp = {{"a", "A", false}, {"b", "B", true}};
  const std::vector<ConnectorOption> allDown = {{"a", "A", false}, {"b", "B", false}};
  struct Case {
    const char* name;
    std::vector<ConnectorOption> options;
    std::optional<std::string> stored;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"off wins over availability", downUp, "off", std::nullopt},
      {"off with an empty list", {}, "off", std::nullopt},
      {"stored id, even when unavailable", downUp, "a", 0},
      {"stored id second", downUp, "b", 1},
      {"nothing stored: first available", downUp, std::nullopt, 1},
      {"stored id gone: first available", downUp, "gone", 1},
      {"stored id compared exactly", downUp, "A", 1},
      {"nothing available", allDown, std::nullopt, 0},
      {"empty list", {}, std::nullopt, 0},
      {"\"Off\" is an id, not off", allDown, "Off", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectedConnectorIndex(c.options, c.stored), c.expected) << c.name;
  }
}

TEST_F(ConnectorRegistryTest, optionsAndChoiceFollowTheListsAndTheStore) {
  auto store = freshStore();
  auto contacts = std::make_shared<StubPeople>("contacts", false);
  auto workspace = std::make_shared<StubPeople>("workspace", true);
  auto other = std::make_shared<StubCodeHost>("other", true);
  auto gh = std::make_shared<StubCodeHost>("gh", false);
  ConnectorRegistry::Lists lists;
  lists.peoples = {contacts, workspace};
  lists.codeHosts = {other, gh};
  ConnectorRegistry registry(*store, lists);

  EXPECT_EQ(registry.options(ConnectorKind::people),
            (std::vector<ConnectorOption>{{"contacts", "name of contacts", false},
                                          {"workspace", "name of workspace", true}}));
  EXPECT_EQ(registry.selectedIndex(ConnectorKind::people), 1u);
  EXPECT_EQ(registry.selectedPeople(), workspace.get());
  // Availability is read at each call.
  contacts->available_ = true;
  EXPECT_EQ(registry.options(ConnectorKind::people)[0].isAvailable, true);
  EXPECT_EQ(registry.selectedIndex(ConnectorKind::people), 0u);

  QSignalSpy changed(&registry, &ConnectorRegistry::changed);
  registry.select(ConnectorKind::code, "gh");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(store->stringValue("connectors.code"), "gh");
  EXPECT_EQ(registry.selectedIndex(ConnectorKind::code), 1u);
  EXPECT_EQ(registry.selectedCodeHost(), gh.get());

  registry.select(ConnectorKind::people, "off");
  EXPECT_EQ(registry.selectedIndex(ConnectorKind::people), std::nullopt);
  EXPECT_EQ(registry.selectedPeople(), nullptr);
  EXPECT_EQ(changed.count(), 2);

  // Kinds without connectors: index 0 of an empty list, and no connector handed out.
  EXPECT_TRUE(registry.connectors(ConnectorKind::calendar).empty());
  EXPECT_EQ(registry.selectedIndex(ConnectorKind::calendar), 0u);
  EXPECT_EQ(registry.selectedCalendar(), nullptr);
  ASSERT_EQ(registry.connectors(ConnectorKind::code).size(), 2u);
  EXPECT_EQ(registry.connectors(ConnectorKind::code)[1]->id(), "gh");

  // A stored choice outlives the registry.
  ConnectorRegistry again(*store, lists);
  EXPECT_EQ(again.selectedIndex(ConnectorKind::code), 1u);
  EXPECT_EQ(again.selectedIndex(ConnectorKind::people), std::nullopt);
}

TEST_F(ConnectorRegistryTest, meetingBrowserProfileIsStoredPerAccountAndRemovedWhenEmpty) {
  auto store = freshStore();
  setMeetingBrowserProfile(*store, "Profile 2", "work");
  setMeetingBrowserProfile(*store, "Default", "home");
  EXPECT_EQ(store->stringValue("meeting.chrome.work"), "Profile 2");
  EXPECT_EQ(store->stringValue("meeting.chrome.home"), "Default");
  setMeetingBrowserProfile(*store, "", "work");
  EXPECT_FALSE(store->contains("meeting.chrome.work"));
  EXPECT_EQ(store->stringValue("meeting.chrome.home"), "Default");
}

}  // namespace
}  // namespace koravo
