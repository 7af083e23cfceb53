// The Aqua Voice import over real files: what comes back and what is logged, for every kind of file.
#include "KoravoCore/formatting/aqua_voice_importer.h"

#include "KoravoCore/text/utf8.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

namespace koravo {
namespace {

using AquaVoiceImporter::importDictionaryTerms;

// One settings file with the terms and the single log line expected from importing it.
struct ImportCase {
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Contents of settings.json; none writes no file.
  std::optional<std::string> file;
  std::vector<std::string> terms;
  // The number in this line counts list entries before blank ones are dropped, so it can exceed
  // the size of terms.
  std::string log;
};

class AquaVoiceImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(AquaVoiceImport, ReturnsTheCleanTermsAndLogsWhatItFound) {
  const auto& c = GetParam();
  test::TempDir data("aqua");
  if (c.file) {
    std::filesystem::create_directories(data / "Aqua Voice");
    // Binary mode keeps line breaks and odd bytes as given. The temporary stream closes at the end
    // of the statement, so the content is on disk before the import opens the file.
    std::ofstream(data / "Aqua Voice/settings.json", std::ios::binary) << *c.file;
  }
  std::vector<std::string> log;
  const auto terms = importDictionaryTerms(data.path(), [&log](std::string_view line) { log.emplace_back(line); });
  EXPECT_EQ(terms, c.terms);
  // Comparing with a one-element vector also fails if the import logs nothing or logs twice.
  EXPECT_EQ(log, std::vector<std::string>{c.log});
}

// Logged alike for a missing file, an empty one, and one that is not a valid JSON object.
const std::string kNotFound = "Aqua Voice settings not found";

// A dictionary beside a value that nests `depth` levels in all, the top-level object counted.
std::string nestedTo(std::size_t depth) {
  // The outer object takes one level and arrays the rest: depth 3 gives "x":[[]]. The dictionary's
  // own array reaches level 2, so depth should be at least 2 for the count to hold; 0 would wrap
  // around.
  const std::size_t arrays = depth - 1;
  return R"({"dictionary":["a"],"x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

// The cases separate two kinds of failure. Text that is not JSON, or whose top level is not an
// object, reads as not found. A valid object without a usable list reads as found with 0 terms,
// and one element that is not a string discards the whole list. Entries are trimmed of spaces and
// tabs but keep their line breaks, blank ones are dropped and repeated ones stay: five entries in
// the first case leave three terms.
INSTANTIATE_TEST_SUITE_P(
    Files, AquaVoiceImport,
    ::testing::Values(
        ImportCase{"padded_blank_and_repeated",
                   R"({"theme":"dark","dictionary":["  ", "\tKoravo\t", "Tandel", "\u3000", "Tandel"]})",
                   {"Koravo", "Tandel", "Tandel"}, "found 5 terms in Aqua Voice"},
        ImportCase{"line_breaks_are_kept", R"({"dictionary":["a\nb", "end\n", " x "]})", {"a\nb", "end\n", "x"},
                   "found 3 terms in Aqua Voice"},
        ImportCase{"empty_file", "", {}, kNotFound},
        ImportCase{"missing_file", std::nullopt, {}, kNotFound},
        ImportCase{"not_json", "dictionary = [\"a\"]", {}, kNotFound},
        ImportCase{"top_level_array", R"(["a", "b"])", {}, kNotFound},
        ImportCase{"top_level_string", R"("a")", {}, kNotFound},
        ImportCase{"strings_and_numbers", R"({"dictionary":["a", 1, "b"]})", {}, "found 0 terms in Aqua Voice"},
        ImportCase{"dictionary_is_an_object", R"({"dictionary":{"a":"b"}})", {}, "found 0 terms in Aqua Voice"},
        ImportCase{"dictionary_is_null", R"({"dictionary":null})", {}, "found 0 terms in Aqua Voice"},
        ImportCase{"no_dictionary_key", R"({"words":["a"]})", {}, "found 0 terms in Aqua Voice"},
        ImportCase{"empty_dictionary", R"({"dictionary":[]})", {}, "found 0 terms in Aqua Voice"},
        ImportCase{"dictionary_below_the_top", R"({"x":{"dictionary":["a"]},"y":[["b"]]})", {}, "found 0 terms in Aqua Voice"},
        ImportCase{"repeated_key_takes_the_last", R"({"dictionary":["a"],"dictionary":["b","c"]})", {"b", "c"},
                   "found 2 terms in Aqua Voice"},
        ImportCase{"repeated_key_last_not_a_list", R"({"dictionary":["a"],"dictionary":1})", {}, "found 0 terms in Aqua Voice"},
        ImportCase{"nested_element_in_the_list", R"({"dictionary":["a",["b"]]})", {}, "found 0 terms in Aqua Voice"},
        ImportCase{"nested_to_the_depth_limit", nestedTo(AquaVoiceImporter::kMaxDepth), {"a"}, "found 1 terms in Aqua Voice"},
        ImportCase{"nested_past_the_depth_limit", nestedTo(AquaVoiceImporter::kMaxDepth + 1), {}, kNotFound},
        ImportCase{"trailing_garbage", R"({"dictionary":["a"]} x)", {}, kNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AquaVoiceImportEdges, NoDataFolderAndAFolderInPlaceOfTheFileReadAsNotFound) {
  std::vector<std::string> log;
  const auto record = [&log](std::string_view line) { log.emplace_back(line); };
  EXPECT_TRUE(importDictionaryTerms(std::nullopt, record).empty());

  test::TempDir data("aqua");
  // Creates a directory with the file's name, so the path exists but cannot be read as a file.
  std::filesystem::create_directories(data / "Aqua Voice/settings.json");
  EXPECT_TRUE(importDictionaryTerms(data.path(), record).empty());
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(log, (std::vector<std::string>{kNotFound, kNotFound}));
}

TEST(AquaVoiceImportEdges, ALongListIsReadWholeButAFilePastTheLimitIsNotRead) {
  test::TempDir data("aqua");
  std::filesystem::create_directories(data / "Aqua Voice");
  const auto file = data / "Aqua Voice/settings.json";
  std::string many = R"({"dictionary":[)";
  // Every entry but the first brings its own leading comma, giving "term0","term1" and so on
  // without a trailing comma that would make the JSON invalid.
  for (int i = 0; i < 50000; ++i) many += (i == 0 ? "\"" : ",\"") + std::string("term") + std::to_string(i) + "\"";
  many += "]}";
  std::ofstream(file, std::ios::binary) << many;
  std::vector<std::string> log;
  const auto terms = importDictionaryTerms(data.path(), [&log](std::string_view line) { log.emplace_back(line); });
  ASSERT_EQ(terms.size(), 50000u);
  // The last term shows that the list was read to its end, which the count alone would not.
  EXPECT_EQ(terms.back(), "term49999");

  // Padding past the limit inside an otherwise valid document.
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << R"({"dictionary":["a"],"pad":")";
    // The padding by itself is as long as the limit, so the text around it takes the file past it.
    // The document is otherwise valid and has a term, so an empty result can only come from its
    // size.
    out << std::string(AquaVoiceImporter::kMaxFileBytes, 'x') << "\"}";
  }
  EXPECT_TRUE(importDictionaryTerms(data.path(), [&log](std::string_view line) { log.emplace_back(line); }).empty());
  EXPECT_EQ(log, (std::vector<std::string>{"found 50000 terms in Aqua Voice", kNotFound}));
}

// A file of the largest size read, nearly all of it opening arrays: given up at the depth limit rather
// than built, so judging it costs no more than reading it.
TEST(AquaVoiceImportEdges, AFileNestedMillionsDeepIsNotFoundAndAListBesideAWideValueIsRead) {
  test::TempDir data("aqua");
  std::filesystem::create_directories(data / "Aqua Voice");
  const auto file = data / "Aqua Voice/settings.json";
  // Staying 64 bytes under the limit ensures that neither file below is turned away for its size.
  const std::size_t size = static_cast<std::size_t>(AquaVoiceImporter::kMaxFileBytes) - 64;
  std::string deep = R"({"dictionary":["a"],"x":)";
  deep.append(size - deep.size(), '[');
  std::ofstream(file, std::ios::binary | std::ios::trunc) << deep;
  std::vector<std::string> log;
  const auto record = [&log](std::string_view line) { log.emplace_back(line); };
  EXPECT_TRUE(importDictionaryTerms(data.path(), record).empty());

  // Millions of values at a shallow depth are passed over, not kept.
  std::string wide = R"({"x":[)";
  while (wide.size() + 64 < size) wide += "[0,{}],";
  // The repeated elements each end in a comma, so a plain 0 completes the array. The loop stops
  // about 64 bytes short of size, which leaves room for this ending. The dictionary comes last, so
  // the scanner must pass the whole wide value to reach it.
  wide += R"(0],"dictionary":["a"]})";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << wide;
  EXPECT_EQ(importDictionaryTerms(data.path(), record), std::vector<std::string>{"a"});
  EXPECT_EQ(log, (std::vector<std::string>{kNotFound, "found 1 terms in Aqua Voice"}));
}


// The import reads JSON with a scanner of its own; a general JSON library is the reference for what is
// JSON and what its strings say. Each fragment stands as a value beside the list and as a list element.
TEST(AquaVoiceImportEdges, WhatIsJsonAndWhatItsStringsSayAgreeWithAGeneralParser) {
  // No outcomes are listed, because the reference parser decides them. The string with an embedded
  // zero byte needs its explicit length of 5, or it would end at that byte. The literal with \x7f
  // is split in two because the hex escape would otherwise take the following b as another digit.
  const std::vector<std::string> fragments = {
      // numbers
      "0", "-0", "12", "-12.5e+3", "1E5", "0.0", "1e-0", "01", "-", "+1", ".5", "1.", "1e", "1e+", "0x1F", "--1",
      "1.5.2", "Infinity", "NaN",
      // literals
      "true", "false", "null", "tru", "nul", "True", "nullx",
      // strings and escapes
      R"("")", R"("a\"b")", R"("\\\/\b\f\n\r\t")", R"("\u0041\u00e9\u3042")", R"("\u0000x")", R"("\uD83D\uDE00")",
      R"("\uDBFF\uDFFF")", R"("\uD83D")", R"("\uD83Dx")", R"("\uD83D\u0041")", R"("\uDE00")", R"("\u12")",
      R"("\u12G4")", R"("\x41")", R"("\')", "\"a", "\"a\tb\"", "\"a\nb\"", "\"a\x7f" "b\"", std::string("\"a\0b\"", 5),
      // UTF-8: well formed, overlong, surrogates, past U+10FFFF, cut short, stray continuation
      "\"\xC3\xA9\"", "\"\xE3\x81\x82\"", "\"\xF0\x9F\x98\x80\"", "\"\xF4\x8F\xBF\xBF\"", "\"\xC0\xAF\"", "\"\xC1\xBF\"",
      "\"\xE0\x80\xAF\"", "\"\xE0\xA0\x80\"", "\"\xED\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xF0\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\"\x80\"", "\"\xE3\x81\"", "\"\xE3\"",
      "\"\xF0\x9F\x98\"",
      // containers and their punctuation
      "[]", "{}", "[1,2]", "[1,]", "[,1]", "[1 2]", R"({"a":1})", R"({"a":1,})", R"({"a"})", R"({"a":})", R"({a:1})",
      R"({"a":1 "b":2})", R"({1:2})", "[", "{", "]", "}", " [ 1 , { \"k\" : [ ] } ] ", "[\v1]", "[\f1]", "[1]]",
      // nothing at all, comments
      "", "/* c */ 1", "// c\n1"};
  test::TempDir data("aqua");
  std::filesystem::create_directories(data / "Aqua Voice");
  const auto file = data / "Aqua Voice/settings.json";
  for (const std::string& fragment : fragments) {
    // The two positions can differ for one fragment: the empty one is invalid after "x": but gives
    // a valid empty list inside the brackets. Together they cover values that are skipped and
    // values that are decoded.
    for (const std::string& document :
         {R"({"dictionary":["a"],"x":)" + fragment + "}", R"({"dictionary":[)" + fragment + "]}"}) {
      SCOPED_TRACE(testing::PrintToString(document));
      std::ofstream(file, std::ios::binary | std::ios::trunc) << document;
      std::vector<std::string> log;
      const auto terms = importDictionaryTerms(data.path(), [&log](std::string_view line) { log.emplace_back(line); });
      // The false argument turns exceptions off, so invalid text comes back as a discarded value
      // that can be tested.
      const auto reference = nlohmann::json::parse(document, nullptr, false);
      if (reference.is_discarded()) {
        EXPECT_EQ(log, std::vector<std::string>{kNotFound});
        continue;
      }
      std::vector<std::string> expected;
      // Indexing a const json object requires the key to exist; both document shapes above contain
      // "dictionary".
      const auto& list = reference["dictionary"];
      // Mirrors the rule that a single element of another type empties the result. An empty list
      // passes the check and also yields no terms.
      if (std::all_of(list.begin(), list.end(), [](const auto& element) { return element.is_string(); })) {
        for (const auto& element : list) {
          // The reference gives the raw decoded string, so the trimming and the dropping of blanks
          // have to be repeated here before comparing.
          if (auto term = text::trimmedSpacesAndTabs(element.template get<std::string>()); !term.empty()) {
            expected.push_back(std::move(term));
          }
        }
      }
      EXPECT_EQ(terms, expected);
    }
  }
  // A byte-order mark may open the file; anywhere else it is no JSON.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBF{\"dictionary\":[\"a\"]}";
  // The empty braces stand in for the log callback, so the import must also work when given none.
  EXPECT_EQ(importDictionaryTerms(data.path(), {}), std::vector<std::string>{"a"});
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\"dictionary\":[\"a\"]}\xEF\xBB\xBF";
  EXPECT_TRUE(importDictionaryTerms(data.path(), {}).empty());
}

}  // namespace
}  // namespace koravo
