// The stored channel estimate: read back exactly as written, and nothing at all from a file that is
// absent, damaged or not a file.
#include "platform/linux/pocketsphinx/cepstral_mean_file.h"

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace koravo {
namespace {

const std::vector<float> kMean{44.73F, 9.19F, 1.33F, 11.08F, -7.22F, -2.68F, -4.08F,
                               -8.87F, -3.17F, -3.73F, 7.95F,  -4.08F, 1.0F};

TEST(CepstralMeanFile, AWrittenMeanIsReadBackExactly) {
  test::TempDir dir("kvcmn");
  const auto file = dir / "state" / "speech-channel-mean";  // the folder is made on the first write
  EXPECT_EQ(CepstralMeanFile::read(file, kMean.size()), std::nullopt);
  ASSERT_FALSE(CepstralMeanFile::write(file, kMean));
  EXPECT_EQ(CepstralMeanFile::read(file, kMean.size()), kMean);
  const std::vector<float> later{41.5F, -5.25F, 0, 5, 2.5F, -4, -1, -1.75F, -5, -2, -6.5F, -1.5F, 1.125F};
  ASSERT_FALSE(CepstralMeanFile::write(file, later));
  EXPECT_EQ(CepstralMeanFile::read(file, later.size()), later);
  EXPECT_EQ(CepstralMeanFile::read(file, 12), std::nullopt) << "a model with other cepstra takes none of it";
}

TEST(CepstralMeanFile, ADamagedMeanIsNone) {
  const std::string good = CepstralMeanFile::format(kMean);
  const std::string cases[] = {
      "",
      "\n",
      "not a mean",
      good.substr(0, good.rfind(',')) + "\n",                      // one number short
      "1," + good,                                                  // one too many
      good.substr(0, good.size() - 1) + ",\n",                      // a trailing comma
      "nan," + good.substr(good.find(',') + 1),                     // not finite
      "inf," + good.substr(good.find(',') + 1),
      "1e9," + good.substr(good.find(',') + 1),                     // no cepstrum is that large
      " 44.7," + good.substr(good.find(',') + 1),                   // not the form written
      "44.7;9," + good.substr(good.find(',', good.find(',') + 1) + 1),
      good.substr(0, 10),                                           // cut off
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CepstralMeanFile::parse(text, kMean.size()), std::nullopt);
  }
  EXPECT_EQ(CepstralMeanFile::parse(good, kMean.size()), kMean);
}

TEST(CepstralMeanFile, WhatIsNoReadableFileGivesNone) {
  test::TempDir dir("kvcmn");
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::writeFile(dir / "huge", std::string(CepstralMeanFile::kMaxBytes + 1, '1'));
  for (const char* name : {"missing", "folder", "fifo", "huge"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CepstralMeanFile::read(dir / name, kMean.size()), std::nullopt);
  }
}

}  // namespace
}  // namespace koravo
