// The X server's own view of the CLIPBOARD selection, over a connection of our own: who owns it and
// since when, and whether its owner hands a type over empty or not at all. Qt's clipboard answers
// both a refused and an empty conversion with no data, and takes in a change of owner only in the
// event loop. Main thread only; each question waits for the owner's answer for a bounded time.
#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace koravo {

class X11ClipboardProbe {
 public:
  struct Owner {
    unsigned long window = 0;
    // The time the owner took the selection, as it tells it; 0 when it does not.
    unsigned long since = 0;
    bool operator==(const Owner&) const = default;
  };
  enum class Answer { refused, empty, content, noAnswer };

  // None without a reachable display.
  static std::unique_ptr<X11ClipboardProbe> open();
  ~X11ClipboardProbe();
  X11ClipboardProbe(const X11ClipboardProbe&) = delete;
  X11ClipboardProbe& operator=(const X11ClipboardProbe&) = delete;

  // None when the owner did not answer. `askTime` must be false when this process owns the
  // selection: its own answer would wait for the thread that is asking.
  std::optional<Owner> owner(bool askTime);
  // How the owner answers for the MIME type, asked for the target Qt asks for.
  Answer ask(const std::string& mimeType);

 private:
  explicit X11ClipboardProbe(Display* display);
  // The property the owner put the answer in, None when it refused; none without an answer in time.
  std::optional<unsigned long> convert(unsigned long target);

  Display* display_;
  unsigned long window_ = 0;
};

}  // namespace koravo
