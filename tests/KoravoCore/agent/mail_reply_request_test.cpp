/*
 * Checks how a spoken Japanese request to answer a mail is split into the mail meant, the text to
 * send and whether a mail was mentioned. MailReplyRule::parse reads the whole utterance, with the
 * current screen as context. parseSource reads the phrase naming the mail, and cleanInstruction
 * strips the words around the message. The last test fixes what counts as equal, on which the
 * table comparisons rest.
 */
#include "KoravoCore/agent/mail_reply_request.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Source = MailReplyRequest::Source;
using Context = MailReplyContext;

TEST(MailReplyRule, ParseTable) {
  struct Case {
    const char* utterance;
    Context context;
    std::optional<MailReplyRequest> expected;
  };
  const auto request = [](Source source, const char* instruction, bool mentionsMail) {
    return std::optional(MailReplyRequest{std::move(source), instruction, mentionsMail});
  };
  const auto it = Source::reference(AgentSelector::it());
  const auto latest = Source::latest();
  const auto person = Source::person;
  // The word メール settles most doubtful cases. A person alone is accepted with a mail on screen,
  // and それ is refused in a chat, but with メール both pass in any context tried here. A bare 返信して
  // names no source and gives nothing, even with a mail open. Spoken positions start at one and
  // indexes at zero, so 2つ目 is index 1.
  const Case cases[] = {
      {"田中さんに明日伺いますと返信して", Context::Mail, request(person("田中さん"), "明日伺います", false)},
      {"田中さんに明日伺いますと返信して", Context::None, std::nullopt},
      {"田中さんに返信して", Context::None, std::nullopt},  // a bare person needs 「メール」 or a mail on screen
      {"田中さんのメールに返信して", Context::None, request(person("田中さん"), "", true)},
      {"田中さんのメールに返信して", Context::LineChat, request(person("田中さん"), "", true)},
      {"田中さんからのメールに明日伺いますと返信して。", Context::None,
       request(person("田中さん"), "明日伺います", true)},
      {"このメールに返信しといて、明日伺いますって", Context::None, request(it, "明日伺います", true)},
      {"このメールに返信して、了解って", Context::Mail, request(it, "了解", true)},
      {"来週の打ち合わせは木曜の午後でお願いします、最新のメールに返信して", Context::None,
       request(latest, "来週の打ち合わせは木曜の午後でお願いします", true)},
      {"了解です、最新のメールに返信して", Context::None, request(person("了解です、最新"), "", true)},
      {"メールに返信お願いします", Context::LineChat, request(latest, "", true)},
      {"2つ目のメールにOKですと返事してください", Context::None,
       request(Source::reference(AgentSelector::index(1)), "OKです", true)},
      {"返信して", Context::Mail, std::nullopt},
      {"", Context::Mail, std::nullopt},
      {"　。", Context::Mail, std::nullopt},
      {"LINEで田中さんに返信して", Context::Mail, std::nullopt},
      {"slackで田中さんに返信して", Context::Mail, std::nullopt},  // the channel words match in any case
      {"LINEのメールに返信して", Context::None, request(person("LINE"), "", true)},
      {"返信して、田中さんに", Context::Mail, std::nullopt},
      {"#12に返信して", Context::Mail, std::nullopt},  // an item number names no mail
      {"それに返信して", Context::LineChat, std::nullopt},
      {"それに返信して", Context::None, request(it, "", false)},
      {"そのメールに返信して", Context::LineChat, request(it, "", true)},
      {"田中さんに伝えて", Context::Mail, std::nullopt},  // no reply verb
      // The verb ends the text, so the last of two occurrences is the verb.
      {"メールに返信してって返信して", Context::None, request(latest, "返信して", true)},
  };
  // With an empty directory, names have to come from the wording alone, which is why 田中さん keeps
  // its honorific in the results.
  PeopleDirectory nobody;
  for (const auto& c : cases) {
    EXPECT_EQ(MailReplyRule::parse(c.utterance, nobody, c.context), c.expected)
        << c.utterance << " / context " << static_cast<int>(c.context);
  }
}

TEST(MailReplyRule, SourceTable) {
  using Reading = MailReplyRule::SourceReading;
  // These lengths sit on both sides of two limits: 15 characters for a name and 24 for the whole
  // phrase. 13 + 11 = 24 passes and one more character fails. The count is in characters, since 24
  // kana already take 72 bytes in UTF-8.
  const std::string name13 = "アイウエオカキクケコサシス";
  const std::string name15 = name13 + "セソ";
  const std::string tail11 = "から届いた最新のメール";
  const std::pair<std::string, std::optional<Reading>> cases[] = {
      {name15 + "のメール", Reading{Source::person(name15), true}},
      {name15 + "セのメール", std::nullopt},                        // a name of 16 characters
      {name13 + tail11, Reading{Source::person(name13), true}},   // 24 characters
      {name13 + "セ" + tail11, std::nullopt},                      // 25 characters
      {"田中さん", Reading{Source::person("田中さん"), false}},
      {"、最新のメール,", Reading{Source::latest(), true}},
      {"1つ目", Reading{Source::reference(AgentSelector::index(0)), false}},
      {"1つ目のメール", Reading{Source::reference(AgentSelector::index(0)), true}},
      {"あのメール", Reading{Source::reference(AgentSelector::it()), true}},
      {"＃12", std::nullopt},
      {"その件", std::nullopt},
      {"田中さんのやつ", std::nullopt},
      {"", std::nullopt},
  };
  PeopleDirectory nobody;
  for (const auto& [phrase, expected] : cases) {
    EXPECT_EQ(MailReplyRule::parseSource(phrase, nobody), expected) << phrase;
  }
}

TEST(MailReplyRule, CleanInstructionTable) {
  // Wrappers come off in layers: って言って has to go before the brackets of 「了解」 are at the ends and
  // can be removed. Brackets with nothing between them are kept, as stripping them would leave no
  // text. Lead-ins such as メールで and a trailing と are dropped too.
  const std::pair<const char*, const char*> cases[] = {
      {"『了解です』", "了解です"},
      {"『』", "『』"},  // two characters keep their brackets
      {"「」", "「」"},
      {"「了解」って言って", "了解"},
      {"メールで、了解ですと伝えてください", "了解です"},
      {"Gメールに了解です", "了解です"},
      {" 、了解と", "了解"},
      {"明日伺います、", "明日伺います"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(MailReplyRule::cleanInstruction(text), expected) << text;
  }
}

TEST(MailReplyRequest, Equality) {
  const auto tanaka = Source::person("田中さん");
  // The mail flag is part of equality, so two requests with the same person and text can still
  // differ.
  EXPECT_NE((MailReplyRequest{tanaka, "了解", true}), (MailReplyRequest{tanaka, "了解", false}));
  EXPECT_NE(Source::person("田中"), tanaka);
  // One が is a single code point and the other is か plus a combining mark. Names compare by
  // canonical equivalence, but case still counts, as the next line shows.
  EXPECT_EQ(Source::person("が"), Source::person("か\u3099"));  // canonically the same text
  EXPECT_NE(Source::person("Ann"), Source::person("ann"));
  EXPECT_EQ(Source::reference(AgentSelector::it()), Source::reference(AgentSelector::it()));
  // A position in a list and an item number are different kinds of selector, even with the same
  // value.
  EXPECT_NE(Source::reference(AgentSelector::index(0)), Source::reference(AgentSelector::number(0)));
  EXPECT_NE(Source::latest(), Source::reference(AgentSelector::it()));
}

}  // namespace
}  // namespace koravo
