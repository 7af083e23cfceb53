// The Aqua Voice import over real files: what comes back and what is logged, for every kind of file.
#include "KoravoCore/formatting/aqua_voice_importer.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace koravo {
namespace {

using AquaVoiceImporter::importDictionaryTerms;

struct ImportCase {
  const char* name;
  // Contents of settings.json; none writes no file.
  std::optional<std::string> file;
  std::vector<std::string> terms;
  std::string log;
};

class AquaVoiceImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(AquaVoiceImport, ReturnsTheCleanTermsAndLogsWhatItFound) {
  const auto& c = GetParam();
  test::TempDir data("aqua");
  if (c.file) {
    std::filesystem::create_directories(data / "Aqua Voice");
    std::ofstream(data / "Aqua Voice/settings.json", std::ios::binary) << *c.file;
  }
  std::vector<std::string> log;
  const auto terms = importDictionaryTerms(data.path(), [&log](std::string_view line) { log.emplace_back(line); });
  EXPECT_EQ(terms, c.terms);
  EXPECT_EQ(log, std::vector<std::string>{c.log});
}

const std::string kNotFound = "Aqua Voice settings not found";

// A dictionary beside a value that nests `depth` levels in all, the top-level object counted.
std::string nestedTo(std::size_t depth) {
  const std::size_t arrays = depth - 1;
  return R"({"dictionary":["a"],"x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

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
  std::filesystem::create_directories(data / "Aqua Voice/settings.json");
  EXPECT_TRUE(importDictionaryTerms(data.path(), record).empty());
  EXPECT_EQ(log, (std::vector<std::string>{kNotFound, kNotFound}));
}

TEST(AquaVoiceImportEdges, ALongListIsReadWholeButAFilePastTheLimitIsNotRead) {
  test::TempDir data("aqua");
  std::filesystem::create_directories(data / "Aqua Voice");
  const auto file = data / "Aqua Voice/settings.json";
  std::string many = R"({"dictionary":[)";
  for (int i = 0; i < 50000; ++i) many += (i == 0 ? "\"" : ",\"") + std::string("term") + std::to_string(i) + "\"";
  many += "]}";
  std::ofstream(file, std::ios::binary) << many;
  std::vector<std::string> log;
  const auto terms = importDictionaryTerms(data.path(), [&log](std::string_view line) { log.emplace_back(line); });
  ASSERT_EQ(terms.size(), 50000u);
  EXPECT_EQ(terms.back(), "term49999");

  // Padding past the limit inside an otherwise valid document.
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << R"({"dictionary":["a"],"pad":")";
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
  wide += R"(0],"dictionary":["a"]})";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << wide;
  EXPECT_EQ(importDictionaryTerms(data.path(), record), std::vector<std::string>{"a"});
  EXPECT_EQ(log, (std::vector<std::string>{kNotFound, "found 1 terms in Aqua Voice"}));
}

}  // namespace
}  // namespace koravo
