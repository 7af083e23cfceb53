/*
 * Cuts text into morphemes with MeCab and romanises their readings. tokenize() encodes the UTF-16
 * input as UTF-8 with an offset table, parses it in a lattice borrowed from a pool, and maps each
 * node's bytes back to the caller's offsets. The model and tagger are set up in open() and shared
 * by concurrent calls, while the state of one parse stays in its lattice. The pool of idle
 * lattices is the only member that changes afterwards, and a mutex guards it.
 */
#include "KoravoCore/text/mecab_japanese_tokenizer.h"

#include <mecab.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <vector>

#include "KoravoCore/text/japanese_script.h"
#include "KoravoCore/text/romaji.h"
#include "KoravoCore/text/utf8.h"

namespace koravo::text {
namespace {

// The text as UTF-8 for MeCab, with the UTF-16 offset of every byte position (one past the end too),
// so morpheme byte spans map back to the caller's offsets.
struct Utf8Text {
  std::string bytes;
  // For "aあ" this holds 0, 1, 1, 1, 2: one entry for each byte, then the text's length.
  std::vector<std::size_t> utf16At;
};

Utf8Text encode(std::u16string_view text) {
  Utf8Text out;
  // Three bytes per UTF-16 unit is the upper bound: a surrogate pair takes four bytes for its two
  // units.
  out.bytes.reserve(text.size() * 3);
  out.utf16At.reserve(text.size() * 3 + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    // A lone surrogate has no UTF-8 form. The replacement's three bytes still map to that one
    // unit, so later offsets stay right.
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    char buf[4];
    int n = 0;
    if (c < 0x80) {
      buf[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      buf[n++] = static_cast<char>(0xC0 | (c >> 6));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buf[n++] = static_cast<char>(0xE0 | (c >> 12));
      buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      buf[n++] = static_cast<char>(0xF0 | (c >> 18));
      buf[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.bytes.append(buf, static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) out.utf16At.push_back(start);
  }
  out.utf16At.push_back(text.size());
  return out;
}

// The 8th IPADIC feature (index 7) is the katakana reading; unknown words have only 7 fields.
std::string_view readingField(const char* feature) {
  std::string_view f(feature ? feature : "");
  // Each pass drops one field and its comma: "a,b,c,d,e,f,g,h,i" is down to "h,i" after seven, and
  // the cut below leaves "h".
  for (int field = 0; field < 7; ++field) {
    const auto comma = f.find(',');
    if (comma == std::string_view::npos) return {};
    f.remove_prefix(comma + 1);
  }
  const auto comma = f.find(',');
  return comma == std::string_view::npos ? f : f.substr(0, comma);
}

bool isWhiteSpaceOnly(std::u16string_view s) {
  for (char16_t c : s) {
    if (!u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace

// Takes ownership of both raw pointers. The header declares the model before the tagger and the
// lattices last, so they are destroyed in the reverse order, the model after what was made from
// it.
MecabJapaneseTokenizer::MecabJapaneseTokenizer(MeCab::Model* model, MeCab::Tagger* tagger, std::string identity)
    : model_(model), tagger_(tagger), identity_(std::move(identity)) {}

// MeCab's types are complete only here, and the unique_ptr members need that to delete them.
MecabJapaneseTokenizer::~MecabJapaneseTokenizer() = default;

std::unique_ptr<MecabJapaneseTokenizer> MecabJapaneseTokenizer::open(const std::string& dictionaryDirectory) {
  const std::filesystem::path system = std::filesystem::path(dictionaryDirectory) / "sys.dic";
  struct stat info {};
  if (::stat(system.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return nullptr;
  }
  // An updated dictionary package replaces the file: its size or time changes.
  const std::string identity = std::string("mecab ") + MeCab::Model::version() + ' ' + system.string() + ' ' +
                               std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
                               std::to_string(info.st_mtim.tv_nsec);
  // An empty resource file keeps MeCab from reading /etc/mecabrc, which may name another dictionary.
  const std::string args = "-r /dev/null -d " + dictionaryDirectory;
  std::unique_ptr<MeCab::Model> model(MeCab::createModel(args.c_str()));
  if (!model) return nullptr;
  std::unique_ptr<MeCab::Tagger> tagger(model->createTagger());
  if (!tagger) return nullptr;
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<MecabJapaneseTokenizer>(
      new MecabJapaneseTokenizer(model.release(), tagger.release(), identity));
}

std::unique_ptr<MeCab::Lattice> MecabJapaneseTokenizer::takeLattice() const {
  {
    // The lock covers the pool alone; a new lattice is created outside it. The pool therefore
    // grows to the largest number of calls that ran at once and is not trimmed.
    std::lock_guard lock(latticesMutex_);
    if (!idleLattices_.empty()) {
      auto lattice = std::move(idleLattices_.back());
      idleLattices_.pop_back();
      return lattice;
    }
  }
  return std::unique_ptr<MeCab::Lattice>(model_->createLattice());
}

void MecabJapaneseTokenizer::returnLattice(std::unique_ptr<MeCab::Lattice> lattice) const {
  if (!lattice) return;
  // Cleared before it goes back, so an idle lattice keeps nothing of a finished call's text.
  lattice->clear();
  std::lock_guard lock(latticesMutex_);
  idleLattices_.push_back(std::move(lattice));
}

std::vector<JapaneseToken> MecabJapaneseTokenizer::tokenize(std::u16string_view text) const {
  std::vector<JapaneseToken> tokens;
  if (text.empty()) return tokens;
  const Utf8Text utf8 = encode(text);
  std::unique_ptr<MeCab::Lattice> lattice = takeLattice();
  if (!lattice) return tokens;
  struct Return {
    const MecabJapaneseTokenizer* owner;
    std::unique_ptr<MeCab::Lattice>& lattice;
    // Runs on each return path after the lattice is taken, and before the lattice pointer and the
    // UTF-8 text are destroyed, because giveBack is declared after both.
    ~Return() { owner->returnLattice(std::move(lattice)); }
  } giveBack{this, lattice};
  lattice->set_sentence(utf8.bytes.data(), utf8.bytes.size());
  if (!tagger_->parse(lattice.get())) return tokens;
  // Node surfaces point into the lattice's own sentence, so offsets are measured from there,
  // whether or not MeCab copied the bytes.
  const char* base = lattice->sentence();
  for (const MeCab::Node* node = lattice->bos_node(); node; node = node->next) {
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
    const auto byteBegin = static_cast<std::size_t>(node->surface - base);
    const std::size_t byteEnd = byteBegin + node->length;
    // The offset table has one entry more than there are bytes, so an end equal to the size is
    // still a valid index.
    if (byteEnd > utf8.bytes.size()) continue;
    JapaneseToken token;
    token.begin = utf8.utf16At[byteBegin];
    token.end = utf8.utf16At[byteEnd];
    const std::u16string_view surface = text.substr(token.begin, token.end - token.begin);
    if (surface.empty() || isWhiteSpaceOnly(surface)) continue;
    // Latin words, digits and punctuation read as themselves, whatever the dictionary says.
    if (containsKanaOrKanji(surface)) {
      const std::string_view reading = readingField(node->feature);
      std::u16string reading16 = toUtf16(reading);
      // An empty reading is not all kana, so an unknown word written in kana is romanised from its
      // surface instead, and one with kanji gets no transcription.
      if (isAllKana(reading16)) {
        token.transcription = kanaToLatin(reading16);
        token.kana = std::move(reading16);
      } else if (isAllKana(surface)) {
        token.transcription = kanaToLatin(surface);
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

}  // namespace koravo::text
