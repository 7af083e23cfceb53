// What a user sees in a text field of another process, read over the AT-SPI bus by the field's
// accessible name, whether or not its window is in front. Read on the application's accessibility
// thread, like every libatspi call of this process; link PkgConfig::ATSPI.
#pragma once

#include "platform/linux/atspi/atspi_thread.h"

#include <atspi/atspi.h>

#include <chrono>

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace koravo::test {

namespace atspi_detail {

struct Unref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

inline void drop(GError*& error) {
  if (error != nullptr) g_error_free(error);
  error = nullptr;
}

inline std::optional<std::string> textOf(AtspiAccessible* element) {
  std::unique_ptr<AtspiText, Unref> text(atspi_accessible_get_text_iface(element));
  if (!text) return std::nullopt;
  GError* error = nullptr;
  const gint count = atspi_text_get_character_count(text.get(), &error);
  std::optional<std::string> out;
  if (error == nullptr) {
    gchar* chars = atspi_text_get_text(text.get(), 0, count, &error);
    if (error == nullptr && chars != nullptr) out = std::string(chars);
    g_free(chars);
  }
  drop(error);
  return out;
}

inline bool named(AtspiAccessible* element, const std::string& name) {
  GError* error = nullptr;
  gchar* own = atspi_accessible_get_name(element, &error);
  const bool same = error == nullptr && own != nullptr && name == own;
  g_free(own);
  drop(error);
  return same;
}

inline std::optional<std::string> searchFieldText(pid_t pid, const std::string& name) {
  if (!AtspiThread::shared().busReady()) return std::nullopt;
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return std::nullopt;
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
  atspi_detail::drop(error);
  for (gint i = 0; i < apps; ++i) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    atspi_detail::drop(error);
    if (!app) continue;
    const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
    const bool ours = error == nullptr && static_cast<pid_t>(appPid) == pid;
    atspi_detail::drop(error);
    if (!ours) continue;
    std::vector<Accessible> stack;
    stack.push_back(std::move(app));
    for (int visited = 0; !stack.empty() && visited < 2000; ++visited) {
      Accessible node = std::move(stack.back());
      stack.pop_back();
      if (atspi_detail::named(node.get(), name)) {
        if (auto text = atspi_detail::textOf(node.get())) return text;
      }
      const gint n = atspi_accessible_get_child_count(node.get(), &error);
      atspi_detail::drop(error);
      for (gint c = n - 1; c >= 0; --c) {
        Accessible child(atspi_accessible_get_child_at_index(node.get(), c, &error));
        atspi_detail::drop(error);
        if (child) stack.push_back(std::move(child));
      }
    }
  }
  return std::nullopt;
}

}  // namespace atspi_detail

// None when the process is not on the bus or has no text element of that name.
inline std::optional<std::string> atspiFieldText(pid_t pid, const std::string& name) {
  return AtspiThread::shared()
      .call([pid, name] { return atspi_detail::searchFieldText(pid, name); }, std::chrono::seconds(10))
      .value_or(std::nullopt);
}

}  // namespace koravo::test
