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
        ImportCase{"empty_dictionary", R"({"dictionary":[]})", {}, "found 0 terms in Aqua Voice"}),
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

}  // namespace
}  // namespace koravo
