// Takes the keys that answer the agent's waiting card away from the application in front for as long as the card waits:
// Return and keypad Enter confirm, Escape cancels, the up and down arrows move the choice. Main thread only.
#pragma once

#include "platform/ports/key_grabber.h"

#include <functional>
#include <optional>
#include <vector>

namespace koravo {

class KeyInterceptor {
 public:
  enum class Key { confirm, cancel, up, down };
  using Handler = std::function<void(Key)>;

  explicit KeyInterceptor(KeyGrabber& grabber) : grabber_(grabber) {}
  ~KeyInterceptor() { stop(); }
  KeyInterceptor(const KeyInterceptor&) = delete;
  KeyInterceptor& operator=(const KeyInterceptor&) = delete;

  // The stored key codes taken, and what each one means.
  static const std::vector<KeyCode>& interceptedKeys();
  static std::optional<Key> keyFor(KeyCode code);

  // Starts handing the card's keys to `handler`, replacing an earlier handler. False when the desktop refused the keys:
  // they then reach the application in front, and the card's buttons and a spoken answer still decide.
  bool start(Handler handler);
  // Gives the keys back. Safe to call when nothing is taken.
  void stop();
  bool isIntercepting() const { return static_cast<bool>(handler_); }

 private:
  KeyGrabber& grabber_;
  Handler handler_;
};

}  // namespace koravo
