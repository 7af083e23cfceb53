/*
 * Opens the default input on a serial queue, listens for a limited time and settles on one result.
 * check starts a numbered run; the queue's job, the audio callback and the deadline can each end
 * it through finish, and the first to arrive for the current run wins. Work from other threads
 * comes through Shared::post, which drops it once the check is gone. The engine and its observer
 * outlive a run, so later device changes still raise inputsChanged, while the tap and the stream
 * are released after each result.
 */
#include "app/permissions/microphone_check.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/support/serial_queue.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace koravo {
namespace {

constexpr std::uint32_t kTapFrames = 1024;

// An empty string means that no listed device has this id; check takes it as a sign to look
// elsewhere.
std::string deviceName(const std::vector<MicDevice>& devices, std::uint32_t id) {
  const auto found = std::find_if(devices.begin(), devices.end(), [id](const MicDevice& d) { return d.id == id; });
  return found == devices.end() ? std::string() : found->name;
}

const char* kindText(MicrophoneCheckResult::Kind kind) {
  switch (kind) {
    case MicrophoneCheckResult::Kind::unknown: return "unknown";
    case MicrophoneCheckResult::Kind::checking: return "checking";
    case MicrophoneCheckResult::Kind::delivering: return "delivers audio";
    case MicrophoneCheckResult::Kind::silent: return "delivered no audio";
    case MicrophoneCheckResult::Kind::onlySilence: return "delivered only digital silence";
    case MicrophoneCheckResult::Kind::cannotOpen: return "could not be opened";
    case MicrophoneCheckResult::Kind::noDevice: return "no input device";
  }
  return "?";
}

// Returns at the first sample above the threshold. The comparison is strict: one step of a 16-bit
// input is 1/32768, about 3.05e-5, and still counts as silence, while two steps, about 6.1e-5,
// count as a signal.
bool aboveSilence(const AudioBuffer& buffer) {
  const uint32_t channels = buffer.format().channels;
  for (uint32_t frame = 0; frame < buffer.frameLength(); ++frame) {
    for (uint32_t channel = 0; channel < channels; ++channel) {
      if (std::fabs(buffer.sample(channel, frame)) > MicrophoneCheck::kSilencePeak) return true;
    }
  }
  return false;
}

}  // namespace

// What the check's thread and the audio threads share with the check itself. The engine is touched only
// on the check's queue; `owner` is cleared when the check goes, so late buffers and changes reach nobody.
struct MicrophoneCheck::Shared {
  explicit Shared(AudioHardware& hardware) : hardware(hardware) {}

  void post(std::function<void(MicrophoneCheck&)> work) {
    // Held across the invokeMethod call: the destructor takes the same lock to clear owner, so the
    // target cannot go away between the test and the posting. Qt drops calls still queued for a
    // destroyed receiver.
    std::lock_guard guard(lock);
    if (owner == nullptr) return;
    MicrophoneCheck* target = owner;
    QMetaObject::invokeMethod(target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
  }

  AudioHardware& hardware;
  std::shared_ptr<AudioEngine> engine;
  std::optional<AudioEngine::ObserverId> observer;
  // Guards owner only; the engine needs no lock because a single queue runs everything that uses
  // it.
  std::mutex lock;
  MicrophoneCheck* owner = nullptr;
};

MicrophoneCheck::MicrophoneCheck(AudioHardware& hardware, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      shared_(std::make_shared<Shared>(hardware)),
      queue_(std::make_unique<SerialQueue>("koravo-microphone-check")) {
  shared_->owner = this;
}

MicrophoneCheck::~MicrophoneCheck() {
  {
    std::lock_guard guard(shared_->lock);
    shared_->owner = nullptr;
  }
  if (deadline_ != 0) scheduler_.cancel(deadline_);
  // Engine calls belong on the queue, so the teardown lines up behind an opening that may still be
  // running. The job holds its own reference to Shared, which therefore outlives this object.
  queue_->async([shared = shared_] {
    if (!shared->engine) return;
    if (shared->observer) shared->engine->removeConfigurationObserver(*shared->observer);
    shared->engine->removeTap();
    shared->engine->stop();
    shared->engine.reset();
  });
  queue_.reset();
}

void MicrophoneCheck::check() {
  if (result_.kind == MicrophoneCheckResult::Kind::checking) return;
  // Stamps everything this run sends back, so that late answers of an earlier run can be told
  // apart and ignored.
  const std::uint64_t generation = ++generation_;
  trying_.clear();
  // A new flag for each run: a late buffer from an earlier tap still sets only the old one.
  auto heard = std::make_shared<std::atomic<bool>>(false);
  heardSamples_ = heard;
  result_ = {MicrophoneCheckResult::Kind::checking, {}};
  QPointer<MicrophoneCheck> self(this);
  // The limit counts from here, so the time taken to open the device is part of it. If no samples
  // came by then, the result is silent.
  deadline_ = scheduler_.schedule(kListenLimit, [self, generation, heard] {
    if (!self) return;
    // The timer has fired, so finish must not cancel it.
    self->deadline_ = 0;
    using Kind = MicrophoneCheckResult::Kind;
    self->finish(generation, {heard->load() ? Kind::onlySilence : Kind::silent, self->trying_});
  });
  emit changed();

  queue_->async([shared = shared_, generation, heard] {
    AudioHardware& hardware = shared->hardware;
    // Made on the first run and reused, so the observer is registered only once. It holds Shared
    // weakly, because Shared owns the engine and a strong reference would keep both alive in a
    // cycle.
    if (!shared->engine) {
      shared->engine = hardware.makeEngine();
      std::weak_ptr<Shared> weak = shared;
      // Raised on an audio thread: only handed on.
      shared->observer = shared->engine->addConfigurationObserver([weak] {
        if (auto alive = weak.lock()) alive->post([](MicrophoneCheck& check) { check.configurationChanged(); });
      });
    }
    AudioEngine& engine = *shared->engine;
    const std::vector<MicDevice> devices = hardware.inputDeviceList();
    if (devices.empty()) {
      MicrophoneCheckResult result{MicrophoneCheckResult::Kind::noDevice, hardware.defaultInputDescription().value_or("")};
      shared->post([generation, result](MicrophoneCheck& check) { check.finish(generation, result); });
      return;
    }
    // The engine opens the default input, as a dictation does.
    std::string name = deviceName(devices, engine.currentDevice());
    // The engine's current device may not be in the list; the default route's input is the second
    // try. If that fails too, the name stays empty and the pages use a general wording.
    if (name.empty()) {
      if (const auto route = hardware.defaultAudioRoute()) name = deviceName(devices, route->input);
    }
    // Posted before the tap exists, so a delivering result, which reads trying_, is handled after
    // the name has been set.
    shared->post([generation, name](MicrophoneCheck& check) { check.named(generation, name); });
    if (!engine.inputFormat().isUsable()) {
      debugLog("[Permission] microphone check: " + name + " reports no usable format");
      shared->post([generation, name](MicrophoneCheck& check) {
        check.finish(generation, {MicrophoneCheckResult::Kind::cannotOpen, name});
      });
      return;
    }
    // Lets one buffer per run report success, since the callback runs again for each further
    // buffer.
    auto arrived = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Shared> weak = shared;
    engine.installTap(kTapFrames, std::nullopt, [weak, arrived, heard, generation](const AudioBuffer& buffer) {
      if (buffer.frameLength() == 0) return;
      // Set before the level is tested, as it separates onlySilence from silent. With two zero
      // buffers and then two with a signal, the first sets heard, the third posts the result and
      // the fourth stops at arrived.
      heard->store(true);
      // A muted microphone or a null source delivers frames too: only a signal counts.
      if (!aboveSilence(buffer) || arrived->exchange(true)) return;
      if (auto alive = weak.lock()) {
        alive->post([generation](MicrophoneCheck& check) {
          check.finish(generation, {MicrophoneCheckResult::Kind::delivering, check.trying_});
        });
      }
    });
    try {
      engine.prepare();
      engine.start();
      // Named after what was opened: the default may have changed since it was asked for above.
      if (std::string opened = deviceName(devices, engine.currentDevice()); !opened.empty() && opened != name) {
        shared->post([generation, opened](MicrophoneCheck& check) { check.named(generation, opened); });
      }
    } catch (const AudioEngineError& error) {
      engine.removeTap();
      debugLog("[Permission] microphone check: " + name + " did not open: " + error.what());
      shared->post([generation, name](MicrophoneCheck& check) {
        check.finish(generation, {MicrophoneCheckResult::Kind::cannotOpen, name});
      });
    }
  });
}

void MicrophoneCheck::named(std::uint64_t generation, const std::string& device) {
  if (generation == generation_) trying_ = device;
}

void MicrophoneCheck::finish(std::uint64_t generation, MicrophoneCheckResult result) {
  // Both tests are needed: finish leaves the generation as it is, so a signal that arrives just
  // after the deadline has the right number but finds the result already settled.
  if (generation != generation_ || result_.kind != MicrophoneCheckResult::Kind::checking) return;
  if (deadline_ != 0) {
    scheduler_.cancel(deadline_);
    deadline_ = 0;
  }
  result_ = std::move(result);
  debugLog(std::string("[Permission] microphone check: ") + (result_.device.empty() ? "the default input" : result_.device) +
           " " + kindText(result_.kind));
  // Whatever the answer, the input is let go at once; the queue runs this after the opening.
  queue_->async([shared = shared_] {
    if (!shared->engine) return;
    shared->engine->removeTap();
    shared->engine->stop();
  });
  // Comes after the release is queued, so a check started from this signal opens the input only
  // once the old stream has been stopped.
  emit changed();
}

void MicrophoneCheck::configurationChanged() {
  // A change while listening is the check's own input failing under it: the running check answers that.
  if (result_.kind == MicrophoneCheckResult::Kind::checking) return;
  emit inputsChanged();
}

}  // namespace koravo
