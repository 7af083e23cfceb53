/*
 * Checks which dictated texts matchUndoCommand takes as an undo, as a request for the unformatted
 * text, or as no command.
 */
#include "KoravoCore/formatting/undo_command.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(UndoCommand, MatchesWholePhrasesOnly) {
  // The whole text has to be the command, apart from punctuation, outer spaces and English letter
  // case. メールを取り消して has another object and 取り消してくださいね one extra character, so both give
  // std::nullopt. With 整形を in front, 取り消して asks for the unformatted text instead of an undo.
  const std::pair<const char*, std::optional<UndoCommand>> cases[] = {
      {"今の取り消して", UndoCommand::undo},
      {"取り消してください", UndoCommand::undo},
      {"アンドゥ", UndoCommand::undo},
      {"やっぱ今のを消して", UndoCommand::undo},
      {"直前のもどしてお願いします", UndoCommand::undo},
      {"今の、取り消して。", UndoCommand::undo},
      {"さっきのを元に戻して", UndoCommand::undo},
      {"整形前に戻してください", UndoCommand::unformatted},
      {"整形しないで", UndoCommand::unformatted},
      {" 整形を取り消して！", UndoCommand::unformatted},
      // The reference to the last insertion is required before 消して / 戻して.
      {"消して", std::nullopt},
      {"戻して", std::nullopt},
      {"今のはよかった", std::nullopt},
      {"メールを取り消して", std::nullopt},
      {"取り消してくださいね", std::nullopt},
      {"", std::nullopt},
      // What an English dictation is told to say.
      {"Undo that.", UndoCommand::undo},
      {"undo that", UndoCommand::undo},
      {"undo that please", std::nullopt},
      {"undo", std::nullopt},
  };
  for (const auto& [text, command] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(matchUndoCommand(text), command);
  }
}

}  // namespace
}  // namespace koravo
