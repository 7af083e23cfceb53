/*
 * Keeps a PulseAudio connection on its own thread and turns its callbacks into listener calls and
 * a remembered default input. Once the connection is ready it subscribes to source and server
 * events and asks for the default source; the replies reach the handle methods, which update the
 * name and description and notify listeners of a change. askDefaultSourceName() instead blocks its
 * caller until a fresh reply, a state change or the time limit. Separate locks cover the question
 * counters, the described source and the listeners, besides the main loop's own lock.
 */
#include "platform/linux/pulse/pulse_device_watcher.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace koravo {

namespace {

// A server that does not answer in this time leaves a recording with what was last heard of it.
constexpr auto kAnswerLimit = std::chrono::seconds(2);

void onSourceInfo(pa_context*, const pa_source_info* info, int, void* self) {
  if (info != nullptr && info->name != nullptr) {
    static_cast<PulseDeviceWatcher*>(self)->handleSourceDescription(info->name, info->description ? info->description : "");
  }
}

void onServerInfo(pa_context* context, const pa_server_info* info, void* self) {
  if (info == nullptr) return;
  const std::string name = info->default_source_name ? info->default_source_name : "";
  static_cast<PulseDeviceWatcher*>(self)->handleDefaultSource(name);
  if (name.empty()) return;
  // Unref drops only our reference; the request stays under way and onSourceInfo still gets its
  // reply.
  if (pa_operation* op = pa_context_get_source_info_by_name(context, name.c_str(), onSourceInfo, self)) {
    pa_operation_unref(op);
  }
}

// The name is stored before the answer is counted, so a woken waiter reads the new one. A failed
// query (null info) counts too, or the waiter would sit out the whole limit.
void onAskedServerInfo(pa_context* context, const pa_server_info* info, void* self) {
  onServerInfo(context, info, self);
  static_cast<PulseDeviceWatcher*>(self)->handleAnswer();
}

void onEvent(pa_context* context, pa_subscription_event_type_t event, uint32_t, void* self) {
  const unsigned facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const unsigned type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    // The server changed something; only a new default input matters.
    if (pa_operation* op = pa_context_get_server_info(context, onServerInfo, self)) pa_operation_unref(op);
    return;
  }
  static_cast<PulseDeviceWatcher*>(self)->handleEvent(facility, type);
}

// Waiters are told of every state, failures included; the rest runs only on READY. Subscribing
// before the first query means a default changed in between still raises an event.
void onState(pa_context* context, void* self) {
  static_cast<PulseDeviceWatcher*>(self)->handleStateChange();
  if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
  pa_context_set_subscribe_callback(context, onEvent, self);
  const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
  if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(op);
  if (pa_operation* op = pa_context_get_server_info(context, onServerInfo, self)) pa_operation_unref(op);
}

}  // namespace

// An early return leaves connected_ false and whatever was created to the destructor. connected_
// says that the loop's thread runs, not that the server has accepted the connection.
PulseDeviceWatcher::PulseDeviceWatcher() {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Koravo Voice devices");
  if (context_ == nullptr) return;
  pa_context_set_state_callback(context_, onState, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
  connected_ = pa_threaded_mainloop_start(loop_) >= 0;
}

// The callbacks are cleared first because disconnecting changes the state and would call back into
// this object. The lock must be released before the stop, which waits for a thread that needs it.
PulseDeviceWatcher::~PulseDeviceWatcher() {
  if (loop_ == nullptr) return;
  if (connected_) pa_threaded_mainloop_lock(loop_);
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (connected_) {
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
  }
  pa_threaded_mainloop_free(loop_);
}

uint64_t PulseDeviceWatcher::addListener(Listener listener) {
  std::lock_guard guard(mutex_);
  const uint64_t id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

// Waits for a notify() in progress. A listener must not add or remove listeners itself: mutex_ is
// held while it runs and is not recursive.
void PulseDeviceWatcher::removeListener(uint64_t id) {
  std::lock_guard guard(mutex_);
  listeners_.erase(id);
}

void PulseDeviceWatcher::handleEvent(unsigned facility, unsigned type) {
  // Volume and port changes arrive as "change" events; only devices coming and going count.
  if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE)) {
    notify();
  }
}

void PulseDeviceWatcher::handleDefaultSource(const std::string& name) {
  // The first name heard is no change: from empty to "mic1" stays silent, from "mic1" to "mic2"
  // notifies.
  const bool changed = !defaultSource_.empty() && name != defaultSource_;
  defaultSource_ = name;
  {
    std::lock_guard guard(describedLock_);
    // The name stands in until the new source's description arrives; a repeated name keeps the
    // description already known.
    if (name != describedName_) {
      describedName_ = name;
      description_ = name;
    }
  }
  if (changed) notify();
}

void PulseDeviceWatcher::handleSourceDescription(const std::string& name, const std::string& description) {
  std::lock_guard guard(describedLock_);
  // An answer about a source that is no longer the default changes nothing.
  if (name == describedName_ && !description.empty()) description_ = description;
}

void PulseDeviceWatcher::handleAnswer() {
  {
    std::lock_guard guard(askLock_);
    ++answers_;
  }
  answered_.notify_all();
}

void PulseDeviceWatcher::handleStateChange() {
  {
    std::lock_guard guard(askLock_);
    ++stateChanges_;
  }
  answered_.notify_all();
}

std::optional<std::string> PulseDeviceWatcher::askDefaultSourceName() {
  if (!connected_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  for (;;) {
    uint64_t seenStates = 0;
    {
      std::lock_guard guard(askLock_);
      // Read before the connection state, so that a change between the two steps shows as a
      // difference below and is not slept through.
      seenStates = stateChanges_;
    }
    // The server's thread takes askLock_ inside the loop's lock: never the other way round here.
    uint64_t ticket = 0;
    pa_threaded_mainloop_lock(loop_);
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) {
      if (pa_operation* op = pa_context_get_server_info(context_, onAskedServerInfo, this)) {
        // The loop's lock is still held, so the reply cannot be handled before the ticket is
        // taken. With asked_ at 2 the ticket is 3, and replies 1 and 2 to other callers do not end
        // this wait. If no request could be made, the ticket stays 0 and the wait ends at once.
        ticket = ++asked_;
        pa_operation_unref(op);
      }
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!PA_CONTEXT_IS_GOOD(state)) return std::nullopt;
    std::unique_lock guard(askLock_);
    if (state == PA_CONTEXT_READY) {
      answered_.wait_until(guard, deadline, [&] { return answers_ >= ticket || stateChanges_ != seenStates; });
      break;
    }
    // Still connecting: the first recording right after the start.
    if (!answered_.wait_until(guard, deadline, [&] { return stateChanges_ != seenStates; })) break;
  }
  // Reached after an answer, a time-out or a state change alike; in the last two cases this is the
  // name last heard.
  std::lock_guard guard(describedLock_);
  if (describedName_.empty()) return std::nullopt;
  return describedName_;
}

std::optional<std::string> PulseDeviceWatcher::defaultSourceDescription() const {
  std::lock_guard guard(describedLock_);
  if (describedName_.empty()) return std::nullopt;
  return description_;
}

void PulseDeviceWatcher::notify() {
  // Called under the lock, so a listener removed by its owner's destructor never runs afterwards.
  std::lock_guard guard(mutex_);
  for (auto& [id, listener] : listeners_) listener();
}

}  // namespace koravo
