// Hands-free dictation into a page field of a real Firefox ESR with its default keyboard settings, on the
// headless desktop under openbox: started by a double tap of right Alt and stopped by one tap, or by a
// double tap whose second press lands while the text is being typed. Firefox shows its menu bar on a lone
// Alt press and release, and Alt+Space opens openbox's window menu: either takes the typed keys away from
// the page. The keys are pressed as a person does, each released only once our mask has gone out. What is
// checked is what the page's field holds (the page reports its DOM value), whether Firefox's menu bar
// shows (read over AT-SPI), and what another client of the X server sees between each Alt press and
// release.
#include "platform/linux/atspi/atspi_thread.h"
#include "tests/support/screenshot.h"

#include <QGuiApplication>
#include <QScreen>

#include "tests/integration/support/browser_desktop.h"  // after Qt: it brings Xlib, whose macros clash with Qt's names

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <atspi/atspi.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One focused <input>. The page reports its value every 0.1 s and empties it when told to.
constexpr const char* kFieldPage = R"(<!doctype html><title>field</title>
<input id="input" style="width:900px" autofocus>
<script>
const input = document.getElementById('input');
async function poll() {
  try {
    const c = await (await fetch('/command')).text();
    if (c === 'clear') { input.value = ''; input.focus(); }
  } catch (x) {}
  fetch('/state?' + encodeURIComponent(input.value));
  setTimeout(poll, 100);
}
poll();
</script>)";

class FieldPage final : public LoopbackPageServer {
 public:
  void clear() { pending_ = "clear"; }
  const std::string& value() const { return value_; }
  bool reported() const { return reported_; }

 protected:
  Reply reply(const std::string& path, const QByteArray& target) override {
    if (path == "/state") {
      value_ = QString::fromUtf8(QByteArray::fromPercentEncoding(target.mid(target.indexOf('?') + 1))).toStdString();
      reported_ = true;
      return {};
    }
    if (path == "/command") return {std::exchange(pending_, QByteArray()), "text/plain"};
    if (path == "/field") return {kFieldPage};
    return {"<!doctype html><title>page</title>"};
  }

 private:
  QByteArray pending_;
  std::string value_;
  bool reported_ = false;
};

namespace atspi_menu {

struct Unref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

void drop(GError*& error) {
  if (error != nullptr) g_error_free(error);
  error = nullptr;
}

// Whether a menu bar of the process shows; none when it has no menu bar on the bus. The page's own
// document is not searched.
std::optional<bool> menuBarShows(pid_t pid) {
  if (!AtspiThread::shared().busReady()) return std::nullopt;
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return std::nullopt;
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
  drop(error);
  for (gint i = 0; i < apps; ++i) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    drop(error);
    if (!app) continue;
    const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
    const bool its = error == nullptr && static_cast<pid_t>(appPid) == pid;
    drop(error);
    if (!its) continue;
    // Breadth first: the menu bar lies a few levels below the window, and each look is a round trip to
    // the browser, which the application's own accessibility calls wait behind.
    std::deque<std::pair<Accessible, int>> queue;
    queue.emplace_back(std::move(app), 0);
    for (int visited = 0; !queue.empty() && visited < 400; ++visited) {
      auto [node, depth] = std::move(queue.front());
      queue.pop_front();
      const AtspiRole role = atspi_accessible_get_role(node.get(), &error);
      drop(error);
      if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU) continue;
      if (role == ATSPI_ROLE_MENU_BAR) {
        std::unique_ptr<AtspiStateSet, Unref> states(atspi_accessible_get_state_set(node.get()));
        return states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
      }
      if (depth >= 8) continue;
      const gint n = atspi_accessible_get_child_count(node.get(), &error);
      drop(error);
      for (gint c = 0; c < n; ++c) {
        Accessible child(atspi_accessible_get_child_at_index(node.get(), c, &error));
        drop(error);
        if (child) queue.emplace_back(std::move(child), depth + 1);
      }
    }
  }
  return std::nullopt;
}

}  // namespace atspi_menu

std::optional<bool> menuBarShows(pid_t pid) {
  return AtspiThread::shared().call([pid] { return atspi_menu::menuBarShows(pid); }, 10s).value_or(std::nullopt);
}

// The menu bar's state once the browser answers: a busy browser may leave one look unanswered.
std::optional<bool> menuBarShowsOnceRead(pid_t pid) {
  std::optional<bool> shows;
  pumpUntil([&] { return (shows = menuBarShows(pid)).has_value(); }, 20s);
  return shows;
}

// What another client of the X server sees of the keyboard, every key ours included, read on the test's
// own connection without the event loop: the application's main thread may be busy when a key goes down.
class KeyWitness {
 public:
  struct Seen {
    unsigned keycode;
    bool down;
  };

  explicit KeyWitness(unsigned altKeycode) : alt_(altKeycode), display_(XOpenDisplay(nullptr)) {
    int event = 0;
    int error = 0;
    if (display_ == nullptr || !XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error)) return;
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
    installed_ = true;
  }
  ~KeyWitness() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  KeyWitness(const KeyWitness&) = delete;
  KeyWitness& operator=(const KeyWitness&) = delete;

  bool installed() const { return installed_; }
  // Everything seen so far, after reading what has arrived.
  const std::vector<Seen>& seen() {
    read(std::chrono::milliseconds(0));
    return seen_;
  }
  // Reads until `done` holds for what was seen or the limit passes.
  bool readUntil(const std::function<bool(const std::vector<Seen>&)>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(seen_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      read(left);
    }
    return true;
  }

  bool isAlt(const Seen& s) const { return s.keycode == alt_; }
  // A key without any keysym: the mask.
  bool isMask(const Seen& s) const { return XkbKeycodeToKeysym(display_, static_cast<unsigned char>(s.keycode), 0, 0) == NoSymbol; }
  // A key our typist sends for the text: neither a modifier nor the mask.
  bool isTyped(const Seen& s) const {
    if (!s.down || isMask(s)) return false;
    const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<unsigned char>(s.keycode), 0, 0);
    return !IsModifierKey(sym);
  }

 private:
  void read(std::chrono::milliseconds wait) {
    if (XPending(display_) == 0) {
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(wait.count()));
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != GenericEvent || event.xcookie.extension != opcode_ || !XGetEventData(display_, &event.xcookie)) {
        continue;
      }
      const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
      seen_.push_back({static_cast<unsigned>(raw->detail), event.xcookie.evtype == XI_RawKeyPress});
      XFreeEventData(display_, &event.xcookie);
    }
  }

  unsigned alt_;
  Display* display_;
  int opcode_ = 0;
  bool installed_ = false;
  std::vector<Seen> seen_;
};

class FirefoxHandsFree : public BrowserDesktopTest {
 protected:
  FirefoxHandsFree() : BrowserDesktopTest("kvffhf") {}

  void SetUp() override {
    if (ranInXcbChild()) {
      reported = true;
      return;
    }
    const std::string program = QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).toStdString();
    ASSERT_NO_FATAL_FAILURE(requireDesktop(program, "firefox-esr"));
    if (IsSkipped()) return;
    ASSERT_TRUE(witness.installed());
    userDataForBrowser(env, folder / "data", false);
    writeQuietFirefoxProfile(folder / "firefox");
    browser.start(program, {"-profile", QString::fromStdString((folder / "firefox").string()),
                            QString::fromStdString(page.url("field"))});
    ASSERT_TRUE(pumpUntil(
        [&] {
          const auto front = desktop.front().frontmost();
          return front && front->windowClass == "firefox-esr" && page.reported();
        },
        90s))
        << "Firefox did not come to the front with its page";
    pid = static_cast<pid_t>(browser.pid());
    ASSERT_TRUE(pumpUntil([&] { return menuBarShows(pid) == false; }, 30s)) << "Firefox's menu bar is not on the bus";
    ASSERT_NO_FATAL_FAILURE(startApplication("com.brenwick.koravovoice.fxhandsfree", page.url("saved")));
  }

  // A person's tap of right Alt: let go once the mask is out, as a press lasts longer than that. Waited
  // for on the test's own connection, not the event loop, as a person does not wait for our main thread.
  void tap() {
    const std::size_t before = witness.seen().size();
    ASSERT_TRUE(keys.press(keycode::rightOption));
    ASSERT_TRUE(witness.readUntil(
        [&](const std::vector<KeyWitness::Seen>& seen) {
          return std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(),
                             [&](const KeyWitness::Seen& s) { return witness.isMask(s) && !s.down; });
        },
        5s))
        << "no mask while right Alt was down";
    ASSERT_TRUE(keys.release(keycode::rightOption));
  }

  void startHandsFree() {
    page.clear();
    ASSERT_TRUE(pumpUntil([&] { return page.value().empty(); }, 10s));
    ASSERT_NO_FATAL_FAILURE(tap());
    ASSERT_NO_FATAL_FAILURE(tap());
    ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::recording; }, 10s))
        << controller->lastError().value_or("");
    auto session = platform.speech().lastSession();
    ASSERT_NE(session, nullptr);
    session->deliver(SpeechResult{{SpeechRun{kWords, std::nullopt, std::nullopt}}, true});
    ASSERT_TRUE(pumpUntil([&] { return !controller->partialText().empty(); }, 5s));
    EXPECT_EQ(menuBarShowsOnceRead(pid), false) << "the starting double tap showed the menu bar";
  }

  // Every Alt press that other clients saw had the mask before its release, and no typed key between.
  void expectEveryAltMasked() {
    const std::vector<KeyWitness::Seen> seen = witness.seen();
    int presses = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (!witness.isAlt(seen[i]) || !seen[i].down) continue;
      ++presses;
      bool masked = false;
      std::size_t j = i + 1;
      for (; j < seen.size() && !witness.isAlt(seen[j]); ++j) {
        masked = masked || witness.isMask(seen[j]);
        EXPECT_FALSE(witness.isTyped(seen[j])) << "a key was typed while right Alt was held, press " << presses;
      }
      EXPECT_TRUE(masked) << "right Alt press " << presses << " was let go unmasked";
      i = j;
    }
    EXPECT_GT(presses, 0);
  }

  void expectTextAndNoMenuBar(const std::string& step) {
    EXPECT_TRUE(pumpUntil([&] { return page.value() == kWords; }, 10s))
        << "the field holds \"" << page.value() << "\"; last error: " << controller->lastError().value_or("none");
    EXPECT_EQ(menuBarShowsOnceRead(pid), false) << "Firefox's menu bar shows";
    expectEveryAltMasked();
    fs::create_directories(artifactDirectory() / "browsers");
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((artifactDirectory() / "browsers" / ("firefox-hands-free-" + step + ".png")).string()));
  }

  static constexpr const char* kWords = "Hello there, this sentence is long enough to be typed for a while.";

  bool reported = false;
  KeyWitness witness{keys.keymap().xKeycode(keycode::rightOption).value_or(0)};
  FieldPage page;
  BrowserProcess browser;
  pid_t pid = 0;
};

TEST_F(FirefoxHandsFree, StartedByADoubleTapAndStoppedByOneTapTheFieldHoldsTheText) {
  if (reported || IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(startHandsFree());
  ASSERT_NO_FATAL_FAILURE(tap());
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::idle; }, 20s)) << controller->lastError().value_or("");
  expectTextAndNoMenuBar("one-tap-stop");
}

TEST_F(FirefoxHandsFree, StoppedByADoubleTapWhoseSecondPressLandsWhileTypingTheFieldHoldsTheText) {
  if (reported || IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(startHandsFree());
  ASSERT_NO_FATAL_FAILURE(tap());
  // The second press comes once the first key of the text has gone out.
  const std::size_t stopped = witness.seen().size();
  ASSERT_TRUE(pumpUntil(
      [&] {
        const auto& seen = witness.seen();
        return std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(stopped), seen.end(),
                           [&](const KeyWitness::Seen& s) { return witness.isTyped(s); });
      },
      20s))
      << "no key was typed; last error: " << controller->lastError().value_or("none");
  ASSERT_NO_FATAL_FAILURE(tap());
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::idle; }, 20s)) << controller->lastError().value_or("");
  expectTextAndNoMenuBar("double-tap-stop");
  // The press came while typing: keys were still typed after the second tap.
  const auto& seen = witness.seen();
  const auto lastAlt = std::find_if(seen.rbegin(), seen.rend(), [&](const KeyWitness::Seen& s) { return witness.isAlt(s); });
  EXPECT_TRUE(std::any_of(seen.rbegin(), lastAlt, [&](const KeyWitness::Seen& s) { return witness.isTyped(s); }))
      << "the whole text was typed before the press";
}

}  // namespace
}  // namespace koravo::test
