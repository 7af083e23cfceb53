/*
 * Turns kana into Hepburn-style Latin with macrons. kanaToLatin() folds hiragana to katakana as it
 * goes and tries, in order, the small tsu, the long mark, a long vowel, a two-kana syllable and a
 * single kana; iteration marks are dropped and other text is copied. Long vowels are made by
 * rewriting the last letter already written, so the output itself is the only context carried from
 * one kana to the next. The tables are built on first use and only read after that.
 */
#include "KoravoCore/text/romaji.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "KoravoCore/text/utf8.h"

namespace koravo::text {
namespace {

constexpr char16_t kSmallTsu = u'ッ';
constexpr char16_t kLongMark = u'ー';

// Hiragana share the katakana table: the two blocks are 0x60 apart.
char16_t toKatakana(char16_t c) {
  // あ U+3042 becomes ア U+30A2. The range must stop at U+3096: the sound mark U+309C plus 0x60
  // would turn into the long mark U+30FC.
  if (c >= 0x3041 && c <= 0x3096) return static_cast<char16_t>(c + 0x60);
  if (c == 0x309D || c == 0x309E) return static_cast<char16_t>(c + 0x60);  // iteration marks
  return c;
}

const std::unordered_map<char16_t, const char*>& singles() {
  // Small kana are listed too, for when they form no pair with the kana before them. ン is n before
  // every consonant, so シンブン gives shinbun.
  static const std::unordered_map<char16_t, const char*> table = {
      {u'ア', "a"},  {u'イ', "i"},  {u'ウ', "u"},  {u'エ', "e"},  {u'オ', "o"},   {u'カ', "ka"},
      {u'キ', "ki"}, {u'ク', "ku"}, {u'ケ', "ke"}, {u'コ', "ko"}, {u'サ', "sa"},  {u'シ', "shi"},
      {u'ス', "su"}, {u'セ', "se"}, {u'ソ', "so"}, {u'タ', "ta"}, {u'チ', "chi"}, {u'ツ', "tsu"},
      {u'テ', "te"}, {u'ト', "to"}, {u'ナ', "na"}, {u'ニ', "ni"}, {u'ヌ', "nu"},  {u'ネ', "ne"},
      {u'ノ', "no"}, {u'ハ', "ha"}, {u'ヒ', "hi"}, {u'フ', "fu"}, {u'ヘ', "he"},  {u'ホ', "ho"},
      {u'マ', "ma"}, {u'ミ', "mi"}, {u'ム', "mu"}, {u'メ', "me"}, {u'モ', "mo"},  {u'ヤ', "ya"},
      {u'ユ', "yu"}, {u'ヨ', "yo"}, {u'ラ', "ra"}, {u'リ', "ri"}, {u'ル', "ru"},  {u'レ', "re"},
      {u'ロ', "ro"}, {u'ワ', "wa"}, {u'ヰ', "i"},  {u'ヱ', "e"},  {u'ヲ', "wo"},  {u'ン', "n"},
      {u'ガ', "ga"}, {u'ギ', "gi"}, {u'グ', "gu"}, {u'ゲ', "ge"}, {u'ゴ', "go"},  {u'ザ', "za"},
      {u'ジ', "ji"}, {u'ズ', "zu"}, {u'ゼ', "ze"}, {u'ゾ', "zo"}, {u'ダ', "da"},  {u'ヂ', "ji"},
      {u'ヅ', "zu"}, {u'デ', "de"}, {u'ド', "do"}, {u'バ', "ba"}, {u'ビ', "bi"},  {u'ブ', "bu"},
      {u'ベ', "be"}, {u'ボ', "bo"}, {u'パ', "pa"}, {u'ピ', "pi"}, {u'プ', "pu"},  {u'ペ', "pe"},
      {u'ポ', "po"}, {u'ヴ', "vu"}, {u'ヷ', "va"}, {u'ヸ', "vi"}, {u'ヹ', "ve"},  {u'ヺ', "vo"},
      {u'ァ', "a"},  {u'ィ', "i"},  {u'ゥ', "u"},  {u'ェ', "e"},  {u'ォ', "o"},   {u'ャ', "ya"},
      {u'ュ', "yu"}, {u'ョ', "yo"}, {u'ヮ', "wa"}, {u'ヵ', "ka"}, {u'ヶ', "ke"},
  };
  return table;
}

// The first kana fills the high 16 bits, so order counts: キャ is 0x30AD30E3.
constexpr std::uint32_t pairKey(char16_t a, char16_t b) { return (static_cast<std::uint32_t>(a) << 16) | b; }

const std::unordered_map<std::uint32_t, const char*>& pairs() {
  static const std::unordered_map<std::uint32_t, const char*> table = [] {
    std::unordered_map<std::uint32_t, const char*> t;
    struct Row {
      char16_t base;
      const char* ya;
      const char* yu;
      const char* yo;
    };
    static constexpr std::array<Row, 13> rows = {{
        {u'キ', "kya", "kyu", "kyo"},
        {u'シ', "sha", "shu", "sho"},
        {u'チ', "cha", "chu", "cho"},
        {u'ニ', "nya", "nyu", "nyo"},
        {u'ヒ', "hya", "hyu", "hyo"},
        {u'ミ', "mya", "myu", "myo"},
        {u'リ', "rya", "ryu", "ryo"},
        {u'ギ', "gya", "gyu", "gyo"},
        {u'ジ', "ja", "ju", "jo"},
        {u'ヂ', "ja", "ju", "jo"},
        {u'ビ', "bya", "byu", "byo"},
        {u'ピ', "pya", "pyu", "pyo"},
        {u'テ', "tya", "tyu", "tyo"},
    }};
    for (const auto& r : rows) {
      t[pairKey(r.base, u'ャ')] = r.ya;
      t[pairKey(r.base, u'ュ')] = r.yu;
      t[pairKey(r.base, u'ョ')] = r.yo;
    }
    struct Pair {
      char16_t a;
      char16_t b;
      const char* latin;
    };
    static constexpr std::array<Pair, 40> extra = {{
        {u'シ', u'ェ', "she"}, {u'チ', u'ェ', "che"}, {u'ジ', u'ェ', "je"},  {u'イ', u'ェ', "ye"},
        {u'テ', u'ィ', "ti"},  {u'デ', u'ィ', "di"},  {u'テ', u'ュ', "tyu"}, {u'デ', u'ュ', "dyu"},
        {u'ト', u'ゥ', "tu"},  {u'ド', u'ゥ', "du"},  {u'ツ', u'ァ', "tsa"}, {u'ツ', u'ィ', "tsi"},
        {u'ツ', u'ェ', "tse"}, {u'ツ', u'ォ', "tso"}, {u'フ', u'ァ', "fa"},  {u'フ', u'ィ', "fi"},
        {u'フ', u'ェ', "fe"},  {u'フ', u'ォ', "fo"},  {u'フ', u'ュ', "fyu"}, {u'ウ', u'ィ', "wi"},
        {u'ウ', u'ェ', "we"},  {u'ウ', u'ォ', "wo"},  {u'ヴ', u'ァ', "va"},  {u'ヴ', u'ィ', "vi"},
        {u'ヴ', u'ェ', "ve"},  {u'ヴ', u'ォ', "vo"},  {u'ヴ', u'ュ', "vyu"}, {u'ク', u'ァ', "kwa"},
        {u'ク', u'ィ', "kwi"}, {u'ク', u'ェ', "kwe"}, {u'ク', u'ォ', "kwo"}, {u'グ', u'ァ', "gwa"},
        {u'ス', u'ィ', "si"},  {u'ズ', u'ィ', "zi"},  {u'キ', u'ェ', "kye"}, {u'ギ', u'ェ', "gye"},
        {u'ニ', u'ェ', "nye"}, {u'ヒ', u'ェ', "hye"}, {u'ミ', u'ェ', "mye"}, {u'リ', u'ェ', "rye"},
    }};
    // Written after the rows, so an entry here would win over theirs; テュ is in both with the same
    // reading.
    for (const auto& p : extra) t[pairKey(p.a, p.b)] = p.latin;
    return t;
  }();
  return table;
}

// The macron form of a plain vowel, or nullptr.
const char* lengthened(char vowel) {
  switch (vowel) {
    case 'a':
      return "ā";
    case 'i':
      return "ī";
    case 'u':
      return "ū";
    case 'e':
      return "ē";
    case 'o':
      return "ō";
    default:
      return nullptr;
  }
}

bool endsWithPlainVowel(const std::string& out, char vowel) {
  // After a macron the last byte is a UTF-8 continuation byte and not a letter, so a vowel is
  // lengthened once: オオオ gives ōo. The u of "~tsu" belongs to the marker, so ッウ gives ~tsuu while
  // ツウ gives tsū.
  return !out.empty() && out.back() == vowel && !out.ends_with("~tsu");
}

}  // namespace

bool isAllKana(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    // The range also admits the long mark and the iteration marks, so ラーメン counts as kana.
    if (c < 0x3041 || c > 0x30FF || c == 0x30FB) return false;  // 0x30FB is the middle dot
  }
  return true;
}

std::string kanaToLatin(std::u16string_view kana) {
  std::string out;
  out.reserve(kana.size() * 3);
  for (std::size_t i = 0; i < kana.size(); ++i) {
    const char16_t c = toKatakana(kana[i]);
    // The next consonant is not doubled; the marker stands in its place, and ガッコウ gives ga~tsukō.
    if (c == kSmallTsu) {
      out += "~tsu";
      continue;
    }
    if (c == kLongMark) {
      if (!out.empty() && !out.ends_with("~tsu")) {
        // ラーメン gives rāmen. A long mark with no plain vowel before it, as at the start or after ン,
        // is dropped.
        if (const char* mark = lengthened(out.back())) {
          out.pop_back();
          out += mark;
        }
      }
      continue;
    }
    // Hepburn writes おう, おお and うう as one long vowel (トウキョウ → tōkyō).
    if ((c == u'ウ' && (endsWithPlainVowel(out, 'o') || endsWithPlainVowel(out, 'u'))) ||
        (c == u'オ' && endsWithPlainVowel(out, 'o'))) {
      // The condition above admits just o and u, so lengthened() cannot return null here. Other
      // vowel pairs stay as written: センセイ gives sensei.
      const char vowel = out.back();
      out.pop_back();
      out += lengthened(vowel);
      continue;
    }
    // Pairs must be tried before single kana, or キャ would come out as kiya instead of kya. The
    // extra step of i skips the second kana.
    if (i + 1 < kana.size()) {
      const auto& two = pairs();
      if (auto it = two.find(pairKey(c, toKatakana(kana[i + 1]))); it != two.end()) {
        out += it->second;
        ++i;
        continue;
      }
    }
    const auto& one = singles();
    if (auto it = one.find(c); it != one.end()) {
      out += it->second;
    } else if (c == 0x30FD || c == 0x30FE) {
      // Iteration marks repeat the previous syllable; rare enough to read as silence.
    } else {
      // A surrogate pair is copied as a whole, since neither half can be converted to UTF-8 alone.
      // The loop header adds one to i, so only the extra unit is added below.
      std::size_t units = 1;
      if (i + 1 < kana.size() && kana[i] >= 0xD800 && kana[i] <= 0xDBFF && kana[i + 1] >= 0xDC00 &&
          kana[i + 1] <= 0xDFFF) {
        units = 2;
      }
      out += fromUtf16(kana.substr(i, units));
      i += units - 1;
    }
  }
  return out;
}

}  // namespace koravo::text
