// The on-device model loads in the background for seconds on a busy machine; the application's quit
// destroys the engine, and must not wait for that load. A stored channel estimate that cannot be used is
// logged once a start.
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"

#include <pocketsphinx.h>
#include <sys/stat.h>

#include "platform/linux/pocketsphinx/cepstral_mean_file.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/file_contents.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>

namespace koravo {
namespace {

using namespace std::chrono_literals;

// A model load held until the test lets it go.
struct HeldLoad {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool released = false;
  bool ended = false;

  bool waitFor(bool HeldLoad::*flag) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return this->*flag; });
  }
  void set(bool HeldLoad::*flag) {
    std::lock_guard lock(mutex);
    this->*flag = true;
    changed.notify_all();
  }
};

TEST(PocketSphinxEngine, GoesAtOnceWhileItsModelIsStillLoading) {
  test::TempDir model("kvpse");
  std::filesystem::create_directories(model / "en-us");
  std::ofstream(model / "en-us.lm.bin") << "lm";
  std::ofstream(model / "cmudict-en-us.dict") << "dict";
  auto load = std::make_shared<HeldLoad>();
  auto engine = std::make_unique<PocketSphinxEngine>(model.path().string(), std::filesystem::path{},
                                                     [load](const std::string&) -> ps_decoder_s* {
                                                       load->set(&HeldLoad::started);
                                                       load->waitFor(&HeldLoad::released);
                                                       load->set(&HeldLoad::ended);
                                                       return nullptr;
                                                     });
  ASSERT_TRUE(engine->hasModel());
  engine->prepare("en-US");
  ASSERT_TRUE(load->waitFor(&HeldLoad::started));

  auto gone = std::async(std::launch::async, [&engine] { engine.reset(); });
  EXPECT_EQ(gone.wait_for(30s), std::future_status::ready) << "the engine waited for its model to load";
  {
    std::lock_guard lock(load->mutex);
    EXPECT_FALSE(load->ended);
  }
  load->set(&HeldLoad::released);
  EXPECT_TRUE(load->waitFor(&HeldLoad::ended)) << "the load did not end on its own";
  gone.wait();
}

// Whatever a start finds in the estimate's place that it cannot start from is said once in the debug log,
// however many decoders read it, and again by the next start; a usable file, one of an older version, or
// none at all are no fault and leave no line.
TEST(PocketSphinxEngine, AStoredEstimateThatCannotBeUsedIsLoggedOnceAStart) {
  ps_decoder_s* model = nullptr;
  {
    PocketSphinxEngine plain;
    requireService(plain.hasModel(), "pocketsphinx-en-us model");
    model = plain.acquireDecoder();
  }
  ASSERT_NE(model, nullptr);
  // Every start gets the one model already loaded: what is tested is what it makes of the file.
  const auto shared = [model](const std::string&) { return ps_retain(model); };
  const std::string mean = "44.73,9.19,1.33,11.08,-7.22,-2.68,-4.08,-8.87,-3.17,-3.73,7.95,-4.08,1\n";
  const std::string laptop = "microphone " + CepstralMeanFile::microphoneTag("alsa_input.laptop") + "\n";
  enum class Stands { file, folder, fifo, dangling, nothing };
  const struct {
    const char* name;
    Stands stands;
    std::string content;
    bool logged;
  } cases[] = {
      {"NaN", Stands::file, laptop + "nan" + mean.substr(mean.find(',')), true},
      {"a number short", Stands::file, laptop + mean.substr(mean.find(',') + 1), true},
      {"a number too many", Stands::file, laptop + "1," + mean, true},
      {"not numbers", Stands::file, "not a channel estimate\n", true},
      {"a broken microphone line", Stands::file, "microphone laptop\n" + mean, true},
      {"out of bounds", Stands::file, laptop + "999,999,999,999,999,999,999,999,999,999,999,999,999\n", true},
      {"a muted microphone's", Stands::file,
       laptop + "0.73,-7.07,-2.53,-9.24,-5.05,-3.93,-2.83,-2.91,-0.7,-2.27,-2.56,-2.1,-1.26\n", true},
      {"empty", Stands::file, "", true},
      {"oversized", Stands::file, std::string(CepstralMeanFile::kMaxBytes + 1, '7'), true},
      {"a folder", Stands::folder, "", true},
      {"a FIFO", Stands::fifo, "", true},
      {"a dangling link", Stands::dangling, "", true},
      {"good", Stands::file, laptop + mean, false},
      {"good, of an older version", Stands::file, mean, false},
      {"missing", Stands::nothing, "", false},
  };
  for (const auto& given : cases) {
    SCOPED_TRACE(given.name);
    test::TempDir dir("kvpse");
    const auto file = dir / "speech-channel-mean";
    switch (given.stands) {
      case Stands::file: test::writeFile(file, given.content); break;
      case Stands::folder: std::filesystem::create_directories(file / "inside"); break;
      case Stands::fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
      case Stands::dangling: std::filesystem::create_symlink(dir / "nowhere", file); break;
      case Stands::nothing: break;
    }
    const test::DebugLogLines log(dir / "logs");
    for (int start = 1; start <= 2; ++start) {
      PocketSphinxEngine engine(PocketSphinxEngine::kDefaultModelFolder, file, shared);
      ps_decoder_s* first = engine.acquireDecoder();
      ps_decoder_s* second = engine.acquireDecoder();  // the pool is empty: loaded, and the file read, again
      EXPECT_EQ(engine.decodersLoaded(), 2U);
      EXPECT_EQ(engine.meanOrigin(first) == PocketSphinxEngine::MeanOrigin::stored, given.stands != Stands::nothing && !given.logged);
      engine.releaseDecoder(first);
      engine.releaseDecoder(second);
      const auto lines = log.lines();
      ASSERT_EQ(lines.size(), given.logged ? static_cast<size_t>(start) : 0U);
      if (given.logged) {
        EXPECT_NE(lines.back().find("[Speech] the stored channel estimate cannot be used"), std::string::npos)
            << lines.back();
        EXPECT_NE(lines.back().find(file.string()), std::string::npos) << lines.back();
      }
    }
  }
  ps_free(model);
}

}  // namespace
}  // namespace koravo
