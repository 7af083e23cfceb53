// The key monitor on X11: XInput2 raw key events of the whole desktop through our own X connection,
// watched by a socket notifier on the main thread; XQueryKeymap says whether a key is down now.
// Strokes this process posted through XTest are recognised by the ledger and dropped.
#pragma once

#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/linux/x11/x_server_time_mapper.h"
#include "platform/ports/key_monitor.h"

#include <QObject>

#include <set>

class QSocketNotifier;

namespace koravo {

class X11KeyMonitor final : public QObject, public KeyMonitor {
  Q_OBJECT
 public:
  // Event times land on this clock's timeline (the scheduler the hotkey controller uses).
  explicit X11KeyMonitor(const Clock& clock, x11::PostedKeyLedger& ledger = x11::PostedKeyLedger::shared(),
                         QObject* parent = nullptr);
  ~X11KeyMonitor() override;

  Availability availability() const override { return availability_; }
  bool canObserve(KeyCode code) const override;
  bool install(Sink sink) override;
  void remove() override;
  std::optional<bool> modifierIsPressed(KeyCode code) override;
  std::optional<bool> keyIsPressed(KeyCode code) override;
  bool hasUndeliveredEvents() override;

  // Stored code given to keys that have no stored code (they still count as typed keys).
  static constexpr KeyCode unmappedKeyCode = 0xFFFF;

 private:
  void drain();
  void scheduleDrain();
  void handleGeneric(void* cookie);
  void handleRawKey(const void* raw, bool press);
  void refreshXTestDevices();
  void seedDownKeys();
  std::optional<bool> isDown(KeyCode code);
  ModifierFlags currentFlags() const;

  const Clock& clock_;
  x11::PostedKeyLedger& ledger_;
  Display* display_ = nullptr;
  Availability availability_ = Availability::noDisplay;
  int xiOpcode_ = 0;
  x11::X11KeyboardMap keymap_;
  x11::XServerTimeMapper times_;
  std::set<int> xtestDevices_;
  std::set<unsigned> down_;
  QSocketNotifier* notifier_ = nullptr;
  Sink sink_;
  bool drainQueued_ = false;
};

}  // namespace koravo
