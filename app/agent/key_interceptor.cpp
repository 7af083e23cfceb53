/*
 * Translates key codes from the grabber into the card's actions and passes them to one handler.
 * The stored handler doubles as the state that stop() and isIntercepting() test, so it is set only
 * after a successful grab.
 */
#include "app/agent/key_interceptor.h"

namespace koravo {
namespace {

constexpr KeyCode kKeypadEnter = 76;
constexpr KeyCode kDownArrow = 125;
constexpr KeyCode kUpArrow = 126;

}  // namespace

const std::vector<KeyCode>& KeyInterceptor::interceptedKeys() {
  static const std::vector<KeyCode> keys = {keycode::returnKey, kKeypadEnter, keycode::escape, kUpArrow, kDownArrow};
  return keys;
}

std::optional<KeyInterceptor::Key> KeyInterceptor::keyFor(KeyCode code) {
  switch (code) {
    case keycode::returnKey:
    case kKeypadEnter: return Key::confirm;
    case keycode::escape: return Key::cancel;
    case kUpArrow: return Key::up;
    case kDownArrow: return Key::down;
    default: return std::nullopt;
  }
}

bool KeyInterceptor::start(Handler handler) {
  stop();
  const bool grabbed = grabber_.grab(interceptedKeys(), [this](KeyCode code) {
    const std::optional<Key> key = keyFor(code);
    if (!key || !handler_) return;
    // The handler usually stops the interception from within.
    const Handler handler = handler_;
    // Calls the local copy, because stop() clears handler_ and would otherwise destroy the
    // function while it is running.
    handler(*key);
  });
  if (grabbed) handler_ = std::move(handler);
  return grabbed;
}

void KeyInterceptor::stop() {
  if (!handler_) return;
  // Cleared before the release, so a key that still arrives meanwhile is dropped by the grab
  // callback.
  handler_ = nullptr;
  grabber_.release();
}

}  // namespace koravo
