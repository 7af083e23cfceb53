/*
 * Drives a real InputTab through its child widgets, looked up by object name, and checks both
 * directions: what a click or choice writes to the settings or secret store, and what a change in
 * the settings makes the tab show. Keyring behaviour comes from the secret store handed to the
 * tab: the fixture's own, one that refuses writes and deletes, or a KeychainSecretStore over a
 * fake keychain. Provider, language and key state are mostly set up before the tab is built, since
 * it reads them while opening. Tests that switch the display language set it before building and
 * put Japanese back at the end, because the other tests compare Japanese texts.
 */
#include "ui/settings/input_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/shell/keychain_error.h"
#include "app/shell/keychain_secret_store.h"
#include "platform/fake/fake_keychain.h"
#include "platform/ports/keychain_port.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/settings/speech_provider_settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using test::child;
using test::items;
using test::shown;
using test::textOf;

// The three footers are compared whole and used by more than one test, so a change of wording in
// the tab has to be made here too.
const std::string kAvalonFooter = "Avalonは録音終了後に文字起こしします。録音中の文字は表示されません。";
const std::string kFastFooter = "言いよどみ・言い直し・辞書の表記を規則で整える。離してから約 0.1 秒";
const std::string kFormattedFooter = "規則で整えたあと言語モデルで文章を整える（使うモデルは「AI」）。長く話すほど時間がかかる";

// A store whose writes and deletes fail, as a locked keyring's do (or, with its status, a desktop's without one).
class RefusingSecretStore final : public SecretStore {
 public:
  // Answers the same for whatever account is asked, so a test can show a tab with a saved key
  // whose replacement or removal then fails.
  std::optional<std::string> read(std::string_view) override { return stored; }
  // The status is read at the moment of the call, so a test can change it between two tabs and get
  // another message from the same store.
  void write(std::string_view, std::string_view) override { throw KeychainError(status); }
  // A failed delete is told by the return value, not by an exception, so no status reaches the tab
  // on this path and the delete message carries no number.
  bool remove(std::string_view) override { return false; }
  std::optional<std::string> stored;
  // The test that leaves this default alone expects the same number in the Japanese save error;
  // the table of failures overwrites it for each case.
  std::int32_t status = -25308;
};

// Joins gtest's life cycle to the shared settings fixture, which supplies the settings, their
// backing store, the default secrets and the list of recorded calls.
class InputTabTest : public testing::Test, public test::SettingsFixture {
 protected:
  // Starts from a language the default provider can transcribe, so the unsupported-language notice
  // is absent unless a test asks for it with ja-JP. It also puts the language picker at index 1,
  // which makes choosing index 0 a real change.
  void SetUp() override { settings.setLocaleIdentifier("en-US"); }
  // Without an argument the tab gets the fixture's secrets. A test passing its own store declares
  // it before the tab, so that the tab is destroyed first and never outlives the store it works
  // on.
  std::unique_ptr<InputTab> build(SecretStore* store = nullptr) {
    auto services = input();
    auto tab = std::make_unique<InputTab>(InputTab::Services{settings, store != nullptr ? *store : secrets,
                                                             services.isLocaleSupported, services.openURL});
    tab->resize(560, 700);
    tab->show();
    return tab;
  }
  // Stands in for a user's choice. QComboBox emits activated only when the user picks an item, not
  // on setCurrentIndex, so the signal is emitted by hand; without it a handler connected to
  // activated would not run and nothing would be written.
  static void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
};

// Goes through the page in two halves: first the widgets are worked and the store is read, then
// the settings are changed and the widgets are read.
TEST_F(InputTabTest, pickersAndSwitchesWriteTheirSettings) {
  auto tab = build();
  auto* mode = child<QComboBox>(*tab, "input.mode");
  auto* language = child<QComboBox>(*tab, "input.language");
  auto* sendKey = child<QComboBox>(*tab, "input.sendKey");
  // The order of the entries matters as much as their wording: the choices below go by index, so a
  // swapped list would write the other value.
  EXPECT_EQ(items(*mode), (std::vector<std::string>{"すぐ入力", "言語モデルで整える"}));
  EXPECT_EQ(items(*language), (std::vector<std::string>{"日本語", "英語"}));
  EXPECT_EQ(items(*sendKey), (std::vector<std::string>{"Ctrl + Return", "Return"}));
  EXPECT_EQ(items(*child<QComboBox>(*tab, "speechProvider.picker")),
            (std::vector<std::string>{"PocketSphinx（このパソコン）", "Avalon（Aqua Voice）"}));
  EXPECT_EQ(textOf(*tab, "input.sendOnVoiceCommand"), "文末の「送信して」で送信する");
  EXPECT_EQ(textOf(*tab, "input.pressSendKeyAfterInsert"), "入力したあと毎回送信する");
  EXPECT_EQ(mode->currentText().toStdString(), "言語モデルで整える");
  EXPECT_EQ(textOf(*tab, "input.footer"), kFormattedFooter);
  test::screenshotPage(*tab, "input");

  // Index 0 is the first title checked above and is stored as "Fast". The footer has to change in
  // the same tab, without building it again.
  choose(mode, 0);
  EXPECT_EQ(store->stringValue(settings_keys::transcriptionMode), "Fast");
  EXPECT_EQ(textOf(*tab, "input.footer"), kFastFooter);
  choose(language, 0);
  EXPECT_EQ(store->stringValue(settings_keys::localeIdentifier), "ja-JP");
  choose(sendKey, 1);
  EXPECT_EQ(store->stringValue(settings_keys::sendKey), "return");
  // The switch is stored as a boolean value, so the comparison is with a typed DefaultsValue and
  // not with a text.
  child<QCheckBox>(*tab, "input.pressSendKeyAfterInsert")->click();
  EXPECT_EQ(store->object(settings_keys::pressSendKeyAfterInsert), DefaultsValue(true));

  // Changes made elsewhere are shown.
  settings.setMode(TranscriptionMode::formatted);
  // Each setter undoes a choice made above: the pickers stand at 0, 0 and 1 and have to end at 1,
  // 1 and 0. A picker that did not follow the settings would still be at its old index.
  settings.setLocaleIdentifier("en-US");
  settings.setSendKey(SendKey::commandReturn);
  EXPECT_EQ(mode->currentIndex(), 1);
  EXPECT_EQ(language->currentIndex(), 1);
  EXPECT_EQ(sendKey->currentIndex(), 0);
}

// The English label keeps the Japanese phrase in its quotes, since that is what has to be spoken;
// only the words around it are translated.
TEST_F(InputTabTest, theSendSwitchNamesThePhraseAsItIsSpoken) {
  // Only Japanese dictation knows the phrase: an English label must not invent one.
  setCurrentDisplayLanguage(DisplayLanguage::English);
  auto tab = build();
  EXPECT_EQ(textOf(*tab, "input.sendOnVoiceCommand"), "Send when a Japanese dictation ends with “送信して”");
  test::screenshotPage(*tab, "input-en");
  // SetUp resets the locale but not the display language, so it is put back here for the tests
  // that expect Japanese labels.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

// With Avalon the footer is the same in both modes; with the other provider it depends on the
// mode. One tab lives through all the rows, so each footer must come from an update and not from a
// fresh build.
TEST_F(InputTabTest, theFooterFollowsProviderAndMode) {
  struct Case {
    SpeechProvider provider;
    TranscriptionMode mode;
    // Refers to the constants at the top, which live as long as the program, so the rows hold no
    // copies.
    const std::string& footer;
  };
  // The order isolates the changes: the second row changes the mode alone and must leave the
  // footer as it is, the third changes the provider alone, and the fourth the mode alone again.
  const Case cases[] = {
      {SpeechProvider::avalon, TranscriptionMode::formatted, kAvalonFooter},
      {SpeechProvider::avalon, TranscriptionMode::fast, kAvalonFooter},
      {SpeechProvider::apple, TranscriptionMode::fast, kFastFooter},
      {SpeechProvider::apple, TranscriptionMode::formatted, kFormattedFooter},
  };
  auto tab = build();
  for (const auto& c : cases) {
    // The footer is read after both setters have run, so the combination between the two calls is
    // not checked.
    settings.setSpeechProvider(c.provider);
    settings.setMode(c.mode);
    EXPECT_EQ(textOf(*tab, "input.footer"), c.footer);
  }
}

// Walks three states of the two switches: voice on gives an enabled picker, both off a disabled
// one, and the other switch on enables it again.
TEST_F(InputTabTest, theSendKeyPickerIsEnabledWhileEitherSendSwitchIsOn) {
  auto tab = build();
  auto* picker = child<QComboBox>(*tab, "input.sendKey");
  auto* voice = child<QCheckBox>(*tab, "input.sendOnVoiceCommand");
  auto* after = child<QCheckBox>(*tab, "input.pressSendKeyAfterInsert");
  EXPECT_TRUE(voice->isChecked());
  EXPECT_TRUE(picker->isEnabled());
  voice->click();
  EXPECT_FALSE(picker->isEnabled());
  // With both switches off the picker is greyed out but not hidden. isVisibleTo asks about the
  // picker relative to the tab.
  EXPECT_TRUE(picker->isVisibleTo(tab.get()));
  after->click();
  EXPECT_TRUE(picker->isEnabled());
}

// Opening the page must not rewrite a stored value it has no entry for. The values go straight
// into the store, past the typed setters, which could not express "Slow".
TEST_F(InputTabTest, storedValuesThePickersDoNotOfferStayStored) {
  store->set(settings_keys::transcriptionMode, std::string("Slow"));
  store->set(settings_keys::localeIdentifier, std::string("fr-FR"));
  // A second settings object reads the prepared store, and the tab is built directly because
  // build() would hand it the fixture's settings instead.
  TandelSettings reread(*store);
  auto services = input();
  InputTab tab(InputTab::Services{reread, secrets, services.isLocaleSupported, services.openURL});
  // The unknown mode "Slow" shows as the formatted entry, while the unlisted language fr-FR shows
  // as index -1, QComboBox's state of nothing selected.
  EXPECT_EQ(child<QComboBox>(tab, "input.mode")->currentIndex(), 1);
  EXPECT_EQ(child<QComboBox>(tab, "input.language")->currentIndex(), -1);
  // The last check is the point of the test: falling back to an empty selection must not have
  // written anything over the stored language.
  EXPECT_EQ(store->stringValue(settings_keys::localeIdentifier), "fr-FR");
}

// The notice offers two independent ways out, and each is tried from the same starting state:
// changing the language, or changing the provider while the language stays Japanese.
TEST_F(InputTabTest, aLanguageTheRecognizerCannotTranscribeSaysWhyAndOffersTheWaysOut) {
  settings.setLocaleIdentifier("ja-JP");
  auto tab = build();
  EXPECT_TRUE(shown(*tab, "input.unsupported"));
  EXPECT_EQ(textOf(*tab, "input.unsupported.reason"), "この言語（ja-JP）の文字起こしには対応していません");
  EXPECT_EQ(textOf(*tab, "input.unsupported.useAvalon"), "Avalon（Aqua Voice）で文字起こしする");
  EXPECT_EQ(textOf(*tab, "input.unsupported.useEnglish"), "英語で聞き取る");
  test::screenshotPage(*tab, "input-unsupported-language");

  // Leaves the provider alone: storing en-US is enough to make the notice go.
  child<QPushButton>(*tab, "input.unsupported.useEnglish")->click();
  EXPECT_EQ(store->stringValue(settings_keys::localeIdentifier), "en-US");
  EXPECT_FALSE(shown(*tab, "input.unsupported"));

  // Brings the unsupported state back, so that the second button is tried on its own and not after
  // the first has already solved the problem.
  settings.setLocaleIdentifier("ja-JP");
  child<QPushButton>(*tab, "input.unsupported.useAvalon")->click();
  EXPECT_EQ(store->stringValue(settings_keys::speechProvider), "avalon");
  // Avalon transcribes Japanese: nothing left to explain.
  EXPECT_FALSE(shown(*tab, "input.unsupported"));
}

// Follows one key through its life in a single tab: hidden section, empty field, blank draft,
// saved key, deleted key. The steps build on one another, so their order matters.
TEST_F(InputTabTest, theAvalonKeyIsSavedTrimmedDeletedAndNeverShown) {
  auto tab = build();
  EXPECT_FALSE(shown(*tab, "speechProvider.key"));
  EXPECT_FALSE(shown(*tab, "speechProvider.footer"));
  EXPECT_FALSE(shown(*tab, "speechProvider.link"));
  // Entry 1 of the provider picker is Avalon; choosing it is what brings up the key section found
  // hidden just above.
  choose(child<QComboBox>(*tab, "speechProvider.picker"), 1);
  EXPECT_EQ(store->stringValue(settings_keys::speechProvider), "avalon");
  auto* key = child<QLineEdit>(*tab, "speechProvider.key");
  // The key is masked while it is typed; once saved, only the placeholder tells that there is one.
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  EXPECT_EQ(key->placeholderText().toStdString(), "APIキーを入力");
  EXPECT_EQ(textOf(*tab, "speechProvider.missing"), "APIキーを保存してください");
  EXPECT_TRUE(shown(*tab, "speechProvider.missing"));
  EXPECT_FALSE(shown(*tab, "speechProvider.save"));
  EXPECT_FALSE(shown(*tab, "speechProvider.delete"));
  EXPECT_EQ(textOf(*tab, "speechProvider.footer"),
            "録音音声をAqua Voiceに送信します。米国で処理され、利用料金が発生します。録音中の途中テキストは表示されません。APIキーはキーリングに保存されます。");

  // Blanks show the save button but store nothing and stay.
  key->setText(QStringLiteral("   "));
  EXPECT_TRUE(shown(*tab, "speechProvider.save"));
  // Three blanks trim to an empty key, so nothing may reach the store. The draft is left in the
  // field, unlike after a successful save, which clears it.
  child<QPushButton>(*tab, "speechProvider.save")->click();
  EXPECT_EQ(secrets.read(SpeechProviderSettings::kAvalonAccount), std::nullopt);
  EXPECT_EQ(key->text().toStdString(), "   ");

  // The surrounding blank and line break are cut, so " av-123\n" is stored as "av-123". Return in
  // the field saves just as the button does.
  key->setText(QStringLiteral(" av-123\n"));
  QTest::keyClick(key, Qt::Key_Return);
  EXPECT_EQ(secrets.read(SpeechProviderSettings::kAvalonAccount), "av-123");
  EXPECT_TRUE(key->text().isEmpty());
  EXPECT_EQ(key->placeholderText().toStdString(), "保存済み");
  EXPECT_TRUE(shown(*tab, "speechProvider.delete"));
  EXPECT_FALSE(shown(*tab, "speechProvider.missing"));
  test::screenshotPage(*tab, "input-avalon");

  // After the delete the store holds nothing and the placeholder asks for a key again, as it did
  // before the first save.
  child<QPushButton>(*tab, "speechProvider.delete")->click();
  EXPECT_EQ(secrets.read(SpeechProviderSettings::kAvalonAccount), std::nullopt);
  EXPECT_EQ(key->placeholderText().toStdString(), "APIキーを入力");

  // Emits the label's signal directly instead of aiming a mouse click at the link text. The exact
  // comparison also proves that this was the only call recorded in the whole test.
  child<QLabel>(*tab, "speechProvider.link")->linkActivated(QString::fromLatin1(kAvalonKeyPage));
  EXPECT_EQ(calls, std::vector<std::string>{std::string("open ") + kAvalonKeyPage});
}

TEST_F(InputTabTest, keyringFailuresAreShownAndAKeyThatWasNotDeletedStays) {
  RefusingSecretStore refusing;
  refusing.stored = "av-old";
  // Set before the tab is built, so it opens with the key section and reads the stored key
  // straight away.
  settings.setSpeechProvider(SpeechProvider::avalon);
  auto tab = build(&refusing);
  auto* key = child<QLineEdit>(*tab, "speechProvider.key");
  EXPECT_EQ(key->placeholderText().toStdString(), "保存済み");
  key->setText(QStringLiteral("av-new"));
  child<QPushButton>(*tab, "speechProvider.save")->click();
  EXPECT_EQ(textOf(*tab, "speechProvider.error"),
            "キーリングに保存できませんでした（-25308）。もう一度保存してください。続くときは、ログインし直してから保存してください。");
  // The draft stays after a failed save, so the user can press save again without typing the key
  // once more.
  EXPECT_EQ(key->text().toStdString(), "av-new");

  key->clear();
  // The store answers false, so the key is still there: the tab has to report the failure and go
  // on showing the key as saved, with its delete button.
  child<QPushButton>(*tab, "speechProvider.delete")->click();
  EXPECT_EQ(textOf(*tab, "speechProvider.error"),
            "キーリングから削除できませんでした。キーリングがロックされたままか、応答しませんでした。もう一度削除して、ロックの解除を"
            "求められたらキーリングのパスワードを入れてください。");
  EXPECT_EQ(key->placeholderText().toStdString(), "保存済み");
  EXPECT_TRUE(shown(*tab, "speechProvider.delete"));

  // Switching the provider away and back drops the draft and the error.
  key->setText(QStringLiteral("half"));
  // The switch goes through the settings and not the picker, so dropping the draft must not depend
  // on how the provider was changed.
  settings.setSpeechProvider(SpeechProvider::apple);
  settings.setSpeechProvider(SpeechProvider::avalon);
  EXPECT_TRUE(key->text().isEmpty());
  EXPECT_FALSE(shown(*tab, "speechProvider.error"));
}

// A save or a delete the keyring refused says in the display language what happened and what to do: on a
// desktop without a Secret Service, what provides one; after its prompt was closed, that the key was not saved.
TEST_F(InputTabTest, keyringFailuresSayWhatHappenedAndWhatToDoInTheDisplayLanguage) {
  enum class Action { save, remove };
  // One refused action in one language. The screenshot name doubles as the trace that tells which
  // row failed.
  struct Case {
    DisplayLanguage language;
    const char* screenshot;
    Action action;
    std::int32_t status;
    std::string error;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "input-avalon-key-no-keyring", Action::save, keychain_status::kNotAvailable,
       "キーリングのサービス（Secret Service）が動いていないため、保存できませんでした。Debianではgnome-keyringパッケージが提供します。"},
      {DisplayLanguage::English, "input-avalon-key-no-keyring-en", Action::save, keychain_status::kNotAvailable,
       "Could not save: no keyring service (Secret Service) is running. On Debian, the gnome-keyring package provides "
       "one."},
      {DisplayLanguage::Japanese, "input-avalon-key-prompt-closed", Action::save, keychain_status::kUserCanceled,
       "キーリングの確認画面が閉じられたため、キーは保存されていません。もう一度保存して、開いた画面でキーリングのパスワードを入れ"
       "てください。"},
      {DisplayLanguage::English, "input-avalon-key-prompt-closed-en", Action::save, keychain_status::kUserCanceled,
       "The key was not saved because the keyring's prompt was closed. Save again and enter the keyring's password in "
       "the prompt that opens."},
      {DisplayLanguage::English, "input-avalon-key-not-deleted-en", Action::remove, keychain_status::kAuthFailed,
       "Could not delete the key from the keyring: it stayed locked or did not answer. Delete again, and enter the "
       "keyring's password if you are asked to unlock it."},
  };
  // One store serves all the rows; its status and content are set before each build, because the
  // tab looks for a saved key while it opens.
  RefusingSecretStore refusing;
  settings.setSpeechProvider(SpeechProvider::avalon);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenshot);
    setCurrentDisplayLanguage(c.language);
    refusing.status = c.status;
    // A delete needs a key to act on, so only those rows start with one; a save starts from an
    // empty store.
    refusing.stored = c.action == Action::remove ? std::optional<std::string>("av-old") : std::nullopt;
    auto tab = build(&refusing);
    if (c.action == Action::save) {
      child<QLineEdit>(*tab, "speechProvider.key")->setText(QStringLiteral("av-new"));
      child<QPushButton>(*tab, "speechProvider.save")->click();
      EXPECT_EQ(child<QLineEdit>(*tab, "speechProvider.key")->text().toStdString(), "av-new") << "the draft stays";
    } else {
      child<QPushButton>(*tab, "speechProvider.delete")->click();
      EXPECT_TRUE(shown(*tab, "speechProvider.delete")) << "a key that was not deleted is shown as gone";
    }
    EXPECT_EQ(textOf(*tab, "speechProvider.error"), c.error);
    EXPECT_TRUE(shown(*tab, "speechProvider.error"));
    test::screenshotPage(*tab, c.screenshot);
  }
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

// Opening the tab finds the key without a prompt of the keyring's own. A locked keyring is said so, with a
// button that unlocks it (the keyring's prompt) and reads the key again; a key that is there is not asked for.
TEST_F(InputTabTest, theKeysStateInTheKeyringIsToldWithoutAPromptAndALockedOneUnlocksOnRequest) {
  // The keyring states told apart here: "locked" holds a key that cannot be read, which must not
  // be mistaken for "missing", and "noService" fails the reads themselves.
  enum class State { present, missing, locked, noService };
  struct Case {
    DisplayLanguage language;
    const char* screenshot;
    State state;
    std::string placeholder;
    // The caption under the field, and the unlock button's title; empty: none is shown.
    const char* caption;
    std::string captionText;
    std::string unlock;
  };
  // Kept outside the table because these two texts are long; each is used by one locked row.
  const std::string lockedJa = "キーは保存されていますが、キーリングがロックされているため読めません。ロックを解除すると使えます。";
  const std::string lockedEn = "The key is saved, but the keyring is locked, so it cannot be read. Unlock the keyring to use it.";
  const Case cases[] = {
      {DisplayLanguage::Japanese, "input-avalon-key-present", State::present, "保存済み", nullptr, "", ""},
      {DisplayLanguage::Japanese, "input-avalon-key-missing", State::missing, "APIキーを入力", "speechProvider.missing",
       "APIキーを保存してください", ""},
      {DisplayLanguage::English, "input-avalon-key-missing-en", State::missing, "Enter the API key",
       "speechProvider.missing", "Save an API key", ""},
      {DisplayLanguage::Japanese, "input-avalon-key-locked", State::locked, "保存済み", "speechProvider.locked", lockedJa,
       "ロックを解除"},
      {DisplayLanguage::English, "input-avalon-key-locked-en", State::locked, "Saved", "speechProvider.locked", lockedEn,
       "Unlock"},
      {DisplayLanguage::Japanese, "input-avalon-no-keyring", State::noService, "APIキーを入力", "speechProvider.noKeyring",
       "キーリングのサービス（Secret Service）が動いていないため、キーを保存できません。Debianではgnome-keyringパッケージが提供します。",
       ""},
      {DisplayLanguage::English, "input-avalon-no-keyring-en", State::noService, "Enter the API key",
       "speechProvider.noKeyring",
       "No keyring service (Secret Service) is running, so the key cannot be saved. On Debian, the gnome-keyring "
       "package provides one.",
       ""},
  };
  settings.setSpeechProvider(SpeechProvider::avalon);
  const std::string service = "svc.api-key";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenshot);
    setCurrentDisplayLanguage(c.language);
    // A new keychain for each row keeps the prompt count at zero and carries no lock or failure
    // over. The local store hides the fixture's settings store of the same name.
    fake::FakeKeychain keychain;
    KeychainSecretStore store(service, keychain, {});
    // The key goes in before the lock is set, so a locked row really has a key behind the lock.
    if (c.state == State::present || c.state == State::locked) {
      keychain.put(service, SpeechProviderSettings::kAvalonAccount, "av-kept");
    }
    if (c.state == State::locked) keychain.lock();
    if (c.state == State::noService) keychain.failReads(keychain_status::kNotAvailable);
    auto tab = build(&store);
    auto* key = child<QLineEdit>(*tab, "speechProvider.key");
    // Checked before anything is clicked, so a count above zero could only come from building the
    // tab.
    EXPECT_EQ(keychain.prompts(), 0) << "opening the tab brought the keyring's prompt";
    EXPECT_EQ(key->placeholderText().toStdString(), c.placeholder);
    // Only the locked state disables the field. With no service it stays enabled, although the
    // caption says a key cannot be saved.
    EXPECT_EQ(key->isEnabled(), c.state != State::locked) << "a key that is there is asked for";
    EXPECT_EQ(shown(*tab, "speechProvider.delete"), c.state == State::present);
    // Goes through all three captions, not just the expected one, so that two shown together would
    // fail. The null check comes first because comparing a string with a null pointer is
    // undefined.
    for (const char* caption : {"speechProvider.missing", "speechProvider.locked", "speechProvider.noKeyring"}) {
      EXPECT_EQ(shown(*tab, caption), c.caption != nullptr && std::string(caption) == c.caption) << caption;
    }
    if (c.caption != nullptr) {
      EXPECT_EQ(textOf(*tab, c.caption), c.captionText);
    }
    EXPECT_EQ(shown(*tab, "speechProvider.unlock"), !c.unlock.empty());
    if (!c.unlock.empty()) {
      EXPECT_EQ(textOf(*tab, "speechProvider.unlock"), c.unlock);
    }
    test::screenshotPage(*tab, c.screenshot);
  }
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);

  // Unlocking: a prompt that was closed leaves the keyring locked and the tab saying so; one answered with the
  // password unlocks it, and the key is there to delete.
  fake::FakeKeychain keychain;
  KeychainSecretStore store(service, keychain, {});
  keychain.put(service, SpeechProviderSettings::kAvalonAccount, "av-kept");
  keychain.lock();
  auto tab = build(&store);
  // While the keyring is locked the key field is disabled, so the focus has to go to the unlock
  // button, the control that helps at that point.
  tab->speechProvider().focusChoice();
  EXPECT_EQ(tab->focusWidget(), child<QPushButton>(*tab, "speechProvider.unlock"));
  // The fake's prompt does not unlock by default, so this click counts one prompt and leaves the
  // keyring locked, like a prompt the user closed.
  child<QPushButton>(*tab, "speechProvider.unlock")->click();
  EXPECT_EQ(keychain.prompts(), 1);
  EXPECT_TRUE(shown(*tab, "speechProvider.locked"));
  EXPECT_FALSE(shown(*tab, "speechProvider.missing"));
  // Reads (each dictation's) do not bring a closed prompt back, as the desktop's keyring backend does not.
  EXPECT_EQ(store.read(SpeechProviderSettings::kAvalonAccount), std::nullopt);
  EXPECT_EQ(keychain.prompts(), 1);
  keychain.setPromptUnlocks(true);
  // A closed prompt holds back reads but not an explicit request: the second click brings the
  // count from 1 to 2, and this time the prompt unlocks.
  child<QPushButton>(*tab, "speechProvider.unlock")->click();
  EXPECT_EQ(keychain.prompts(), 2);
  EXPECT_FALSE(keychain.locked());
  EXPECT_FALSE(shown(*tab, "speechProvider.locked"));
  EXPECT_FALSE(shown(*tab, "speechProvider.unlock"));
  EXPECT_TRUE(shown(*tab, "speechProvider.delete"));
  EXPECT_TRUE(child<QLineEdit>(*tab, "speechProvider.key")->isEnabled());
  // The same store object that returned nothing while locked now returns the key, so no new store
  // is needed after unlocking.
  EXPECT_EQ(store.read(SpeechProviderSettings::kAvalonAccount), "av-kept");
  test::screenshotPage(*tab, "input-avalon-key-unlocked");
}

}  // namespace
}  // namespace koravo
