/*
 * Records the monitor of the default sink and hands its samples to a handler. start() runs on the
 * caller's thread and goes step by step through connection, default sink and stream, sleeping on
 * the main loop until a callback signals progress. After that the loop's thread calls handleRead()
 * for incoming audio until stop(). The loop's lock guards the context and stream, and teardown()
 * serves both stop() and a start that failed halfway.
 */
#include "platform/linux/pulse/pulse_system_audio_source.h"

#include <pulse/pulseaudio.h>

#include <stdexcept>

namespace koravo {

namespace {

// The 0 lets the callback go on without waiting for the woken thread to take note.
void signalLoop(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

struct ServerInfoRequest {
  pa_threaded_mainloop* loop;
  std::string defaultSink;
  bool done = false;
};

}  // namespace

PulseSystemAudioSource::~PulseSystemAudioSource() { stop(); }

void PulseSystemAudioSource::start(Handler handler) {
  stop();
  // Set before the stream exists, because audio may arrive before start() returns.
  handler_ = std::move(handler);
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) throw std::runtime_error("the sound server connection could not be created");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Koravo Voice system audio");
  pa_context_set_state_callback(
      context_, [](pa_context*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); }, loop_);

  // Locked before the thread starts, so no callback can slip in between a state check and the
  // wait; the wait itself releases the lock.
  pa_threaded_mainloop_lock(loop_);
  std::string failure;
  // Callers build the text first, as it reads the error from the context that teardown() releases.
  // The unlock comes before the stop, which joins a thread that needs the lock.
  auto fail = [&](const std::string& text) {
    failure = text;
    teardown();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  };

  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(loop_) < 0) {
    fail("the sound server is not reachable");
    throw std::runtime_error(failure);
  }
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    // Signals carry no meaning of their own, so each wake-up looks at the state again.
    if (!PA_CONTEXT_IS_GOOD(state)) {
      fail(std::string("the sound server is not reachable: ") + pa_strerror(pa_context_errno(context_)));
      throw std::runtime_error(failure);
    }
    pa_threaded_mainloop_wait(loop_);
  }

  ServerInfoRequest info{loop_, {}, false};
  pa_operation* operation = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* server, void* data) {
        auto* request = static_cast<ServerInfoRequest*>(data);
        if (server != nullptr && server->default_sink_name != nullptr) request->defaultSink = server->default_sink_name;
        request->done = true;
        signalLoop(request->loop);
      },
      &info);
  while (operation != nullptr && !info.done) pa_threaded_mainloop_wait(loop_);
  if (operation != nullptr) pa_operation_unref(operation);
  if (info.defaultSink.empty()) {
    fail("no default output");
    throw SystemAudioError(SystemAudioError::Code::noDisplay);
  }

  // With one channel a frame is a single float, which lets handleRead() turn bytes into samples by
  // dividing by its size; the server does the mixing down and resampling.
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(kSampleRate), 1};
  stream_ = pa_stream_new(context_, "system audio", &spec, nullptr);
  pa_stream_set_state_callback(
      stream_, [](pa_stream*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); }, loop_);
  pa_stream_set_read_callback(
      stream_, [](pa_stream*, size_t, void* self) { static_cast<PulseSystemAudioSource*>(self)->handleRead(); }, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  // 48000 * 0.02 is 960 samples, or 3840 bytes a fragment. The maxlength of -1 leaves the buffer
  // limit to the server.
  attributes.fragsize = static_cast<uint32_t>(kSampleRate * 0.02) * sizeof(float);  // 20 ms
  // PulseAudio names a sink's monitor after it: "speakers" is recorded from "speakers.monitor".
  const std::string monitor = info.defaultSink + ".monitor";
  if (pa_stream_connect_record(stream_, monitor.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
    fail("the output could not be recorded");
    throw std::runtime_error(failure);
  }
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) {
      fail(std::string("the output could not be recorded: ") + pa_strerror(pa_context_errno(context_)));
      throw std::runtime_error(failure);
    }
    pa_threaded_mainloop_wait(loop_);
  }
  pa_threaded_mainloop_unlock(loop_);
}

// Runs with the loop's lock held, so a slow handler holds up the connection, and a handler must
// not call stop(), which joins this thread. The samples are valid only until the drop; a handler
// copies what it keeps.
void PulseSystemAudioSource::handleRead() {
  const void* data = nullptr;
  size_t bytes = 0;
  while (pa_stream_readable_size(stream_) > 0) {
    // Zero bytes means that nothing is buffered, and then there is nothing to drop.
    if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) return;
    // A hole (no data) is dropped; it carries no samples.
    if (data != nullptr && handler_) handler_(static_cast<const float*>(data), bytes / sizeof(float), kSampleRate);
    pa_stream_drop(stream_);
  }
}

// The null checks let it clean up a start that never got as far as a stream. Callbacks go first,
// so that disconnecting does not call back; the stream goes before the context it belongs to.
void PulseSystemAudioSource::teardown() {
  if (stream_ != nullptr) {
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
}

// Does nothing when not started, so start() and the destructor can call it freely. Once it
// returns, the thread has ended and the handler is not called again.
void PulseSystemAudioSource::stop() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  teardown();
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

}  // namespace koravo
