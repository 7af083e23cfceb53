// The connectors tab over this desktop's connector registry and the settings model: one picker per kind in
// order, the registry's options and choice in each, choices stored through the registry, the signature
// stored in the settings.
#include "ui/settings/connectors_tab.h"

#include "KoravoCore/agent/connector_types.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/agent/connector_registry.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPlainTextEdit>

namespace koravo {
namespace {

using test::child;

struct ConnectorsTabTest : ::testing::Test {
  void SetUp() override {
    // GitHub is there; neither address book nor person notes are.
    f.platform.processes.onPath["gh"] = "/usr/bin/gh";
    // The home is a folder under the fixture's own, so the registry is not pointed at the home of
    // whoever runs the tests.
    registry = makeConnectorRegistry(*f.store, f.platform.processes, f.scheduler, f.folder / "home", "/usr/bin");
    tab = std::make_unique<ConnectorsTab>(*registry, f.settings);
    tab->resize(560, 520);
    tab->show();
    settle();
  }
  static void settle() { test::SettingsPageFixture::settle(); }
  // Looks the picker up by its object name, such as "connector.code", on each call, so a case sees
  // the picker as it is after a choice. The joined string is a temporary that lives until the end
  // of the full expression, long enough for child to read it.
  QComboBox* picker(std::string_view kind) {
    return child<QComboBox>(tab->form(), ("connector." + std::string(kind)).c_str());
  }
  // Sets the index and then emits activated by hand, because Qt does not emit it for a change made
  // in code. The assertion stops a value the picker lacks from being passed on as index -1.
  void choose(std::string_view kind, const QString& value) {
    QComboBox* box = picker(kind);
    const int index = box->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
    settle();
  }

  // Members are destroyed in reverse order: the tab goes first, then the registry it was built on,
  // then the fixture whose store and settings both were given. Moving f below them would turn that
  // round.
  test::SettingsPageFixture f;
  std::unique_ptr<ConnectorRegistry> registry;
  std::unique_ptr<ConnectorsTab> tab;
};

TEST_F(ConnectorsTabTest, EachKindHasItsRowInOrderWithTheRegistrysOptionsAndChoice) {
  // The order is written out here and not taken from the registry, so a change in the order of the
  // rows makes the case fail.
  const ConnectorKind kinds[] = {ConnectorKind::people, ConnectorKind::messaging, ConnectorKind::calendar,
                                 ConnectorKind::mail,   ConnectorKind::code,      ConnectorKind::links};
  auto* layout = qobject_cast<QFormLayout*>(child<QGroupBox>(tab->form(), "connectorRows")->layout());
  ASSERT_NE(layout, nullptr);
  // Has to hold before the loop, which dereferences the result of itemAt, and that is null for a
  // row that does not exist.
  ASSERT_EQ(layout->rowCount(), 6);
  for (int i = 0; i < 6; ++i) {
    const ConnectorKind kind = kinds[i];
    SCOPED_TRACE(std::string(connectorKindRawValue(kind)));
    auto* label = qobject_cast<QLabel*>(layout->itemAt(i, QFormLayout::LabelRole)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), connectorKindTitle(kind));
    QComboBox* box = picker(connectorKindRawValue(kind));
    // The picker found by name must be the very widget beside this label, so a picker placed in
    // another kind's row is caught.
    EXPECT_EQ(layout->itemAt(i, QFormLayout::FieldRole)->widget(), box);
    const auto options = registry->options(kind);
    // The options, a separator and "使わない".
    EXPECT_EQ(box->count(), static_cast<int>(options.size()) + 2);
    const auto index = registry->selectedIndex(kind);
    // No index, or one past the last option, both mean "off". With two options, index 1 gives the
    // second option's id, while index 2 gives "off".
    const std::string selected = index && *index < options.size() ? options[*index].id : "off";
    EXPECT_EQ(box->currentData().toString().toStdString(), selected);
  }
  // GitHub is found; the kinds without a connector on this desktop are off.
  EXPECT_EQ(picker("code")->currentData().toString().toStdString(), registry->options(ConnectorKind::code)[0].id);
  EXPECT_EQ(picker("mail")->currentData().toString(), QStringLiteral("off"));
  test::saveScreenshot(*tab, "settings", "connectors-tab");
}

TEST_F(ConnectorsTabTest, AChoiceIsStoredThroughTheRegistryAndTheRowsFollowIt) {
  choose("code", QStringLiteral("off"));
  // Turning a kind off is stored as the word "off" under its key; the key is not removed.
  EXPECT_EQ(f.store->stringValue(connectorChoiceKey(ConnectorKind::code)), "off");
  EXPECT_EQ(registry->selectedCodeHost(), nullptr);
  EXPECT_EQ(picker("code")->currentData().toString(), QStringLiteral("off"));

  // Takes whatever option comes last, so the case does not depend on a particular connector id.
  // The kind must have at least one option, as back() on an empty list is undefined.
  const std::string people = registry->options(ConnectorKind::people).back().id;
  choose("people", QString::fromStdString(people));
  EXPECT_EQ(f.store->stringValue(connectorChoiceKey(ConnectorKind::people)), people);
  EXPECT_EQ(picker("people")->currentData().toString().toStdString(), people);
  test::saveScreenshot(*tab, "settings", "connectors-tab-chosen");
}

TEST_F(ConnectorsTabTest, TheSignatureIsTheSettingsMailSignature) {
  f.settings.setMailSignature("山田");
  // A second tab is built after the signature is set, so the check is about what a new editor
  // starts with.
  ConnectorsTab again(*registry, f.settings);
  auto* editor = child<QPlainTextEdit>(again.form(), "signatureEditor");
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("山田"));
  editor->setPlainText(QStringLiteral("山田 太郎"));
  EXPECT_EQ(f.settings.mailSignature(), "山田 太郎");
  // Read straight after the edit, with no settling between: the settings and the store must both
  // have the new text by the time setPlainText returns.
  EXPECT_EQ(f.store->stringValue(settings_keys::mailSignature), "山田 太郎");
}

}  // namespace
}  // namespace koravo
