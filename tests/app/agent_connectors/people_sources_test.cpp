/*
 * Checks the two sources the agent can draw people from: the desktop's contacts, gated by an
 * access state, and a folder of notes below a home directory. The notes tests build that folder
 * inside a temporary directory, so what the source finds depends on what each test writes first.
 * The last test puts both sources behind the connector registry and checks which one is selected
 * before and after the folder appears.
 */
#include "app/agent/connector_registry.h"
#include "app/agent/contacts_people.h"
#include "app/agent/workspace_people.h"

#include "KoravoCore/i18n/strings.h"
#include "platform/fake/fake_process_runner.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <fstream>

namespace koravo {
namespace {

TEST(ContactsPeopleTest, availableUnlessAccessIsRestrictedOrDenied) {
  const std::pair<ContactsAccess, bool> cases[] = {
      {ContactsAccess::notDetermined, true}, {ContactsAccess::authorized, true}, {ContactsAccess::limited, true},
      {ContactsAccess::restricted, false},   {ContactsAccess::denied, false},
  };
  for (const auto& [access, available] : cases) {
    // The capture needs its own initialiser because a lambda can't capture a structured binding
    // directly before C++20.
    ContactsPeople people([access = access] { return access; });
    EXPECT_EQ(people.isAvailable(), available) << static_cast<int>(access);
  }
  // This desktop has no address book to grant.
  EXPECT_FALSE(ContactsPeople().isAvailable());
  // Asking an unavailable source for its directory gives an empty one rather than an error.
  ContactsPeople standIn;
  EXPECT_TRUE(QCoro::waitFor(standIn.directory()).people().empty());
}

class WorkspacePeopleTest : public testing::Test {
 protected:
  void note(const std::string& file, const std::string& name) {
    std::filesystem::create_directories(notes());
    // The temporary stream closes at the end of the statement, so the note is complete on disk
    // before the caller reads the folder.
    std::ofstream(notes() / file) << "---\nname: " << name << "\n---\n";
  }
  std::filesystem::path notes() const { return home.path() / "workspace" / "71_people"; }
  test::TempDir home{"kvppl"};
};

TEST_F(WorkspacePeopleTest, availableOnlyWithTheNotesFolder) {
  WorkspacePeople people(home.path());
  EXPECT_FALSE(people.isAvailable());
  std::filesystem::create_directories(home.path() / "workspace");
  // A plain file with the folder's name must not count, and it has to go before the folder can be
  // made at the same path.
  std::ofstream(home.path() / "workspace" / "71_people") << "a file, not a folder";
  EXPECT_FALSE(people.isAvailable());
  std::filesystem::remove(home.path() / "workspace" / "71_people");
  std::filesystem::create_directories(notes());
  EXPECT_TRUE(people.isAvailable());
}

TEST_F(WorkspacePeopleTest, theDirectoryIsKeptUntilMarkedStale) {
  note("tanaka.md", "田中 太郎");
  WorkspacePeople people(home.path());
  EXPECT_EQ(QCoro::waitFor(people.directory()).people().size(), 1u);
  note("sato.md", "佐藤 花子");
  // Still 1 although two notes are on disk: this call answers from the directory read by the first
  // one.
  EXPECT_EQ(QCoro::waitFor(people.directory()).people().size(), 1u);
  people.markStale();
  const PeopleDirectory fresh = QCoro::waitFor(people.directory());
  EXPECT_EQ(fresh.people().size(), 2u);
  // The lookup accepts a family name with an honorific: 佐藤さん finds the note named 佐藤 花子.
  EXPECT_TRUE(fresh.person("佐藤さん").has_value());
}

TEST_F(WorkspacePeopleTest, theDesktopsRegistryFallsBackToTheNotesAndOffersGitHub) {
  auto store = DefaultsStore::forDomain("connectors.factory.test", home.path() / "config");
  fake::FakeProcessRunner runner;
  test::ManualScheduler clock;
  auto registry = makeConnectorRegistry(*store, runner, clock, home.path(), "/usr/bin");
  ASSERT_EQ(registry->options(ConnectorKind::people).size(), 2u);
  EXPECT_EQ(registry->options(ConnectorKind::people)[0].id, "contacts");
  EXPECT_EQ(registry->options(ConnectorKind::people)[1].id, "workspace");
  EXPECT_EQ(registry->options(ConnectorKind::code),
            (std::vector<ConnectorOption>{{"gh", "GitHub（gh）", false}}));
  for (ConnectorKind kind : {ConnectorKind::messaging, ConnectorKind::calendar, ConnectorKind::mail,
                             ConnectorKind::links}) {
    EXPECT_TRUE(registry->options(kind).empty());
  }
  // Nothing available: the first, which the agent then finds unavailable.
  EXPECT_EQ(registry->selectedIndex(ConnectorKind::people), 0u);
  std::filesystem::create_directories(notes());
  // The same registry moves from index 0 to 1, so availability is judged at the call and not fixed
  // when the registry is built.
  EXPECT_EQ(registry->selectedIndex(ConnectorKind::people), 1u);
  EXPECT_EQ(registry->selectedPeople()->id(), "workspace");
  EXPECT_EQ(runner.lookedUp, std::vector<std::string>{"gh@/usr/bin"});
}

}  // namespace
}  // namespace koravo
