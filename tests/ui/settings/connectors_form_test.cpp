// The connectors form: pickers per row with unavailable connectors marked, the signature, and the Chrome
// profile per meeting account stored in the defaults store.
#include "ui/settings/connectors_form.h"

#include "tests/support/event_pump.h"
#include "tests/support/gated_file_writer.h"
#include "tests/support/returns_within.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QStandardItemModel>

#include <nlohmann/json.hpp>

namespace koravo {
namespace {

using test::child;
using test::shown;

// Entries without text are left out, which drops a picker's separator: the calendar picker gives
// three strings here, its two options and "使わない", so positions in the result can differ from the
// picker's own indexes.
std::vector<std::string> choices(QComboBox* picker) {
  std::vector<std::string> result;
  for (int i = 0; i < picker->count(); ++i) {
    if (!picker->itemText(i).isEmpty()) result.push_back(picker->itemText(i).toStdString());
  }
  return result;
}

// Picks by the entry's data, not its text. setCurrentIndex alone does not emit activated, which Qt
// keeps for a user's choice, so the helper emits it by hand. A value that is not in the picker
// ends this helper but not the test that called it.
void choose(QComboBox* picker, const QString& value) {
  const int index = picker->findData(value);
  ASSERT_GE(index, 0) << value.toStdString();
  picker->setCurrentIndex(index);
  emit picker->activated(index);
  test::SettingsPageFixture::settle();
}

struct ConnectorsFormTest : ::testing::Test {
  test::SettingsPageFixture f;
  std::vector<std::pair<std::string, std::string>> selected;
  std::string signature = "山田";
  // The third account repeats the id "a1", so the form has two distinct ids to show out of three
  // entries.
  std::vector<MeetingAccount> accounts{{"a1", "仕事", "me@work.example", true}, {"a2", "個人", "me@home.example", true},
                                       {"a1", "重複", "dup@example", true}};
  // Each option is an id, a title and whether it is available, and the last field of a row is the
  // id chosen at the start. "system" is the unavailable one.
  std::vector<ConnectorRow> rows{
      {"people", "人", {{"contacts", "連絡先", true}}, "contacts"},
      {"calendar", "カレンダー", {{"pelloq-calendar", "pelloq", true}, {"system", "システム", false}}, "pelloq-calendar"}};

  // The callbacks read and write the fixture's members, so a case changes rows, accounts or the
  // store before calling this, and reads selected and signature afterwards.
  std::unique_ptr<ConnectorsForm> make() {
    // The accounts are handed over within the call itself, so no case has to wait for them.
    // "Profile 1" is the one profile that exists, and any other stored name counts as missing.
    ConnectorsForm::MeetingSetup meeting{
        [this](auto done) { done(accounts); },
        [] { return std::vector<ChromeProfiles::Profile>{{"Work", "Profile 1", "me@work.example", ""}}; }};
    auto form = std::make_unique<ConnectorsForm>(
        rows, ConnectorsForm::Signature{[this] { return signature; }, [this](const std::string& s) { signature = s; }},
        [this](const std::string& id, const std::string& value) { selected.emplace_back(id, value); }, *f.store,
        std::move(meeting));
    form->resize(560, 600);
    form->show();
    test::SettingsPageFixture::settle();
    return form;
  }
};

TEST_F(ConnectorsFormTest, PickersMarkMissingConnectorsAndReportChoices) {
  auto form = make();
  auto* calendar = child<QComboBox>(*form, "connector.calendar");
  EXPECT_EQ(choices(calendar), (std::vector<std::string>{"pelloq", "システム（見つかりません）", "使わない"}));
  auto* model = qobject_cast<QStandardItemModel*>(calendar->model());
  // The index is the picker's own: row 1 is "システム", which must stay listed but not be selectable.
  EXPECT_FALSE(model->item(1)->isEnabled());
  choose(child<QComboBox>(*form, "connector.people"), QStringLiteral("off"));
  // Comparing the whole list also shows that building the form reported no choice of its own.
  EXPECT_EQ(selected, (std::vector<std::pair<std::string, std::string>>{{"people", "off"}}));

  auto* editor = child<QPlainTextEdit>(*form, "signatureEditor");
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("山田"));
  editor->setPlainText(QStringLiteral("山田\n営業部"));
  // Checked without settling first, so the edit has to reach the signature callback before
  // setPlainText returns.
  EXPECT_EQ(signature, "山田\n営業部");
  test::saveScreenshot(*form, "settings", "connectors");
}

TEST_F(ConnectorsFormTest, ProfilesPerAccountAreStoredAndAMissingProfileIsShownUntilReplaced) {
  // Stored before the form is built, and naming a profile that the fixture's list does not have.
  f.store->set("meeting.chrome.a2", DefaultsValue("Profile 9"));
  auto form = make();
  ASSERT_TRUE(shown(child<QGroupBox>(*form, "meetingSection")));
  EXPECT_EQ(form->meetingAccounts().size(), 2u);  // the repeated id keeps its first account
  auto* home = child<QComboBox>(*form, "meeting.a2");
  EXPECT_EQ(home->currentText(), QStringLiteral("プロフィールが見つかりません"));

  choose(home, QStringLiteral("Profile 1"));
  EXPECT_EQ(f.store->stringValue("meeting.chrome.a2"), std::optional<std::string>("Profile 1"));
  // The picker is looked up again after the choice instead of trusting the old pointer. The text
  // for the missing profile is gone from its entries now that "Profile 1" has replaced it.
  home = child<QComboBox>(*form, "meeting.a2");
  EXPECT_EQ(choices(home), (std::vector<std::string>{"アカウントに合わせる", "Work（me@work.example）"}));

  // The entry that matches the profile to the account carries an empty value. Choosing it has to
  // remove the key, not store an empty string under it.
  choose(home, QString());
  EXPECT_FALSE(f.store->contains("meeting.chrome.a2"));
}

// The picker's choice is written by the store's thread: the picker returns while the write waits.
TEST_F(ConnectorsFormTest, AProfileChoiceReachesTheFileWithoutThePickerWaitingForIt) {
  auto form = make();
  test::GatedFileWriter gate;
  f.store->setFileWriter(gate.writer());
  // Closed before the choice is made, so the write that the choice causes is held at the gate.
  gate.close();
  auto* work = child<QComboBox>(*form, "meeting.a1");
  // Should the picker wait for the write after all, the guard opens the gate so that the test
  // fails instead of hanging.
  test::HangGuard guard([&] { gate.open(); });
  choose(work, QStringLiteral("Profile 1"));
  ASSERT_FALSE(guard.finish()) << "the picker waited for the disk";
  ASSERT_TRUE(gate.awaitWrite(test::kHangBound));
  // The write has arrived at the gate but has not passed it, so no document is recorded yet.
  EXPECT_EQ(gate.documents().size(), 0u);
  gate.open();
  ASSERT_TRUE(test::pumpUntil([&] { return !gate.documents().empty(); }, test::kHangBound));
  const auto written = nlohmann::json::parse(gate.documents().back());
  EXPECT_EQ(DefaultsValue::fromJson(written.at("meeting.chrome.a1")), DefaultsValue("Profile 1"));
  // The gate is a local and goes before the fixture's store does, so the store must let go of its
  // writer first.
  f.store->setFileWriter({});
}

TEST_F(ConnectorsFormTest, TheMeetingSectionNeedsThePelloqCalendarAndSomeAccount) {
  rows[1].selection = "off";
  auto form = make();
  EXPECT_FALSE(shown(child<QGroupBox>(*form, "meetingSection")));
  // The selection is put back so that the empty account list is the one thing left that can hide
  // the section.
  rows[1].selection = "pelloq-calendar";
  accounts.clear();
  auto again = make();
  EXPECT_FALSE(shown(child<QGroupBox>(*again, "meetingSection")));
}

}  // namespace
}  // namespace koravo
