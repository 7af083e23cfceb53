// The stored channel estimate: read back exactly as written, with the microphone it was heard on, and
// nothing at all from a file that is absent, damaged or not a file.
#include "platform/linux/pocketsphinx/cepstral_mean_file.h"

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace koravo {
namespace {

const std::vector<float> kMean{44.73F, 9.19F, 1.33F, 11.08F, -7.22F, -2.68F, -4.08F,
                               -8.87F, -3.17F, -3.73F, 7.95F,  -4.08F, 1.0F};
const std::string kLaptop = CepstralMeanFile::microphoneTag("alsa_input.pci-0000_00_1f.3.analog-stereo");

TEST(CepstralMeanFile, AWrittenMeanIsReadBackExactlyWithItsMicrophone) {
  test::TempDir dir("kvcmn");
  const auto file = dir / "state" / "speech-channel-mean";  // the folder is made on the first write
  EXPECT_EQ(CepstralMeanFile::read(file, kMean.size()).estimate, std::nullopt);
  EXPECT_EQ(CepstralMeanFile::read(file, kMean.size()).unusable, "") << "a missing file is no fault";
  const CepstralMeanFile::Estimate estimate{kLaptop, kMean};
  ASSERT_FALSE(CepstralMeanFile::write(file, estimate));
  EXPECT_EQ(CepstralMeanFile::read(file, kMean.size()).estimate, estimate);
  const CepstralMeanFile::Estimate later{CepstralMeanFile::microphoneTag("bluez_input.headset"),
                                         {41.5F, -5.25F, 0, 5, 2.5F, -4, -1, -1.75F, -5, -2, -6.5F, -1.5F, 1.125F}};
  ASSERT_FALSE(CepstralMeanFile::write(file, later));
  EXPECT_EQ(CepstralMeanFile::read(file, later.mean.size()).estimate, later);
  EXPECT_EQ(CepstralMeanFile::read(file, 12).estimate, std::nullopt) << "a model with other cepstra takes none of it";

  // An older file holds the numbers alone: heard on no microphone it names.
  test::writeFile(file, CepstralMeanFile::format({"", kMean}));
  EXPECT_EQ(CepstralMeanFile::read(file, kMean.size()).estimate, (CepstralMeanFile::Estimate{"", kMean}));
}

TEST(CepstralMeanFile, AMicrophoneIsNamedTheSameWayEachTimeAndNeverByItsId) {
  const std::string ids[] = {"alsa_input.pci-0000_00_1f.3.analog-stereo", "alsa_input.usb-0d8c_USB_Sound-00.mono",
                             "bluez_input.00_1B_66_A1_B2_C3.0", "x"};
  std::vector<std::string> tags;
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    const std::string tag = CepstralMeanFile::microphoneTag(id);
    EXPECT_EQ(tag, CepstralMeanFile::microphoneTag(std::string(id)));
    EXPECT_EQ(tag.size(), 16U);
    EXPECT_EQ(tag.find(id), std::string::npos);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), tag), 0);
    tags.push_back(tag);
    EXPECT_EQ(CepstralMeanFile::parse(CepstralMeanFile::format({tag, kMean}), kMean.size()),
              (CepstralMeanFile::Estimate{tag, kMean}));
  }
  EXPECT_EQ(CepstralMeanFile::microphoneTag(""), "") << "no microphone is no tag";
}

TEST(CepstralMeanFile, ADamagedMeanIsNone) {
  const std::string numbers = CepstralMeanFile::format({"", kMean});
  const std::string good = "microphone " + kLaptop + "\n" + numbers;
  const std::string cases[] = {
      "",
      "\n",
      "not a mean",
      numbers.substr(0, numbers.rfind(',')) + "\n",                // one number short
      "1," + numbers,                                               // one too many
      numbers.substr(0, numbers.size() - 1) + ",\n",                // a trailing comma
      "nan," + numbers.substr(numbers.find(',') + 1),               // not finite
      "inf," + numbers.substr(numbers.find(',') + 1),
      "1e9," + numbers.substr(numbers.find(',') + 1),               // no cepstrum is that large
      " 44.7," + numbers.substr(numbers.find(',') + 1),             // not the form written
      "44.7;9," + numbers.substr(numbers.find(',', numbers.find(',') + 1) + 1),
      numbers.substr(0, 10),                                        // cut off
      "microphone " + kLaptop + "\n",                               // a microphone and no numbers
      "microphone " + kLaptop,
      "microphone \n" + numbers,                                    // no tag
      "microphone " + kLaptop.substr(1) + "\n" + numbers,           // not a tag
      "microphone " + kLaptop + "0\n" + numbers,
      "microphone alsa_input.pci-0000_00_1f\n" + numbers,           // an id, not a tag
      "microphone " + kLaptop + "\n" + good,                        // two microphones
      numbers + good,                                               // the microphone after the numbers
      good + numbers,                                               // two means
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CepstralMeanFile::parse(text, kMean.size()), std::nullopt);
  }
  EXPECT_EQ(CepstralMeanFile::parse(good, kMean.size()), (CepstralMeanFile::Estimate{kLaptop, kMean}));
}

TEST(CepstralMeanFile, WhatIsNoReadableFileGivesNoneAndSaysWhy) {
  test::TempDir dir("kvcmn");
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::writeFile(dir / "huge", std::string(CepstralMeanFile::kMaxBytes + 1, '1'));
  test::writeFile(dir / "damaged", "nan,1,2\n");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"folder", "fifo", "huge", "damaged", "dangling"}) {
    SCOPED_TRACE(name);
    const auto reading = CepstralMeanFile::read(dir / name, kMean.size());
    EXPECT_EQ(reading.estimate, std::nullopt);
    EXPECT_NE(reading.unusable, "");
  }
}

}  // namespace
}  // namespace koravo
