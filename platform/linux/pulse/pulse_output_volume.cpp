/*
 * Reads and sets a sink's volume and lists the streams playing, through blocking requests on a
 * main loop that the calling thread itself drives. Each public call first goes through connect(),
 * then starts an operation whose callback fills a reply on the caller's stack, and complete() runs
 * the loop until that reply is marked done. A request that does not finish drops the connection,
 * so the next call builds a new one. Callbacks run only inside runUntil(), on the caller's thread,
 * and no lock guards the shared loop and context.
 */
#include "platform/linux/pulse/pulse_output_volume.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace koravo {

namespace {

struct SinkReply {
  bool done = false;
  bool found = false;
  pa_cvolume volume{};
};

// Called once for the sink and once more with eol set; a negative eol reports an error, which ends
// the wait with found still false. The volume is copied because info is valid only during the
// callback.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* reply = static_cast<SinkReply*>(data);
  if (eol != 0) {
    reply->done = true;
    return;
  }
  if (info != nullptr && !reply->found) {
    reply->found = true;
    reply->volume = info->volume;
  }
}

// The whole text must be a positive number: "1234" gives 1234, while "12ab", "0" and "-5" give
// none.
std::optional<pid_t> processID(const pa_proplist* properties) {
  const char* value = properties ? pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
  if (value == nullptr) return std::nullopt;
  pid_t pid = 0;
  const auto end = value + std::strlen(value);
  const auto [rest, error] = std::from_chars(value, end, pid);
  if (error != std::errc() || rest != end || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

PulseOutputVolume::~PulseOutputVolume() { disconnect(); }

void PulseOutputVolume::disconnect() {
  if (context_ != nullptr) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  if (loop_ != nullptr) {
    pa_mainloop_free(loop_);
    loop_ = nullptr;
  }
}

bool PulseOutputVolume::connect() {
  // The state moves only while the loop runs, so a server lost between calls can still read as
  // ready here; that call then fails and a later one reconnects.
  if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
  disconnect();
  loop_ = pa_mainloop_new();
  if (loop_ == nullptr) return false;
  context_ = pa_context_new(pa_mainloop_get_api(loop_), "Koravo Voice output volume");
  if (context_ == nullptr || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    disconnect();
    return false;
  }
  const bool ready = runUntil([this] {
    const auto state = pa_context_get_state(context_);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  // runUntil() also returns true when the connection failed, since its condition covers that, so
  // the state is checked again.
  if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
    disconnect();
    return false;
  }
  return true;
}

// One deadline covers the whole wait, however many events arrive. The condition is tested before
// the connection state, so a reply that has come counts even if the connection then broke.
bool PulseOutputVolume::runUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
  while (!done()) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
        pa_mainloop_dispatch(loop_) < 0) {
      return false;
    }
  }
  return true;
}

// `done` is a reference because the callback sets it while this waits. Cancelling keeps a late
// reply from writing to the caller's stack after it has returned.
bool PulseOutputVolume::complete(pa_operation* operation, const bool& done) {
  if (operation == nullptr) return false;
  const bool finished = runUntil([&done] { return done; });
  if (!finished) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  // A connection that stopped answering is made afresh next time.
  if (!finished) disconnect();
  return finished;
}

std::optional<OutputVolume::Device> PulseOutputVolume::defaultOutputDevice() {
  if (!connect()) return std::nullopt;
  struct Reply {
    bool done = false;
    std::optional<std::string> sink;
  } reply;
  auto* operation = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* data) {
        auto* r = static_cast<Reply*>(data);
        if (info != nullptr && info->default_sink_name != nullptr && *info->default_sink_name != '\0') {
          r->sink = info->default_sink_name;
        }
        r->done = true;
      },
      &reply);
  if (!complete(operation, reply.done)) return std::nullopt;
  return reply.sink;
}

std::optional<float> PulseOutputVolume::volume(const Device& device) {
  if (!connect()) return std::nullopt;
  SinkReply reply;
  if (!complete(pa_context_get_sink_info_by_name(context_, device.c_str(), onSinkInfo, &reply), reply.done) ||
      !reply.found || reply.volume.channels == 0) {
    return std::nullopt;
  }
  // PA_VOLUME_NORM is 100 %, so a loudest channel at half of it gives 0.5; an amplified sink gives
  // more than 1.
  return static_cast<float>(pa_cvolume_max(&reply.volume)) / static_cast<float>(PA_VOLUME_NORM);
}

// Judged by the sink reporting a valid volume; nothing is written to try it.
bool PulseOutputVolume::isVolumeSettable(const Device& device) {
  if (!connect()) return false;
  SinkReply reply;
  return complete(pa_context_get_sink_info_by_name(context_, device.c_str(), onSinkInfo, &reply), reply.done) &&
         reply.found && pa_cvolume_valid(&reply.volume) != 0;
}

// Waits up to three times, for the connection, the present volume and the change, each with its
// own kReplyTimeout: 1.5 s at worst. Values above 1 are accepted and amplify.
bool PulseOutputVolume::setVolume(const Device& device, float value) {
  if (!connect() || !std::isfinite(value) || value < 0) return false;
  SinkReply sink;
  if (!complete(pa_context_get_sink_info_by_name(context_, device.c_str(), onSinkInfo, &sink), sink.done) ||
      !sink.found || pa_cvolume_valid(&sink.volume) == 0) {
    return false;
  }
  const auto target = static_cast<pa_volume_t>(
      std::min<double>(std::lround(static_cast<double>(value) * PA_VOLUME_NORM), PA_VOLUME_MAX));
  pa_cvolume volume = sink.volume;
  // Scaling keeps the balance between the channels; a fully silent sink has none to keep.
  if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED) {
    pa_cvolume_set(&volume, volume.channels, target);
  } else {
    // The loudest channel lands on the target and the others follow in proportion: 100 % and 50 %
    // scaled to 50 % become 50 % and 25 %.
    pa_cvolume_scale(&volume, target);
  }
  struct Reply {
    bool done = false;
    bool success = false;
  } reply;
  auto* operation = pa_context_set_sink_volume_by_name(
      context_, device.c_str(), &volume,
      [](pa_context*, int success, void* data) {
        auto* r = static_cast<Reply*>(data);
        r->success = success != 0;
        r->done = true;
      },
      &reply);
  return complete(operation, reply.done) && reply.success;
}

std::optional<std::vector<OutputVolume::Process>> PulseOutputVolume::processes() {
  if (!connect()) return std::nullopt;
  struct Reply {
    bool done = false;
    std::vector<Process> processes;
  } reply;
  auto* operation = pa_context_get_sink_input_info_list(
      context_,
      [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
        auto* r = static_cast<Reply*>(data);
        if (eol != 0) {
          r->done = true;
          return;
        }
        // Paused (corked) streams stay in the list, marked as not playing, and so do streams
        // without a usable process id.
        if (info != nullptr) r->processes.push_back(Process{processID(info->proplist), info->corked == 0});
      },
      &reply);
  if (!complete(operation, reply.done)) return std::nullopt;
  return reply.processes;
}

}  // namespace koravo
