// A change made in a window that leaves the dictionary with a client's change that could not be saved: a
// client adds a term, the window edits that entry's aliases before the add's write is known, and the
// write fails. The settings store writes through `gate`.
#pragma once

#include "KoravoCore/settings/dictionary_edit.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/gated_file_writer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace koravo::test {

// Returns once the settings model names `term` as taken back and its list is on disk again; the gate is
// left open.
inline void takeBackAWindowChange(TandelSettings& settings, GatedFileWriter& gate, const std::string& term) {
  constexpr std::chrono::seconds kBound{30};
  // What was written before goes through first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings.dictionaryPersistence().isSettled(); },
                              static_cast<int>(std::chrono::milliseconds(kBound).count())));
  gate.close();
  const DictionaryEntry made{Uuid::random(), term, {}};
  settings.editDictionary(DictionaryEdit::append({made}, DictionaryEdit::Source::client));
  ASSERT_TRUE(gate.awaitWrite(kBound)) << "the client's add was not written";
  settings.editDictionary(DictionaryEdit::update({made.id, term, {"alias"}}, DictionaryEdit::Source::window));
  ASSERT_TRUE(gate.fail());
  const auto takenBack = [&] {
    const auto& terms = settings.dictionaryTermsTakenBack();
    return std::find(terms.begin(), terms.end(), term) != terms.end();
  };
  ASSERT_TRUE(QTest::qWaitFor(takenBack, static_cast<int>(std::chrono::milliseconds(kBound).count())))
      << "the window's change of " << term << " was not taken back";
  gate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings.dictionaryPersistence().isSettled(); },
                              static_cast<int>(std::chrono::milliseconds(kBound).count())));
}

}  // namespace koravo::test
