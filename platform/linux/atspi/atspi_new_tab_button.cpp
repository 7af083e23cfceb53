/*
 * Locates a process's window on the accessibility bus and runs the shared new-tab button search on
 * it. AtspiElement adapts accessible objects to the element type which that search expects, so the
 * search itself needs no knowledge of AT-SPI. The window is chosen by windowOf, which compares its
 * frame with the one the caller passes in. When no window is found, a null handle passes on and
 * the result is empty.
 */
#include "platform/linux/atspi/atspi_new_tab_button.h"

#include "platform/linux/atspi/atspi_thread.h"

#include "platform/linux/atspi/atspi_handles.h"
#include "platform/linux/atspi/atspi_web_pages.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace koravo {
namespace {

using atspi::GFree;
using atspi::Ref;
using atspi::quietly;

// Takes ownership of the string and frees it after copying. Null gives none, while an empty string
// is kept as a label.
std::optional<std::string> text(char* owned) {
  if (owned == nullptr) return std::nullopt;
  std::unique_ptr<char, GFree> hold(owned);
  return std::string(owned);
}

// Uses screen coordinates, so that a result can be compared with the window system's frame. An
// object without a positive width and height counts as having no frame.
std::optional<ScreenRect> extents(AtspiAccessible* object) {
  Ref<AtspiComponent> component(atspi_accessible_get_component_iface(object));
  if (!component) return std::nullopt;
  AtspiRect* rect = quietly([&](GError** e) { return atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, e); });
  if (rect == nullptr) return std::nullopt;
  const ScreenRect out{static_cast<double>(rect->x), static_cast<double>(rect->y), static_cast<double>(rect->width),
                       static_cast<double>(rect->height)};
  g_free(rect);
  if (out.width <= 0 || out.height <= 0) return std::nullopt;
  return out;
}

// An element read when the search reaches it; its children are fetched only then.
class AtspiElement final : public BrowserTabOpener::Element {
 public:
  // Takes over the reference it is given; a caller that wants to keep the object must add one
  // first.
  explicit AtspiElement(Ref<AtspiAccessible> object) : object_(std::move(object)) {}

  // Gives name, description and id in that order. Unreadable ones are left out, so a label's
  // position does not tell which of them it is.
  std::vector<std::string> labels() const override {
    std::vector<std::string> out;
    AtspiAccessible* o = object_.get();
    for (auto label : {text(quietly([&](GError** e) { return atspi_accessible_get_name(o, e); })),
                       text(quietly([&](GError** e) { return atspi_accessible_get_description(o, e); })),
                       text(quietly([&](GError** e) { return atspi_accessible_get_accessible_id(o, e); }))}) {
      if (label) out.push_back(std::move(*label));
    }
    return out;
  }
  std::optional<ScreenRect> frame() const override { return extents(object_.get()); }
  // Each child owns its own reference and so may outlive this element. Children that cannot be
  // fetched are skipped.
  std::vector<std::unique_ptr<BrowserTabOpener::Element>> children() const override {
    std::vector<std::unique_ptr<BrowserTabOpener::Element>> out;
    const int count = atspi::childCount(object_.get());
    for (int i = 0; i < count; ++i) {
      if (auto c = atspi::child(object_.get(), i)) out.push_back(std::make_unique<AtspiElement>(std::move(c)));
    }
    return out;
  }

 private:
  Ref<AtspiAccessible> object_;
};

bool isActive(AtspiAccessible* object) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
  return states && atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE);
}

// Sums the differences in position and size. Frames 100,100,800,600 and 104,128,800,572 are 4 + 28
// + 0 + 28 = 60 apart.
double distance(const ScreenRect& a, const ScreenRect& b) {
  return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.width - b.width) + std::abs(a.height - b.height);
}

// The application's top-level window at the frame the window system gives, within a few pixels of
// decoration; else the one the bus reports active.
Ref<AtspiAccessible> windowOf(pid_t pid, const ScreenRect& windowFrame) {
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  const int apps = atspi::childCount(desktop.get());
  for (int a = 0; a < apps; ++a) {
    Ref<AtspiAccessible> app = atspi::child(desktop.get(), a);
    if (!app || quietly([&](GError** e) { return atspi_accessible_get_process_id(app.get(), e); }) != static_cast<guint>(pid)) {
      continue;
    }
    atspi::wakeWebTree(app.get());
    Ref<AtspiAccessible> best;
    // The limit is exclusive: a sum of 60 is accepted, 64 is not. Each match lowers it, so the
    // nearest window wins and the earlier one keeps a tie.
    double bestDistance = 64;
    Ref<AtspiAccessible> active;
    const int windows = atspi::childCount(app.get());
    for (int w = 0; w < windows; ++w) {
      Ref<AtspiAccessible> window = atspi::child(app.get(), w);
      if (!window) continue;
      if (const auto frame = extents(window.get()); frame && distance(*frame, windowFrame) < bestDistance) {
        bestDistance = distance(*frame, windowFrame);
        // Takes a reference of its own, since the window handle may be moved into active just
        // below.
        best = Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(window.get())));
      }
      if (!active && isActive(window.get())) active = std::move(window);
    }
    // A matching frame goes before the active state. If this application offers neither, the loop
    // goes on, as another entry may have the same process id.
    if (best) return best;
    if (active) return active;
  }
  return nullptr;
}

}  // namespace

std::optional<ScreenRect> findNewTabButton(AtspiAccessible* window, const ScreenRect& windowFrame) {
  if (window == nullptr) return std::nullopt;
  // The added reference belongs to the root element; the caller's own is left untouched.
  const AtspiElement root(Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(window))));
  return BrowserTabOpener::findNewTabButton(root, windowFrame);
}

std::optional<ScreenRect> atspiNewTabButton(pid_t pid, const ScreenRect& windowFrame) {
  // Checked before windowOf, which already makes libatspi calls.
  if (!AtspiThread::shared().busReady()) return std::nullopt;
  const Ref<AtspiAccessible> window = windowOf(pid, windowFrame);
  return findNewTabButton(window.get(), windowFrame);
}

}  // namespace koravo
