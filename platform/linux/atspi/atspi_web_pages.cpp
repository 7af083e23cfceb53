#include "platform/linux/atspi/atspi_web_pages.h"

#include "platform/linux/atspi/atspi_handles.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace koravo::atspi {
namespace {

Q_LOGGING_CATEGORY(lcWebPages, "koravo.accessibility")

// Only the first windows are looked at: a browser's hollow frames all look alike.
constexpr int kFramesLooked = 4;
// The woken tree comes within milliseconds; the first walk waits for it at most this long.
constexpr auto kWakeWait = std::chrono::milliseconds(150);
constexpr auto kWakePoll = std::chrono::milliseconds(5);

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string toolkitOf(AtspiAccessible* application) {
  std::unique_ptr<gchar, GFree> name(
      quietly([&](GError** e) { return atspi_accessible_get_toolkit_name(application, e); }));
  return name ? std::string(name.get()) : std::string();
}

// A frame that says it has children and hands out none of them.
bool hasHollowFrame(AtspiAccessible* application) {
  const int frames = std::min(childCount(application), kFramesLooked);
  for (int i = 0; i < frames; ++i) {
    Ref<AtspiAccessible> frame = child(application, i);
    if (!frame) continue;
    atspi_accessible_clear_cache(frame.get());
    if (childCount(frame.get()) > 0 && !child(frame.get(), 0)) return true;
  }
  return false;
}

// The application object's name on the bus: its connection.
std::string busName(AtspiAccessible* application) {
  const AtspiObject& object = application->parent;
  if (object.app == nullptr || object.app->bus_name == nullptr) return {};
  return object.app->bus_name;
}

}  // namespace

WebEngine webEngineOf(std::string_view toolkitName) {
  const std::string name = lowered(toolkitName);
  if (name == "chromium") return WebEngine::chromium;
  if (name == "gecko") return WebEngine::gecko;
  return WebEngine::none;
}

bool trustsEditableText(std::string_view toolkitName) { return webEngineOf(toolkitName) == WebEngine::none; }

bool needsWakeUp(WebEngine engine, bool hollowFrames) { return engine == WebEngine::chromium || hollowFrames; }

void wakeWebTree(AtspiAccessible* application) {
  if (application == nullptr) return;
  const std::string name = busName(application);
  // Touched only on the accessibility thread.
  static std::set<std::string> woken;
  if (name.empty() || woken.count(name) != 0) return;
  woken.insert(name);
  const WebEngine engine = webEngineOf(toolkitOf(application));
  // Gecko's frames are never hollow; other toolkits are looked at once.
  const bool hollow = engine == WebEngine::none && hasHollowFrame(application);
  if (!needsWakeUp(engine, hollow)) return;
  GError* error = nullptr;
  GHashTable* attributes = atspi_accessible_get_attributes(application, &error);
  if (attributes != nullptr) g_hash_table_unref(attributes);
  if (error != nullptr) {
    qCInfo(lcWebPages, "Accessibility bus: waking %s failed: %s", name.c_str(), error->message);
    g_error_free(error);
    return;
  }
  atspi_accessible_clear_cache(application);
  const auto until = std::chrono::steady_clock::now() + kWakeWait;
  while (hasHollowFrame(application) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kWakePoll);
    atspi_accessible_clear_cache(application);
  }
}

}  // namespace koravo::atspi
