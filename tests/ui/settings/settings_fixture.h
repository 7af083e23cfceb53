// The settings window's models over a private defaults store and history folder, in virtual time, with
// a keymap of a few native scan codes, so each tab can be built and driven offscreen.
#pragma once

#include "KoravoCore/secrets/in_memory_secret_store.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/history/shared_history_store.h"
#include "app/shell/display_language_settings.h"
#include "app/shell/settings_tab_opener.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/settings/general_tab.h"
#include "ui/settings/input_tab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace koravo::test {

// Native scan codes as an X server with the usual evdev keycodes has them.
inline const std::map<std::uint32_t, KeyCode> kNativeKeys = {
    {9, keycode::escape}, {38, keycode::a},          {50, keycode::leftShift},   {62, keycode::rightShift},
    {64, keycode::leftOption}, {108, keycode::rightOption}, {37, keycode::leftControl}, {65, keycode::space},
    {105, keycode::rightControl}, {54, keycode::c}, {46, 37 /* L */},
};

// Each member is built in the order it is declared, and later ones take paths or references from
// earlier ones, so dir, scheduler and store must stay above the models. Destruction runs the other
// way, so the folder outlasts everything that writes into it.
class SettingsFixture {
 public:
  SettingsFixture() {
    // The display language is set through a free function and outlives a test, so each fixture
    // starts by putting it back to Japanese.
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
    scheduler.setWallTime(std::chrono::system_clock::now());
  }

  // The callbacks capture this fixture, so a tab built from them must not be used after it.
  // Pressing a button adds a word to calls instead of acting.
  GeneralTab::Services general() {
    GeneralTab::Services s{settings, shortcuts, history, displayLanguage, [this] { calls.push_back("relaunch"); },
                           scheduler, keyLookup(), updater, permissionsSection,
                           [this] { calls.push_back("openAI"); }, [] { return std::string("なし"); }};
    return s;
  }
  // The locale check reads supportedLocales when it is called, so a test can add a locale after
  // the tab is built.
  InputTab::Services input() {
    return {settings, secrets, [this](const std::string& locale) { return supportedLocales.count(locale) != 0; },
            [this](const std::string& url) { calls.push_back("open " + url); }};
  }
  // A code outside the table gives nullopt: 38 gives keycode::a, 10 gives nothing.
  NativeKeyCodeLookup keyLookup() const {
    return [](std::uint32_t native) -> std::optional<KeyCode> {
      const auto it = kNativeKeys.find(native);
      if (it == kNativeKeys.end()) return std::nullopt;
      return it->second;
    };
  }

  TempDir dir;
  ManualScheduler scheduler;
  std::shared_ptr<DefaultsStore> store = DefaultsStore::forDomain("com.brenwick.koravovoice.preview", dir.path() / "config");
  TandelSettings settings{*store};
  // This language stays Japanese whatever displayLanguage or the current display language becomes.
  HotkeyPreferences shortcuts{*store, [] { return DisplayLanguage::Japanese; }};
  SharedHistoryStore history{dir.path() / "history", scheduler};
  // Must stay above displayLanguage, whose two callbacks read and write it in place of a system
  // setting.
  DisplayLanguageSettings::OverrideList languageOverride;
  DisplayLanguageSettings displayLanguage{
      {[this] { return languageOverride; }, [this](const auto& value) { languageOverride = value; }},
      DisplayLanguage::Japanese,
      {"ja_JP"}};
  InMemorySecretStore secrets;
  SettingsTabOpener tabs{*store, {}};
  std::set<std::string> supportedLocales{"en-US"};
  GeneralTab::Updater updater;
  std::function<QWidget*(QWidget*)> permissionsSection;
  // What the callbacks did, in order: "relaunch", "openAI", or "open " and the address.
  std::vector<std::string> calls;
};

// EXPECT, since ASSERT needs a void function: a missing child comes back null, and the caller must
// not use it unchecked.
template <typename T>
T* child(const QWidget& root, const char* name) {
  T* found = root.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Labels are tried before buttons. With neither, the failure is recorded and the empty string lets
// the test go on.
inline std::string textOf(const QWidget& root, const char* name) {
  if (auto* label = root.findChild<QLabel*>(QString::fromLatin1(name))) return label->text().toStdString();
  if (auto* button = root.findChild<QAbstractButton*>(QString::fromLatin1(name))) return button->text().toStdString();
  ADD_FAILURE() << "no text widget " << name;
  return {};
}

// Asks whether the widget would show if root did, so root itself need not be on screen.
inline bool shown(const QWidget& root, const char* name) {
  auto* widget = root.findChild<QWidget*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget != nullptr && widget->isVisibleTo(&root);
}

inline std::vector<std::string> items(const QComboBox& box) {
  std::vector<std::string> out;
  for (int i = 0; i < box.count(); ++i) out.push_back(box.itemText(i).toStdString());
  return out;
}

// Writes the whole scrolling page, not only the part the window shows.
inline void screenshotPage(QWidget& page, const std::string& name) {
  auto* scroll = page.findChild<QScrollArea*>();
  QWidget* content = scroll != nullptr ? scroll->widget() : &page;
  // At least 560 wide and as tall as the content asks: 500 wide with a hint of 900 becomes 560 by
  // 900.
  const QSize size(std::max(content->width(), 560), content->sizeHint().height());
  const QSize before = content->size();
  content->resize(size);
  EXPECT_FALSE(saveScreenshot(*content, "settings", name, QColor(236, 236, 236)).empty()) << name;
  // The test goes on using this widget, so it gets its old size back.
  content->resize(before);
}

}  // namespace koravo::test
