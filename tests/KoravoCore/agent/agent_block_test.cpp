/*
 * Pins down when two agent blocks, their payload records and attributed strings count as equal,
 * and that a block gives out its payload only when asked for the type it holds. Small builders
 * supply sample records with fixed ids and instants. The per-field tests hand such a record and a
 * list of named edits to one template helper, which expects every edit to break equality. Tables
 * of pairs cover what a single edit can't show, such as two kinds over the same lines. The tests
 * share constants and builders but no mutable state, so they can run in any order.
 */
#include "KoravoCore/agent/agent_block.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace koravo {
namespace {

using Block = AgentBlock;

// Fixed instants keep the results independent of the clock. The edits below replace kNine by kTen
// or the reverse, so the two must stay different or those edits would change nothing.
const AgentInstant kNine{std::chrono::milliseconds(1'797'382'800'000LL)};
const AgentInstant kTen = kNine + std::chrono::hours(1);

// Only the last byte varies, so equal arguments give equal ids and different arguments give
// different ones: uuidOf(1) and uuidOf(9) differ in byte 15 alone.
Uuid uuidOf(std::uint8_t last) {
  Uuid::Bytes bytes{};
  bytes[15] = last;
  return Uuid(bytes);
}

// Starts as somebody else's line without a note. The field test relies on this, because it turns
// isMe on and fills in the note to produce a difference.
Block::ChatLine line(std::uint8_t id, std::string text) {
  return {uuidOf(id), "田中", std::move(text), false, std::nullopt};
}

// Tag and location are both filled in, so resetting either of these optionals is a real change.
// Callers vary the id alone to get items that match in everything else.
Block::AgendaItem item(std::uint8_t id) { return {uuidOf(id), "定例", kNine, kTen, "会議", "会議室A"}; }

// The contents are chosen to suit the edits made later: two different invitees so that swapping
// them matters, one missing name that can be cleared, and one same-day item so that sameDay[0] and
// front() are valid.
Block::EventDraft draft() {
  return {"打ち合わせ", kNine, kTen, "仕事", {"田中", "佐藤"}, {"鈴木"}, {item(1)}, "アドレスなし"};
}

// Leaves the date absent and the row unread. The date test needs two rows without a date as its
// starting point, and the field test flips both values.
Block::MailRow mailRow() { return {"m-1", "田中", "見積もり", "ご確認ください", std::nullopt, true}; }

// Takes the link by value and moves it in; passing std::nullopt leaves the text without a link.
AttributedString::Attributes attributes(bool strong, std::optional<std::string> link) {
  AttributedString::Attributes out;
  out.strong = strong;
  out.link = std::move(link);
  return out;
}

// All the counts are nonzero, so an edit that sets files to 0 differs from the base. The checks
// value is present for the same reason: the edit that resets it must have something to remove.
Block::PRDetail prDetail() {
  return {"pr-7",   "koravo", 7, "Fix", "dev", "open",     "passed",
          {"note"}, "main",   3, 1,     2,     "承認済み", AttributedString("body")};
}

TEST(AgentBlockTest, DefaultIsNoneAndKindsFollowTheCaseOrder) {
  EXPECT_EQ(Block().kind(), Block::Kind::None);
  EXPECT_EQ(Block(), Block::none());
  // The position in this list doubles as the expected numeric value of the kind: Chat is 0 and
  // None is 13. A default block is None all the same, so it doesn't follow from a zero value.
  // Inserting or moving an enumerator means moving its row here too.
  const std::vector<std::pair<Block, Block::Kind>> cases = {
      {Block::chat({}), Block::Kind::Chat},
      {Block::conversation({}), Block::Kind::Conversation},
      {Block::outgoing(""), Block::Kind::Outgoing},
      {Block::agenda({}), Block::Kind::Agenda},
      {Block::eventDraft({}), Block::Kind::EventDraft},
      {Block::mails({}), Block::Kind::Mails},
      {Block::mailDraft("", "", ""), Block::Kind::MailDraft},
      {Block::mailReply({}), Block::Kind::MailReply},
      {Block::mergeCheck({}), Block::Kind::MergeCheck},
      {Block::reminder("", std::nullopt), Block::Kind::Reminder},
      {Block::pullRequests({}), Block::Kind::PullRequests},
      {Block::runs({}), Block::Kind::Runs},
      {Block::links({}), Block::Kind::Links},
      {Block::none(), Block::Kind::None},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].first.kind(), cases[i].second) << i;
    // Ties the enumerator to its row index, so reordering the enum fails here even if every
    // factory still returns the right kind.
    EXPECT_EQ(static_cast<std::size_t>(cases[i].second), i);
    // Empty payloads of different kinds are still different blocks.
    for (std::size_t j = 0; j < cases.size(); ++j) EXPECT_EQ(cases[i].first == cases[j].first, i == j) << i << j;
  }
}

// Asking for a type other than the one held yields a null pointer instead of throwing. The ASSERT
// lines stop the test before a null result would be dereferenced.
TEST(AgentBlockTest, PayloadIsReadBackByItsKind) {
  const Block block = Block::reminder("薬", "18:00");
  ASSERT_NE(block.get<Block::Reminder>(), nullptr);
  EXPECT_EQ(block.get<Block::Reminder>()->due, "18:00");
  EXPECT_EQ(block.get<Block::Chat>(), nullptr);
  const Block event = Block::eventDraft(draft());
  ASSERT_NE(event.get<Block::EventDraft>(), nullptr);
  // Reaches through the block into a nested list, showing that the whole draft is kept. front() is
  // valid because draft() supplies one same-day item.
  EXPECT_EQ(event.get<Block::EventDraft>()->sameDay.front().location, "会議室A");
}

TEST(AgentBlockTest, BlocksCompareByKindAndPayload) {
  // Shared by several rows as the left-hand side. The right-hand sides build their lines afresh,
  // so a match has to come from the contents, not from sharing one vector.
  const std::vector<Block::ChatLine> lines = {line(1, "こんにちは")};
  struct Case {
    const char* name;
    Block a;
    Block b;
    bool equal;
  };
  // An absent value and an empty one stay distinct: a reminder with no due differs from one whose
  // due is "". Ids count even when the visible text is identical, and a longer list differs from
  // its own prefix.
  const Case cases[] = {
      {"chat and conversation over the same lines", Block::chat(lines), Block::conversation(lines), false},
      {"same chat", Block::chat(lines), Block::chat({line(1, "こんにちは")}), true},
      {"lines differing only in id", Block::chat(lines), Block::chat({line(2, "こんにちは")}), false},
      {"agenda days differing only in id", Block::agenda({{uuidOf(1), kNine, {}}}),
       Block::agenda({{uuidOf(2), kNine, {}}}), false},
      {"agenda days with equal items", Block::agenda({{uuidOf(1), kNine, {item(3)}}}),
       Block::agenda({{uuidOf(1), kNine, {item(3)}}}), true},
      {"reminder without due vs empty due", Block::reminder("薬", std::nullopt), Block::reminder("薬", ""), false},
      {"reminders without due", Block::reminder("薬", std::nullopt), Block::reminder("薬", std::nullopt), true},
      {"none and none", Block::none(), Block::none(), true},
      {"outgoing and mail draft body", Block::outgoing("了解"), Block::mailDraft("", "", "了解"), false},
      {"mail drafts differing in subject", Block::mailDraft("a@x", "件名", "本文"),
       Block::mailDraft("a@x", "件名2", "本文"), false},
      {"more lines", Block::chat(lines), Block::chat({line(1, "こんにちは"), line(2, "はい")}), false},
  };
  for (const auto& c : cases) {
    // Each pair is compared in both directions, so a comparison that looks only at the left side,
    // for example stopping at the end of the shorter list, can't pass by luck of the order.
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.b == c.a, c.equal) << c.name;
  }
}

TEST(AgentBlockTest, TextsCompareUnderCanonicalEquivalenceOnly) {
  // "café" precomposed and with a combining accent is one text; case, width and spaces still count.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"caf\u00e9", true}, {"cafe\u0301", true}, {"Caf\u00e9", false}, {"caf\u00e9 ", false}, {"ｃａｆé", false},
  };
  // Runs each spelling through three places where text is held: a block's own payload, a plain
  // record field and the optional profile of a link row. A field compared byte for byte would fail
  // on "cafe" followed by U+0301.
  for (const auto& [text, equal] : cases) {
    EXPECT_EQ(Block::outgoing("caf\u00e9") == Block::outgoing(text), equal) << text;
    auto row = mailRow();
    row.subject = text;
    auto base = mailRow();
    base.subject = "caf\u00e9";
    EXPECT_EQ(base == row, equal) << text;
    Block::LinkRow link{"l", "n", "h", text};
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ((Block::LinkRow{"l", "n", "h", "caf\u00e9"} == link), equal) << text;
  }
}

// Each change of one field makes a record differ; the unchanged copy stays equal.
template <typename Record>
void expectEveryFieldCounts(const Record& base,
                            const std::vector<std::pair<const char*, std::function<void(Record&)>>>& edits) {
  // Checks the copy first. If a record didn't equal its own copy, every inequality below would
  // hold without proving anything about the edited field.
  EXPECT_EQ(base, Record(base));
  for (const auto& [name, edit] : edits) {
    // Starts from a new copy for each edit, so edits don't add up and a failure names exactly one
    // field. An edit must therefore really change the base value; setting a field to what it
    // already holds would fail.
    Record changed = base;
    edit(changed);
    EXPECT_FALSE(base == changed) << name;
  }
}

TEST(AgentBlockTest, EveryFieldOfTheRecordsTakesPart) {
  // The edits reach into nested values as well: a start moved by one millisecond, the order of the
  // invitees, and the id and tag of an item inside sameDay. Setting end to kNine makes it equal to
  // start, which the record accepts.
  expectEveryFieldCounts<Block::EventDraft>(
      draft(), {{"title", [](auto& d) { d.title = "別"; }},
                {"start", [](auto& d) { d.start += std::chrono::milliseconds(1); }},
                {"end", [](auto& d) { d.end = kNine; }},
                {"calendar", [](auto& d) { d.calendar = "家"; }},
                {"invitee order", [](auto& d) { std::swap(d.invitees[0], d.invitees[1]); }},
                {"missing", [](auto& d) { d.missing.clear(); }},
                {"same day item id", [](auto& d) { d.sameDay[0].id = uuidOf(9); }},
                {"same day tag absent", [](auto& d) { d.sameDay[0].tag.reset(); }},
                {"missing note", [](auto& d) { d.missingNote = ""; }}});
  // The subject has no edit here because the canonical equivalence test already varies it on the
  // same kind of row.
  expectEveryFieldCounts<Block::MailRow>(mailRow(), {{"id", [](auto& r) { r.id = "m-2"; }},
                                                     {"from", [](auto& r) { r.from = "佐藤"; }},
                                                     {"snippet", [](auto& r) { r.snippet = ""; }},
                                                     {"date present", [](auto& r) { r.date = kNine; }},
                                                     {"unread", [](auto& r) { r.unread = false; }}});
  expectEveryFieldCounts<Block::PRDetail>(prDetail(),
                                          {{"number", [](auto& p) { p.number = 8; }},
                                           {"checks absent", [](auto& p) { p.checks.reset(); }},
                                           {"check notes", [](auto& p) { p.checkNotes.push_back("more"); }},
                                           {"files", [](auto& p) { p.files = 0; }},
                                           {"review", [](auto& p) { p.review = "変更要求"; }},
                                           {"body emphasis", [](auto& p) {
                                              // The characters stay "body" and only the strong
                                              // attribute is new, so this fails if the body is
                                              // compared by its text alone.
                                              p.body = AttributedString({{"body", attributes(true, std::nullopt)}});
                                            }}});
  // A braced base gives the compiler nothing to deduce Record from, which is why the calls name
  // the record type explicitly.
  expectEveryFieldCounts<Block::MergeSummary>(
      {"koravo", 7, "Fix", "main", 3, 1, "CI: 成功", "承認済み", "squash", {"競合"}},
      {{"deletions", [](auto& m) { m.deletions = 2; }},
       {"method absent", [](auto& m) { m.method.reset(); }},
       {"reasons", [](auto& m) { m.reasons.clear(); }}});
  expectEveryFieldCounts<Block::MailReplyDraft>(
      {"a@x", "Re: 件名", "田中", "件名", "> 引用", "了解です"},
      {{"original line", [](auto& m) { m.originalLine = ""; }}, {"body", [](auto& m) { m.body = "了解"; }}});
  expectEveryFieldCounts<Block::RunRow>(
      {"r-1", "koravo", "Fix", "CI", "main", "success", kNine},
      {{"state", [](auto& r) { r.state = "failure"; }}, {"created", [](auto& r) { r.created.reset(); }}});
}

TEST(AgentBlockTest, EveryFieldOfTheRowRecordsTakesPart) {
  // Moves the note from absent to present, the opposite direction to the edits that reset an
  // optional. Both directions have to count as a difference.
  expectEveryFieldCounts<Block::ChatLine>(line(1, "はい"), {{"sender", [](auto& l) { l.sender = "佐藤"; }},
                                                            {"text", [](auto& l) { l.text = "いいえ"; }},
                                                            {"is me", [](auto& l) { l.isMe = true; }},
                                                            {"note", [](auto& l) { l.note = "既読"; }}});
  // Start and end are each set to the other's value in separate edits, so every edited item still
  // differs from the base in just one instant.
  expectEveryFieldCounts<Block::AgendaItem>(item(1), {{"title", [](auto& i) { i.title = "面談"; }},
                                                      {"start", [](auto& i) { i.start = kTen; }},
                                                      {"end", [](auto& i) { i.end = kNine; }},
                                                      {"tag", [](auto& i) { i.tag = "私用"; }},
                                                      {"location absent", [](auto& i) { i.location.reset(); }}});
  // The edited body only gains a closing full stop, so the comparison has to go on to the last
  // character.
  expectEveryFieldCounts<Block::MailDetail>({"m-1", "田中", "私", "件名", kNine, AttributedString("本文")},
                                            {{"id", [](auto& m) { m.id = "m-2"; }},
                                             {"to absent", [](auto& m) { m.to.reset(); }},
                                             {"subject", [](auto& m) { m.subject = "件名2"; }},
                                             {"date absent", [](auto& m) { m.date.reset(); }},
                                             {"body", [](auto& m) { m.body = AttributedString("本文。"); }}});
  expectEveryFieldCounts<Block::PRRow>({"pr-7", "koravo", 7, "Fix", "dev", kNine, "open", "passed"},
                                       {{"repo", [](auto& p) { p.repo = "other"; }},
                                        {"author", [](auto& p) { p.author = "ops"; }},
                                        {"updated absent", [](auto& p) { p.updated.reset(); }},
                                        {"state", [](auto& p) { p.state = "draft"; }},
                                        {"checks", [](auto& p) { p.checks = "failed"; }}});
  expectEveryFieldCounts<Block::LinkRow>({"l-1", "資料", "example.com", "仕事"},
                                         {{"id", [](auto& l) { l.id = "l-2"; }},
                                          {"name", [](auto& l) { l.name = "資料2"; }},
                                          {"host", [](auto& l) { l.host = "example.org"; }},
                                          {"profile absent", [](auto& l) { l.profile.reset(); }}});
}

TEST(AgentBlockTest, MailRowDatesCompareByPresenceThenInstant) {
  auto a = mailRow();
  auto b = mailRow();
  EXPECT_EQ(a, b);  // both absent
  // With one side still empty the rows must differ, whatever instant the other side holds.
  b.date = kNine;
  EXPECT_NE(a, b);
  a.date = kNine;
  EXPECT_EQ(a, b);
  // One millisecond is enough to tell two dates apart; rounding to seconds in the comparison would
  // fail here.
  a.date = kNine + std::chrono::milliseconds(1);
  EXPECT_NE(a, b);
}

// Builds the same linked text in two ways, then changes one attribute at a time. Run boundaries
// are a detail of how text was appended and mustn't show in equality, while a different link or
// added emphasis must.
TEST(AttributedStringTest, EqualByCharactersAndAttributesNotByHowRunsWereSplit) {
  const auto link = attributes(false, "https://example.com");
  AttributedString whole;
  whole.append("Hello ");
  whole.append("world", link);

  AttributedString split;
  split.append("Hel");
  // An empty append in the middle must leave no trace, or split would stop being equal to whole.
  split.append("");
  split.append("lo ");
  split.append("wor", link);
  split.append("ld", link);

  AttributedString otherLink;
  otherLink.append("Hello ");
  otherLink.append("world", attributes(false, "https://example.org"));

  AttributedString bold;
  bold.append("Hello ");
  bold.append("world", attributes(true, "https://example.com"));

  EXPECT_EQ(whole, split);
  EXPECT_NE(whole, otherLink);
  EXPECT_NE(whole, bold);
  // The characters match but the link is missing, so the strings differ. The next check confirms
  // that characters() returns the same text for both, leaving the attributes as the only cause.
  EXPECT_NE(whole, AttributedString("Hello world"));
  EXPECT_EQ(AttributedString("Hello world").characters(), whole.characters());
  EXPECT_EQ(AttributedString("caf\u00e9"), AttributedString("cafe\u0301"));
  EXPECT_EQ(AttributedString(), AttributedString(""));
  EXPECT_TRUE(AttributedString("").empty());
  EXPECT_FALSE(whole.empty());
}

}  // namespace
}  // namespace koravo
