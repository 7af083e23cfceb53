// The links' prepared index promises the answers of plain matching. Here both are asked the same phrases
// over generated link lists (fixed seed), through every road that takes the index: the index itself,
// plain dictation and the links key (its decision, the picker's candidates and the model's options).
#include "KoravoCore/launch/link_resolution.h"

#include "KoravoCore/text/romaji_reading.h"
#include "KoravoCore/text/utf8.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace koravo::VoiceLaunchController {
namespace {

// A kanji word with its hiragana reading, or a Latin name with its katakana one.
struct Word {
  const char* spelling;
  const char* kana;
  bool latin = false;
};

// Several words hold others ("設計" in "設計書"), so names hold names in every script.
const Word kWords[] = {
    {"設計", "せっけい"},     {"設計書", "せっけいしょ"}, {"会議", "かいぎ"},       {"議事録", "ぎじろく"},
    {"経費", "けいひ"},       {"精算", "せいさん"},       {"資料", "しりょう"},     {"予定", "よてい"},
    {"勤怠", "きんたい"},     {"開発", "かいはつ"},       {"営業", "えいぎょう"},   {"人事", "じんじ"},
    {"売上", "うりあげ"},     {"請求書", "せいきゅうしょ"}, {"契約", "けいやく"},   {"申請", "しんせい"},
    {"天気", "てんき"},       {"地図", "ちず"},           {"翻訳", "ほんやく"},     {"写真", "しゃしん"},
    {"音楽", "おんがく"},     {"家計簿", "かけいぼ"},     {"東京", "とうきょう"},   {"大阪", "おおさか"},
    {"図書館", "としょかん"}, {"銀行", "ぎんこう"},       {"研究", "けんきゅう"},   {"論文", "ろんぶん"},
    {"旅行", "りょこう"},     {"新聞", "しんぶん"},       {"会社", "かいしゃ"},     {"共有", "きょうゆう"},
    {"Notion", "ノーション", true}, {"GitHub", "ギットハブ", true}, {"Slack", "スラック", true},
    {"Figma", "フィグマ", true},    {"Linear", "リニア", true},     {"Docs", "ドックス", true},
    {"Calendar", "カレンダー", true}, {"Drive", "ドライブ", true},  {"Mail", "メール", true},
    {"Zoom", "ズーム", true},       {"Wiki", "ウィキ", true},       {"Review", "レビュー", true},
};

const Word kPeople[] = {{"田中", "たなか"}, {"佐藤", "さとう"}, {"鈴木", "すずき"}, {"高橋", "たかはし"},
                        {"伊藤", "いとう"}, {"山本", "やまもと"}, {"中村", "なかむら"}, {"小林", "こばやし"}};

const char* const kRepos[] = {"koravo", "dotfiles", "website", "infra", "notes", "design-system", "sekkei"};

// Half-width forms of the katakana U+30A1…U+30F4, in that order ("-": none).
const char kHalfWidthKatakana[] =
    "ｧ ｱ ｨ ｲ ｩ ｳ ｪ ｴ ｫ ｵ ｶ ｶﾞ ｷ ｷﾞ ｸ ｸﾞ ｹ ｹﾞ ｺ ｺﾞ ｻ ｻﾞ ｼ ｼﾞ ｽ ｽﾞ ｾ ｾﾞ ｿ ｿﾞ ﾀ ﾀﾞ ﾁ ﾁﾞ ｯ ﾂ ﾂﾞ ﾃ ﾃﾞ ﾄ ﾄﾞ "
    "ﾅ ﾆ ﾇ ﾈ ﾉ ﾊ ﾊﾞ ﾊﾟ ﾋ ﾋﾞ ﾋﾟ ﾌ ﾌﾞ ﾌﾟ ﾍ ﾍﾞ ﾍﾟ ﾎ ﾎﾞ ﾎﾟ ﾏ ﾐ ﾑ ﾒ ﾓ ｬ ﾔ ｭ ﾕ ｮ ﾖ ﾗ ﾘ ﾙ ﾚ ﾛ - ﾜ - - ｦ ﾝ ｳﾞ";

std::string mapCodePoints(std::string_view text, const std::function<std::u32string(char32_t)>& map) {
  std::u32string out;
  for (char32_t c : text::toCodePoints(text)) out += map(c);
  return text::fromCodePoints(out);
}

std::string katakana(std::string_view hiragana) {
  return mapCodePoints(hiragana, [](char32_t c) {
    return std::u32string(1, c >= 0x3041 && c <= 0x3096 ? c + 0x60 : c);
  });
}

std::string halfWidth(std::string_view text) {
  static const std::vector<std::u32string> forms = [] {
    std::vector<std::u32string> out;
    std::istringstream in(kHalfWidthKatakana);
    for (std::string form; in >> form;) out.push_back(form == "-" ? U"" : text::toCodePoints(form));
    return out;
  }();
  return mapCodePoints(text, [](char32_t c) {
    if (c >= 0x30A1 && c <= 0x30F4 && !forms[c - 0x30A1].empty()) return forms[c - 0x30A1];
    if (c == 0x30FC) return std::u32string(U"ｰ");
    if (c == 0x30FB) return std::u32string(U"･");
    return std::u32string(1, c);
  });
}

std::string fullWidth(std::string_view text) {
  return mapCodePoints(text, [](char32_t c) {
    if (c == U' ') return std::u32string(U"　");
    return std::u32string(1, c >= 0x21 && c <= 0x7E ? c + 0xFEE0 : c);
  });
}

std::string asciiCased(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The tokenizer's readings, each text read once: plain matching reads every name for every phrase, and
// the answers are the tokenizer's own.
LaunchMatching::RomajiKey rememberedReadings() {
  auto seen = std::make_shared<std::unordered_map<std::string, std::string>>();
  return [seen](std::string_view text) {
    const auto [it, added] = seen->try_emplace(std::string(text));
    if (added) it->second = text::romajiKey(text);
    return it->second;
  };
}

enum class Script { spelling, hiragana, katakana, halfWidth, romaji, capitalized, fullWidth, count };

// How a name or alias was put together, so phrases can name it again in other scripts or in part.
struct Spelled {
  std::vector<const Word*> words;
  std::vector<Script> scripts;
  std::string separator;
};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::vector<Link> links(std::size_t ordinary) {
    made_.clear();
    names_.clear();
    longest_.clear();
    pool_.clear();
    while (pool_.size() < 14) {
      const Word* w = &kWords[below(std::size(kWords))];
      if (std::find(pool_.begin(), pool_.end(), w) == pool_.end()) pool_.push_back(w);
    }
    for (std::size_t i = 0; i < ordinary; ++i) addOrdinary();
    for (std::size_t i = 0, n = 2 + below(3); i < n; ++i) addDirectMessage();
    for (std::size_t i = 0, n = 1 + below(3); i < n; ++i) addRepository();
    // A link named like an entity request, which wins over the entity unless of that kind.
    if (chance(50)) add("Slackで" + person(*pick(kPeople)), {}, {}, "https://example.com/chat");
    addLongest();
    shuffle(made_);
    std::vector<Link> out;
    for (std::size_t i = 0; i < made_.size(); ++i) {
      made_[i].link.id = static_cast<std::int64_t>(made_.size() - i);
      out.push_back(made_[i].link);
    }
    return out;
  }

  std::string phrase() {
    const std::size_t kind = below(100);
    if (kind < 14) return variant(anyName());
    if (kind < 28) return withCommand(variant(chance(35) ? *pick(longest_) : anyName()));
    if (kind < 42) return spelledAgain(false);
    if (kind < 56) return spelledAgain(true);
    if (kind < 64) return substring(anyName());
    if (kind < 71) return twoNames();
    if (kind < 85) return entityRequest();
    return noise();
  }

 private:
  struct Made {
    Link link;
    std::vector<Spelled> spelled;  // of the name and aliases, where made from words
  };

  std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(std::size_t percent) { return below(100) < percent; }
  template <typename T, std::size_t N>
  const T* pick(const T (&items)[N]) {
    return &items[below(N)];
  }
  template <typename T>
  const T* pick(const std::vector<T>& items) {
    return &items[below(items.size())];
  }
  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[below(i)]);
  }

  // A Latin word has no hiragana spelling: lower case stands in for it.
  std::string render(const Word& w, Script s) {
    const std::string kana = w.kana;
    const std::string latin = w.latin ? std::string(w.spelling) : text::romajiKey(w.kana);
    switch (s) {
      case Script::spelling: return w.spelling;
      case Script::hiragana: return w.latin ? asciiCased(latin, false) : kana;
      case Script::katakana: return katakana(kana);
      case Script::halfWidth: return halfWidth(katakana(kana));
      case Script::romaji: return asciiCased(latin, false);
      case Script::capitalized:
        return w.latin ? asciiCased(latin, true) : asciiCased(latin.substr(0, 1), true) + latin.substr(1);
      case Script::fullWidth: return fullWidth(latin);
      case Script::count: break;
    }
    return w.spelling;
  }

  std::string render(const Spelled& s) {
    std::string out;
    for (std::size_t i = 0; i < s.words.size(); ++i) {
      if (i > 0) out += s.separator;
      out += render(*s.words[i], s.scripts[i]);
    }
    return out;
  }

  Script anyScript() {
    // The word's own spelling most often, as people save names.
    if (chance(40)) return Script::spelling;
    return static_cast<Script>(below(static_cast<std::size_t>(Script::count)));
  }

  Spelled spelled(std::vector<const Word*> words) {
    static const char* const separators[] = {"", "", "", " ", "・", "-", "　", "_"};
    Spelled s{std::move(words), {}, *pick(separators)};
    const bool oneScript = chance(60);
    const Script first = anyScript();
    for (std::size_t i = 0; i < s.words.size(); ++i) s.scripts.push_back(oneScript ? first : anyScript());
    return s;
  }

  Spelled fresh() {
    std::vector<const Word*> words;
    for (std::size_t i = 0, n = 1 + below(3); i < n; ++i) words.push_back(pool_[below(pool_.size())]);
    return spelled(std::move(words));
  }

  // A name made from an earlier one: one word more before or after, one fewer, or the same in other scripts.
  Spelled derived() {
    std::vector<const Made*> withWords;
    for (const Made& m : made_) {
      if (!m.spelled.empty()) withWords.push_back(&m);
    }
    if (withWords.empty()) return fresh();
    Spelled s = withWords[below(withWords.size())]->spelled.front();
    const std::size_t how = below(3);
    if (how == 0 || s.words.size() == 1) {
      const auto at = chance(50) ? 0 : s.words.size();
      s.words.insert(s.words.begin() + static_cast<std::ptrdiff_t>(at), pool_[below(pool_.size())]);
      s.scripts.insert(s.scripts.begin() + static_cast<std::ptrdiff_t>(at), chance(70) ? s.scripts.front() : anyScript());
    } else if (how == 1) {
      const auto at = below(s.words.size());
      s.words.erase(s.words.begin() + static_cast<std::ptrdiff_t>(at));
      s.scripts.erase(s.scripts.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      s = spelled(s.words);
    }
    return s;
  }

  void add(std::string name, std::vector<std::string> aliases, std::vector<Spelled> spelled, const std::string& url) {
    // Names are unique in the store, though many fold to the same key.
    if (!names_.insert(name).second) return;
    made_.push_back({Link{0, std::move(name), std::move(aliases), *WebAddress::parse(url), std::nullopt, 0},
                     std::move(spelled)});
  }

  void addOrdinary() {
    std::vector<Spelled> all{chance(45) ? derived() : fresh()};
    for (std::size_t i = 0, n = chance(50) ? 0 : 1 + below(2); i < n; ++i) {
      const std::size_t how = below(3);
      if (how == 0) {
        all.push_back(spelled(all.front().words));  // the name in another script
      } else if (how == 1) {
        all.push_back(spelled({all.front().words[below(all.front().words.size())]}));  // a word of it
      } else {
        all.push_back(fresh());
      }
    }
    std::vector<std::string> aliases;
    for (std::size_t i = 1; i < all.size(); ++i) aliases.push_back(render(all[i]));
    std::string name = render(all.front());
    add(std::move(name), std::move(aliases), std::move(all), "https://example.com/" + std::to_string(made_.size()));
  }

  std::string person(const Word& w) { return render(w, chance(50) ? Script::spelling : anyScript()); }

  void addDirectMessage() {
    static const char* const tails[] = {"さんのDM", "さん", " DM", "のDM", "", "ちゃんのダイレクトメッセージ"};
    const Word& w = *pick(kPeople);
    std::vector<std::string> aliases;
    if (chance(40)) aliases.push_back(render(w, Script::hiragana));
    add(person(w) + *pick(tails), std::move(aliases), {},
        "https://app.slack.com/client/T0AB12/D" + std::to_string(100 + made_.size()));
  }

  void addRepository() {
    const std::string repo = *pick(kRepos);
    std::vector<std::string> aliases;
    if (chance(30)) aliases.push_back(asciiCased(repo, true));
    add(chance(70) ? repo : "brenwick/" + repo, std::move(aliases), {}, "https://github.com/brenwick/" + repo);
  }

  // Two to four names, each with a key of exactly the list's longest length: kana and kanji are three
  // bytes each in a key, and these outrun every other key by at least one character.
  void addLongest() {
    std::size_t longest = 0;
    for (const Made& m : made_) {
      for (const std::string& key : LaunchMatching::matchKeys(m.link.name, m.link.aliases)) {
        longest = std::max(longest, key.size());
      }
    }
    const std::size_t characters = longest / 3 + 1 + below(2);
    for (std::size_t i = 0, n = 2 + below(3); i < n; ++i) {
      std::u32string name;
      while (name.size() < characters) {
        const Word& w = *pool_[below(pool_.size())];
        name += text::toCodePoints(w.latin ? katakana(w.kana) : render(w, chance(50) ? Script::spelling : Script::hiragana));
      }
      name.resize(characters);
      longest_.push_back(text::fromCodePoints(name));
      add(longest_.back(), {}, {}, "https://example.com/long/" + std::to_string(i));
    }
  }

  const Made& anyLink() { return made_[below(made_.size())]; }

  std::string anyName() {
    const Link& l = anyLink().link;
    if (l.aliases.empty() || chance(60)) return l.name;
    return l.aliases[below(l.aliases.size())];
  }

  // The same name as users say or type it: other case, other width, a space or a full stop more.
  std::string variant(std::string name) {
    switch (below(6)) {
      case 0: return asciiCased(name, chance(50));
      case 1: return fullWidth(name);
      case 2: return halfWidth(name);
      case 3: {
        const auto characters = text::toCodePoints(name);
        const auto at = below(characters.size() + 1);
        return text::fromCodePoints(characters.substr(0, at)) + " " + text::fromCodePoints(characters.substr(at));
      }
      case 4: return name + (chance(50) ? "。" : "!");
      default: return name;
    }
  }

  // A saved name inside the phrase: a launch command before or after it, or other words.
  std::string withCommand(std::string name) {
    static const char* const after[] = {"を開いて", "を開いてください", "に切り替えて", "を起動して", "の", "を見せて"};
    static const char* const before[] = {"open ", "Open ", "please launch ", "明日の", "あの"};
    return chance(70) ? name + *pick(after) : *pick(before) + name;
  }

  // A link's words again, in other scripts (a kanji name read out in kana or Latin letters), whole or in part.
  std::string spelledAgain(bool part) {
    std::vector<const Made*> withWords;
    for (const Made& m : made_) {
      if (!m.spelled.empty()) withWords.push_back(&m);
    }
    const Made& m = *withWords[below(withWords.size())];
    std::vector<const Word*> words = m.spelled[below(m.spelled.size())].words;
    if (part && words.size() > 1) {
      const auto begin = below(words.size());
      const auto end = begin + 1 + below(words.size() - begin);
      if (end - begin < words.size()) {
        words = std::vector<const Word*>(words.begin() + static_cast<std::ptrdiff_t>(begin),
                                         words.begin() + static_cast<std::ptrdiff_t>(end));
      }
    }
    return render(spelled(std::move(words)));
  }

  // Two saved names in one phrase, often among the longest.
  std::string twoNames() {
    static const char* const joins[] = {"と", " ", "", "、", "の"};
    const std::string first = variant(chance(25) ? *pick(longest_) : anyName());
    return first + *pick(joins) + variant(chance(35) ? *pick(longest_) : anyName());
  }

  // Part of a name, as a phrase that names only the start of it or a word inside.
  std::string substring(const std::string& name) {
    const auto characters = text::toCodePoints(name);
    if (characters.size() < 3) return name;
    const auto length = 2 + below(characters.size() - 2);
    return text::fromCodePoints(characters.substr(below(characters.size() - length + 1), length));
  }

  std::string entityRequest() {
    const std::string someone = person(*pick(kPeople));
    const std::string repo = chance(80) ? *pick(kRepos) : std::string("unknown-repo");
    switch (below(9)) {
      case 0: return "Slackで" + someone;
      case 1: return someone + "さんのSlackのDM";
      case 2: return "スラックで" + render(*pick(kPeople), Script::hiragana);
      case 3: return someone + " on Slack";
      case 4: return "open Slackの" + someone + "さん";
      case 5: return "GitHubの" + repo;
      case 6: return repo + " on GitHub";
      case 7: return "ギットハブで" + repo + "を開いて";
      default: return fullWidth("github " + repo);
    }
  }

  std::string noise() {
    // Bytes that are no UTF-8 too: the index's keys are whole UTF-8 text.
    static const char* const noises[] = {"", "。", " ", "!!", "a", "設", "2024", "\U0001F600", "ｱ", "今日は晴れです",
                                         "了解しました", "the meeting", "ありがとう", "ok google", "・・・", "ﾃｽﾄ", "あ",
                                         "DM", "\xff\xfe", "設\xff計書", "ｶ\xef\xbe"};
    if (chance(50)) return *pick(noises);
    // Words of the vocabulary, whether or not the list uses them.
    std::string out;
    for (std::size_t i = 0, n = 1 + below(2); i < n; ++i) out += render(*pick(kWords), anyScript());
    return out;
  }

  std::mt19937 rng_;
  std::vector<const Word*> pool_;
  std::vector<Made> made_;
  std::set<std::string> names_;
  std::vector<std::string> longest_;
};

std::string describe(const Result& r) {
  std::string out = r.kind == Result::Kind::exact ? "exact" : r.kind == Result::Kind::candidates ? "candidates" : "missing";
  for (const auto& id : r.ids) out += " " + id;
  return out;
}

std::string describe(const std::optional<Result>& r) { return r ? describe(*r) : "undecided"; }

std::string describe(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (const auto& id : ids) out += (out.size() > 1 ? " " : "") + id;
  return out + "]";
}

std::vector<std::string> idsOf(const std::vector<Link>& links) {
  std::vector<std::string> out;
  for (const auto& l : links) out.push_back(linkID(l));
  return out;
}

// Where the roads that take the index answer otherwise than their plain counterparts; empty when all agree.
std::vector<std::string> disagreements(const std::string& phrase, const std::vector<Link>& links,
                                       const LaunchMatching::Index& index, const LaunchMatching::RomajiKey& reading) {
  std::vector<std::string> out;
  const auto differ = [&](const char* road, const std::string& byIndex, const std::string& plain) {
    if (byIndex != plain) out.push_back(std::string(road) + ": index " + byIndex + ", plain " + plain);
  };
  differ("index", describe(index.match(phrase)), describe(LaunchMatching::match(phrase, index.entries(), reading)));
  differ("dictation", describe(matchLinks(phrase, links, index)), describe(matchLinks(phrase, links, reading)));
  const LocalResolution road = resolveLocally(phrase, links, index);
  const LocalResolution plain = resolveLocally(phrase, links, reading);
  differ("links key", describe(road.decided), describe(plain.decided));
  differ("links key's text", road.text, plain.text);
  differ("picker", describe(road.fallback), describe(plain.fallback));
  differ("picker only", road.fallbackOnly ? "yes" : "no", plain.fallbackOnly ? "yes" : "no");
  differ("model's options", describe(idsOf(road.fuzzy)), describe(idsOf(plain.fuzzy)));
  return out;
}

// Asks every phrase through every road; reports the first few disagreements and returns how many phrases
// had any.
std::size_t differingPhrases(const std::vector<std::string>& phrases, const std::vector<Link>& links,
                             const LaunchMatching::Index& index, const LaunchMatching::RomajiKey& reading,
                             std::size_t& reported) {
  std::size_t differing = 0;
  for (const std::string& phrase : phrases) {
    const auto found = disagreements(phrase, links, index, reading);
    if (found.empty()) continue;
    ++differing;
    if (reported++ < 8) {
      std::string list;
      for (const auto& l : links) list += "\n  " + linkID(l) + " " + l.name + " " + describe(l.aliases);
      std::string message = "\"" + phrase + "\":";
      for (const auto& f : found) message += "\n " + f;
      ADD_FAILURE() << message << (reported == 1 ? "\nover the links:" + list : "");
    }
  }
  return differing;
}

// What the phrases put to the index that the checks are for: an entry matched only by its reading beside
// one matched by a key (readings must be compared for entries no key matched), and a key of the list's
// longest length inside the phrase (the longest keys are contained keys too).
class Reach {
 public:
  explicit Reach(LaunchMatching::RomajiKey reading) : reading_(std::move(reading)) {}

  void setEntries(const std::vector<LaunchMatching::Entry>& entries) {
    keys_.clear();
    readings_.clear();
    longest_ = 0;
    for (const auto& e : entries) {
      keys_.push_back(LaunchMatching::matchKeys(e.name, e.aliases));
      for (const auto& key : keys_.back()) longest_ = std::max(longest_, key.size());
      std::vector<std::string> readings;
      for (const auto& text : e.aliases) readings.push_back(LaunchMatching::normalize(reading_(text)));
      readings.push_back(LaunchMatching::normalize(reading_(e.name)));
      readings_.push_back(std::move(readings));
    }
  }

  void measure(const std::string& phrase) {
    const std::string k = LaunchMatching::normalize(phrase);
    if (text::graphemeCount(k) < 2) return;
    const std::string phraseReading = LaunchMatching::normalize(reading_(phrase));
    bool byKey = false;
    bool byReadingAlone = false;
    bool longestInside = false;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      bool contained = false;
      for (const auto& key : keys_[i]) {
        if (key == k) return;  // an exact match asks neither
        contained = contained || key.find(k) != std::string::npos || k.find(key) != std::string::npos;
        longestInside = longestInside || (key.size() == longest_ && k.find(key) != std::string::npos);
      }
      const auto& r = readings_[i];
      byKey = byKey || contained;
      byReadingAlone = byReadingAlone || (!contained && !phraseReading.empty() && std::find(r.begin(), r.end(), phraseReading) != r.end());
    }
    if (byKey && byReadingAlone) ++readingBesideKey;
    if (longestInside) ++longestKeyInside;
  }

  std::size_t readingBesideKey = 0;
  std::size_t longestKeyInside = 0;

 private:
  LaunchMatching::RomajiKey reading_;
  std::vector<std::vector<std::string>> keys_;
  std::vector<std::vector<std::string>> readings_;
  std::size_t longest_ = 0;
};

constexpr std::uint32_t kSeed = 20261217;

// 1,000 phrases over 20 lists of 32 to 46 links.
TEST(PreparedLinkIndex, EveryRoadAnswersAsPlainMatchingOverGeneratedLists) {
  Generator generate(kSeed);
  const LaunchMatching::RomajiKey reading = rememberedReadings();
  std::size_t phrases = 0;
  std::size_t differing = 0;
  std::size_t reported = 0;
  Reach reach(reading);
  for (int list = 0; list < 20; ++list) {
    const std::vector<Link> links = generate.links(24 + static_cast<std::size_t>(list % 3) * 6);
    std::vector<LaunchMatching::Entry> entries;
    for (const auto& l : links) entries.push_back({linkID(l), l.name, l.aliases});
    // The tokenizer's readings, as the store's index has them; the store's own road is the next test.
    const LaunchMatching::Index index(entries, reading);
    std::vector<std::string> asked;
    for (int i = 0; i < 50; ++i) asked.push_back(generate.phrase());
    reach.setEntries(entries);
    for (const auto& phrase : asked) reach.measure(phrase);
    differing += differingPhrases(asked, links, index, reading, reported);
    phrases += asked.size();
  }
  EXPECT_EQ(differing, 0U) << "of " << phrases << " phrases";
  // The generator still puts to the index what the checks are for.
  EXPECT_GE(reach.readingBesideKey, 20U);
  EXPECT_GE(reach.longestKeyInside, 20U);
}

// The link store's index: readings made at the first need and kept in the store's file, the index made
// again from the previous one after edits, and made from the file at the next start.
TEST(PreparedLinkIndex, TheStoresIndexAnswersAsPlainMatchingThroughEditsAndRestarts) {
  test::TempDir dir("kvindex");
  Generator generate(kSeed + 1);
  Generator edits(kSeed + 2);
  const LaunchMatching::RomajiKey reading = rememberedReadings();
  const std::vector<Link> saved = generate.links(40);
  const std::vector<Link> changes = edits.links(12);
  std::optional<LinkStore> store(std::in_place, dir / "links.sqlite");
  store->transaction([&] {
    for (const Link& l : saved) store->insert(l.name, l.aliases, l.url, std::nullopt);
  });
  std::size_t phrases = 0;
  std::size_t differing = 0;
  std::size_t reported = 0;
  const auto ask = [&] {
    std::vector<std::string> asked;
    for (int i = 0; i < 40; ++i) asked.push_back(generate.phrase());
    for (int i = 0; i < 20; ++i) asked.push_back(edits.phrase());
    phrases += asked.size();
    differing += differingPhrases(asked, store->links(), store->launchIndex(), reading, reported);
  };
  ask();

  const std::vector<Link> before = store->links();
  ASSERT_GE(before.size(), 28U);
  store->transaction([&] {
    for (std::size_t i = 0; i < 4; ++i) {
      const Link& renamed = before[i * 7];
      store->update(renamed.id, changes[i].name, renamed.aliases, renamed.url, std::nullopt);
      const Link& realiased = before[i * 7 + 3];
      std::vector<std::string> aliases = changes[i + 4].aliases;
      aliases.push_back(changes[i + 4].name);
      store->update(realiased.id, realiased.name, aliases, realiased.url, std::nullopt);
      store->remove(before[i * 7 + 5].id);
    }
    for (std::size_t i = 8; i < changes.size(); ++i) store->insert(changes[i].name, changes[i].aliases, changes[i].url, std::nullopt);
  });
  ask();

  ASSERT_TRUE(std::filesystem::exists(dir / "links.readings"));
  store.reset();
  store.emplace(dir / "links.sqlite");
  ask();
  EXPECT_EQ(differing, 0U) << "of " << phrases << " phrases";
}

}  // namespace
}  // namespace koravo::VoiceLaunchController
