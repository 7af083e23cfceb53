/*
 * Builds the lists of spoken edit instructions, each paired with a short explanation in the
 * requested display language. The wording sits in literal tables, one per group, and a shared
 * helper turns each table into entries. Nothing is cached, so a change of language needs a new
 * build.
 */
#include "KoravoCore/settings/edit_command_catalog.h"

#include <initializer_list>
#include <utility>

namespace koravo {
namespace {

using Row = std::pair<const char*, const char*>;

// Only the explanation goes through `localized`; the instruction stays Japanese in every language.
// Entries keep the order of the rows.
std::vector<EditCommandEntry> entries(std::initializer_list<Row> rows, DisplayLanguage language) {
  std::vector<EditCommandEntry> list;
  for (const auto& [instruction, explanation] : rows) list.push_back({instruction, localized(explanation, language)});
  return list;
}

}  // namespace

EditCommandCatalog EditCommandCatalog::build(DisplayLanguage language) {
  EditCommandCatalog catalog;
  catalog.ruleCommands = entries({{"消して", "選択範囲を消す"},
                                  {"カタカナにして／ひらがなにして", "かなに変える"},
                                  {"全角にして／半角にして", "英数字の幅を変える"},
                                  {"大文字にして／小文字にして", "英字の大小を変える"},
                                  {"句読点を取って", "「、」「。」を消す"},
                                  {"一行にして", "改行をなくす"}},
                                 language);
  // A full-width slash joins alternative wordings inside one string and nothing here splits it:
  // "英語にして／日本語にして" becomes one entry, so these seven rows give seven entries. The 〇〇 is likewise
  // plain text.
  catalog.modelCommands = entries({{"誤字を直して", "音が同じ取り違えだけを直す"},
                                   {"英語にして／日本語にして", "翻訳する"},
                                   {"短くして／一文にまとめて", "短くする"},
                                   {"丁寧にして／カジュアルにして", "口調を変える"},
                                   {"箇条書きにできるところを箇条書きにして", "並び・手順だけを項目に分ける"},
                                   {"〇〇に変えて", "一部を差し替える"},
                                   {"要点を3つにまとめて", "番号付きの要点にする"}},
                                  language);
  // The Japanese explanation is itself the argument to `localized`, so rewording one here also
  // changes what is looked up.
  catalog.composeCommands = entries({{"メールにして", "宛名・名乗り・敬語の本文・結びの形にする"},
                                     {"拝啓と敬具をつけて手紙にして", "頭語・時候の挨拶・結語の形にする"},
                                     {"冒頭に時候の挨拶をつけて", "今月の挨拶を頭に足す"},
                                     {"最後に結びの言葉をつけて", "締めの 1 文を足す"},
                                     {"冒頭に〜ってつけて", "言ったとおりの言葉を足す"},
                                     {"タイトルをつけて／件名をつけて", "1 行目に足す"},
                                     {"返信を書いて", "届いた文への返事にする"},
                                     {"Slack に投稿する文にして", "見出し付きの投稿文にする"},
                                     {"もっと詳しく膨らませて", "理由や説明を補う"},
                                     {"この英語の意味を教えて", "本文の下に説明を足す"}},
                                    language);
  return catalog;
}

}  // namespace koravo
