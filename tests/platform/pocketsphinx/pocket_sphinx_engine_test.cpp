// The on-device model loads in the background for seconds on a busy machine; the application's quit
// destroys the engine, and must not wait for that load.
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"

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

}  // namespace
}  // namespace koravo
